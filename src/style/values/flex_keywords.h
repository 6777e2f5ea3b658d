#pragma once
// The flex and alignment shorthands flex-flow, place-content, place-items
// and place-self, read into the declared codes of the style record.
//
// The flex layout is a reduced model: reverse directions and wrap-reverse
// fold onto their forward forms, and baseline, safe/unsafe and left/right
// positions fold onto a supported value or are refused, as each reader
// says. Words are separated by ASCII white space only (a vertical tab is
// part of a word). A refused text gives the not-set code of the field, and
// the caller then writes nothing. Pure functions; nothing is logged.

#include <string_view>

#include "style/record/values.h"

namespace qv::style {

// These four keep inherit and initial codes.
using DeclaredFlexDirection = DeclaredKeyword<FlexDirection, true>;
using DeclaredFlexWrap = DeclaredKeyword<FlexWrap, true>;
using DeclaredJustifyContent = DeclaredKeyword<JustifyContent, true>;
using DeclaredAlignItems = DeclaredKeyword<AlignItems, true>;
using DeclaredAlignSelf = DeclaredKeyword<AlignSelf, false>;

// Both codes are set, or both are not set (a refused text). A flex-flow
// naming only one part resets the other to its default (row, nowrap).
struct FlexFlowCodes {
  DeclaredFlexDirection direction;
  DeclaredFlexWrap wrap;
  friend constexpr bool operator==(const FlexFlowCodes&, const FlexFlowCodes&) = default;
};
FlexFlowCodes parse_flex_flow(std::string_view text);

// align-content, then justify-content; both not set for a refused text.
struct PlaceContentCodes {
  DeclaredJustifyContent align_content;
  DeclaredJustifyContent justify_content;
  friend constexpr bool operator==(const PlaceContentCodes&, const PlaceContentCodes&) = default;
};
PlaceContentCodes parse_place_content(std::string_view text);

// One lower-cased content-distribution keyword; not set when unknown.
DeclaredJustifyContent match_content_keyword(std::string_view lowered);

// align-items (the justify-items word, if any, is ignored).
DeclaredAlignItems parse_place_items(std::string_view text);
// align-self (the justify-self word, if any, is ignored).
DeclaredAlignSelf parse_place_self(std::string_view text);

}  // namespace qv::style
