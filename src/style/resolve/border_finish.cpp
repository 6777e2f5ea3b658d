#include <cmath>

#include "style/resolve/record_apply.h"

namespace qv::style {

namespace {

constexpr float kPartEpsilon = 1.1920929e-7f;

bool negligible(float part) { return std::fabs(part) <= kPartEpsilon; }

// Whether a border width draws nothing. The font size is not consulted: a
// non-zero em width counts as a width whatever it resolves to, and a NaN part
// counts as a width.
bool is_zero_width(const Length& w) {
  switch (w.kind) {
    case Length::Kind::Auto:
    case Length::Kind::Inherit:
    case Length::Kind::Initial:
      return true;
    case Length::Kind::Pt: return w.mix.pt.raw() == 0;
    case Length::Kind::Percent: return negligible(w.mix.percent);
    case Length::Kind::Em: return negligible(w.mix.em);
    case Length::Kind::Rem: return negligible(w.mix.rem);
    case Length::Kind::Calc:
      return w.mix.pt.raw() == 0 && negligible(w.mix.percent) && negligible(w.mix.em) && negligible(w.mix.rem);
    default: return false;
  }
}

}  // namespace

void zero_hidden_border_widths(ComputedStyle& style) {
  for (std::size_t i = 0; i < 4; ++i) {
    const std::uint8_t code = style.border_style[i];
    if (code == border_style_code::kNone || code == border_style_code::kHidden) {
      style.border_width[i] = Length::zero();
    } else if (style.border_width[i].kind == Length::Kind::Initial) {
      // A style without a width: the initial width, medium (3 px).
      style.border_width[i] = Length::points(Pt::from_milli(2250));
    }
  }
  if (!style.outline_visible) style.outline_width = Length::zero();
  if (style.border_color) return;

  // top, right, bottom, left: the order of border_width.
  const std::optional<Color>* side_colors[4] = {&style.border_top_color, &style.border_right_color,
                                                &style.border_bottom_color, &style.border_left_color};
  std::optional<Color> common;
  for (std::size_t i = 0; i < 4; ++i) {
    if (is_zero_width(style.border_width[i])) continue;
    const std::optional<Color>& c = *side_colors[i];
    if (!c) return;
    if (!common) {
      common = *c;
    } else if (!(*common == *c)) {
      return;
    }
  }
  if (common) style.border_color = *common;
}

}  // namespace qv::style
