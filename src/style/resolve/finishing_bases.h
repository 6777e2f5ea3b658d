#pragma once
// What finishing one element knows besides its style: the page box and the
// source of its face's sizes. The pending-text resolvers take it so that a
// length only the element can fold (calc(10vw + 2ex), min(10vw, 10ex)) is
// read once its font size and page are final.

#include <optional>
#include <string_view>

#include "canvas/geometry.h"
#include "style/record/computed_style.h"
#include "style/resolve/unit_lengths.h"
#include "style/values/length.h"

namespace qv::style {

struct FinishingBases {
  canvas::Pt page_width;
  canvas::Pt page_height;
  const FontUnitSource* fonts = nullptr;  // none: ex and ch are half an em
  // Whether the lengths read may compare a percentage with points (see
  // ElementLengthBases): set for the box lengths that resolve that form.
  bool compare_percentages = false;
};

// `bases` (none stays none) for a length whose reader resolves a comparison
// with a percentage.
inline std::optional<FinishingBases> comparing_percentages(const FinishingBases* bases) {
  if (bases == nullptr) return std::nullopt;
  FinishingBases b = *bases;
  b.compare_percentages = true;
  return b;
}

// parse_length_against over the style's font size, root font size and
// face; `bases.fonts` is asked only when the text holds ex or ch.
inline Length read_length_against(const FinishingBases& bases, const ComputedStyle& style, std::string_view text) {
  ElementLengthBases b;
  b.font_size = style.font_size;
  b.root_font_size = style.root_font_size;
  b.page_width = bases.page_width;
  b.page_height = bases.page_height;
  b.compare_percentages = bases.compare_percentages;
  const Length l = parse_length_against(text, b);
  if (!l.is_set() || !b.used_font_units || bases.fonts == nullptr || !*bases.fonts) return l;
  const FontUnitSizes face = (*bases.fonts)(style);
  b.ex = face.ex;
  b.ch = face.ch;
  return parse_length_against(text, b);
}

}  // namespace qv::style
