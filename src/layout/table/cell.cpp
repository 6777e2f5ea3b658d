// Table cells: construction, text measurement through the cell's width
// cache, line breaking through its line cache, and drawing one line with
// tabs, per-font runs and letter and word spacing.
//
// Cells break lines as paragraphs do (white space, breaking hyphens, soft
// hyphens), without text-indent, and always cut a word wider than the
// column between its characters.

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>

#include "layout/paragraph/bidi.h"
#include "layout/recorder.h"
#include "layout/table/table.h"
#include "util/utf8.h"

namespace qv::layout {
namespace {

// Line breaking treats any narrower width as this one, so widths of zero or below share the cache
// key 1000 with exactly one point.
constexpr Pt kOnePt = Pt::from_milli(1000);
constexpr std::string_view kWidthCounts = "layout.tablecell.width";
constexpr std::string_view kLineCounts = "layout.tablecell.counts";
constexpr std::string_view kLineSpan = "layout.tablecell.lines";

// The pieces are views into text, which must outlive them. Empty pieces are kept, so "a\n\nb"
// gives "a", "" and "b", and an empty text gives one empty piece rather than none.
std::vector<std::string_view> split_at(std::string_view text, char sep) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t hit = text.find(sep, start);
    if (hit == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, hit - start));
    start = hit + 1;
  }
}

// Both caches of one cell in one allocation: the two pointers share its
// count, so copies of the cell still share both.
struct CellCaches {
  LineLayoutCacheBox lines;
  MeasureCacheBox widths;
};

}  // namespace

template <>
bool SharedSideLengths::same(const SideLengths& a, const SideLengths& b) {
  return a == b;
}

// Compares the stored bytes, so two colors count as the same only when they are stored
// identically.
template <>
bool SharedSideColors::same(const SideColors& a, const SideColors& b) {
  return std::memcmp(a.data(), b.data(), sizeof(SideColors)) == 0;
}

// font_size and line_height are read from text_style, which is moved into text_fonts_. Members are
// initialized in the order the class declares them, so text_fonts_ has to stay declared after
// those two.
TableCell::TableCell(std::string text_, style::TextStyle text_style, std::optional<std::string> scope_,
                     std::optional<style::ShadowSpec> box_shadow_, std::optional<Color> background_color_,
                     SideLengths padding_, SideLengths border_widths_, Color border_color_, std::string_view role_,
                     std::uint64_t colspan_, Pt root_font_size_,
                     std::shared_ptr<const font::FontRegistry> font_registry_, bool preserve_spaces_, bool nowrap_,
                     std::uint8_t vertical_align_, std::uint8_t text_align_)
    : text(std::move(text_)),
      scope(std::move(scope_)),
      box_shadow(std::move(box_shadow_)),
      padding(padding_),
      border_widths(border_widths_),
      border_color(border_color_),
      root_font_size(root_font_size_),
      font_size(text_style.font_size),
      line_height(text_style.line_height),
      background_color(background_color_),
      preserve_spaces(preserve_spaces_),
      nowrap(nowrap_),
      vertical_align(vertical_align_),
      text_align(text_align_),
      role(role_),
      colspan(static_cast<std::uint32_t>(effective_colspan(colspan_))),
      text_fonts_(std::make_shared<TextFonts>(TextFonts{std::move(text_style), nullptr, std::move(font_registry_)})) {
  reset_caches();
  const style::TextStyle& style = text_fonts_->style;
  const std::shared_ptr<const font::FontRegistry>& font_registry = text_fonts_->registry;
  if (font_registry) {
    text_fonts_->run_fonts = std::make_shared<const ResolvedRunFonts>(resolve_run_fonts(font_registry.get(), style));
    // A "normal" line height comes from the named font's own metrics. A name the registry does not
    // know leaves line_height as the style gave it.
    if (style.line_height_normal && style.font_name) {
      if (const font::RegisteredFont* f = font_registry->get(*style.font_name)) {
        const font::FontMetrics& fm = f->metrics();
        // The descender is subtracted, so a negative one adds to the height. The sum is read as
        // thousandths of the font size: 800 + 200 + 90 = 1090 at 12 pt gives 12000 * 1090 / 1000 =
        // 13080, or 13.08 pt.
        const std::int64_t m = std::int64_t{fm.ascender} - fm.descender + fm.line_gap;
        const __int128 size = style.font_size.to_milli();
        const __int128 product = size * m;
        // Rounded to the thousandth, halves away from zero.
        const __int128 l = m <= 0 ? 0 : (product >= 0 ? (product + 500) / 1000 : -((500 - product) / 1000));
        const Pt lp = Pt::from_milli(l);
        // The font can only raise the line height, never lower it.
        if (lp > line_height) line_height = lp;
      }
    }
  }
}

// Copy on write: the style may be shared with other cells, through share_with or by copying the
// cell. With more than one owner the cell first takes its own TextFonts, so that the caller's
// edits do not reach the others.
style::TextStyle& TableCell::edit_style() {
  if (text_fonts_.use_count() > 1) {
    text_fonts_ = std::make_shared<TextFonts>(*text_fonts_);
    // The widths measured in the shared style need not hold in the new one.
    width_cache = std::make_shared<MeasureCacheBox>();
  }
  return text_fonts_->style;
}

// Replaces this cell's storage by the other's where both hold equal values. The style comes first
// because the width cache test below compares the text_fonts_ pointers, which become equal only
// through that step.
void TableCell::share_with(const TableCell& other) {
  // The font choice follows from the style and the registry alone.
  if (text_fonts_ != other.text_fonts_ && text_fonts_->registry == other.text_fonts_->registry &&
      text_fonts_->style == other.text_fonts_->style) {
    text_fonts_ = other.text_fonts_;
  }
  // Widths are by text under one style and font choice: cells that share
  // those share one width cache too.
  if (text_fonts_ == other.text_fonts_ && other.width_cache) {
    width_cache = other.width_cache;
  }
  padding.share_from(other.padding);
  border_widths.share_from(other.border_widths);
  row_border_widths.share_from(other.row_border_widths);
  group_border_widths.share_from(other.group_border_widths);
  row_border_colors.share_from(other.row_border_colors);
  group_border_colors.share_from(other.group_border_colors);
}

// Styles are compared by pointer, so share_with has to run first for cells with equal but separate
// styles. The column width needs no test, since the cache is keyed by it. The result is true only
// when the cache was taken over here, so it is false as well when both cells shared it already.
bool TableCell::share_lines_with(const TableCell& other) {
  if (!other.line_cache || other.line_cache == line_cache || cut || other.cut || text_fonts_ != other.text_fonts_ ||
      nowrap != other.nowrap || preserve_spaces != other.preserve_spaces || text != other.text) {
    return false;
  }
  line_cache = other.line_cache;
  return true;
}

// An array of line caches handed out one by one. It lives until the pool and the last cell
// pointing into it have let go of it.
struct TableCellCachePool::Block {
  explicit Block(std::size_t n) : caches(std::make_unique<LineLayoutCacheBox[]>(n)), size(n) {}
  std::unique_ptr<LineLayoutCacheBox[]> caches;
  std::size_t size;
};

// Gives the cell a fresh line cache from the pool but keeps a width cache it already has, so one
// shared through share_with stays shared. The overload without a pool replaces both.
void TableCell::reset_caches(TableCellCachePool& pool) {
  constexpr std::size_t kLargestBlock = 256;
  // Starts a new block when there is none yet or the current one is used up. Sizes double up to
  // the limit: from 64 they run 128, 256, 256. Cells keep the earlier block alive themselves.
  if (!pool.block_ || pool.used_ == pool.block_->size) {
    pool.block_ = std::make_shared<TableCellCachePool::Block>(pool.next_size_);
    pool.used_ = 0;
    pool.next_size_ = std::min(pool.next_size_ * 2, kLargestBlock);
  }
  // The pointer aims at one slot but shares the count of the whole block, so no slot needs an
  // allocation of its own.
  line_cache = std::shared_ptr<LineLayoutCacheBox>(pool.block_, &pool.block_->caches[pool.used_++]);
  if (!width_cache) width_cache = std::make_shared<MeasureCacheBox>();
}

void TableCell::reset_caches() {
  auto caches = std::make_shared<CellCaches>();
  // Taken before the second pointer is built, because that one moves from caches, which must not
  // be read in the same expression.
  CellCaches* const boxes = caches.get();
  line_cache = std::shared_ptr<LineLayoutCacheBox>(caches, &boxes->lines);
  width_cache = std::shared_ptr<MeasureCacheBox>(std::move(caches), &boxes->widths);
}

// With a null registry no run fonts are chosen, so draw_line draws the text of such a cell through
// its branch for cells without fonts.
TableCell TableCell::plain(std::string text) {
  return TableCell(std::move(text), style::TextStyle{}, std::nullopt, std::nullopt, std::nullopt, kZeroSides,
                   kZeroSides, Color{}, "TD", 1, Pt::from_milli(12000), nullptr, false, false, 0, 0);
}

// The measurer holds plain pointers into this cell's style, registry, fonts and width cache. Use
// it at once, and not across edit_style, share_with or reset_caches, which can replace what it
// points to.
TextMeasurer TableCell::measurer() const {
  TextMeasurer m;
  m.style = &style();
  // Without the constructor's font choice the cell measures 0.6 em per
  // character, as without a registry.
  m.registry = text_fonts_->run_fonts ? text_fonts_->registry.get() : nullptr;
  m.fonts = text_fonts_->run_fonts.get();
  m.cache = width_cache.get();
  m.counts_name = kWidthCounts;
  return m;
}

Pt TableCell::measure_text(std::string_view t) const { return measurer().measure(t); }

// The width at which the text needs no breaks beyond its own newlines, without padding or borders.
// Block content answers with its preferred width, or zero if it has none.
Pt TableCell::max_content_width() const {
  if (content) return content->preferred_width().value_or(Pt());
  Pt widest;
  for (std::string_view piece : split_at(source_text(), '\n')) widest = std::max(widest, measure_text(piece));
  return widest;
}

std::vector<std::string> TableCell::split_long_word(std::string_view word, Pt max_width) const {
  return split_word_at_chars(measurer(), word, max_width);
}

namespace {

// Has to give the same number as the key in layout_lines, or a cut would not be recognized at its
// own width. 72.25 pt gives 72250, and 0.5 pt is raised to 1 pt and gives 1000.
std::uint64_t cell_width_key(Pt width) {
  const Pt effective = width < kOnePt ? kOnePt : width;
  return static_cast<std::uint64_t>(std::max<std::int64_t>(effective.to_milli(), 0));
}

}  // namespace

// The cut's line range counts lines of the layout at the cut's width, so it is applied only there.
// At another width the layout is taken to hold just the part's lines, as shown_lines builds it,
// and is shown from its first line.
TableCell::ShownLines TableCell::shown_of(LineLayout layout, Pt width) const {
  if (!cut || cell_width_key(width) != cut->width_key) return ShownLines{std::move(layout), 0};
  return ShownLines{std::move(layout), cut->first, cut->count};
}

TableCell::ShownLines TableCell::shown_lines(Pt width) const {
  if (!cut || cell_width_key(width) == cut->width_key) return shown_of(layout_lines(width), width);
  // Another width than the cut was made for (rare): the part's lines at
  // the cut's width, broken again.
  const LineLayout whole = layout_lines(Pt::from_milli(static_cast<std::int64_t>(cut->width_key)));
  const std::span<const TextLine> own = ShownLines{whole, cut->first, cut->count}.lines();
  TableCell part = *this;
  part.cut.reset();
  part.text.clear();
  for (std::size_t i = 0; i < own.size(); ++i) {
    if (i > 0) part.text.push_back('\n');
    part.text.append(own[i].text);
  }
  // The copy still points at this cell's line cache. Without fresh caches it would find the whole
  // text's lines under the same width, or store the part's lines there for other cells to find.
  part.reset_caches();
  return ShownLines{part.layout_lines(width), 0};
}

// Returns the lines for a width, from the cache if it holds them, else by breaking the text and
// storing the result. The cut plays no part here: the layout covers the whole text.
LineLayout TableCell::layout_lines(Pt width) const {
  const LayoutSpan span;
  const Pt effective = width < kOnePt ? kOnePt : width;
  const std::uint64_t key = static_cast<std::uint64_t>(std::max<std::int64_t>(effective.to_milli(), 0));
  auto finish = [&](const LineLayout& layout, std::string_view outcome) {
    if (const std::optional<LayoutRecorder> recorder = current_layout_recorder()) {
      recorder->perf_log.perf_counts(kLineCounts, recorder->doc_id,
                                     {{"bytes", source_text().size()}, {"lines", layout->size()}, {outcome, 1}});
    }
    span.finish(kLineSpan);
  };
  if (line_cache) {
    const auto hit = line_cache->with([&](LineLayoutCache& c) { return c.find(key); });
    if (hit && *hit) {
      finish(**hit, "cache_hit");
      return **hit;
    }
  }

  LineBreakRequest request;
  request.text = source_text();
  request.style = &style();
  request.no_wrap = nowrap;
  request.preserve_spaces = preserve_spaces;
  request.break_long_words = true;
  const TextMeasurer m = measurer();
  // The vector is const because the cache and its callers all hold the same one.
  auto out = std::make_shared<const std::vector<TextLine>>(break_text_lines(request, m, effective, Pt()));
  LineLayout layout = std::move(out);
  if (line_cache) line_cache->with([&](LineLayoutCache& c) { c.insert(key, layout); });
  finish(layout, "cache_miss");
  return layout;
}

// Draws in stages, each handing a simpler text back to this method: soft hyphens go first, then
// tabs, and only a text without either reaches the font runs. Each call removes what triggered it,
// which ends the recursion.
void TableCell::draw_line(canvas::Canvas& canvas, Pt x, Pt y, std::string_view t, const LineLevels* levels) const {
  // Soft hyphens taken out and tabs widened keep the levels of the cell's
  // text on the bytes left.
  const unsigned char* known = levels_of_piece(levels, t);
  if (t.find(kSoftHyphen) != std::string_view::npos) {
    if (known == nullptr) {
      draw_line(canvas, x, y, without_soft_hyphens(t));
    } else {
      RewrittenLevels kept = rewrite_with_levels(t, known, {}, true);
      // Ties the levels to the rewritten string, since the nested call looks them up with
      // levels_of_piece for exactly that text.
      kept.levels.text = kept.text;
      draw_line(canvas, x, y, kept.text, &kept.levels);
    }
    return;
  }
  if (t.find('\t') != std::string_view::npos) {
    if (std::optional<std::string> expanded = expand_tabs(style().tab_size, t)) {
      const auto tabs = static_cast<std::size_t>(std::count(t.begin(), t.end(), '\t'));
      // Recovers the spaces put in per tab from the two lengths. "a\tb\tc" has 5 bytes and 2 tabs;
      // expanded to 11 bytes it gives (11 + 2 - 5) / 2 = 4. A tab was found above, so tabs is at
      // least 1.
      const std::size_t spaces = (expanded->size() + tabs - t.size()) / tabs;
      if (known == nullptr || spaces == 0) {
        draw_line(canvas, x, y, *expanded);
      } else {
        RewrittenLevels widened = rewrite_with_levels(t, known, std::string(spaces, ' '), false);
        widened.levels.text = widened.text;
        draw_line(canvas, x, y, widened.text, &widened.levels);
      }
      return;
    }
    const Pt tab = tab_width(style(), measure_text(" "));
    if (known != nullptr) {
      // Mixed directions: the pieces between tabs in the line's visual order.
      draw_tab_pieces(
          t, known, x, tab, [&](Pt pen, std::string_view shown) { draw_line(canvas, pen, y, shown, levels); },
          [&](std::string_view shown) { return measure_text(shown); });
      return;
    }
    // Each tab adds a fixed advance and does not seek a stop. With a tab of 24 pt and an "a" of 6
    // pt, the "b" of "a\tb" starts at x + 30 and that of "\t\tb" at x + 48.
    Pt pen = x;
    bool first = true;
    for (std::string_view segment : split_at(t, '\t')) {
      if (!first) pen = pen.add(tab);
      first = false;
      if (segment.empty()) continue;
      draw_line(canvas, pen, y, segment);
      pen = pen.add(measure_text(segment));
    }
    return;
  }
  // Without run fonts the line goes out as one string, with no fallback runs, bidi reordering or
  // letter and word spacing.
  if (!text_fonts_->registry || !text_fonts_->run_fonts) {
    const SharedString font =
        resolve_font_variant(nullptr, style().font_name, style().font_weight, style().font_style);
    canvas.set_font_name(font ? std::string_view(*font) : std::string_view("Helvetica"));
    canvas.append(canvas::cmd::DrawString{x, y, std::string(t)});
    return;
  }
  const font::FontRegistry& registry = *text_fonts_->registry;
  const ResolvedRunFonts& run_fonts = *text_fonts_->run_fonts;
  const std::string& primary = *run_fonts.fonts.primary;
  const std::string_view requested = style().font_name ? std::string_view(*style().font_name) : primary;
  // Known levels lead to the bidi path even if this line alone would not need it, since they were
  // found from the cell's whole text.
  if (const bool rtl = style().direction == style::Direction::Rtl; known != nullptr || line_needs_bidi(t, rtl)) {
    draw_bidi_line({canvas, registry, run_fonts, style(), requested}, x, y, t, rtl, known);
    return;
  }
  std::vector<font::FallbackSpan> runs;
  if (needs_fallback_runs(registry, run_fonts, t)) {
    registry.split_runs(run_fonts.chain, t, runs);
  } else if (!t.empty()) {
    // One run in the chain's first font. An empty line gets no run and draws nothing.
    runs.push_back({0, t.size(), &run_fonts.chain.names.front()});
  }
  const Pt ls = style().letter_spacing;
  const Pt ws = style().word_spacing;
  // Characters not yet drawn, counted across all runs, so that only the last character of the line
  // goes without spacing. For "a b" the "a" and the space get letter spacing, the space also word
  // spacing, and the "b" neither.
  std::size_t remaining = count_scalar_values(t);
  Pt pen = x;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const std::string_view run_text = t.substr(runs[i].offset, runs[i].length);
    const bool last_run = i + 1 == runs.size();
    const std::string& run_font = **runs[i].font;
    record_font_resolution(canvas, &registry, requested, run_font, primary);
    canvas.set_font_name(run_font);
    // Spacing is applied by placing each character on its own. A run whose font the registry does
    // not hold is drawn whole, without spacing.
    if ((ls != Pt() || ws != Pt()) && registry.get(run_font) != nullptr) {
      for (std::size_t pos = 0; pos < run_text.size();) {
        const util::Utf8Char c = util::decode_utf8(run_text, pos);
        const std::string ch(run_text.substr(pos, c.length));
        pos += c.length;
        canvas.append(canvas::cmd::DrawString{pen, y, ch});
        Pt advance = registry.measure_text(run_font, style().font_size, ch);
        if (remaining >= 2) {
          advance = advance.add(ls);
          if (c.code == U' ' && ws != Pt()) advance = advance.add(ws);
        }
        pen = pen.add(advance);
        if (remaining > 0) --remaining;
      }
    } else {
      canvas.append(canvas::cmd::DrawString{pen, y, std::string(run_text)});
      if (last_run) break;  // nothing is drawn after it
      pen = pen.add(registry.measure_text(run_font, style().font_size, run_text));
      const std::size_t n = count_scalar_values(run_text);
      remaining = remaining > n ? remaining - n : 0;
    }
  }
}

// draw_row subtracts this from the line's top. With a font size of 10 and a baseline 9 below the
// top the lift is 1, so the text is drawn 1 pt higher; a baseline at 11 gives -1 and lowers it.
Pt TableCell::glyph_lift() const {
  return style().font_size.sub(line_baseline(text_fonts_->registry.get(), text_fonts_->run_fonts.get(), style(), line_height));
}

}  // namespace qv::layout
