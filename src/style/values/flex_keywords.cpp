/*
 * Turns the text of four flex and alignment shorthands into declared codes by cutting it into
 * lower-cased words and comparing each with fixed keywords. The two item readers judge the first
 * word through one shared template, while flex-flow and place-content must recognise every word
 * they are given. A matcher reports an unknown word by returning a default-constructed code, which
 * is the not-set state the shorthand readers pass on. No state is kept between calls.
 */
#include "style/values/flex_keywords.h"

#include <string>
#include <vector>

#include "style/values/value_text.h"

namespace qv::style {

namespace {

bool is_separator(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// The lower-cased words between runs of ASCII white space.
std::vector<std::string> lowered_words(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_separator(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_separator(text[i])) ++i;
    // Trailing white space leaves start at the end of the text, so this test keeps an empty word
    // out of the list and out of the word counts.
    if (i > start) out.push_back(ascii_lowercase(text.substr(start, i - start)));
  }
  return out;
}

DeclaredAlignItems align_items_keyword(std::string_view w) {
  if (w == "flex-start" || w == "start" || w == "normal" || w == "baseline") return DeclaredAlignItems::of(AlignItems::FlexStart);
  if (w == "flex-end" || w == "end") return DeclaredAlignItems::of(AlignItems::FlexEnd);
  if (w == "center") return DeclaredAlignItems::of(AlignItems::Center);
  if (w == "stretch") return DeclaredAlignItems::of(AlignItems::Stretch);
  return {};
}

DeclaredAlignSelf align_self_keyword(std::string_view w) {
  // Here normal means Auto, whereas align_items_keyword maps it to FlexStart.
  if (w == "auto" || w == "normal") return DeclaredAlignSelf::of(AlignSelf::Auto);
  // "first" and "last" stand in the list because only the first word gets here: "last baseline"
  // arrives as "last" and gives FlexStart.
  if (w == "flex-start" || w == "start" || w == "self-start" || w == "baseline" || w == "first" || w == "last") {
    return DeclaredAlignSelf::of(AlignSelf::FlexStart);
  }
  if (w == "flex-end" || w == "end" || w == "self-end") return DeclaredAlignSelf::of(AlignSelf::FlexEnd);
  if (w == "center") return DeclaredAlignSelf::of(AlignSelf::Center);
  if (w == "stretch") return DeclaredAlignSelf::of(AlignSelf::Stretch);
  return {};
}

// The first word decides; a second is read past, a third refuses the text.
template <class Code, class Match>
Code first_of_at_most_two(std::string_view text, Match match) {
  const std::vector<std::string> words = lowered_words(text);
  // Two words are let through because these shorthands may name a second axis, which the caller
  // has no field for.
  if (words.empty() || words.size() > 2) return {};
  return match(words[0]);
}

}  // namespace

FlexFlowCodes parse_flex_flow(std::string_view text) {
  const std::vector<std::string> words = lowered_words(text);
  if (words.empty()) return {};
  // Starting from the defaults gives the reset of an unnamed part: "column" yields Column with
  // NoWrap. When a part is named twice, the later word wins.
  FlexFlowCodes out{DeclaredFlexDirection::of(FlexDirection::Row), DeclaredFlexWrap::of(FlexWrap::NoWrap)};
  for (const std::string& w : words) {
    if (w == "row" || w == "row-reverse") {
      out.direction = DeclaredFlexDirection::of(FlexDirection::Row);
    } else if (w == "column" || w == "column-reverse") {
      out.direction = DeclaredFlexDirection::of(FlexDirection::Column);
    } else if (w == "wrap" || w == "wrap-reverse") {
      out.wrap = DeclaredFlexWrap::of(FlexWrap::Wrap);
    } else if (w == "nowrap") {
      out.wrap = DeclaredFlexWrap::of(FlexWrap::NoWrap);
    } else {
      // One unknown word drops what earlier words had set, so "column foo" leaves both codes not
      // set.
      return {};
    }
  }
  return out;
}

DeclaredJustifyContent match_content_keyword(std::string_view w) {
  if (w == "flex-start" || w == "start" || w == "normal" || w == "stretch") {
    return DeclaredJustifyContent::of(JustifyContent::FlexStart);
  }
  if (w == "flex-end" || w == "end") return DeclaredJustifyContent::of(JustifyContent::FlexEnd);
  if (w == "center") return DeclaredJustifyContent::of(JustifyContent::Center);
  if (w == "space-between") return DeclaredJustifyContent::of(JustifyContent::SpaceBetween);
  if (w == "space-around") return DeclaredJustifyContent::of(JustifyContent::SpaceAround);
  if (w == "space-evenly") return DeclaredJustifyContent::of(JustifyContent::SpaceEvenly);
  return {};
}

PlaceContentCodes parse_place_content(std::string_view text) {
  const std::vector<std::string> words = lowered_words(text);
  if (words.empty() || words.size() > 2) return {};
  const DeclaredJustifyContent align = match_content_keyword(words[0]);
  // A single word serves both axes: "center" gives Center twice, "center end" gives Center and
  // FlexEnd.
  const DeclaredJustifyContent justify = words.size() == 2 ? match_content_keyword(words[1]) : align;
  // Both words must be known, so that a caller does not get half a shorthand: "center foo" sets
  // neither.
  if (!align.is_set() || !justify.is_set()) return {};
  return {align, justify};
}

DeclaredAlignItems parse_place_items(std::string_view text) {
  return first_of_at_most_two<DeclaredAlignItems>(text, align_items_keyword);
}

DeclaredAlignSelf parse_place_self(std::string_view text) {
  return first_of_at_most_two<DeclaredAlignSelf>(text, align_self_keyword);
}

}  // namespace qv::style
