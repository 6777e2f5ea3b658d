/*
 * Turns parsed CSS declarations into the fields of a declared style record. A declaration is first
 * typed, then dispatched on its form: typed values go through a table of function pointers indexed
 * by property id, while unparsed and custom ones go to token-list handlers. Values whose lengths
 * depend on the element are turned back into tokens before that dispatch. After each margin or
 * padding declaration the order of logical and physical sides is noted in the record, so
 * declarations must be applied one by one in source order. The colour and length helpers here are
 * shared by the appliers.
 */
#include "style/declare/apply.h"

#include <cmath>
#include <cstddef>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "style/declare/detail/appliers.h"
#include "style/declare/detail/typed.h"
#include "style/values/color.h"
#include "style/values/length.h"
#include "style/values/token_length.h"
#include "style/values/value_text.h"


namespace qv::style {

namespace cv = css::values;

namespace declare_detail {

// The function-local static is initialised on the first call, and the language makes that safe
// when several threads arrive together.
const ApplierTable& typed_applier_table() {
  // Built once, then only read: every slot is a plain function pointer.
  static const ApplierTable table = [] {
    // The braces set every slot to null, which is how apply_declarations recognises a property
    // that no register function has claimed.
    ApplierTable t{};
    register_background_appliers(t);
    register_box_appliers(t);
    register_flex_font_appliers(t);
    register_text_appliers(t);
    register_effect_appliers(t);
    return t;
  }();
  return table;
}

std::optional<std::string> serialized(const cv::PropertyValue& value) {
  return cv::serialize_value(value);
}

// Clamps each channel to 0..1 before the colour is converted for the record: 1.7 becomes 1 and
// -0.2 becomes 0. NaN fails the first comparison and also becomes 0, so the test order matters.
StyleColor record_color(Rgba c) {
  auto clamp01 = [](float v) { return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f; };
  c.r = clamp01(c.r);
  c.g = clamp01(c.g);
  c.b = clamp01(c.b);
  c.a = clamp01(c.a);
  return StyleColor::rgb(kept_color(c));
}

namespace {

void store_color(DeclaredStyle& d, ColorTarget target, BoxSide side, const Rgba& rgba) {
  // A negative or NaN alpha counts as 0, so such a background is treated as fully transparent too.
  // Only the background case reads this value; text and border colours go through record_color
  // whatever their alpha.
  const float alpha = rgba.a >= 0.0f ? rgba.a : 0.0f;
  switch (target) {
    case ColorTarget::Color: commit_color_a(d, record_color(rgba)); break;
    case ColorTarget::Background:
      // A fully transparent background is no background at all.
      commit_color_b(d, alpha == 0.0f ? no_background() : record_color(rgba));
      break;
    case ColorTarget::BorderSide: set_border_color_side(d, side, record_color(rgba)); break;
  }
}

void store_pending(DeclaredStyle& d, ColorTarget target, BoxSide side, std::string text) {
  switch (target) {
    case ColorTarget::Color: set_color_pending(d, std::move(text)); break;
    case ColorTarget::Background: set_background_color_pending(d, std::move(text)); break;
    case ColorTarget::BorderSide: set_border_color_side_pending(d, side, std::move(text)); break;
  }
}

void store_current_color(DeclaredStyle& d, ColorTarget target, BoxSide side) {
  switch (target) {
    // color: currentcolor is the inherited colour.
    case ColorTarget::Color: commit_color_a(d, StyleColor::of(StyleColor::Kind::Inherit)); break;
    case ColorTarget::Background: commit_color_b(d, StyleColor::of(StyleColor::Kind::CurrentColor)); break;
    case ColorTarget::BorderSide:
      set_border_color_side(d, side, StyleColor::of(StyleColor::Kind::CurrentColor));
      break;
  }
}

}  // namespace

// Tries several readings in a fixed order and stops at the first that works: the serialised text
// as a colour, the text kept pending, a bare variable name kept pending, currentcolor, and last
// the direct conversion of the typed colour. If none applies, the record stays unchanged.
void apply_color_rule(DeclaredStyle& d, ColorTarget target, BoxSide side, const cv::CssColor& color) {
  if (const auto text = cv::serialize_color(color)) {
    const std::string_view trimmed = trim_value(*text);
    // Noted before parsing but used only after it fails: a color-mix() that parse_color can
    // already work out is stored as a colour, and only an unresolved one is kept as text.
    const bool waits = contains_var_or_color_mix(trimmed);
    if (const auto rgba = parse_color(trimmed)) {
      store_color(d, target, side, *rgba);
      return;
    }
    if (waits) {
      store_pending(d, target, side, std::string(trimmed));
      return;
    }
    if (auto name = var_reference_name(trimmed)) {
      store_pending(d, target, side, std::move(*name));
      return;
    }
  }
  // Tested outside the text branch, so it is also reached when the colour has no serialised form.
  if (color.kind == cv::ColorKind::CurrentColor) {
    store_current_color(d, target, side);
    return;
  }
  // light-dark(), system colours and unresolved relative colours have no
  // fixed value here and leave the field alone.
  if (const auto rgba = color_from_css_rgba(color)) store_color(d, target, side, *rgba);
}

// Maps a typed amount to a record length, with not_set as the answer for anything that is no
// length. A number 0 gives zero while 5 gives not_set; `none` becomes auto only for callers that
// pass none_is_auto.
Length amount_to_length(const cv::Amount& amount, bool none_is_auto) {
  switch (amount.kind) {
    case cv::Amount::Kind::Keyword:
      if (amount.keyword == "auto" || (none_is_auto && amount.keyword == "none")) return Length::auto_();
      return Length::not_set();
    case cv::Amount::Kind::Length: return length_from_css(amount.length);
    case cv::Amount::Kind::Number:
      // Only a unitless zero stands for a length.
      if (amount.number == 0.0f) return Length::zero();
      return Length::not_set();
  }
  return Length::not_set();
}

// Returns a width in points, a relative length, or nullopt for a value that is no border width.
// The keywords are fixed pixel widths at 0.75 pt per px: thin is 1px, medium 3px and thick 5px.
std::optional<Length> border_width_from_amount(const cv::Amount& amount) {
  float points = 0.0f;
  switch (amount.kind) {
    case cv::Amount::Kind::Keyword:
      if (amount.keyword == "thin") {
        points = 0.75f;
      } else if (amount.keyword == "medium") {
        points = 2.25f;
      } else if (amount.keyword == "thick") {
        points = 3.75f;
      } else {
        return std::nullopt;
      }
      break;
    case cv::Amount::Kind::Number:
      // Only zero passes, and points still holds its initial 0 for the return at the end.
      if (amount.number != 0.0f) return std::nullopt;
      break;
    case cv::Amount::Kind::Length: {
      const cv::LengthPercentage& lp = amount.length;
      if (lp.kind == cv::LengthPercentage::Kind::Percentage) return std::nullopt;
      if (lp.kind == cv::LengthPercentage::Kind::Dimension) {
        // Absolute units are settled at once: 4px becomes 3 pt. The break below leaves the switch
        // for the final return; other units fall through to the relative reading.
        if (const auto px = css::absolute_length_to_px(lp.value, lp.unit)) {
          points = *px * 0.75f;
          break;
        }
      }
      // em, rem and calc() of them stay relative: the box resolves them
      // against its own font size as it does its padding.
      const Length relative = length_from_css(lp);
      if (!relative.is_set()) return std::nullopt;
      // A border width has no percentage base, so calc(1em + 10%) is refused, while a mix whose
      // percent part is 0 passes.
      if (relative.kind == Length::Kind::Percent ||
          (relative.kind == Length::Kind::Calc && relative.mix.percent != 0.0f)) {
        return std::nullopt;
      }
      return relative;
    }
  }
  // Pt::from_f32 turns a non-finite value into 0 pt.
  return Length::points(Pt::from_f32(points));
}

}  // namespace declare_detail

// The two lists fill separate records, so the side-order marks made for one never touch the other.
DeclaredStylePair declarations_to_style_pair(const cv::TypedDeclarationBlock& block) {
  DeclaredStylePair pair{DeclaredStyle::empty(), DeclaredStyle::empty()};
  apply_declarations(block.normal, pair.normal);
  apply_declarations(block.important, pair.important);
  return pair;
}

namespace {

// Within one block the later of a logical margin or padding side and the
// physical side it maps to wins: a physical side that took a value marks
// the logical sides declared before it; a logical side clears its marks.
void note_side_order(cv::PropertyId id, DeclaredStyle& d) {
  const auto at = static_cast<std::size_t>(id);
  const auto margin = static_cast<std::size_t>(cv::PropertyId::MarginTop);
  const auto padding = static_cast<std::size_t>(cv::PropertyId::PaddingTop);
  // The range test and the subtraction below rely on the ids from MarginTop to Margin, and from
  // PaddingTop to Padding, being consecutive and in the same order. Reordering the enum would
  // silently mark the wrong sides.
  const bool is_margin = at >= margin && at <= static_cast<std::size_t>(cv::PropertyId::Margin);
  const bool is_padding = at >= padding && at <= static_cast<std::size_t>(cv::PropertyId::Padding);
  if (!is_margin && !is_padding) return;
  // The order of the ids of both groups: top, bottom, left, right,
  // block-start, block-end, inline-start, inline-end, block, inline, all.
  const std::size_t which = at - (is_margin ? margin : padding);
  // One mask per logical slot, naming the physical sides it yields to. Bit 0 is top, 1 right, 2
  // bottom and 3 left, the same order as the lengths array, so bit i can be checked against
  // lengths[i] below.
  std::array<std::uint8_t, 4>& yields = is_margin ? d.margin_logical_yields : d.padding_logical_yields;
  const BoxSides& sides = is_margin ? d.margin : d.padding;
  static constexpr std::uint8_t kPhysical[4] = {0b0001, 0b0100, 0b1000, 0b0010};  // top, bottom, left, right
  std::uint8_t bits = 0;
  if (which < 4) {
    bits = kPhysical[which];
  } else if (which == 10) {
    bits = 0b1111;
  } else {
    // Logical: inline-start 0, inline-end 1, block-start 2, block-end 3.
    static constexpr std::uint8_t kSlots[6] = {0b0100, 0b1000, 0b0001, 0b0010, 0b1100, 0b0011};
    // The shorthands cover two slots: block gives 0b1100, which clears slots 2 and 3, and inline
    // gives 0b0011, which clears slots 0 and 1.
    const std::uint8_t slots = kSlots[which - 4];
    for (std::size_t slot = 0; slot < 4; ++slot) {
      if ((slots & (1u << slot)) != 0) yields[slot] = 0;
    }
    return;
  }
  // Only sides the declaration gave a value.
  for (std::size_t i = 0; i < 4; ++i) {
    if (!sides.lengths[i].is_set() && !sides.raw[i]) bits = static_cast<std::uint8_t>(bits & ~(1u << i));
  }
  // Only logical sides declared before it yield.
  const std::array<std::pair<const Length*, const DeclaredStyle::OptSide*>, 4> logical =
      is_margin ? std::array<std::pair<const Length*, const DeclaredStyle::OptSide*>, 4>{{
                      {&d.margin_inline_start, &d.margin_inline_start_raw},
                      {&d.margin_inline_end, &d.margin_inline_end_raw},
                      {&d.margin_block_start, &d.margin_block_start_raw},
                      {&d.margin_block_end, &d.margin_block_end_raw}}}
                : std::array<std::pair<const Length*, const DeclaredStyle::OptSide*>, 4>{{
                      {&d.padding_inline_start, &d.padding_inline_start_raw},
                      {&d.padding_inline_end, &d.padding_inline_end_raw},
                      {&d.padding_block_start, &d.padding_block_start_raw},
                      {&d.padding_block_end, &d.padding_block_end_raw}}};
  // Every logical side already set takes the marks, since which physical side it maps to is not
  // decided here. For margin-inline-start: 5px followed by margin-left: 3px, bits is 0b1000 and
  // yields[0] becomes 0b1000, while the unset slots stay as they were. Bits are added, so marks
  // from several physical sides gather until the logical side is declared again.
  for (std::size_t slot = 0; slot < 4; ++slot) {
    if (logical[slot].first->is_set() || logical[slot].second->has_value()) yields[slot] |= bits;
  }
}

}  // namespace

void apply_declarations(std::span<const cv::TypedDeclarationForm> declarations, DeclaredStyle& out) {
  const declare_detail::ApplierTable& table = declare_detail::typed_applier_table();
  for (const cv::TypedDeclarationForm& form : declarations) {
    std::visit(
        [&](const auto& decl) {
          using T = std::decay_t<decltype(decl)>;
          if constexpr (std::is_same_v<T, cv::TypedDeclaration>) {
            const auto index = static_cast<std::size_t>(decl.id);
            // An id outside the table or without an applier is skipped, which leaves its property
            // unset.
            if (index < table.size() && table[index] != nullptr) table[index](decl.id, decl.value, out);
            // Must follow the applier, because it reads the side values that the applier has just
            // stored.
            note_side_order(decl.id, out);
          } else if constexpr (std::is_same_v<T, cv::UnparsedDeclaration>) {
            declare_detail::apply_unparsed(decl.id, decl.tokens, out);
            note_side_order(decl.id, out);
          } else if constexpr (std::is_same_v<T, cv::CustomDeclaration>) {
            declare_detail::apply_custom(decl.name, decl.tokens, out);
          }
          // `all` changes nothing, whatever its keyword.
        },
        form);
  }
}

namespace {

// The properties whose lengths a box resolves against a base of its own,
// and so may compare a percentage with points (min(100%, 300px)).
bool compares_percentages(cv::PropertyId id) {
  using P = cv::PropertyId;
  // Shorthands and logical forms have ids of their own, so each is listed beside its physical
  // longhands. A property missing here gets false, and a comparison with a percentage is then not
  // counted for it.
  switch (id) {
    case P::Width: case P::Height: case P::MinWidth: case P::MinHeight: case P::MaxWidth: case P::MaxHeight:
    case P::BlockSize: case P::InlineSize: case P::MinBlockSize: case P::MinInlineSize: case P::MaxBlockSize:
    case P::MaxInlineSize:
    case P::Top: case P::Bottom: case P::Left: case P::Right: case P::InsetBlockStart: case P::InsetBlockEnd:
    case P::InsetInlineStart: case P::InsetInlineEnd: case P::InsetBlock: case P::InsetInline: case P::Inset:
    case P::MarginTop: case P::MarginBottom: case P::MarginLeft: case P::MarginRight: case P::MarginBlockStart:
    case P::MarginBlockEnd: case P::MarginInlineStart: case P::MarginInlineEnd: case P::MarginBlock:
    case P::MarginInline: case P::Margin:
    case P::PaddingTop: case P::PaddingBottom: case P::PaddingLeft: case P::PaddingRight:
    case P::PaddingBlockStart: case P::PaddingBlockEnd: case P::PaddingInlineStart: case P::PaddingInlineEnd:
    case P::PaddingBlock: case P::PaddingInline: case P::Padding:
    case P::FlexBasis: case P::RowGap: case P::ColumnGap: case P::Gap: case P::BorderRadius:
      return true;
    default:
      return false;
  }
}

bool needs_bases(const cv::LengthPercentage& l, bool compare) {
  return l.kind == cv::LengthPercentage::Kind::Calc && needs_element_bases(l, compare);
}

// The property decides, and only for a calc() tree, whether a comparison
// with a percentage counts.
bool needs_bases(const cv::Amount& a, cv::PropertyId id) {
  return a.kind == cv::Amount::Kind::Length && a.length.kind == cv::LengthPercentage::Kind::Calc &&
         needs_element_bases(a.length, compares_percentages(id));
}

// A typed value with a length of its own that only the element can fold.
bool holds_element_length(cv::PropertyId id, const cv::PropertyValue& value) {
  // Looks into each value type that can carry such a length; other types answer false. For width:
  // min(10vw, 10ex) the value is an Amount, and its calc() tree decides.
  if (const auto* a = std::get_if<cv::Amount>(&value)) return needs_bases(*a, id);
  if (const auto* list = std::get_if<cv::Amounts>(&value)) {
    for (const cv::Amount& a : list->values) {
      // One such length is enough: the whole declaration then goes back to tokens, not just that
      // entry.
      if (needs_bases(a, id)) return true;
    }
    return false;
  }
  if (const auto* border = std::get_if<cv::BorderValue>(&value)) {
    // Border widths and text indents pass false, so a comparison with a percentage does not count
    // for them.
    return border->width.kind == cv::Amount::Kind::Length && needs_bases(border->width.length, false);
  }
  if (const auto* indent = std::get_if<cv::TextIndent>(&value)) return needs_bases(indent->length, false);
  return false;
}

}  // namespace

cv::TypedDeclarationForm type_declaration_for_style(const css::Declaration& declaration) {
  cv::TypedDeclarationForm form = cv::type_declaration(declaration);
  if (const auto* typed = std::get_if<cv::TypedDeclaration>(&form)) {
    if (holds_element_length(typed->id, typed->value)) {
      // The tokens come from the declaration as parsed, not from the typed value, while the id is
      // kept so that the text reaches the right property.
      return cv::UnparsedDeclaration{typed->id, cv::build_value_token_list(css::trim_whitespace(declaration.value))};
    }
  }
  return form;
}

cv::TypedDeclarationBlock type_declaration_block_for_style(const css::DeclarationBlock& block) {
  cv::TypedDeclarationBlock out;
  // Each declaration adds at most one form, so the lists never grow past this. The reserves stand
  // outside the try below: a failure here leaves the function as an exception.
  out.normal.reserve(block.normal.size());
  out.important.reserve(block.important.size());
  // As type_declaration_block: a declaration whose typing runs out of memory
  // is dropped alone.
  auto type_into = [](std::vector<cv::TypedDeclarationForm>& list, const css::Declaration& d) {
    try {
      list.push_back(type_declaration_for_style(d));
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
  };
  for (const css::Declaration& d : block.normal) type_into(out.normal, d);
  for (const css::Declaration& d : block.important) type_into(out.important, d);
  return out;
}

void apply_parsed_declarations(std::span<const css::Declaration> declarations, DeclaredStyle& out) {
  for (const css::Declaration& declaration : declarations) {
    // Declared outside the try so that it survives it, yet inside the loop so that each typed form
    // is freed before the next is made.
    std::optional<cv::TypedDeclarationForm> form;
    try {
      form.emplace(type_declaration_for_style(declaration));
    } catch (const std::bad_alloc&) {
      continue;
    } catch (const std::length_error&) {
      continue;
    }
    // Only the typing is guarded above; an exception thrown while applying reaches the caller.
    apply_declarations(std::span<const cv::TypedDeclarationForm>(&*form, 1), out);
  }
}

void apply_border_color_side(DeclaredStyle& d, BoxSide side, const cv::CssColor& color) {
  // Guards against a number cast to BoxSide: above 8 the record is left alone.
  if (static_cast<std::uint8_t>(side) > 8) return;
  declare_detail::apply_color_rule(d, declare_detail::ColorTarget::BorderSide, side, color);
}

// Searches a lowercased copy, so the caller's text keeps its case. The opening bracket is part of
// the search, so the bare word conic-gradient does not match.
bool contains_conic_gradient(std::string_view text) {
  // "repeating-conic-gradient(" contains the plain fragment.
  return ascii_lowercase(text).find("conic-gradient(") != std::string::npos;
}

}  // namespace qv::style
