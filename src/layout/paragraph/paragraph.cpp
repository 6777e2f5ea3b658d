/*
 * Lays out a paragraph for the paginator: it reports its size, its preferred and least widths, and
 * splits itself between lines when a frame is too short. Horizontal text gets its lines from
 * line_view or layout_lines, which pass a request and a measurer to the line breaker and its
 * cache; vertical text is cut into columns here. The two halves of a split hold no text of their
 * own but a range of lines in one shared layout, and join those lines into text when it is asked
 * for. Style, fonts and tag are shared immutable records that setters replace rather than change.
 * Fonts belong to a style and registry, so they are resolved again whenever either changes.
 */
#include "layout/paragraph/paragraph.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "layout/recorder.h"
#include "util/utf8.h"

namespace qv::layout {
namespace {

constexpr Pt kOnePt = Pt::from_milli(1000);

LineAlign start_side(style::Direction d) { return d == style::Direction::Rtl ? LineAlign::Right : LineAlign::Left; }
LineAlign end_side(style::Direction d) { return d == style::Direction::Rtl ? LineAlign::Left : LineAlign::Right; }

Pt times(Pt p, std::size_t n) { return Pt::from_milli(__int128{p.to_milli()} * static_cast<__int128>(n)); }

}  // namespace

// Start and End depend on the direction, Left and Right do not: Start in right-to-left text gives
// Right.
LineAlign resolve_text_align(style::TextAlign align, style::Direction direction) {
  using style::TextAlign;
  switch (align) {
    case TextAlign::Start: return start_side(direction);
    case TextAlign::End: return end_side(direction);
    case TextAlign::Left: return LineAlign::Left;
    case TextAlign::Center: return LineAlign::Center;
    case TextAlign::Right: return LineAlign::Right;
    case TextAlign::Justify:
    case TextAlign::JustifyAll: return LineAlign::Justify;
  }
  return LineAlign::Left;
}

std::optional<LineAlign> resolve_text_align_last(style::TextAlignLast last, style::TextAlign align,
                                                 style::Direction direction) {
  using style::TextAlignLast;
  switch (last) {
    case TextAlignLast::Auto:
      // With Auto a justified paragraph sets its last line at the start side, while JustifyAll
      // stretches that line too. For other alignments nothing is returned: the last line has no
      // alignment of its own.
      if (align == style::TextAlign::Justify) return start_side(direction);
      if (align == style::TextAlign::JustifyAll) return LineAlign::Justify;
      return std::nullopt;
    case TextAlignLast::Start: return start_side(direction);
    case TextAlignLast::End: return end_side(direction);
    case TextAlignLast::Left: return LineAlign::Left;
    case TextAlignLast::Center: return LineAlign::Center;
    case TextAlignLast::Right: return LineAlign::Right;
    case TextAlignLast::Justify: return LineAlign::Justify;
  }
  return std::nullopt;
}

bool white_space_preserves_spaces(style::WhiteSpace white_space) {
  using style::WhiteSpace;
  return white_space == WhiteSpace::Pre || white_space == WhiteSpace::PreWrap ||
         white_space == WhiteSpace::BreakSpaces || white_space == WhiteSpace::PreserveSpaces;
}

namespace {

// The style of a new paragraph: one immutable record for the process, held
// by every paragraph until a setter gives it its own.
const std::shared_ptr<const style::TextStyle>& default_paragraph_style() {
  // A function-local static is initialized once even when threads race, so a new paragraph costs
  // one reference instead of a style record.
  static const std::shared_ptr<const style::TextStyle> style =
      std::make_shared<const style::TextStyle>(style::TextStyle::default_style());
  return style;
}

}  // namespace

Paragraph::Paragraph(std::string text)
    : text_(std::move(text)), style_(default_paragraph_style()) {}

// Widths may live in another paragraph's caches (see with_long_words_broken). One link is
// followed, so widths_from must name caches that own their widths.
MeasureCacheBox* Paragraph::width_cache() const {
  Caches* caches = caches_.get();
  return caches->widths_from ? &caches->widths_from->widths : &caches->widths;
}

// The fonts were chosen for the old style, so they are resolved again for the same registry;
// otherwise the measurer would pair the new style with the old fonts.
Paragraph Paragraph::with_style(style::TextStyle style) && {
  style_ = std::make_shared<const style::TextStyle>(std::move(style));
  refresh_run_fonts(font_registry());
  return std::move(*this);
}

Paragraph Paragraph::with_shared_style(std::shared_ptr<const style::TextStyle> style) && {
  // A null pointer keeps the present style, so style_ can be dereferenced without a check
  // elsewhere.
  if (style) style_ = std::move(style);
  refresh_run_fonts(font_registry());
  return std::move(*this);
}

// The tag record may be shared with the parts of a split, so an edit goes to a fresh copy and the
// other holders keep what they had. The returned reference stays good while tag_ holds that copy.
ParagraphTag& Paragraph::edit_tag() {
  auto own = tag_ ? std::make_shared<ParagraphTag>(*tag_) : std::make_shared<ParagraphTag>();
  ParagraphTag& out = *own;
  tag_ = std::move(own);
  return out;
}

Paragraph Paragraph::with_tag(std::string_view role) && {
  edit_tag().role = std::make_shared<const std::string>(role);
  return std::move(*this);
}

Paragraph Paragraph::with_font_registry(std::shared_ptr<const font::FontRegistry> registry) && {
  refresh_run_fonts(std::move(registry));
  return std::move(*this);
}

Paragraph Paragraph::with_shared_tag(std::shared_ptr<const std::string> role) && {
  edit_tag().role = std::move(role);
  return std::move(*this);
}

Paragraph Paragraph::with_tag_lang(std::shared_ptr<const std::string> lang) && {
  edit_tag().lang = std::move(lang);
  return std::move(*this);
}

Paragraph Paragraph::with_language_runs(std::vector<LanguageRun> runs) && {
  // An empty list is stored as null, the same state as never having set any runs.
  edit_tag().language_runs =
      runs.empty() ? nullptr : std::make_shared<const std::vector<LanguageRun>>(std::move(runs));
  return std::move(*this);
}

// The whole record is replaced, so a role, language or runs set earlier in the chain are lost;
// setters called after this edit a copy of the given record.
Paragraph Paragraph::with_shared_tag_record(std::shared_ptr<const ParagraphTag> tag) && {
  tag_ = std::move(tag);
  return std::move(*this);
}

// Counts what line breaking leaves alone. Spaces may collapse or vanish at a wrap, and a soft
// hyphen may turn into a drawn "-", so none of these count, and an offset summed over laid-out
// lines can match one in the source text. "co-op a" counts 5.
std::size_t language_char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const util::Utf8Char c = util::decode_utf8(text, pos);
    // An advance of at least one byte guarantees that the loop ends.
    pos += std::max<std::size_t>(c.length, 1);
    const char32_t u = c.code;
    const bool space = u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == 0xA0 || u == 0x3000 ||
                       (u >= 0x2000 && u <= 0x200B) || u == 0x202F || u == 0x205F;
    if (!space && u != 0xAD && u != '-') ++n;
  }
  return n;
}

// The fonts are taken as they are, without checking them against the style. Call this after the
// style is set: with_style resolves anew and drops the shared record.
Paragraph Paragraph::with_resolved_fonts(std::shared_ptr<const font::FontRegistry> registry,
                                         std::shared_ptr<const ResolvedRunFonts> fonts) && {
  if (!registry || !fonts) {
    // Nothing to share: resolved here (none without a registry).
    refresh_run_fonts(std::move(registry));
  } else if (fonts->registry == registry) {
    // The record already names this registry, so it is shared without a copy.
    run_fonts_ = std::move(fonts);
  } else {
    // Resolved elsewhere for this registry: a copy that names it.
    ResolvedRunFonts own = *fonts;
    own.registry = std::move(registry);
    run_fonts_ = std::make_shared<const ResolvedRunFonts>(std::move(own));
  }
  return std::move(*this);
}

void Paragraph::refresh_run_fonts(std::shared_ptr<const font::FontRegistry> registry) {
  if (!registry) {
    run_fonts_ = nullptr;
    return;
  }
  ResolvedRunFonts made = resolve_run_fonts(registry.get(), *style_);
  // The space is measured without a cache and while space_width is still unset; measure would
  // otherwise return the stored value instead of asking the font.
  made.space_width = TextMeasurer{style_.get(), registry.get(), &made, nullptr, "layout.text.width"}.measure(" ");
  // The registry is moved last because both statements above still read it through get().
  made.registry = std::move(registry);
  run_fonts_ = std::make_shared<const ResolvedRunFonts>(std::move(made));
}

// The measurer borrows raw pointers to the style, fonts and cache held here, so it must not
// outlive this paragraph or a change of its style or fonts.
TextMeasurer Paragraph::measurer() const {
  return TextMeasurer{style_.get(), font_registry().get(), run_fonts_.get(), width_cache(), "layout.text.width"};
}

const Paragraph::JoinedText& Paragraph::joined_text() const {
  // Built on first use and only once, even when several threads ask the same part for its text.
  JoinedText& j = *part_->joined;
  std::call_once(j.once, [&] {
    const std::vector<TextLine>& lines = *part_->split->lines;
    for (std::size_t i = part_->begin; i < part_->end; ++i) {
      if (i > part_->begin) {
        j.text.push_back('\n');
        // One flag per line feed added, in order. The lines "a b", "c" (wrapped) and "d" (after a
        // hard break) give "a b\nc\nd" with the flags true, false, so a new layout can tell the
        // wraps from real breaks.
        j.soft_line_feeds.push_back(!lines[i].after_hard_break);
      }
      j.text.append(lines[i].text);
    }
  });
  return j;
}

const std::string& Paragraph::text() const { return part_ ? joined_text().text : text_; }

const std::vector<bool>& Paragraph::soft_line_feeds() const {
  static const std::vector<bool> kNone;  // a whole paragraph's line feeds are all hard
  return part_ ? joined_text().soft_line_feeds : kNone;
}

// The request holds views of this paragraph's text, style and flags, and is valid only while they
// stay in place.
LineBreakRequest Paragraph::break_request() const {
  LineBreakRequest r;
  r.text = text();
  r.style = style_.get();
  r.no_wrap = no_wrap;
  r.preserve_spaces = preserve_spaces;
  r.continuation = continuation();
  r.soft_line_feeds = &soft_line_feeds();
  r.starts_after_hard_break = starts_after_hard_break();
  r.break_long_words = break_long_words;
  return r;
}

Paragraph Paragraph::with_long_words_broken() const {
  Paragraph out = *this;
  out.break_long_words = true;
  // Cutting long words changes the lines but not the width of any text, so the copy gets new
  // caches for its lines and goes on using the widths already measured.
  auto own = std::make_shared<Caches>();
  const std::shared_ptr<Caches> source = caches_.share();
  // If the source borrows its widths too, the copy links to the owner directly, which keeps the
  // chain one link long as width_cache expects.
  own->widths_from = source->widths_from ? source->widths_from : source;
  out.caches_ = std::move(own);
  return out;
}

Pt Paragraph::measure_text(std::string_view text) const { return measurer().measure(text); }

LineLayout Paragraph::layout_lines(Pt available_width) const {
  // At the width it was split at, a part returns its own slice of the shared lines, so they stay
  // exactly as the split saw them. Widths are compared in thousandths of a point after clamping.
  // At another width the joined text is broken again.
  if (part_ && part_->split->width_key == layout_width_key(clamp_layout_width(available_width))) {
    const auto& lines = *part_->split->lines;
    return std::make_shared<const std::vector<TextLine>>(lines.begin() + static_cast<std::ptrdiff_t>(part_->begin),
                                                         lines.begin() + static_cast<std::ptrdiff_t>(part_->end));
  }
  const TextMeasurer m = measurer();
  return layout_text_lines(break_request(), m, line_cache(), available_width);
}

// Like layout_lines, but a part shows its lines without copying them. `owner` keeps the vector
// alive behind the span, and wrap and split compare it to see whether the lines are those of the
// shared layout.
Paragraph::LineView Paragraph::line_view(Pt available_width) const {
  if (part_ && part_->split->width_key == layout_width_key(clamp_layout_width(available_width))) {
    const std::span<const TextLine> all(*part_->split->lines);
    return LineView{part_->split->lines, all.subspan(part_->begin, part_->end - part_->begin)};
  }
  LineLayout layout = layout_lines(available_width);
  // The span is taken before `layout` is moved; moving the shared pointer leaves the vector where
  // it is, so the span stays valid.
  const std::span<const TextLine> lines(*layout);
  return LineView{std::move(layout), lines};
}

std::optional<std::vector<std::string>> Paragraph::soft_hyphen_fragments(std::string_view word, Pt budget) const {
  const TextMeasurer m = measurer();
  return layout::soft_hyphen_fragments(*style_, m, word, budget);
}

std::vector<std::string> Paragraph::split_word_at_chars(std::string_view word, Pt budget) const {
  const TextMeasurer m = measurer();
  return layout::split_word_at_chars(m, word, budget);
}

Pt Paragraph::line_height() const {
  if (!style_->line_height_normal) return style_->line_height;
  if (const font::FontRegistry* registry = font_registry().get()) {
    const std::string& name = style_->font_name ? *style_->font_name : *style::helvetica_name();
    const font::RegisteredFont* f = registry->get(name);
    // A name the registry does not know leaves the style's own line height.
    if (f == nullptr) return style_->line_height;
    const font::FontMetrics& m = f->metrics();
    // The descender is negative below the baseline, so subtracting it adds to the height. Ascender
    // 800, descender -200 and gap 90 make 1090 thousandths of the font size: 10.9 pt at 10 pt. The
    // style's line height is still the minimum.
    std::int32_t h = std::int32_t{m.ascender} + m.line_gap - m.descender;
    if (h < 0) h = 0;
    return std::max(style_->line_height, style_->font_size.mul_div(h, 1000));
  }
  // 1.2 × the font size on the thousandth grid, halves away from zero.
  return style_->font_size.mul_div(6, 5);
}

std::vector<std::string> Paragraph::layout_vertical(Pt available_height) const {
  // The floor of 1 pt keeps the division below away from zero; wrap and preferred_width use the
  // same floor for the column pitch.
  const Pt step = std::max(line_height(), kOnePt);
  std::size_t per_column = 0;  // 0: no limit
  if (available_height > Pt() && available_height < kUnboundedHeight) {
    const float n = std::floor(available_height.to_f32() / step.to_f32());
    // A height of 50 pt with a step of 12 pt takes 4 characters per column. Even a height below
    // one step takes one, so the text always advances, and the upper bound keeps the float within
    // the integer's range.
    per_column = n >= 1.0f ? static_cast<std::size_t>(std::min(n, 1e15f)) : 1;
  }
  std::vector<std::string> columns;
  std::string column;
  std::size_t in_column = 0;
  const std::string_view text = this->text();
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    for (std::size_t pos = start; pos < end;) {
      const std::size_t len = util::decode_utf8(text, pos).length;
      // The column is closed only when another character needs room, so a segment that exactly
      // fills it leaves no empty column behind: four characters at two per column give two
      // columns.
      if (per_column != 0 && in_column == per_column) {
        columns.push_back(std::move(column));
        column.clear();
        in_column = 0;
      }
      column.append(text.substr(pos, len));
      ++in_column;
      pos += len;
    }
    // The end of a segment closes its column even when empty, so a blank line takes up a column
    // and empty text gives one.
    columns.push_back(std::move(column));
    column.clear();
    in_column = 0;
    if (end == text.size()) break;
    start = end + 1;
  }
  if (columns.empty()) columns.emplace_back();
  return columns;
}

// True for the last line before a hard line feed as well as for the end of the text. The last line
// of a part cut at a wrap is not a last line, because its sentence goes on in the next part.
bool Paragraph::is_last_line(std::span<const TextLine> lines, std::size_t i) const {
  if (i + 1 < lines.size()) return lines[i + 1].after_hard_break;
  return !ends_in_soft_wrap();
}

FlowablePtr Paragraph::clone_box() const { return std::make_unique<Paragraph>(*this); }

Size Paragraph::wrap(const LayoutContext&, Pt available_width, Pt available_height) const {
  const LayoutSpan span;
  Size out;
  if (!is_vertical()) {
    const LineView view = line_view(available_width);
    out.height = times(line_height(), view.lines.size());
    Pt widest;
    // widest_from holds the maximum from a line to the end of the shared layout, so it answers
    // only for a part that reaches that end; a part that stops earlier scans its own lines.
    if (part_ && view.owner == part_->split->lines && part_->end == part_->split->lines->size()) {
      // The rest of a split: what is left of the whole is known.
      widest = part_->split->widest_from[part_->begin];
    } else {
      for (const TextLine& line : view.lines) widest = std::max(widest, line.width);
    }
    // A line can be wider than the space, such as one long word; the reported width is still held
    // to what was offered.
    out.width = std::min(widest, available_width);
  } else {
    const std::vector<std::string> columns = layout_vertical(available_height);
    const Pt pitch = std::max(line_height(), kOnePt);
    // Columns can differ in length, and the tallest sets the height at one pitch per character.
    std::size_t tallest = 0;
    for (const std::string& c : columns) tallest = std::max(tallest, count_scalar_values(c));
    out.width = std::min(times(pitch, columns.size()), available_width);
    out.height = times(pitch, tallest);
  }
  span.finish("layout.text.wrap");
  return out;
}

std::optional<Pt> Paragraph::preferred_width() const {
  // Vertical text reports the width of a single column, since no height is known here to cut it
  // by.
  if (is_vertical()) return std::max(line_height(), kOnePt);
  // Measured as the line breaker fits text, so that a paragraph given its
  // preferred width keeps each segment on one line.
  const TextMeasurer m = measurer();
  const LineBreakRequest request = break_request();
  Pt widest;
  if (part_) {
    // The line-feed segments of a part are its lines.
    const std::vector<TextLine>& lines = *part_->split->lines;
    for (std::size_t i = part_->begin; i < part_->end; ++i) {
      widest = std::max(widest, unbroken_segment_width(request, m, lines[i].text));
    }
    return widest;
  }
  const std::string_view text = text_;
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    widest = std::max(widest, unbroken_segment_width(request, m, text.substr(start, end - start)));
    if (end == text.size()) break;
    start = end + 1;
  }
  return widest;
}

// Without wrapping a line cannot get narrower than its segment, so the least width equals the
// preferred one. Otherwise it is the widest piece between break chances, hyphens included.
std::optional<Pt> Paragraph::min_content_width() const {
  if (is_vertical() || no_wrap) return preferred_width();
  return widest_word(this->text(), [this](std::string_view word) { return measure_text(word); });
}

// A part starts from an empty paragraph with its own caches, and its settings are copied one by
// one below. A new paragraph setting has to be added there too, or it is lost at page breaks.
std::unique_ptr<Paragraph> Paragraph::make_part(std::shared_ptr<const SplitLines> split, std::size_t begin,
                                                std::size_t end) const {
  auto part = std::make_unique<Paragraph>(std::string());
  // The counted characters before the part: this text's own offset and
  // its lines before the part's first (a part of the same layout starts
  // counting at its own first line).
  std::size_t language_offset = this->language_offset();
  if (language_runs() != nullptr) {
    const std::span<const TextLine> all(*split->lines);
    const std::size_t from = part_ && part_->split == split ? part_->begin : 0;
    for (std::size_t i = from; i < begin && i < all.size(); ++i) language_offset += language_char_count(all[i].text);
  }
  // The edge flags are inherited from this paragraph; split then overwrites those at the cut, so
  // the outer edges keep their meaning through repeated splits.
  part->part_ = SplitPart{std::move(split), begin, end, std::make_shared<JoinedText>(), language_offset,
                          continuation(), ends_in_soft_wrap(), starts_after_hard_break()};
  part->style_ = style_;  // immutable: the parts share it
  part->break_props = break_props;
  part->tag_ = tag_;
  part->run_fonts_ = run_fonts_;
  part->preserve_spaces = preserve_spaces;
  part->no_wrap = no_wrap;
  part->break_long_words = break_long_words;
  part->text_align = text_align;
  part->text_align_last = text_align_last;
  return part;
}

// Chooses how many lines stay, then gives both halves ranges of one layout. With 10 lines, room
// for 9 and widows 2, one line would be left over, so 8 stay and 2 move on. Nothing is returned
// when no line fits, when all of them fit, or when the line rules forbid the cut.
std::optional<SplitParts> Paragraph::split(const LayoutContext& ctx, Pt available_width, Pt available_height) const {
  if (is_vertical()) return std::nullopt;
  const LineView view = line_view(available_width);
  const std::span<const TextLine> lines = view.lines;
  const auto count = static_cast<std::int64_t>(lines.size());
  const std::int64_t a = available_height.to_milli();
  const std::int64_t h = line_height().to_milli();
  if (a <= 0 || h <= 0) return std::nullopt;
  // Whole thousandths divide exactly, without float rounding, and a line that fits only in part
  // does not count.
  const std::int64_t fit = a / h;
  if (fit == 0 || fit >= count) return std::nullopt;
  // Values above the line count compare like count + 1, which keeps the
  // arithmetic below in range.
  const auto clamp_rule = [&](std::uint64_t v) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(std::max<std::uint64_t>(v, 1),
                                                             static_cast<std::uint64_t>(count) + 1));
  };
  // A rule of 0 acts as 1. A huge widows value becomes count + 1, which makes k -1 below and so
  // fails the orphans test instead of wrapping around.
  const std::int64_t orphans = clamp_rule(break_props.orphans);
  const std::int64_t widows = clamp_rule(break_props.widows);

  std::int64_t k = fit;
  if (count - k < widows) k = count - widows;
  if (k < orphans || k < 1) {
    // The rules cannot both be kept here: the paragraph moves on whole,
    // unless the paginator has nowhere better to put it.
    // Then the frame is filled: holding lines back for the widows would
    // only leave pages that each take a line or two of the rest.
    if (!ctx.relaxed_line_rules) return std::nullopt;
    // With 3 lines, room for 2, and orphans and widows of 2, keeping the widows leaves k at 1,
    // below the orphans. Relaxed rules go back to the 2 lines that fit.
    k = std::min(count - 1, fit);
  }
  if (k == 0 || k >= count) return std::nullopt;

  const auto cut = static_cast<std::size_t>(k);
  // The parts show lines of one shared layout: this part's own when it was
  // cut at this width already, else the lines just laid out.
  std::shared_ptr<const SplitLines> shared;
  std::size_t base = 0;
  if (part_ && view.owner == part_->split->lines) {
    shared = part_->split;
    base = part_->begin;
  } else {
    auto made = std::make_shared<SplitLines>();
    made->lines = view.owner;
    made->width_key = layout_width_key(clamp_layout_width(available_width));
    made->widest_from.resize(lines.size() + 1);
    // Filled from the back, each entry being the larger of its line and the entry after it; the
    // extra last entry is 0. Widths 50, 80, 30 give 80, 80, 30, 0.
    for (std::size_t i = lines.size(); i-- > 0;) made->widest_from[i] = std::max(made->widest_from[i + 1], lines[i].width);
    shared = std::move(made);
  }
  std::unique_ptr<Paragraph> first = make_part(shared, base, base + cut);
  std::unique_ptr<Paragraph> rest = make_part(shared, base + cut, base + lines.size());
  // No forced break may fall at the cut, nor repeat the one before the paragraph. The rest keeps
  // break_after, because it holds the paragraph's real end.
  first->break_props.break_before = style::BreakValue::Auto;
  first->break_props.break_after = style::BreakValue::Auto;
  // lines[cut] is the first line of the rest. If a wrap started it, the first part ends in the
  // middle of a segment; if a line feed did, the rest has to remember that break, which its own
  // text no longer shows.
  first->part_->ends_in_soft_wrap = !lines[cut].after_hard_break;
  rest->break_props.break_before = style::BreakValue::Auto;
  rest->part_->continuation = true;
  rest->part_->starts_after_hard_break = lines[cut].after_hard_break;
  return SplitParts{std::move(first), std::move(rest)};
}

// Paragraph::draw and the text drawing it calls live in paragraph_draw.cpp,
// line_draw.cpp and text_shadow.cpp.

}  // namespace qv::layout
