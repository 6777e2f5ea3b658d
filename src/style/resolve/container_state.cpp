#include <cmath>

#include "style/resolve/record_apply.h"

namespace qv::style {

namespace {

constexpr float kPartEpsilon = 1.1920929e-7f;

// factor × base in single precision; a non-finite factor or product is 0.
Pt scaled(float factor, Pt base) {
  if (!std::isfinite(factor)) return Pt();
  const float product = base.to_f32() * factor;
  if (!std::isfinite(product)) return Pt();
  return Pt::from_f32(product);
}

// The size a style fixes without a containing block; none when it needs one
// (auto, a percentage, a calc() with a percentage part) or is no value.
std::optional<Pt> fixed_size(const Length& l, Pt font_size, Pt root_font_size) {
  switch (l.kind) {
    case Length::Kind::Pt: return l.mix.pt;
    case Length::Kind::Em: return scaled(l.mix.em, font_size);
    case Length::Kind::Rem: return scaled(l.mix.rem, root_font_size);
    case Length::Kind::Calc:
      // A NaN percent part fails the test too.
      if (!(std::fabs(l.mix.percent) <= kPartEpsilon)) return std::nullopt;
      return Length::resolve_calc(l.mix, Pt(), font_size, root_font_size);
    default: return std::nullopt;
  }
}

}  // namespace

void set_container_state(MatchElement& element, const ComputedStyle& style) {
  element.container_names = style.container_names;
  element.container_type = style.container_type <= container_type::kScrollState
                               ? static_cast<MatchContainerType>(style.container_type)
                               : MatchContainerType::Normal;
  element.width = fixed_size(style.width, style.font_size, style.root_font_size);
  element.height = fixed_size(style.height, style.font_size, style.root_font_size);
  if (style.writing_mode == WritingMode::HorizontalTb) {
    element.inline_size = element.width;
    element.block_size = element.height;
  } else {
    element.inline_size = element.height;
    element.block_size = element.width;
  }
}

}  // namespace qv::style
