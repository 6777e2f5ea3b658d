#pragma once
// Margin, padding and inset declarations that the CSS parser left as token
// lists (in practice values holding var()).
//
// Margin and padding store a Length, or a pending reference (RawSideText:
// the custom-property name as written, with the factor that stood beside
// it), which the style resolution fills in later; pending references win
// over a Length stored for the same side. Their logical sides have fields
// of their own and are mapped onto physical sides by the style resolution.
// Insets store a Length or a pending text that the style resolution reads
// with its var() substitution; the logical inset properties map onto fixed
// physical sides (block-start top, block-end bottom, inline-start left,
// inline-end right), and the caller passes the matching side code.
//
// Every writer first looks at the first plain identifier of the list only:
// inherit gives Length::Inherit; initial, unset, revert and revert-layer
// give Length::Initial; auto counts as a keyword only for insets.
// Pending texts keep the author's letter case (custom-property names are
// case-sensitive).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "css/token_list.h"
#include "style/record/declared_style.h"

namespace qv::style {

// A box shorthand whose value holds var() keeps, in each side's pending
// text, this marker, the form ('4' for top-right-bottom-left, '2' for a
// start-end pair), the side's place in it ('0'..'3'), the kind of value
// (BoxSidesKind) and ":" before the value text. The style resolution
// substitutes the references and then reads the value as if it had been
// written out: "var(--m)" with --m: 1px 2px gives 1px 2px 1px 2px.
inline constexpr std::string_view kBoxSidesMarker = "__quirevane_box_sides__:";

enum class BoxSidesKind : char {
  Length = 'n',       // a length
  LengthOrAuto = 'a',  // a length or auto
  BorderWidth = 'w',  // a length or thin, medium, thick
  Color = 'c',
  BorderStyle = 's',
};

// The pending text of one side; `pair` for the start-end pairs.
std::string box_sides_carrier(bool pair, std::size_t index, BoxSidesKind kind, std::string_view value);

// A border shorthand (border, border-top, border-inline-start ...) whose
// value holds var() keeps the form 'b' in every longhand it sets: the
// style resolution substitutes the references, reads the value as a
// written-out shorthand (a width, a style and a colour, each at most once,
// in any order) and gives each longhand its part (`kind` BorderWidth,
// BorderStyle or Color), an omitted part its initial value. The outline
// shorthand keeps the form 'o' (its styles take auto).
std::string border_shorthand_carrier(BoxSidesKind kind, std::string_view value, bool outline = false);

// Whether a multi-side value takes carriers: it holds var() and is not one
// reference with a factor beside it (calc(var(--x) * 2) keeps its pending
// reference and factor, which only a single length can take); or it holds
// no var() and its pieces are lengths or auto, one at least a length only
// the element can fold (calc(10vw + 2ex)), or with `compare_percentages`
// one that compares a percentage (min(5%, 1em); margins, paddings, insets).
bool wants_box_sides_carrier(const css::TokenList& tokens, bool compare_percentages = false);

// The pending reference of one margin, padding or border-width side: the
// first custom property with the factor beside it; when a var() of the value
// has a fallback, the whole value text (factor 1), so that the fallback
// serves when the property is not defined. None without a reference.
std::optional<RawSideText> side_reference(const css::TokenList& tokens);

// Which slots a margin or padding property addresses.
enum class BoxSideProperty : std::uint8_t {
  Top,
  Right,
  Bottom,
  Left,
  All,  // the shorthand
  BlockStart,
  BlockEnd,
  InlineStart,
  InlineEnd,
  Block,   // margin-block / padding-block
  Inline,  // margin-inline / padding-inline
};

// The property of a margin or padding name ("margin-top", "padding-block",
// "margin" ...; lower case) and whether it is a margin; none for others.
std::optional<std::pair<BoxSideProperty, bool>> box_side_property(std::string_view name);

// Applies one of the 22 margin and padding properties (is_margin selects
// the group). Only the first custom-property reference counts. A value that
// no step reads changes nothing; a single auto is read only by the margin
// pairs.
void apply_margin_padding_tokens(const css::TokenList& tokens, BoxSideProperty property, DeclaredStyle& d,
                                 bool is_margin);

// One inset side (1 top, 2 right, 3 bottom, 4 left). True when the value
// was stored (a Length or a pending text); false leaves the record as it was.
bool apply_box_side_text(DeclaredStyle& d, std::uint8_t side, const css::TokenList& tokens);

// inset-block (top, bottom) or inset-inline (left, right): the two Length
// fields and their pending texts. A Length drops its side's pending text; a
// pending text leaves its side's Length not set. Flags are the caller's.
// True when the value was stored.
bool apply_inset_pair_tokens(const css::TokenList& tokens, Length& first, Length& second,
                             DeclaredStyle::OptText& first_text, DeclaredStyle::OptText& second_text);

// The inset shorthand: one to four lengths or auto in CSS side order, a
// keyword, or a pending text for all four sides.
void apply_box_shorthand_text(DeclaredStyle& d, const css::TokenList& tokens);

// One or two lengths separated by ASCII white space, "auto" (any case)
// accepted when `auto_allowed`; one value serves both. Any piece that does
// not read, or another count, gives two NotSet.
std::pair<Length, Length> parse_length_pair_auto(std::string_view text, bool auto_allowed);

// Pending references of the logical sides; an absent argument leaves its
// side alone. Each stored side's revert-layer flag is cleared.
void set_inline_refs(DeclaredStyle& d, bool is_margin, std::optional<RawSideText> start,
                     std::optional<RawSideText> end);
void set_block_refs(DeclaredStyle& d, bool is_margin, std::optional<RawSideText> start,
                    std::optional<RawSideText> end);

}  // namespace qv::style
