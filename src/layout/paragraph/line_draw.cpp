// Paragraph::draw_line: one piece of paragraph text as DrawString commands,
// with soft hyphens removed, tabs expanded or advanced over, runs in the
// fonts that can draw them, and letter and word spacing placed character by
// character.

#include <algorithm>
#include <string>
#include <vector>

#include "layout/paragraph/bidi.h"
#include "layout/paragraph/measure.h"
#include "layout/paragraph/paragraph.h"
#include "util/utf8.h"

namespace qv::layout {


void Paragraph::draw_line(canvas::Canvas& canvas, Pt x, Pt y, std::string_view text,
                          const LineLevels* levels) const {
  const unsigned char* known = levels_of_piece(levels, text);
  // A tab is a segment separator, which the spaces it widens to or the
  // pieces it parts are not: text with tabs drawn without its line's levels
  // takes those of the text alone.
  LineLevels alone;
  if (known == nullptr && text.find('\t') != std::string_view::npos &&
      line_needs_bidi(text, style_->direction == style::Direction::Rtl)) {
    alone = levels_of_text(text, style_->direction == style::Direction::Rtl);
    if (!alone.levels.empty()) {
      levels = &alone;
      known = alone.levels.data();
    }
  }
  if (text.find(kSoftHyphen) != std::string_view::npos) {
    if (known == nullptr) {
      draw_line(canvas, x, y, without_soft_hyphens(text));
    } else {
      RewrittenLevels kept = rewrite_with_levels(text, known, {}, true);
      kept.levels.text = kept.text;
      draw_line(canvas, x, y, kept.text, &kept.levels);
    }
    return;
  }
  if (const std::optional<std::string> expanded = expand_tabs(style_->tab_size, text)) {
    // Every tab widens to the same run of spaces. Tabs of no width leave no
    // place for their level: that text is ordered alone.
    const auto tabs = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\t'));
    const std::size_t spaces = (expanded->size() + tabs - text.size()) / tabs;
    if (known == nullptr || spaces == 0) {
      draw_line(canvas, x, y, *expanded);
    } else {
      const std::string tab(spaces, ' ');
      RewrittenLevels widened = rewrite_with_levels(text, known, tab, false);
      widened.levels.text = widened.text;
      draw_line(canvas, x, y, widened.text, &widened.levels);
    }
    return;
  }
  if (text.find('\t') != std::string_view::npos) {
    // Each TAB advances one tab width from where the text before it ended;
    // there are no tab stops.
    const Pt tab = tab_width(*style_, measure_text(" "));
    if (known != nullptr) {
      // Mixed directions: the pieces between tabs in the line's visual order.
      draw_tab_pieces(
          text, known, x, tab, [&](Pt pen, std::string_view shown) { draw_line(canvas, pen, y, shown, levels); },
          [&](std::string_view shown) { return measure_text(shown); });
      return;
    }
    std::size_t start = 0;
    for (bool first = true;; first = false) {
      const std::size_t end = std::min(text.find('\t', start), text.size());
      if (!first) x = x.add(tab);
      if (end > start) {
        const std::string_view piece = text.substr(start, end - start);
        draw_line(canvas, x, y, piece, levels);
        x = x.add(measure_text(piece));
      }
      if (end == text.size()) break;
      start = end + 1;
    }
    return;
  }

  const font::FontRegistry* registry = font_registry().get();
  const SharedString& family = style_->font_name ? style_->font_name : style::helvetica_name();
  if (registry == nullptr) {
    // Spacing is measured but not drawn here: the one string is set as is.
    const SharedString font = resolve_font_variant(nullptr, family, style_->font_weight, style_->font_style);
    canvas.set_font_name(*font);
    canvas.append(canvas::cmd::DrawString{x, y, std::string(text)});
    return;
  }

  ResolvedRunFonts local;
  const ResolvedRunFonts* fonts = run_fonts_.get();
  if (fonts == nullptr) {
    local = resolve_run_fonts(registry, *style_);
    fonts = &local;
  }
  const std::string& primary = *fonts->fonts.primary;
  if (const bool rtl = style_->direction == style::Direction::Rtl; known != nullptr || line_needs_bidi(text, rtl)) {
    draw_bidi_line({canvas, *registry, *fonts, *style_, *family}, x, y, text, rtl, known);
    return;
  }
  // Without fallbacks every character goes to the primary: one run, found
  // without looking at the font's coverage.
  std::vector<font::FallbackSpan> spans;
  if (needs_fallback_runs(*registry, *fonts, text)) {
    registry->split_runs(fonts->chain, text, spans);
  } else if (!text.empty()) {
    spans.push_back({0, text.size(), &fonts->chain.names.front()});
  }
  std::size_t remaining = count_scalar_values(text);
  const Pt letter = Pt::from_milli(style_->letter_spacing.to_milli());
  const Pt space_gap = letter.add(style_->word_spacing);
  const bool spaced = style_->letter_spacing != Pt() || style_->word_spacing != Pt();
  for (const font::FallbackSpan& span : spans) {
    const std::string_view rt = text.substr(span.offset, span.length);
    const std::string& run_font = **span.font;
    record_font_resolution(canvas, registry, *family, run_font, primary);
    canvas.set_font_name(run_font);
    if (!spaced || registry->get(run_font) == nullptr) {
      canvas.append(canvas::cmd::DrawString{x, y, std::string(rt)});
      x = x.add(registry->measure_text(run_font, style_->font_size, rt));
      remaining -= std::min(remaining, count_scalar_values(rt));
      continue;
    }
    for (std::size_t pos = 0; pos < rt.size();) {
      const util::Utf8Char c = util::decode_utf8(rt, pos);
      const std::string_view one = rt.substr(pos, c.length);
      pos += c.length;
      canvas.append(canvas::cmd::DrawString{x, y, std::string(one)});
      const Pt w = registry->measure_text(run_font, style_->font_size, one);
      Pt gap;
      if (remaining >= 2) gap = (c.code == U' ' && style_->word_spacing != Pt()) ? space_gap : letter;
      x = x.add(w).add(gap);
      if (remaining > 0) --remaining;
    }
  }
}

}  // namespace qv::layout
