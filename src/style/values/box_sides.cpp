/*
 * Turns the tokens of margin, padding and inset declarations into writes on a style record. Margin
 * and padding writes go through slots that point into the record, while inset writes go through
 * set_side_value and set_side_text or into fields the caller hands over. A writer tries its
 * readings in a fixed order and stops at the first that fits, starting with the CSS-wide keywords.
 * Values that cannot be settled yet are kept as text: a carrier when the sides may differ,
 * otherwise a reference or the value itself. The order matters, because a reader meant for one
 * value can also accept part of a list.
 */
#include "style/values/box_sides.h"

#include <array>
#include <string>
#include <vector>

#include "style/values/length.h"
#include "style/values/token_length.h"
#include "style/values/token_serialize.h"
#include "style/values/value_text.h"
#include "style/values/writers.h"

namespace qv::style {

namespace {

// One addressed margin or padding side: its Length, its pending reference
// and its revert-layer flag.
struct SideSlot {
  // The three pointers lead into the DeclaredStyle the slot was built from, so a slot must not
  // outlive that record.
  Length* length;
  DeclaredStyle::OptSide* ref;
  std::uint8_t* flag;
};

// Logical sides in the order inline-start, inline-end, block-start, block-end.
std::array<SideSlot, 4> logical_slots(DeclaredStyle& d, bool is_margin) {
  // Bound by reference because the slots keep the addresses of its elements; with a copy the flag
  // writes would miss the record.
  auto& f = d.revert_flags;
  if (is_margin) {
    return {SideSlot{&d.margin_inline_start, &d.margin_inline_start_raw, &f[revert_flag::kMarginInlineStart]},
            SideSlot{&d.margin_inline_end, &d.margin_inline_end_raw, &f[revert_flag::kMarginInlineEnd]},
            SideSlot{&d.margin_block_start, &d.margin_block_start_raw, &f[revert_flag::kMarginBlockStart]},
            SideSlot{&d.margin_block_end, &d.margin_block_end_raw, &f[revert_flag::kMarginBlockEnd]}};
  }
  return {SideSlot{&d.padding_inline_start, &d.padding_inline_start_raw, &f[revert_flag::kPaddingInlineStart]},
          SideSlot{&d.padding_inline_end, &d.padding_inline_end_raw, &f[revert_flag::kPaddingInlineEnd]},
          SideSlot{&d.padding_block_start, &d.padding_block_start_raw, &f[revert_flag::kPaddingBlockStart]},
          SideSlot{&d.padding_block_end, &d.padding_block_end_raw, &f[revert_flag::kPaddingBlockEnd]}};
}

// i runs from 0 to 3 as top, right, bottom, left. The flag is found by adding i to the group's top
// flag, so the four flags of a group must stay consecutive and in that same order.
SideSlot physical_slot(DeclaredStyle& d, bool is_margin, std::size_t i) {
  BoxSides& sides = is_margin ? d.margin : d.padding;
  const std::size_t first = is_margin ? revert_flag::kMarginTop : revert_flag::kPaddingTop;
  return SideSlot{&sides.lengths[i], &sides.raw[i], &d.revert_flags[first + i]};
}

// The order of the result carries meaning: store_carriers writes a slot's position as its side
// digit, and the pair step of apply_margin_padding_tokens takes slot 0 as start and slot 1 as end.
std::vector<SideSlot> addressed_slots(DeclaredStyle& d, BoxSideProperty p, bool is_margin) {
  const auto logical = logical_slots(d, is_margin);
  switch (p) {
    case BoxSideProperty::Top: return {physical_slot(d, is_margin, 0)};
    case BoxSideProperty::Right: return {physical_slot(d, is_margin, 1)};
    case BoxSideProperty::Bottom: return {physical_slot(d, is_margin, 2)};
    case BoxSideProperty::Left: return {physical_slot(d, is_margin, 3)};
    case BoxSideProperty::All:
      return {physical_slot(d, is_margin, 0), physical_slot(d, is_margin, 1), physical_slot(d, is_margin, 2),
              physical_slot(d, is_margin, 3)};
    case BoxSideProperty::InlineStart: return {logical[0]};
    case BoxSideProperty::InlineEnd: return {logical[1]};
    case BoxSideProperty::BlockStart: return {logical[2]};
    case BoxSideProperty::BlockEnd: return {logical[3]};
    case BoxSideProperty::Inline: return {logical[0], logical[1]};
    case BoxSideProperty::Block: return {logical[2], logical[3]};
  }
  // Reached just for a value outside the enumerators; with no slots, the callers' loops write
  // nothing.
  return {};
}

std::size_t value_piece_count(const css::TokenList& tokens);

// The first-identifier rule. `auto_is_keyword` for insets only, and only
// for a value of one piece: "1px auto 3px" lists sides, it does not make
// every side auto.
std::optional<Length> keyword_length(const css::TokenList& tokens, bool auto_is_keyword) {
  const auto ident = first_ident_lowercase(tokens);
  if (!ident) return std::nullopt;
  if (*ident == "auto") {
    // "auto" alone is one piece and gives auto. "auto 3px" is two pieces, so no keyword is
    // reported and the caller goes on to its list steps.
    if (auto_is_keyword && value_piece_count(tokens) == 1) return Length::auto_();
    return std::nullopt;
  }
  const auto k = css_wide_keyword(*ident);
  if (!k) return std::nullopt;
  return *k == CssWideKeyword::Inherit ? Length::inherit() : Length::initial();
}

// The copy is taken while the serialized temporary is still alive, so the result stays valid even
// where trimming yields a view into it.
std::string serialized_trimmed(const css::TokenList& tokens) {
  return std::string(trim_value(serialize_tokens(tokens, false)));
}

// tokens_to_length for a value of one piece only. The token reader falls
// back on the first number of the list, which would read "1px 2px 3px" or
// "1px auto" as one length for every side; several values go to the
// list steps instead. A lone "%" after a number belongs to that number.
std::size_t value_piece_count(const css::TokenList& tokens) {
  std::size_t pieces = 0;
  for (const std::string& p : split_top_level_ascii_whitespace(serialized_trimmed(tokens))) {
    // The text "50 %" splits into "50" and "%" and counts as 1, while "1px 2px" counts as 2.
    // Spaces inside parentheses do not split, so calc(1px + 2px) is one piece.
    if (p != "%") ++pieces;
  }
  return pieces;
}

Length single_length(const css::TokenList& tokens) {
  if (value_piece_count(tokens) > 1) return Length::not_set();
  return tokens_to_length(tokens);
}

// The pending text of the inset shorthand and pairs for a reference found in
// the value: the bare name, unless a factor stands beside the reference in a
// one-piece value (calc(var(--x) * 2)); then the whole text, so that the
// style resolution applies the factor too.
std::string reference_pending_text(const ScaledVarReference& ref, const std::string& text) {
  // For calc(var(--x) * 2) the factor is 2 and there is one top-level piece, so the whole text is
  // kept. A plain var(--x) has factor 1 and gives just the name.
  if (ref.factor != 1.0f && contains_var(text) && split_top_level_ascii_whitespace(text).size() == 1) {
    return text;
  }
  return ref.name;
}

// Each addressed slot's pending carrier (physical slots in top, right,
// bottom, left order; pairs start, end).
void store_carriers(const std::vector<SideSlot>& slots, bool pair, BoxSidesKind kind, const std::string& text) {
  // The slots must come in the order addressed_slots gives, as i becomes the side digit. Each slot
  // receives the same full value text, and the factor stays 1 because any factor is already
  // written inside that text.
  for (std::size_t i = 0; i < slots.size(); ++i) {
    *slots[i].ref = RawSideText{box_sides_carrier(pair, i, kind, text), 1.0f};
    *slots[i].flag = 0;
  }
}

// Descends into function arguments, since a var() can stand inside calc() or another function; one
// fallback at any depth is enough.
bool has_var_fallback(std::span<const css::TokenListItem> items) {
  for (const css::TokenListItem& item : items) {
    if (item.kind == css::TokenListItemKind::Var && item.has_fallback) return true;
    if (has_var_fallback(item.args)) return true;
  }
  return false;
}

}  // namespace

std::optional<RawSideText> side_reference(const css::TokenList& tokens) {
  auto ref = scaled_var_reference(tokens);
  if (!ref) return std::nullopt;
  // With a fallback the text already contains the factor, so 1 is stored beside it; passing
  // ref->factor on as well would apply it twice. calc(var(--x, 4px) * 2) is kept whole with factor
  // 1, while calc(var(--x) * 2) becomes the name with factor 2.
  if (has_var_fallback(tokens)) {
    std::string text = serialized_trimmed(tokens);
    if (contains_var(text)) return RawSideText{std::move(text), 1.0f};
  }
  return RawSideText{std::move(ref->name), ref->factor};
}

// For the right side of a four-sided padding "1px var(--m)", index is 1 and the marker is followed
// by "41n:1px var(--m)". The reader of these texts depends on this exact layout.
std::string box_sides_carrier(bool pair, std::size_t index, BoxSidesKind kind, std::string_view value) {
  std::string out(kBoxSidesMarker);
  out += pair ? '2' : '4';
  // The mask keeps the digit within '0' to '3'; an index of 4 would wrap to '0'.
  out += static_cast<char>('0' + (index & 3));
  out += static_cast<char>(kind);
  out += ':';
  out += value;
  return out;
}

// The digit is fixed at '0' since the longhand is told apart by its kind, not by a place. Keeping
// the digit makes the value start at the same offset as in box_sides_carrier: an outline style of
// var(--o) ends in "o0s:var(--o)".
std::string border_shorthand_carrier(BoxSidesKind kind, std::string_view value, bool outline) {
  std::string out(kBoxSidesMarker);
  out += outline ? 'o' : 'b';
  out += '0';
  out += static_cast<char>(kind);
  out += ':';
  out += value;
  return out;
}

namespace {

// Every white-space piece a length or auto, and one at least a length only
// the element can fold.
bool holds_element_length_pieces(std::string_view text, bool compare_percentages) {
  // Stays false for "10px auto" and for empty text: nothing there has to wait, so the caller's
  // plain length steps handle the value.
  bool waits = false;
  for (const std::string& piece : split_top_level_ascii_whitespace(text)) {
    if (needs_element_bases(piece, compare_percentages)) {
      waits = true;
    } else if (!parse_length(piece).is_set() && !ascii_equals_ignoring_case(piece, "auto")) {
      // One unreadable piece rejects the whole value, even when an earlier piece was waiting for
      // the element.
      return false;
    }
  }
  return waits;
}

}  // namespace

bool wants_box_sides_carrier(const css::TokenList& tokens, bool compare_percentages) {
  const std::string text = serialized_trimmed(tokens);
  // Without var() the answer rests on the pieces alone; the reference tests below apply to texts
  // that hold one.
  if (!contains_var(text)) return holds_element_length_pieces(text, compare_percentages);
  if (split_top_level_ascii_whitespace(text).size() != 1) return true;
  const auto ref = scaled_var_reference(tokens);
  // A lone var(--m) takes a carrier because the property may expand to several sides. With a
  // factor, as in calc(var(--x) * 2), the result is false and the caller stores a reference
  // instead.
  return !ref || ref->factor == 1.0f;
}

// Matching is by exact, case-sensitive suffix: "margin-block" leaves "-block" and gives Block with
// true, while "margins" leaves "s" and gives nothing.
std::optional<std::pair<BoxSideProperty, bool>> box_side_property(std::string_view name) {
  bool is_margin = false;
  std::string_view rest;
  if (name.starts_with("margin")) {
    is_margin = true;
    rest = name.substr(6);
  } else if (name.starts_with("padding")) {
    rest = name.substr(7);
  } else {
    return std::nullopt;
  }
  struct Entry {
    std::string_view suffix;
    BoxSideProperty property;
  };
  // Entries are compared for equality, not as prefixes, so "-block" cannot catch "-block-start"
  // and the order of the rows is free.
  static constexpr Entry kTable[] = {
      {"", BoxSideProperty::All},
      {"-top", BoxSideProperty::Top},
      {"-right", BoxSideProperty::Right},
      {"-bottom", BoxSideProperty::Bottom},
      {"-left", BoxSideProperty::Left},
      {"-block-start", BoxSideProperty::BlockStart},
      {"-block-end", BoxSideProperty::BlockEnd},
      {"-inline-start", BoxSideProperty::InlineStart},
      {"-inline-end", BoxSideProperty::InlineEnd},
      {"-block", BoxSideProperty::Block},
      {"-inline", BoxSideProperty::Inline},
  };
  for (const Entry& e : kTable) {
    if (rest == e.suffix) return std::pair{e.property, is_margin};
  }
  return std::nullopt;
}

void apply_margin_padding_tokens(const css::TokenList& tokens, BoxSideProperty property, DeclaredStyle& d,
                                 bool is_margin) {
  // Fetched once, so that the steps below treat one side, a pair and the shorthand alike by
  // looping over the slots.
  const std::vector<SideSlot> slots = addressed_slots(d, property, is_margin);
  if (const auto k = keyword_length(tokens, false)) {
    for (const SideSlot& s : slots) {
      *s.length = *k;
      *s.flag = 0;
    }
    return;
  }
  const bool pair = property == BoxSideProperty::Block || property == BoxSideProperty::Inline;
  // Must come before side_reference, which reduces a value to one reference: "1px var(--m)" would
  // otherwise put --m on all the sides and lose the 1px.
  if ((pair || property == BoxSideProperty::All) && wants_box_sides_carrier(tokens, true)) {
    store_carriers(slots, pair, is_margin ? BoxSidesKind::LengthOrAuto : BoxSidesKind::Length,
                   serialized_trimmed(tokens));
    return;
  }
  // Serves the single sides, and also shorthands and pairs that took no carrier: margin:
  // calc(var(--x) * 2) puts --x with factor 2 on all four sides.
  auto pending = side_reference(tokens);
  if (!pending) {
    // A length only the element can fold waits as a reference does.
    std::string text = serialized_trimmed(tokens);
    if (needs_element_bases(text, true)) pending = RawSideText{std::move(text), 1.0f};
  }
  if (pending) {
    for (const SideSlot& s : slots) {
      *s.ref = *pending;
      *s.flag = 0;
    }
    return;
  }
  if (const Length l = single_length(tokens); l.is_set()) {
    // Written later than a reference of the same block, the length wins.
    for (const SideSlot& s : slots) {
      *s.length = l;
      s.ref->reset();
      *s.flag = 0;
    }
    return;
  }
  if (property != BoxSideProperty::Block && property != BoxSideProperty::Inline) return;
  // margin-block: 1px auto gets this far because auto is no keyword here and two pieces stop
  // single_length; it gives 1px to the start and auto to the end. For padding, is_margin is false
  // and auto is not accepted as a keyword of the pair.
  const auto [start, end] = parse_length_pair_auto(serialized_trimmed(tokens), is_margin);
  if (!start.is_set()) return;
  *slots[0].length = start;
  *slots[0].flag = 0;
  *slots[1].length = end;
  *slots[1].flag = 0;
}

// Tries a keyword, then one length, then text that must wait, and reports false without touching
// the record when none of them fits.
bool apply_box_side_text(DeclaredStyle& d, std::uint8_t side, const css::TokenList& tokens) {
  if (const auto k = keyword_length(tokens, true)) {
    set_side_value(d, side, *k);
    return true;
  }
  if (const Length l = single_length(tokens); l.is_set()) {
    set_side_value(d, side, l);
    return true;
  }
  std::string text = serialized_trimmed(tokens);
  // The whole value is stored, not just a name, because the style resolution substitutes var()
  // inside this text; calc(1ex + 2px) waits in the same way for the element's bases.
  if (contains_var(text) || needs_element_bases(text, true)) {
    set_side_text(d, side, std::move(text));
    return true;
  }
  // Reached when the tokens yield a custom-property name although the serialized text shows no
  // var(); the bare name is stored then.
  if (auto name = first_var_name(tokens)) {
    set_side_text(d, side, std::move(*name));
    return true;
  }
  return false;
}

bool apply_inset_pair_tokens(const css::TokenList& tokens, Length& first, Length& second,
                             DeclaredStyle::OptText& first_text, DeclaredStyle::OptText& second_text) {
  auto store_lengths = [&](const Length& a, const Length& b) {
    first = a;
    second = b;
    first_text.reset();
    second_text.reset();
  };
  auto store_texts = [&](const std::string& text) {
    first = Length::not_set();
    second = Length::not_set();
    first_text = text;
    second_text = text;
  };
  // auto is not taken as a keyword here; parse_length_pair_auto below accepts it, alone or beside
  // a length.
  if (const auto k = keyword_length(tokens, false)) {
    store_lengths(*k, *k);
    return true;
  }
  const std::string text = serialized_trimmed(tokens);
  // Both sides hold the same value text and differ in their digit, 0 or 1. With --p: 1px 2px,
  // inset-inline: var(--p) can then give 1px to the first and 2px to the second.
  if (wants_box_sides_carrier(tokens, true)) {
    first = Length::not_set();
    second = Length::not_set();
    first_text = box_sides_carrier(true, 0, BoxSidesKind::LengthOrAuto, text);
    second_text = box_sides_carrier(true, 1, BoxSidesKind::LengthOrAuto, text);
    return true;
  }
  // When the text holds var(), just a one-piece value with a factor gets past the carrier step, so
  // calc(var(--x) * 2) is stored whole for both sides.
  if (const auto ref = scaled_var_reference(tokens)) {
    store_texts(reference_pending_text(*ref, text));
    return true;
  }
  if (const Length l = single_length(tokens); l.is_set()) {
    store_lengths(l, l);
    return true;
  }
  if (const auto [a, b] = parse_length_pair_auto(text, true); a.is_set()) {
    store_lengths(a, b);
    return true;
  }
  if (contains_var(text) || needs_element_bases(text, true)) {
    store_texts(text);
    return true;
  }
  if (const auto name = first_var_name(tokens)) {
    store_texts(*name);
    return true;
  }
  return false;
}

void apply_box_shorthand_text(DeclaredStyle& d, const css::TokenList& tokens) {
  // Side code 0 addresses the four sides at once, while 1 to 4 name top, right, bottom and left.
  constexpr std::uint8_t kAll = 0;
  if (const auto k = keyword_length(tokens, true)) {
    set_side_value(d, kAll, *k);
    return;
  }
  if (const Length l = single_length(tokens); l.is_set()) {
    set_side_value(d, kAll, l);
    return;
  }
  const std::string text = serialized_trimmed(tokens);
  if (wants_box_sides_carrier(tokens, true)) {
    for (std::uint8_t side = 1; side <= 4; ++side) {
      // Side codes start at 1 and carrier places at 0, hence the subtraction: left is code 4 and
      // digit '3'.
      set_side_text(d, side, box_sides_carrier(false, side - 1u, BoxSidesKind::LengthOrAuto, text));
    }
    return;
  }
  if (const auto ref = scaled_var_reference(tokens)) {
    set_side_text(d, kAll, reference_pending_text(*ref, text));
    return;
  }
  const std::vector<std::string> pieces = split_top_level_ascii_whitespace(text);
  if (!pieces.empty() && pieces.size() <= 4) {
    std::vector<Length> v;
    for (const std::string& p : pieces) {
      const Length l = ascii_equals_ignoring_case(trim_value(p), "auto") ? Length::auto_() : parse_length(p);
      // Stopping early leaves v shorter than pieces, so the size test below fails and no side is
      // written from a partly read list.
      if (!l.is_set()) break;
      v.push_back(l);
    }
    if (v.size() == pieces.size()) {
      std::array<Length, 4> sides;
      // For "1px 2px 3px" the sides become top 1px, right 2px, bottom 3px and left 2px. The
      // default case is four values, as the count was limited to 1 to 4 above.
      switch (v.size()) {
        case 1: sides = {v[0], v[0], v[0], v[0]}; break;
        case 2: sides = {v[0], v[1], v[0], v[1]}; break;
        case 3: sides = {v[0], v[1], v[2], v[1]}; break;
        default: sides = {v[0], v[1], v[2], v[3]}; break;
      }
      for (std::uint8_t side = 1; side <= 4; ++side) set_side_value(d, side, sides[side - 1]);
      return;
    }
  }
  if (contains_var(text)) {
    set_side_text(d, kAll, text);
    return;
  }
  if (auto name = first_var_name(tokens)) set_side_text(d, kAll, std::move(*name));
}

std::pair<Length, Length> parse_length_pair_auto(std::string_view text, bool auto_allowed) {
  const std::pair<Length, Length> unreadable{Length::not_set(), Length::not_set()};
  const std::vector<std::string> pieces = split_top_level_ascii_whitespace(text);
  if (pieces.empty() || pieces.size() > 2) return unreadable;
  Length v[2];
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string_view p = trim_value(pieces[i]);
    v[i] = auto_allowed && ascii_equals_ignoring_case(p, "auto") ? Length::auto_() : parse_length(p);
    // One unreadable piece voids both results, so callers need to test just the first Length.
    if (!v[i].is_set()) return unreadable;
  }
  if (pieces.size() == 1) return {v[0], v[0]};
  return {v[0], v[1]};
}

namespace {

// `first` is the place of the start side in logical_slots, 0 for inline and 2 for block; the end
// side is the slot right after it. Changing the order there would redirect these writes.
void set_logical_refs(DeclaredStyle& d, bool is_margin, std::size_t first, std::optional<RawSideText> start,
                      std::optional<RawSideText> end) {
  const auto slots = logical_slots(d, is_margin);
  if (start) {
    *slots[first].ref = std::move(start);
    *slots[first].flag = 0;
  }
  if (end) {
    *slots[first + 1].ref = std::move(end);
    *slots[first + 1].flag = 0;
  }
}

}  // namespace

void set_inline_refs(DeclaredStyle& d, bool is_margin, std::optional<RawSideText> start,
                     std::optional<RawSideText> end) {
  set_logical_refs(d, is_margin, 0, std::move(start), std::move(end));
}

void set_block_refs(DeclaredStyle& d, bool is_margin, std::optional<RawSideText> start,
                    std::optional<RawSideText> end) {
  set_logical_refs(d, is_margin, 2, std::move(start), std::move(end));
}

}  // namespace qv::style
