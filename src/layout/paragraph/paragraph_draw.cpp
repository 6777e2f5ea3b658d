// Paragraph::draw: the paragraph's lines placed at their alignment, justified
// lines spread between words or characters, and for every piece of text its
// shadows, its characters and then its decoration lines; vertical writing is
// drawn column by column.

#include "layout/paragraph/paragraph_draw.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "layout/paragraph/bidi.h"
#include "layout/paragraph/decoration.h"
#include "layout/recorder.h"
#include "util/utf8.h"

namespace qv::layout {
namespace {

using canvas::Pt;

constexpr Pt kOnePt = Pt::from_milli(1000);
// Justification is declined for extra space up to this (0.01 pt).
constexpr Pt kMinJustifyExtra = Pt::from_milli(10);

Pt times(Pt p, std::size_t n) { return Pt::from_milli(__int128{p.to_milli()} * static_cast<__int128>(n)); }
Pt non_negative(Pt p) { return std::max(p, Pt()); }

// p / n in thousandths of a point, halves rounded up (p >= 0, n >= 1).
Pt divide_round_up(Pt p, std::size_t n) {
  const __int128 m = p.to_milli();
  const __int128 d = static_cast<__int128>(n);
  return Pt::from_milli((2 * m + d) / (2 * d));
}

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = std::string_view::npos;
  for (std::size_t pos = 0; pos < text.size();) {
    const util::Utf8Char c = util::decode_utf8(text, pos);
    if (util::is_unicode_white_space(c.code)) {
      if (start != std::string_view::npos) words.push_back(text.substr(start, pos - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = pos;
    }
    pos += c.length;
  }
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

// How far above its line box a line's glyphs are drawn: text is placed one
// font size above its baseline, which line_baseline puts where CSS centres
// the glyph box in the line (negative when the line is taller than the
// text and the glyphs move down).
Pt glyph_lift(const Paragraph& paragraph, Pt line_height) {
  const style::TextStyle& style = paragraph.style();
  return style.font_size.sub(
      line_baseline(paragraph.font_registry().get(), paragraph.run_fonts(), style, line_height));
}

// Pieces of a line (views into it) reordered as the line's levels place
// them, each piece taking the level of its first character.
std::vector<std::string_view> in_visual_order(std::string_view line, const std::vector<std::string_view>& pieces,
                                              bool rtl, const LineLevels* levels) {
  std::vector<std::size_t> offsets;
  offsets.reserve(pieces.size());
  for (std::string_view p : pieces) offsets.push_back(static_cast<std::size_t>(p.data() - line.data()));
  const std::vector<std::size_t> order = visual_order(levels_at(line, rtl, offsets, levels));
  std::vector<std::string_view> out;
  out.reserve(pieces.size());
  for (std::size_t i : order) out.push_back(pieces[i]);
  return out;
}

}  // namespace

std::vector<std::optional<std::string>> replaced_line_texts(std::span<const TextLine> lines, Pt width,
                                                            std::string_view hyphen, bool rtl) {
  std::vector<std::optional<std::string>> out(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (out[i]) continue;
    const TextLine& line = lines[i];
    if (line.soft_hyphen_break) {
      std::string word;
      for (std::size_t j = i; j < lines.size(); ++j) {
        std::string_view t = lines[j].text;
        if (lines[j].soft_hyphen_break && !hyphen.empty() && t.ends_with(hyphen)) t.remove_suffix(hyphen.size());
        word += without_soft_hyphens(t);
        if (j > i) out[j] = std::string();
        if (!lines[j].soft_hyphen_break) break;
      }
      out[i] = std::move(word);
    } else if (line.width > width && !line_needs_bidi(line.text, rtl)) {
      out[i] = without_soft_hyphens(line.text);
    }
  }
  return out;
}

std::vector<Pt> collect_word_widths(const std::vector<std::string_view>& words, const Paragraph& paragraph) {
  std::vector<Pt> widths;
  widths.reserve(words.size());
  for (std::string_view w : words) widths.push_back(paragraph.measure_text(w));
  return widths;
}

void Paragraph::draw(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height) const {
  draw_with_levels(ctx, canvas, x, y, width, height, {});
}

void Paragraph::draw_with_levels(const LayoutContext&, canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height,
                                 std::span<const unsigned char> given) const {
  const LayoutSpan span;
  if (!style_->visible) {
    span.finish("layout.text.draw");
    return;
  }
  if (tag_role()) {
    canvas.begin_tag(*tag_role(), std::nullopt, std::nullopt, std::nullopt, std::nullopt, false,
                     tag_lang() ? std::optional<std::string>(*tag_lang()) : std::nullopt);
  }
  canvas.set_fill_color(style_->color.opaque());
  canvas.set_font_size(style_->font_size);

  if (is_vertical()) {
    draw_vertical(canvas, x, y, width, height);
  } else {
    const font::FontRegistry* registry = font_registry().get();
    const LineView view = line_view(width);
    const std::span<const TextLine> lines = view.lines;
    const Pt lh = line_height();
    const Pt lift = glyph_lift(*this, lh);
    const bool rtl = style_->direction == style::Direction::Rtl;
    const std::vector<std::optional<std::string>> replaced =
        replaced_line_texts(lines, width, style_->hyphenate_character.value_or("-"), rtl);
    // Bidirectional levels come from the whole paragraph: a part's from all
    // the lines of the layout it was cut from, resolved once for all parts.
    std::vector<LineLevels> own_levels;
    std::span<const LineLevels> levels;
    if (!given.empty() && lines.size() == 1 && lines[0].text.size() == given.size()) {
      own_levels.push_back({lines[0].text, std::vector<unsigned char>(given.begin(), given.end())});
      levels = own_levels;
    } else if (part_ && view.owner == part_->split->lines) {
      const SplitLines& split = *part_->split;
      std::call_once(split.levels_once, [&] { split.levels = paragraph_line_levels(*split.lines, rtl); });
      if (!split.levels.empty()) levels = std::span(split.levels).subspan(part_->begin, part_->end - part_->begin);
    } else if (part_) {
      // A part drawn at another width than it was cut at: its new lines
      // stand between the lines of the other parts, as the paragraph cut
      // them, so that they take their levels from the whole paragraph
      // (from its hard breaks before and after, where levels start again).
      const SplitLines& split = *part_->split;
      std::call_once(split.levels_once, [&] { split.levels = paragraph_line_levels(*split.lines, rtl); });
      const std::vector<TextLine>& cut = *split.lines;
      if (!split.levels.empty() && part_->begin <= part_->end && part_->end <= cut.size()) {
        std::size_t from = part_->begin;
        while (from > 0 && from < cut.size() && !cut[from].after_hard_break) --from;
        std::size_t to = part_->end;
        while (to < cut.size() && !cut[to].after_hard_break) ++to;
        const std::size_t before = part_->begin - from;
        std::vector<TextLine> around(cut.begin() + static_cast<std::ptrdiff_t>(from),
                                     cut.begin() + static_cast<std::ptrdiff_t>(part_->begin));
        around.insert(around.end(), lines.begin(), lines.end());
        if (!lines.empty() && part_->begin < cut.size()) around[before].after_hard_break = cut[part_->begin].after_hard_break;
        around.insert(around.end(), cut.begin() + static_cast<std::ptrdiff_t>(part_->end),
                      cut.begin() + static_cast<std::ptrdiff_t>(to));
        std::vector<LineLevels> all = paragraph_line_levels(around, rtl);
        if (all.size() == around.size()) {
          own_levels.assign(std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(before)),
                            std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(before + lines.size())));
          // The same bytes, viewed in the lines drawn.
          for (std::size_t i = 0; i < own_levels.size(); ++i) {
            if (!own_levels[i].levels.empty()) own_levels[i].text = lines[i].text;
          }
        }
      }
      levels = own_levels;
    } else {
      own_levels = paragraph_line_levels(lines, rtl);
      levels = own_levels;
    }
    // The strings a line drew take its replacement text once the line is
    // done (its drawing ends in several places).
    std::size_t line_start = 0;
    const auto finish_line = [&](std::size_t i) {
      if (i < replaced.size() && replaced[i]) canvas.read_drawn_text_as(line_start, *replaced[i]);
    };
    Pt top = y;
    // Counted characters before each line, for text in other languages.
    std::size_t counted = language_offset();
    for (std::size_t i = 0; i < lines.size(); ++i, top = top.add(lh)) {
      if (i > 0) finish_line(i - 1);
      line_start = canvas.commands().size();
      const TextLine& line = lines[i];
      const LineLevels* line_levels = i < levels.size() && !levels[i].levels.empty() ? &levels[i] : nullptr;
      const std::size_t line_first = counted;
      if (language_runs() != nullptr) counted += language_char_count(line.text);
      const Pt glyph_top = top.sub(lift);
      const bool last = is_last_line(lines, i);
      LineAlign mode = text_align;
      if (last && text_align_last) {
        mode = *text_align_last;
      } else if (last && text_align == LineAlign::Justify) {
        mode = LineAlign::Left;
      }
      Pt offset;
      const Pt free_space = non_negative(width.sub(line.width));
      if (mode == LineAlign::Center) offset = divide_round_up(free_space, 2);
      if (mode == LineAlign::Right) offset = free_space;

      if (mode == LineAlign::Justify) {
        const Pt avail = non_negative(width.sub(line.indent));
        const Pt extra = avail.sub(line.text_width);
        const std::string_view text = line.text;
        const bool may = style_->text_justify != style::TextJustify::None && !preserve_spaces &&
                         extra > kMinJustifyExtra && !text.empty() && text.find('\t') == std::string_view::npos;
        const Pt left = x.add(line.indent);
        if (may && style_->text_justify == style::TextJustify::InterCharacter) {
          std::vector<std::string_view> chars;
          for (std::size_t pos = 0; pos < text.size();) {
            const std::size_t len = util::decode_utf8(text, pos).length;
            chars.push_back(text.substr(pos, len));
            pos += len;
          }
          if (chars.size() >= 2) {
            const Pt per = divide_round_up(non_negative(extra), chars.size() - 1);
            const Pt letter = Pt::from_milli(style_->letter_spacing.to_milli());
            Pt cx = left;
            const bool visual = line_levels != nullptr || line_needs_bidi(text, rtl);
            if (visual) chars = in_visual_order(text, chars, rtl, line_levels);
            std::size_t char_first = line_first;
            for (std::size_t k = 0; k < chars.size(); ++k) {
              const Pt w = measure_text(chars[k]);
              draw_text_shadows(canvas, cx, glyph_top, chars[k], w, line_levels);
              if (visual) {
                draw_text_run(canvas, cx, glyph_top, chars[k], line_levels);
              } else {
                char_first = draw_text_run_in_languages(canvas, cx, glyph_top, chars[k], char_first);
              }
              if (k + 1 < chars.size()) {
                Pt s = letter;
                if (chars[k] == " " && style_->word_spacing != Pt()) s = s.add(style_->word_spacing);
                cx = cx.add(w).add(s).add(per);
              }
            }
            draw_text_decorations(canvas, *style_, registry, left, glyph_top, avail);
            continue;
          }
        } else if (may) {
          std::vector<std::string_view> words = split_words(text);
          const auto spaces = static_cast<std::size_t>(std::count(text.begin(), text.end(), ' '));
          if (words.size() >= 2 && spaces == words.size() - 1) {
            // Words of mixed directions are placed in visual order and shown
            // without their spaces, each ordered in itself when drawn.
            const bool bidi = line_levels != nullptr || line_needs_bidi(text, rtl);
            if (bidi) words = in_visual_order(text, words, rtl, line_levels);
            const std::vector<Pt> widths = collect_word_widths(words, *this);
            Pt sum;
            for (Pt w : widths) sum = sum.add(w);
            const Pt natural = non_negative(line.text_width.sub(sum));
            const Pt gap = divide_round_up(natural.add(extra), spaces);
            Pt wx = left;
            std::string spaced;
            std::size_t word_first = line_first;
            for (std::size_t k = 0; k < words.size(); ++k) {
              draw_text_shadows(canvas, wx, glyph_top, words[k], widths[k], line_levels);
              // Each word but the last is shown with the space after it, at
              // the start of the gap the next word is placed past: the text
              // keeps its word breaks while no glyph moves.
              if (k + 1 < words.size() && !bidi) {
                spaced.assign(words[k]);
                spaced.push_back(' ');
                word_first = draw_text_run_in_languages(canvas, wx, glyph_top, spaced, word_first);
              } else if (!bidi) {
                word_first = draw_text_run_in_languages(canvas, wx, glyph_top, words[k], word_first);
              } else {
                draw_text_run(canvas, wx, glyph_top, words[k], line_levels);
              }
              wx = wx.add(widths[k]);
              if (k + 1 < words.size()) wx = wx.add(gap);
            }
            draw_text_decorations(canvas, *style_, registry, left, glyph_top, avail);
            continue;
          }
        }
        offset = Pt();
      }

      const Pt xl = x.add(offset).add(line.indent);
      draw_text_shadows(canvas, xl, glyph_top, line.text, line.text_width, line_levels);
      if (language_runs() != nullptr) {
        draw_text_run_in_languages(canvas, xl, glyph_top, line.text, line_first, line_levels);
      } else {
        draw_text_run(canvas, xl, glyph_top, line.text, line_levels);
      }
      draw_text_decorations(canvas, *style_, registry, xl, glyph_top, line.text_width);
    }
    if (!lines.empty()) finish_line(lines.size() - 1);
  }

  if (tag_role()) canvas.end_tag();
  span.finish("layout.text.draw");
}

void Paragraph::draw_vertical(canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height) const {
  const std::vector<std::string> columns = layout_vertical(height);
  const Pt pitch = std::max(line_height(), kOnePt);
  const bool right_to_left =
      style_->writing_mode == style::WritingMode::VerticalRl || style_->writing_mode == style::WritingMode::SidewaysRl;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Pt xi = right_to_left ? x.add(non_negative(width.sub(pitch).sub(times(pitch, i)))) : x.add(times(pitch, i));
    const std::string_view column = columns[i];
    std::size_t k = 0;
    for (std::size_t pos = 0; pos < column.size(); ++k) {
      const std::size_t len = util::decode_utf8(column, pos).length;
      const std::string_view c = column.substr(pos, len);
      pos += len;
      const Pt yk = y.add(times(pitch, k));
      const Pt w = measure_text(c);
      draw_text_shadows(canvas, xi, yk, c, w);
      draw_text_run(canvas, xi, yk, c);
    }
  }
}

}  // namespace qv::layout
