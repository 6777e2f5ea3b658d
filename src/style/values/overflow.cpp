/*
 * Turns the overflow family, object-fit and object-position from text or tokens into the codes and
 * values a DeclaredStyle holds. The parse functions touch no record and report a refusal through a
 * reserved result. The apply functions make text from the tokens, hand it to a parser and store
 * the result when it was accepted. For overflow, a field and its entry in revert_flags are written
 * together, so that the two do not disagree.
 */
#include "style/values/overflow.h"

#include <optional>
#include <string>

#include "style/values/background.h"
#include "style/values/token_serialize.h"
#include "style/values/value_text.h"
#include "style/values/writers.h"

namespace qv::style {

namespace {

std::string normalised(std::string_view text) { return ascii_lowercase(trim_value(text)); }

// The trimmed value text that the overflow and object-position readers get.
std::string value_text(const css::TokenList& tokens) {
  // The trimmed part is copied into a new string because the serialised text is a temporary that
  // ends with this statement.
  return std::string(trim_value(serialize_tokens(tokens, false)));
}

// Ties an axis field to its index in revert_flags, so that one loop can write both for the
// shorthand and the single properties.
struct OverflowSlot {
  std::uint8_t DeclaredStyle::*field;
  std::size_t flag;
};

}  // namespace

std::uint8_t parse_overflow_keyword(std::string_view text) {
  const std::string word = normalised(text);
  if (word == "visible") return overflow_code::kVisible;
  if (word == "hidden" || word == "clip" || word == "scroll" || word == "auto") return overflow_code::kHidden;
  return overflow_code::kInvalid;
}

std::pair<std::uint8_t, std::uint8_t> parse_overflow_pair(std::string_view text) {
  constexpr std::pair<std::uint8_t, std::uint8_t> kInvalid{overflow_code::kInvalid, overflow_code::kInvalid};
  // "hidden" gives {1, 1} and "visible auto" gives {0, 1}; an empty text or three words end at the
  // invalid pair.
  const std::vector<std::string> pieces = collect_trimmed_strings(normalised(text));
  if (pieces.size() == 1) {
    const std::uint8_t code = parse_overflow_keyword(pieces[0]);
    return {code, code};
  }
  if (pieces.size() == 2) {
    const std::uint8_t x = parse_overflow_keyword(pieces[0]);
    const std::uint8_t y = parse_overflow_keyword(pieces[1]);
    // One bad half spoils both: "hidden foo" gives {2, 2}, not {1, 2}. The writer relies on this
    // when it tests the first code alone.
    if (x == overflow_code::kInvalid || y == overflow_code::kInvalid) return kInvalid;
    return {x, y};
  }
  return kInvalid;
}

std::uint8_t parse_object_fit(std::string_view text) {
  using Code = DeclaredStyle::KeepsWide<ObjectFit>;
  const std::string word = normalised(text);
  if (word == "fill") return Code::of(ObjectFit::Fill).code;
  if (word == "contain") return Code::of(ObjectFit::Contain).code;
  if (word == "cover") return Code::of(ObjectFit::Cover).code;
  if (word == "none") return Code::of(ObjectFit::None).code;
  if (word == "scale-down") return Code::of(ObjectFit::ScaleDown).code;
  if (word == "inherit") return Code::kInherit;
  // object-fit is not an inherited property, so unset means initial. revert-layer shares that
  // code, and no flag is involved.
  if (word == "initial" || word == "unset" || word == "revert" || word == "revert-layer") return Code::kInitial;
  return Code::kNotSet;
}

ObjectPositionValue parse_object_position(std::string_view text) {
  using State = ObjectPositionValue::State;
  const std::string word = normalised(text);
  if (word == "unset" || word == "inherit") return ObjectPositionValue{State::Inherit, {}};
  if (word == "initial" || word == "revert" || word == "revert-layer") return ObjectPositionValue{State::Initial, {}};
  if (const auto position = parse_background_position(text)) return ObjectPositionValue{State::Value, *position};
  // The default value stands for a refusal; apply_object_position_tokens checks it with is_set()
  // before it writes.
  return ObjectPositionValue{};
}

void apply_overflow_tokens(DeclaredStyle& d, std::string_view property, const css::TokenList& tokens) {
  static constexpr OverflowSlot kX{&DeclaredStyle::overflow_x, revert_flag::kOverflowX};
  static constexpr OverflowSlot kY{&DeclaredStyle::overflow_y, revert_flag::kOverflowY};
  // Both slots are filled for the shorthand. A single property overwrites slot 0 and leaves count
  // at 1, so slot 1 is then not touched.
  OverflowSlot slots[2] = {kX, kY};
  std::size_t count = 1;
  if (property == "overflow") {
    count = 2;
  } else if (property == "overflow-x") {
    slots[0] = kX;
  } else if (property == "overflow-y") {
    slots[0] = kY;
  } else if (property == "overflow-inline") {
    slots[0] = {&DeclaredStyle::overflow_inline, revert_flag::kOverflowInline};
  } else if (property == "overflow-block") {
    slots[0] = {&DeclaredStyle::overflow_block, revert_flag::kOverflowBlock};
  } else {
    return;
  }

  const std::string text = value_text(tokens);
  // This has to come before the parser, which answers kInvalid for revert-layer, so the
  // declaration would be dropped.
  if (ascii_equals_ignoring_case(text, "revert-layer")) {
    for (std::size_t i = 0; i < count; ++i) {
      d.*slots[i].field = kByteNotSet;
      d.revert_flags[slots[i].flag] = 1;
    }
    return;
  }
  std::uint8_t codes[2];
  if (count == 2) {
    const auto [x, y] = parse_overflow_pair(text);
    codes[0] = x;
    codes[1] = y;
  } else {
    codes[0] = parse_overflow_keyword(text);
  }
  // Testing one code is enough for the shorthand too, since an invalid pair carries kInvalid in
  // both halves. Nothing has been written yet, so the earlier value and flag survive.
  if (codes[0] == overflow_code::kInvalid) return;
  for (std::size_t i = 0; i < count; ++i) {
    d.*slots[i].field = codes[i];
    // An accepted value cancels an earlier revert-layer on the same field. After "overflow:
    // revert-layer" and then "overflow-x: hidden", x holds 1 with flag 0, while y is still not set
    // with flag 1.
    d.revert_flags[slots[i].flag] = 0;
  }
}

void apply_object_fit_tokens(DeclaredStyle& d, const css::TokenList& tokens) {
  const std::optional<std::string> ident = first_ident_lowercase(tokens);
  // parse_object_fit trims and lower-cases by itself, so the serialised text can go in as it is.
  const std::uint8_t code = ident ? parse_object_fit(*ident) : parse_object_fit(serialize_tokens(tokens, false));
  if (code == DeclaredStyle::KeepsWide<ObjectFit>::kNotSet) return;
  d.object_fit.code = code;
}

void apply_object_position_tokens(DeclaredStyle& d, const css::TokenList& tokens) {
  ObjectPositionValue value = parse_object_position(value_text(tokens));
  if (!value.is_set()) return;
  d.object_position = value;
}

}  // namespace qv::style
