// Declarations whose value the CSS parser could not type (CSS-wide
// keywords, revert-layer, values holding var() or env(), values outside the
// grammar), and custom or unrecognised property names.
//
// Two dense tables by property id drive the unparsed arm: what revert-layer
// marks for a property, and the token-list applier of its other values.
// Properties without an applier fall back to the by-name applier when their
// CSS name is one of a few that it reads.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "style/declare/by_name.h"
#include "style/declare/detail/appliers.h"
#include "style/declare/detail/typed.h"
#include "style/values/border.h"
#include "style/values/box_sides.h"
#include "style/values/color.h"
#include "style/values/display.h"
#include "style/values/flex_keywords.h"
#include "style/values/gap.h"
#include "style/values/grid.h"
#include "style/values/length.h"
#include "style/values/spacing.h"
#include "style/values/text_decoration.h"
#include "style/values/text_keywords.h"
#include "style/values/token_color.h"
#include "style/values/token_length.h"
#include "style/values/token_serialize.h"
#include "style/values/value_text.h"
#include "style/values/writers.h"
#include "style/values/writing_mode.h"

namespace qv::style::declare_detail {

namespace {

namespace cv = css::values;
using cv::PropertyId;
using P = cv::PropertyId;
using Tokens = css::TokenList;

// Turns a property id into its index in both dispatch tables. There is no range check here:
// apply_unparsed rejects an index at or beyond kPropertyCount before it reads a table, and
// build_tables passes named ids.
constexpr std::size_t slot(PropertyId id) { return static_cast<std::size_t>(id); }

// The value written back as text, strings bare.
std::string text_of(const Tokens& tokens) { return serialize_tokens(tokens, false); }

// The by-name applier under the property's own CSS name, for the
// properties whose token-list handling is the same in both places.
void by_name(PropertyId id, const Tokens& tokens, DeclaredStyle& d) {
  // Hands over the CSS name instead of the id, because the by-name applier dispatches on text.
  // Used as a table entry, it lets a whole group of properties share one function pointer.
  apply_unparsed_declaration(cv::property_name(id), tokens, d);
}

// The physical inset side a logical inset maps to (side code 1..4).
std::uint8_t inset_side(PropertyId id) {
  // The mapping is that of horizontal left-to-right text: block start is top, inline end is right,
  // block end is bottom, inline start is left. The style's own direction is not consulted.
  // apply_physical_inset uses the same codes, so the two must stay in step.
  switch (id) {
    case P::InsetBlockStart: return 1;
    case P::InsetInlineEnd: return 2;
    case P::InsetBlockEnd: return 3;
    default: return 4;  // InsetInlineStart
  }
}

// Maps each logical inset to its own revert flag, separate from the flag of the physical side that
// holds the value. The default here stands for InsetInlineEnd, whereas in inset_side it stands for
// InsetInlineStart; both functions expect just the four logical inset ids.
std::size_t logical_inset_flag(PropertyId id) {
  switch (id) {
    case P::InsetBlockStart: return revert_flag::kInsetBlockStart;
    case P::InsetBlockEnd: return revert_flag::kInsetBlockEnd;
    case P::InsetInlineStart: return revert_flag::kInsetInlineStart;
    default: return revert_flag::kInsetInlineEnd;
  }
}

// A longhand and the shorthand of the same side give the same result, so the colour, style, width
// and shorthand appliers can share this lookup. The default serves the ids that cover the whole
// box: BorderColor, BorderStyle, BorderWidth and Border. An id unrelated to borders would also
// come out as All, so callers must pass border ids.
BoxSide border_side(PropertyId id) {
  switch (id) {
    case P::BorderTopColor: case P::BorderTopStyle: case P::BorderTopWidth: case P::BorderTop:
      return BoxSide::Top;
    case P::BorderRightColor: case P::BorderRightStyle: case P::BorderRightWidth: case P::BorderRight:
      return BoxSide::Right;
    case P::BorderBottomColor: case P::BorderBottomStyle: case P::BorderBottomWidth: case P::BorderBottom:
      return BoxSide::Bottom;
    case P::BorderLeftColor: case P::BorderLeftStyle: case P::BorderLeftWidth: case P::BorderLeft:
      return BoxSide::Left;
    case P::BorderInlineStartColor: case P::BorderInlineStartStyle: case P::BorderInlineStartWidth:
    case P::BorderInlineStart:
      return BoxSide::InlineStart;
    case P::BorderInlineEndColor: case P::BorderInlineEndStyle: case P::BorderInlineEndWidth:
    case P::BorderInlineEnd:
      return BoxSide::InlineEnd;
    case P::BorderBlockStartColor: case P::BorderBlockStartStyle: case P::BorderBlockStartWidth:
    case P::BorderBlockStart:
      return BoxSide::BlockStart;
    case P::BorderBlockEndColor: case P::BorderBlockEndStyle: case P::BorderBlockEndWidth: case P::BorderBlockEnd:
      return BoxSide::BlockEnd;
    default:
      return BoxSide::All;
  }
}

// Revert-layer flag numbers of a border side (1..8) in the three groups.
std::size_t border_colour_flag(BoxSide side) {
  // The order of the entries must follow the BoxSide codes, because the index is the code less
  // one: Top is 1 and reads entry 0, BlockEnd is 8 and reads entry 7. BoxSide::All has no entry,
  // so callers split it into the four physical sides first.
  static constexpr std::size_t kFlags[8] = {
      revert_flag::kBorderTopColor,         revert_flag::kBorderRightColor,     revert_flag::kBorderBottomColor,
      revert_flag::kBorderLeftColor,        revert_flag::kBorderInlineStartColor, revert_flag::kBorderInlineEndColor,
      revert_flag::kBorderBlockStartColor,  revert_flag::kBorderBlockEndColor};
  return kFlags[static_cast<std::size_t>(side) - 1];
}
std::size_t border_width_flag(BoxSide side) {
  // Same order and same precondition as the colour flags: one entry for each side code from 1 to
  // 8, and no entry for All.
  static constexpr std::size_t kFlags[8] = {
      revert_flag::kBorderTopWidth,         revert_flag::kBorderRightWidth,     revert_flag::kBorderBottomWidth,
      revert_flag::kBorderLeftWidth,        revert_flag::kBorderInlineStartWidth, revert_flag::kBorderInlineEndWidth,
      revert_flag::kBorderBlockStartWidth,  revert_flag::kBorderBlockEndWidth};
  return kFlags[static_cast<std::size_t>(side) - 1];
}
std::size_t border_style_flag(BoxSide side) {
  // Laid out like the two groups above. Adding a side or renumbering BoxSide means changing all
  // three arrays together.
  static constexpr std::size_t kFlags[8] = {
      revert_flag::kBorderTopStyle,         revert_flag::kBorderRightStyle,     revert_flag::kBorderBottomStyle,
      revert_flag::kBorderLeftStyle,        revert_flag::kBorderInlineStartStyle, revert_flag::kBorderInlineEndStyle,
      revert_flag::kBorderBlockStartStyle,  revert_flag::kBorderBlockEndStyle};
  return kFlags[static_cast<std::size_t>(side) - 1];
}

// Gives a writable reference, so one assignment works for a physical side, held in the
// border_style array, and for a logical side, held in a field of its own. The default stands for
// BlockEnd, so All must be expanded by the caller; passed in as it is, it would reach the
// block-end byte.
std::uint8_t& border_style_byte(DeclaredStyle& d, BoxSide side) {
  switch (side) {
    case BoxSide::Top: return d.border_style[0];
    case BoxSide::Right: return d.border_style[1];
    case BoxSide::Bottom: return d.border_style[2];
    case BoxSide::Left: return d.border_style[3];
    case BoxSide::InlineStart: return d.border_inline_start_style;
    case BoxSide::InlineEnd: return d.border_inline_end_style;
    case BoxSide::BlockStart: return d.border_block_start_style;
    default: return d.border_block_end_style;
  }
}

// =============================================================================
// The revert-layer table: every field the property's typed arm writes
// becomes not set, its pending text is dropped and its flag (or flags) set.

using RevertMarker = bool (*)(PropertyId id, DeclaredStyle& d);

// Marks one property as reverted to the previous layer. The mark is undone by appliers that write
// 0 to the same index when a later declaration stores a value, so a new applier for a property
// with a flag has to clear it as well.
void flag(DeclaredStyle& d, std::size_t f) { d.revert_flags[f] = 1; }

// A field whose empty value is its not-set state, with an optional
// pending text.
template <auto Field, std::size_t kFlag>
bool revert_field(PropertyId, DeclaredStyle& d) {
  // decltype of a member-pointer access is a reference type, so the reference is stripped before
  // an empty value can be built. The empty value must mean not set for the chosen field; fields
  // with a dedicated not-set code have handwritten markers further down.
  d.*Field = std::remove_reference_t<decltype(d.*Field)>{};
  flag(d, kFlag);
  return true;
}
// Also drops the pending text. If it stayed, the var() text of an earlier declaration would still
// be waiting to resolve into a field that revert-layer has just emptied.
template <auto Field, auto Raw, std::size_t kFlag>
bool revert_field_raw(PropertyId, DeclaredStyle& d) {
  d.*Field = std::remove_reference_t<decltype(d.*Field)>{};
  (d.*Raw).reset();
  flag(d, kFlag);
  return true;
}
// Adapts a setter that takes the style alone to the signature of the table. The setter is a
// template argument, so each instantiation is a plain function whose address can be stored. It
// reports true because such a setter has no way to refuse.
template <void (*Marker)(DeclaredStyle&)>
bool revert_marker(PropertyId, DeclaredStyle& d) {
  Marker(d);
  return true;
}

// Both tests are written as exclusions so that the Overflow shorthand passes each of them and
// resets both axes. OverflowX fails the second test and OverflowY the first, which leaves the
// other axis as it was.
bool revert_overflow_axis(PropertyId id, DeclaredStyle& d) {
  if (id != P::OverflowY) {
    d.overflow_x = kByteNotSet;
    flag(d, revert_flag::kOverflowX);
  }
  if (id != P::OverflowX) {
    d.overflow_y = kByteNotSet;
    flag(d, revert_flag::kOverflowY);
  }
  return true;
}

bool revert_physical_inset(PropertyId id, DeclaredStyle& d) {
  // One row for each physical side, joining the property id to its length, its pending text and
  // its flag, so that the loop below can treat the four sides alike.
  struct Side {
    PropertyId id;
    Length DeclaredStyle::*value;
    DeclaredStyle::OptText DeclaredStyle::*raw;
    std::size_t flag;
  };
  static constexpr Side kSides[4] = {
      {P::Top, &DeclaredStyle::inset_top, &DeclaredStyle::inset_top_raw, revert_flag::kTop},
      {P::Right, &DeclaredStyle::inset_right, &DeclaredStyle::inset_right_raw, revert_flag::kRight},
      {P::Bottom, &DeclaredStyle::inset_bottom, &DeclaredStyle::inset_bottom_raw, revert_flag::kBottom},
      {P::Left, &DeclaredStyle::inset_left, &DeclaredStyle::inset_left_raw, revert_flag::kLeft},
  };
  for (const Side& s : kSides) {
    // Inset matches all four rows; a single side matches its own row and skips the other three.
    if (id != P::Inset && id != s.id) continue;
    d.*s.value = Length::not_set();
    (d.*s.raw).reset();
    flag(d, s.flag);
  }
  return true;
}

// One logical inset and the physical side whose pending text it uses; only
// the logical flag is set.
bool revert_logical_inset(PropertyId id, DeclaredStyle& d) {
  // A logical inset is applied through its physical side (see inset_side), so that side has to be
  // emptied along with the logical field. Otherwise the value written by an earlier logical
  // declaration would survive the revert. The pairs are the same as in inset_side: block start
  // with top, block end with bottom, inline start with left, inline end with right.
  switch (id) {
    case P::InsetBlockStart:
      d.inset_block_start = Length::not_set();
      d.inset_top = Length::not_set();
      d.inset_top_raw.reset();
      break;
    case P::InsetBlockEnd:
      d.inset_block_end = Length::not_set();
      d.inset_bottom = Length::not_set();
      d.inset_bottom_raw.reset();
      break;
    case P::InsetInlineStart:
      d.inset_inline_start = Length::not_set();
      d.inset_left = Length::not_set();
      d.inset_left_raw.reset();
      break;
    default:
      d.inset_inline_end = Length::not_set();
      d.inset_right = Length::not_set();
      d.inset_right_raw.reset();
      break;
  }
  // One flag is set here although two lengths were emptied: the physical side's own flag keeps its
  // earlier state.
  flag(d, logical_inset_flag(id));
  return true;
}

// The table registers this marker for InsetBlock and InsetInline, so the else branch means
// InsetInline. Each pair sets the flags of both its ends, start and end, as two separate logical
// declarations would.
bool revert_inset_pair(PropertyId id, DeclaredStyle& d) {
  if (id == P::InsetBlock) {
    clear_logical_inset(d, 3);
    flag(d, revert_flag::kInsetBlockStart);
    flag(d, revert_flag::kInsetBlockEnd);
  } else {
    clear_logical_inset(d, 0);
    flag(d, revert_flag::kInsetInlineStart);
    flag(d, revert_flag::kInsetInlineEnd);
  }
  return true;
}

bool revert_border_colour(PropertyId id, DeclaredStyle& d) {
  const BoxSide side = border_side(id);
  // The clearing helper takes All as it is, but the flags exist per side. That is why the branch
  // below expands All into four flags while the clearing needs no loop.
  clear_border_color_side(d, side);
  if (side == BoxSide::All) {
    // border-color covers the four physical sides, so the flags of the logical sides are left
    // alone.
    for (const BoxSide s : {BoxSide::Top, BoxSide::Right, BoxSide::Bottom, BoxSide::Left}) {
      flag(d, border_colour_flag(s));
    }
  } else {
    flag(d, border_colour_flag(side));
  }
  return true;
}

bool revert_border_width(PropertyId id, DeclaredStyle& d) {
  const BoxSide side = border_side(id);
  // Unlike the colour helper, the width helpers are split in two: clear_border_widths for the
  // whole box and clear_border_width_side for one side. The flags follow the same expansion of All
  // as for colours.
  if (side == BoxSide::All) {
    clear_border_widths(d);
    for (const BoxSide s : {BoxSide::Top, BoxSide::Right, BoxSide::Bottom, BoxSide::Left}) {
      flag(d, border_width_flag(s));
    }
  } else {
    clear_border_width_side(d, side);
    flag(d, border_width_flag(side));
  }
  return true;
}

bool revert_border_style(PropertyId id, DeclaredStyle& d) {
  const BoxSide side = border_side(id);
  // There is no clearing helper for styles, so the byte and the pending text are reset here side
  // by side. Both have to go, or a carrier left by an earlier var() value would still be waiting
  // behind the emptied byte.
  if (side == BoxSide::All) {
    for (const BoxSide s : {BoxSide::Top, BoxSide::Right, BoxSide::Bottom, BoxSide::Left}) {
      border_style_byte(d, s) = border_style_code::kNotSet;
      d.border_style_raw[static_cast<std::size_t>(s) - 1].reset();
      flag(d, border_style_flag(s));
    }
  } else {
    border_style_byte(d, side) = border_style_code::kNotSet;
    // The pending texts of the eight sides sit in one array indexed by side code less one, while
    // the bytes of the logical sides are separate fields. InlineStart, code 5, therefore clears
    // text 4 but goes through border_style_byte for its byte.
    d.border_style_raw[static_cast<std::size_t>(side) - 1].reset();
    flag(d, border_style_flag(side));
  }
  return true;
}

bool revert_outline_part(PropertyId id, DeclaredStyle& d) {
  // The three blocks are independent tests rather than an else chain, so Outline enters all of
  // them and a longhand enters one.
  if (id == P::Outline || id == P::OutlineWidth) {
    d.outline_width = Length::not_set();
    d.outline_width_raw.reset();
    flag(d, revert_flag::kOutlineWidth);
  }
  if (id == P::Outline || id == P::OutlineStyle) {
    d.outline_style = kOutlineStyleNotSet;
    // The outline style is held in two fields, the style code and a visibility flag. They are
    // reset together so that no visibility remains from a style that is gone.
    d.outline_visible = kFlagNotSet;
    d.outline_style_raw.reset();
    flag(d, revert_flag::kOutlineStyle);
  }
  if (id == P::Outline || id == P::OutlineColor) {
    d.outline_color = StyleColor{};
    d.outline_color_raw.reset();
    flag(d, revert_flag::kOutlineColor);
  }
  return true;
}

// The markers of the margin and padding groups; false hands the value to
// the general table.
bool revert_box_side(PropertyId id, DeclaredStyle& d) {
  // The box-side helpers work by name, so the id is turned back into its CSS name. The table
  // registers margin and padding properties here, hence a name that does not begin with margin is
  // a padding.
  const std::string_view name = cv::property_name(id);
  const bool is_margin = name.starts_with("margin");
  // The physical helper is tried first and the logical one only if it declines. When both decline,
  // the false result makes apply_unparsed continue to the general table; the other markers in the
  // table report true and end the work there.
  return set_revert_layer_box_side(d, is_margin, name) || set_revert_layer_logical_box_side(d, is_margin, name);
}

// text-indent is stored in four parts: a length, a pending text and two keyword bytes. The bytes
// are cleared too, since a hanging or each-line left from an earlier declaration would otherwise
// join whatever length is set next.
bool revert_text_indent(PropertyId, DeclaredStyle& d) {
  d.text_indent = Length::not_set();
  d.text_indent_raw.reset();
  d.text_indent_hanging = 0;
  d.text_indent_each_line = 0;
  flag(d, revert_flag::kTextIndent);
  return true;
}

// Needs a marker of its own because the not-set state is a named code, which an empty value of the
// field's type is not assumed to equal.
bool revert_text_decoration_style(PropertyId, DeclaredStyle& d) {
  d.text_decoration_style = text_decoration_style::kNotSet;
  flag(d, revert_flag::kTextDecorationStyle);
  return true;
}

bool revert_clip_path(PropertyId, DeclaredStyle& d) {
  d.clip_path = ClipPathValue{};
  flag(d, revert_flag::kClipPath);
  return true;
}

// The four mask properties registered for this marker share one field and one flag, so reverting
// one of them reverts what another has written.
bool revert_mask(PropertyId, DeclaredStyle& d) {
  d.mask_backdrop_root = kFlagNotSet;
  flag(d, revert_flag::kMask);
  return true;
}

// =============================================================================
// The general table: the token-list applier of every other unparsed value.

using UnparsedApplier = void (*)(PropertyId id, const Tokens& tokens, DeclaredStyle& d);

// Does nothing, yet it is a non-null entry: apply_unparsed stops at it and does not go on to the
// by-name fallback. An empty slot would not have that effect.
void nothing(PropertyId, const Tokens&, DeclaredStyle&) {}

// --- Colours ---------------------------------------------------------------

// Whether the item that decides the colour of a token list (as
// color_from_tokens walks it) is fully transparent.
bool deciding_colour_is_transparent(const Tokens& tokens) {
  // The first item that settles the question returns; items that say nothing about colour are
  // passed over. The four names and a hash answer false at once, so an rgba() standing later in
  // the list is not looked at.
  for (const css::TokenListItem& item : tokens) {
    switch (item.kind) {
      case css::TokenListItemKind::Token: {
        const css::Token& t = item.token;
        if (t.kind == css::TokenKind::Ident &&
            (t.is_ident("white") || t.is_ident("black") || t.is_ident("transparent") || t.is_ident("currentcolor"))) {
          return false;
        }
        if (t.kind == css::TokenKind::HashId || t.kind == css::TokenKind::HashUnrestricted || t.is_delim(U'#')) {
          return false;
        }
        break;
      }
      case css::TokenListItemKind::Color:
        // The comparison is written as not greater than zero, so an alpha of NaN counts as
        // transparent too. A colour item without sRGB components decides nothing and the walk goes
        // on.
        if (item.color->srgba) return !((*item.color->srgba)[3] > 0.0f);
        break;
      case css::TokenListItemKind::Function:
        if (ascii_equals_ignoring_case(item.name, "rgb") || ascii_equals_ignoring_case(item.name, "rgba")) {
          // The function is rebuilt as text so that the ordinary colour parser can judge it. For
          // RGBA(0, 0, 0, 0) the name is lowered, the parsed alpha is 0 and the answer is true.
          // Arguments the parser cannot read, such as a var() in them, leave the item undecided.
          const std::string text = ascii_lowercase(item.name) + "(" + serialize_tokens(item.args, false) + ")";
          if (const auto c = parse_color(text)) return !(c->a > 0.0f);
        }
        break;
      default:
        break;
    }
  }
  // No item decided, which includes an empty list: the value is not treated as transparent.
  return false;
}

// color, background-color and the colour part of background.
void apply_colour(PropertyId id, const Tokens& tokens, DeclaredStyle& d) {
  // The steps run from the most definite reading to the least: a colour in the tokens, a colour in
  // the text, a text kept until it can resolve, and last the keyword writers. Each successful step
  // returns, so their order decides which reading wins. The background shorthand takes the same
  // path as background-color.
  const bool is_color = id == P::Color;
  // A fully transparent background is no background at all.
  if (!is_color && deciding_colour_is_transparent(tokens)) {
    commit_color_b(d, no_background());
    return;
  }
  // Commits whatever colour the token walk finds without looking at its alpha. This is why the
  // transparency test for backgrounds has to come before it.
  if (const auto c = color_from_tokens(tokens)) {
    is_color ? commit_color_a(d, StyleColor::rgb(*c)) : commit_color_b(d, StyleColor::rgb(*c));
    return;
  }
  const std::string text = text_of(tokens);
  // trimmed is a view into text, so text must stay alive and unchanged for as long as trimmed is
  // used; the pending setters are given a fresh string.
  const std::string_view trimmed = trim_value(text);
  // Catches colours that the token walk does not report but the text parser can read as a whole.
  // Here alpha is available, so a background with alpha 0 becomes no background, while a text
  // colour is recorded with its alpha as parsed.
  if (const auto rgba = parse_color(trimmed)) {
    if (is_color) {
      commit_color_a(d, record_color(*rgba));
    } else {
      commit_color_b(d, rgba->a > 0.0f ? record_color(*rgba) : no_background());
    }
    return;
  }
  if (contains_var_or_color_mix(trimmed)) {
    // As written: custom property names and urls are case-sensitive.
    is_color ? set_color_pending(d, std::string(trimmed)) : set_background_color_pending(d, std::string(trimmed));
    return;
  }
  // Reached when the text showed neither var() nor color-mix(). A variable name found in the
  // tokens themselves is still worth keeping, and then the name alone is the pending text.
  if (auto name = first_var_name(tokens)) {
    is_color ? set_color_pending(d, std::move(*name)) : set_background_color_pending(d, std::move(*name));
    return;
  }
  // Nothing so far read the value as a colour or a reference, so the keyword writers get the
  // tokens. They come last because an actual colour takes precedence.
  is_color ? apply_color_keyword_tokens_a(tokens, d) : apply_color_keyword_tokens_b(tokens, d);
}

// --- Sizes ---------------------------------------------------------------------

struct SizeSlot {
  // Joins a size property to the two fields it owns. A pending text and a set length exclude each
  // other, so code that writes one has to settle the other.
  PropertyId id;
  Length DeclaredStyle::*value;
  DeclaredStyle::OptText DeclaredStyle::*raw;
};

// These are the same twelve ids that build_tables registers for apply_size. A size property added
// there but not here would find no row, and its unparsed values would be dropped without effect.
constexpr SizeSlot kSizeSlots[] = {
    {P::Width, &DeclaredStyle::width, &DeclaredStyle::width_raw},
    {P::Height, &DeclaredStyle::height, &DeclaredStyle::height_raw},
    {P::MinWidth, &DeclaredStyle::min_width, &DeclaredStyle::min_width_raw},
    {P::MinHeight, &DeclaredStyle::min_height, &DeclaredStyle::min_height_raw},
    {P::MaxWidth, &DeclaredStyle::max_width, &DeclaredStyle::max_width_raw},
    {P::MaxHeight, &DeclaredStyle::max_height, &DeclaredStyle::max_height_raw},
    {P::InlineSize, &DeclaredStyle::inline_size, &DeclaredStyle::inline_size_raw},
    {P::BlockSize, &DeclaredStyle::block_size, &DeclaredStyle::block_size_raw},
    {P::MinInlineSize, &DeclaredStyle::min_inline_size, &DeclaredStyle::min_inline_size_raw},
    {P::MinBlockSize, &DeclaredStyle::min_block_size, &DeclaredStyle::min_block_size_raw},
    {P::MaxInlineSize, &DeclaredStyle::max_inline_size, &DeclaredStyle::max_inline_size_raw},
    {P::MaxBlockSize, &DeclaredStyle::max_block_size, &DeclaredStyle::max_block_size_raw},
};

// Looks at the first identifier of the value, lowercased, so INHERIT is recognised as well. A
// value without an identifier gives false.
bool is_wide_keyword(const Tokens& tokens) {
  const auto ident = first_ident_lowercase(tokens);
  return ident && css_wide_keyword(*ident).has_value();
}

// A CSS-wide keyword stores Inherit or Initial; a value holding var() is
// kept as written and leaves the size not set until it resolves.
void apply_size(PropertyId id, const Tokens& tokens, DeclaredStyle& d) {
  // A linear search is enough for twelve rows, and it keeps the table free of any ordering rule.
  const auto* s = std::find_if(std::begin(kSizeSlots), std::end(kSizeSlots),
                               [id](const SizeSlot& x) { return x.id == id; });
  if (s == std::end(kSizeSlots)) return;
  if (is_wide_keyword(tokens)) {
    // The keyword becomes the value, so an older pending text must go; otherwise it would later
    // resolve over the keyword.
    apply_wide_keyword_length(tokens, d.*s->value);
    (d.*s->raw).reset();
    // Width and height are the sizes in the revert table, so they are the ones with a flag to
    // clear when a new keyword arrives after a revert-layer.
    if (id == P::Width) d.revert_flags[revert_flag::kWidth] = 0;
    if (id == P::Height) d.revert_flags[revert_flag::kHeight] = 0;
  }
  const std::string text = text_of(tokens);
  const std::string_view trimmed = trim_value(text);
  // A length only the element can fold waits as a var() text does.
  if (!contains_var(trimmed) && !needs_element_bases(trimmed, true)) return;
  // Width and height have setters for their pending text. The other ten sizes are written directly
  // in the last branch, which empties the length as it stores the text, so that an earlier length
  // is not mistaken for the current value.
  if (id == P::Width) {
    set_width_pending(d, std::string(trimmed));
  } else if (id == P::Height) {
    set_height_pending(d, std::string(trimmed));
  } else {
    d.*s->value = Length::not_set();
    d.*s->raw = std::string(trimmed);
  }
}

void apply_box_sizing(PropertyId, const Tokens& tokens, DeclaredStyle& d) {
  const auto ident = first_ident_lowercase(tokens);
  // Without an identifier there is nothing to read, and both the old value and a standing revert
  // mark are kept.
  if (!ident) return;
  d.box_sizing = DeclaredStyle::NoWide<BoxSizing>::of(*ident == "border-box" ? BoxSizing::BorderBox
                                                                              : BoxSizing::ContentBox);
  d.revert_flags[revert_flag::kBoxSizing] = 0;
}

void apply_text_overflow(PropertyId, const Tokens& tokens, DeclaredStyle& d) { apply_text_overflow_token(tokens, d); }

// --- Insets ------------------------------------------------------------------------

void apply_physical_inset(PropertyId id, const Tokens& tokens, DeclaredStyle& d) {
  // Codes run clockwise from the top: 1 top, 2 right, 3 bottom, 4 left. The final alternative is
  // Left, the one id remaining among the four registered for this applier.
  const std::uint8_t side = id == P::Top ? 1 : id == P::Right ? 2 : id == P::Bottom ? 3 : 4;
  apply_box_side_text(d, side, tokens);
}

void apply_logical_inset(PropertyId id, const Tokens& tokens, DeclaredStyle& d) {
  // The revert flag is cleared only when the side helper reports that it took the text. A value it
  // refuses leaves an earlier revert-layer in force. The flag is the logical one, matching
  // revert_logical_inset, although the text is applied to the physical side.
  if (apply_box_side_text(d, inset_side(id), tokens)) d.revert_flags[logical_inset_flag(id)] = 0;
}

void apply_inset_pair(PropertyId id, const Tokens& tokens, DeclaredStyle& d) {
  const bool block = id == P::InsetBlock;
  // The references select the physical pair once, so the rest reads the same for both axes: top
  // and bottom for the block pair, left and right for the inline pair. This agrees with
  // inset_side.
  Length& first = block ? d.inset_top : d.inset_left;
  Length& second = block ? d.inset_bottom : d.inset_right;
  DeclaredStyle::OptText& first_text = block ? d.inset_top_raw : d.inset_left_raw;
  DeclaredStyle::OptText& second_text = block ? d.inset_bottom_raw : d.inset_right_raw;
  // Both texts are emptied before the helper runs, so what they hold afterwards comes from this
  // declaration and not from an earlier one.
  first_text.reset();
  second_text.reset();
  if (!apply_inset_pair_tokens(tokens, first, second, first_text, second_text)) return;
  // Reached only after the tokens were accepted. Both ends are cleared, because the pair sets
  // both, just as revert_inset_pair marks both.
  d.revert_flags[block ? revert_flag::kInsetBlockStart : revert_flag::kInsetInlineStart] = 0;
  d.revert_flags[block ? revert_flag::kInsetBlockEnd : revert_flag::kInsetInlineEnd] = 0;
}

void apply_inset(PropertyId, const Tokens& tokens, DeclaredStyle& d) { apply_box_shorthand_text(d, tokens); }

// --- Borders --------------------------------------------------------------------------

// The colour of a border side; `shorthand` keeps only the colour part as
// the pending text.
void border_colour(BoxSide side, const Tokens& tokens, DeclaredStyle& d, bool shorthand) {
  // The keyword writer runs first and does not end the work: a value that also yields a real
  // colour below overwrites what it stored.
  apply_color_keyword_tokens_c(tokens, d, side);
  if (const auto c = color_from_tokens(tokens)) {
    set_border_color_side(d, side, StyleColor::rgb(*c));
    return;
  }
  const std::string text = text_of(tokens);
  const std::string_view trimmed = trim_value(text);
  if (const auto rgba = parse_color(trimmed)) {
    set_border_color_side(d, side, record_color(*rgba));
    return;
  }
  // What is left may still resolve later if it refers to a variable or a mix. Without either, the
  // steps below have nothing to keep, and the side stays as the keyword writer left it.
  if (!contains_var_or_color_mix(trimmed)) return;
  if (shorthand) {
    // A named colour beside a var() width (var(--w) solid red) is the
    // colour; the var() item is then no colour part.
    for (const std::string& piece : split_top_level_whitespace(trimmed)) {
      // Pieces are tried from left to right and the first that is a colour wins. In a value such
      // as var(--w) solid red, the first two pieces parse to nothing and red is taken. Splitting
      // at top-level whitespace keeps a function with spaces in its arguments in one piece.
      if (const auto rgba = parse_color(piece)) {
        set_border_color_side(d, side, record_color(*rgba));
        return;
      }
    }
  }
  if (!shorthand) {
    // A colour longhand has nothing but the colour in it, so the whole text can wait. A shorthand
    // also holds a width and a style, which would spoil a later colour parse, so there just the
    // colour part is kept, and nothing is stored if no such part exists.
    set_border_color_side_pending(d, side, std::string(trimmed));
  } else if (auto part = colour_part_text(tokens)) {
    set_border_color_side_pending(d, side, std::move(*part));
  }
}

void border_width(BoxSide side, const Tokens& tokens, DeclaredStyle& d) {
  // The CSS-wide keywords: a border width does not inherit, and its
  // initial value (medium, or 0 without a line style) is settled last.
  const std::string keyword = ascii_lowercase(trim_value(text_of(tokens)));
  // The whole trimmed text is compared, so a keyword counts only when it stands alone. unset
  // shares the code of initial, since for a property that is not inherited by default the two mean
  // the same.
  if (keyword == "initial" || keyword == "unset" || keyword == "inherit") {
    set_border_width_side(d, side, keyword == "inherit" ? Length::inherit() : Length::initial());
    return;
  }
  // A length that can be read now is preferred. Failing that, a reference is kept pending, and
  // after that a length that depends on the element, such as one mixing font-relative units. A
  // value that fits none of the three leaves the side as it was.
  const Length width = tokens_to_length(tokens);
  if (width.is_set()) {
    set_border_width_side(d, side, width);
  } else if (auto ref = side_reference(tokens)) {
    set_border_width_side_pending(d, side, std::move(*ref));
  } else if (std::string text(trim_value(text_of(tokens))); needs_element_bases(text)) {
    set_border_width_side_pending(d, side, RawSideText{std::move(text), 1.0f});
  }
}

void border_style(BoxSide side, const Tokens& tokens, DeclaredStyle& d) {
  // Not set is the parser's answer for a value without a line style. The earlier style is then
  // kept rather than wiped, which matters in a shorthand, where the style may simply be absent.
  const std::uint8_t code = parse_border_style(tokens);
  if (code != border_style_code::kNotSet) set_border_style_side(d, side, code);
}

// border-color and border-width holding var(): each side keeps a carrier,
// read after substitution as the one to four values written out.
bool border_sides_carrier(PropertyId id, const Tokens& tokens, DeclaredStyle& d) {
  // False means the caller must treat the value as an ordinary one. The side longhands end here,
  // because a carrier makes sense only where one value has to be shared out over four sides.
  if ((id != P::BorderColor && id != P::BorderWidth) || !wants_box_sides_carrier(tokens)) return false;
  // The text cannot be split now, because one var() may expand to several values. With --a set to
  // red, var(--a) blue becomes two values after substitution: top and bottom turn red, right and
  // left blue. Each side therefore keeps the whole text together with its own index.
  const std::string text(trim_value(text_of(tokens)));
  if (id == P::BorderColor) {
    // All four sides first receive the plain text as pending; the loop then gives each side the
    // carrier with its index, 0 for top, 1 for right, 2 for bottom, 3 for left. The two steps
    // belong together and in this order.
    set_border_color_side_pending(d, BoxSide::All, text);
    for (std::size_t i = 0; i < 4; ++i) {
      set_border_color_side_carrier(d, i, box_sides_carrier(false, i, BoxSidesKind::Color, text));
    }
    return true;
  }
  for (std::size_t i = 0; i < 4; ++i) {
    // Widths have no separate carrier slot: the carrier itself is the pending text of the side.
    // Adding one turns the loop index into a side code, so 0 becomes Top and 3 becomes Left.
    set_border_width_side_pending(d, static_cast<BoxSide>(i + 1),
                                  RawSideText{box_sides_carrier(false, i, BoxSidesKind::BorderWidth, text), 1.0f});
  }
  return true;
}

void apply_border_colour(PropertyId id, const Tokens& tokens, DeclaredStyle& d) {
  // The carrier has to be tried first. border_colour would otherwise keep the undivided list as a
  // single pending colour for the whole box, and several values in it could not be shared out.
  if (border_sides_carrier(id, tokens, d)) return;
  border_colour(border_side(id), tokens, d, false);
}
void apply_border_width(PropertyId id, const Tokens& tokens, DeclaredStyle& d) {
  // As for colours, a four-value text with var() must not reach border_width, which reads one
  // width for the side it is given.
  if (border_sides_carrier(id, tokens, d)) return;
  border_width(border_side(id), tokens, d);
}
void apply_border_style(PropertyId id, const Tokens& tokens, DeclaredStyle& d) {
  if (id == P::BorderStyle && wants_box_sides_carrier(tokens)) {
    const std::string text(trim_value(text_of(tokens)));
    // The current style is emptied before the four carriers are stored, so that no side shows an
    // old line style while its text waits. The carriers are written straight into the first four
    // slots of the pending array, which belong to top, right, bottom and left.
    set_border_style_side(d, BoxSide::All, border_style_code::kNotSet);
    for (std::size_t i = 0; i < 4; ++i) {
      d.border_style_raw[i] = box_sides_carrier(false, i, BoxSidesKind::BorderStyle, text);
    }
    return;
  }
  // A side longhand, or a border-style that needs no carrier, is read as one style code for its
  // side or for the whole box.
  border_style(border_side(id), tokens, d);
}
// The piece of a shorthand that is a length only the element can fold
// (calc(1ex + 1vw) solid red); none in a text holding var().
std::optional<std::string> element_length_piece(const Tokens& tokens) {
  const std::string text(trim_value(text_of(tokens)));
  // A var() could expand to anything, so no piece can be picked out before substitution;
  // apply_border_shorthand sends such texts to the carriers instead.
  if (contains_var(text)) return std::nullopt;
  // The split respects parentheses, so calc(1ex + 1vw) solid red gives three pieces and the calc()
  // stays whole. The first piece that needs the element is moved out as the width.
  for (std::string& piece : split_top_level_whitespace(text)) {
    if (needs_element_bases(piece)) return std::move(piece);
  }
  return std::nullopt;
}

// A border shorthand holding var(): every longhand it sets keeps a carrier
// of the whole value, read once the custom properties are known.
void border_shorthand_carriers(BoxSide side, std::string_view text, DeclaredStyle& d) {
  // The same text is stored three times and differs only in the kind, which tells the later
  // reading which part to take from it. Setting all three keeps a width, style or colour of an
  // earlier declaration from showing through.
  set_border_width_side_pending(d, side, RawSideText{border_shorthand_carrier(BoxSidesKind::BorderWidth, text), 1.0f});
  set_border_style_side_pending(d, side, border_shorthand_carrier(BoxSidesKind::BorderStyle, text));
  set_border_color_side_pending(d, side, border_shorthand_carrier(BoxSidesKind::Color, text));
}

void apply_border_shorthand(PropertyId id, const Tokens& tokens, DeclaredStyle& d) {
  const BoxSide side = border_side(id);
  // This test comes before any reading. In a text like var(--b) solid, the variable may hold a
  // width, a colour or both, so no part can be assigned until it is known.
  if (const std::string text(trim_value(text_of(tokens))); contains_var(text)) {
    border_shorthand_carriers(side, text, d);
    return;
  }
  // From here the value has no var(). Colour, width and style are each read from the full token
  // list, and each reader picks out what concerns it and passes over the rest.
  border_colour(side, tokens, d, true);
  // The piece is taken out first because border_width, when it finds no ready length, keeps its
  // whole text as pending. For a shorthand that text would include the style and the colour.
  if (auto piece = element_length_piece(tokens)) {
    set_border_width_side_pending(d, side, RawSideText{std::move(*piece), 1.0f});
  } else {
    border_width(side, tokens, d);
  }
  border_style(side, tokens, d);
}

// --- Flex and grid ------------------------------------------------------------------------

// The flex properties are not inherited: inherit takes the parent's value,
// initial and unset the initial one. Nothing for other values (revert
// included), which the callers read as before.
enum class FlexWide : std::uint8_t { Inherit, Initial };
std::optional<FlexWide> flex_wide(const Tokens& tokens) {
  const auto ident = first_ident_lowercase(tokens);
  if (!ident) return std::nullopt;
  // revert is a CSS-wide keyword too, but it reaches the last return and gives nothing, as does an
  // identifier that is not CSS-wide. Callers therefore cannot take an empty result to mean that no
  // CSS-wide keyword was present.
  const auto k = css_wide_keyword(*ident);
  if (!k) return std::nullopt;
  if (*k == CssWideKeyword::Inherit) return FlexWide::Inherit;
  if (*k == CssWideKeyword::Initial || *k == CssWideKeyword::Unset) return FlexWide::Initial;
  return std::nullopt;
}

template <class K>
bool wide_keyword_code(const Tokens& tokens, K& target) {
  // Works for a field type that offers inherit() and initial(). On false the target is untouched,
  // which lets callers run this first and then read the value as an ordinary keyword.
  const auto wide = flex_wide(tokens);
  if (!wide) return false;
  target = *wide == FlexWide::Inherit ? K::inherit() : K::initial();
  return true;
}

// inherit marks the bit and leaves the value not set; initial stores it.
template <class T>
bool wide_number(const Tokens& tokens, DeclaredStyle& d, std::optional<T>& value, std::uint8_t bit, T initial) {
  const auto wide = flex_wide(tokens);
  if (!wide) return false;
  // An optional number has no room for a keyword, so inherit is recorded as a bit beside it. The
  // two states exclude each other: inherit empties the number and sets the bit, while initial
  // stores the number and clears the bit.
  if (*wide == FlexWide::Inherit) {
    value.reset();
    d.flex_inherit |= bit;
  } else {
    value = initial;
    // The complement of a byte is computed as an int, and the cast brings it back to eight bits.
    // Clearing the bit matters when an earlier declaration said inherit, which would otherwise
    // still be on record next to the new number.
    d.flex_inherit &= static_cast<std::uint8_t>(~bit);
  }
  return true;
}

void apply_flex_factor(PropertyId id, const Tokens& tokens, DeclaredStyle& d) {
  // The values passed are the CSS initial ones, 0 for grow and 1 for shrink. The result is
  // ignored: a value that is not one of the three handled keywords leaves the factor as it was.
  if (id == P::FlexGrow) {
    wide_number(tokens, d, d.flex_grow, flex_inherit::kGrow, 0.0f);
  } else {
    wide_number(tokens, d, d.flex_shrink, flex_inherit::kShrink, 1.0f);
  }
}

void apply_flex_direction(PropertyId, const Tokens& tokens, DeclaredStyle& d) {
  // CSS-wide keywords must be taken out first, because they are identifiers as well: inherit would
  // otherwise fall through to the comparison below and be stored as Row.
  if (wide_keyword_code(tokens, d.flex_direction)) return;
  const auto ident = first_ident_lowercase(tokens);
  if (!ident) return;
  d.flex_direction = DeclaredFlexDirection::of(*ident == "column" ? FlexDirection::Column : FlexDirection::Row);
}

void apply_flex_wrap(PropertyId, const Tokens& tokens, DeclaredStyle& d) {
  if (wide_keyword_code(tokens, d.flex_wrap)) return;
  const auto ident = first_ident_lowercase(tokens);
  if (!ident) return;
  // wrap and wrap-reverse are both held as Wrap; the stored code does not tell them apart.
  const bool wrap = *ident == "wrap" || *ident == "wrap-reverse";
  d.flex_wrap = DeclaredFlexWrap::of(wrap ? FlexWrap::Wrap : FlexWrap::NoWrap);
}

void apply_flex_flow(PropertyId, const Tokens& tokens, DeclaredStyle& d) {
  if (wide_keyword_code(tokens, d.flex_direction)) {
    // The first call has already recognised the keyword in the same tokens, so this one succeeds
    // too and its result is not needed. One keyword sets both longhands.
    wide_keyword_code(tokens, d.flex_wrap);
    return;
  }
  const FlexFlowCodes codes = parse_flex_flow(text_of(tokens));
  // The direction serves as the sign that the text was accepted. If it is not set, neither field
  // is written, so a bad value cannot change one longhand and leave the other.
  if (!codes.direction.is_set()) return;
  d.flex_direction = codes.direction;
  d.flex_wrap = codes.wrap;
}

// A pending flex basis leaves the basis not set until it resolves.
void keep_flex_basis_text(DeclaredStyle& d, std::string text) {
  // Value and text are written together, so the basis never shows an old length while a new text
  // is waiting.
  d.flex_basis = Length::not_set();
  d.flex_basis_raw = std::move(text);
}

void apply_flex_basis(PropertyId, const Tokens& tokens, DeclaredStyle& d) {
  // The old pending text goes first, as each path below either stores a definite basis or sets a
  // new text through keep_flex_basis_text.
  d.flex_basis_raw.reset();
  // Stores a CSS-wide keyword if there is one and then lets the later steps run. They write only
  // when they find a length, auto or a text to keep, so a lone keyword stays in place.
  apply_wide_keyword_length(tokens, d.flex_basis);
  const Length l = tokens_to_length(tokens);
  if (l.is_set()) {
    d.flex_basis = l;
    return;
  }
  const auto ident = first_ident_lowercase(tokens);
  if (ident && *ident == "auto") {
    d.flex_basis = Length::auto_();
    return;
  }
  // Kept as written and in full, since flex-basis has a single value. Text that refers to no
  // variable and needs nothing from the element is dropped here.
  const std::string text = text_of(tokens);
  const std::string_view trimmed = trim_value(text);
  if (contains_var(trimmed) || needs_element_bases(trimmed, true)) keep_flex_basis_text(d, std::string(trimmed));
}

bool is_number_token(const css::TokenListItem& item) { return item.is_token(css::TokenKind::Number); }

void apply_flex(PropertyId, const Tokens& tokens, DeclaredStyle& d) {
  // The first call decides for the whole shorthand: when the keyword is one of the three handled,
  // grow, shrink and basis all take it. For initial that stores grow 0 and shrink 1 and leaves the
  // basis to the keyword writer.
  if (wide_number(tokens, d, d.flex_grow, flex_inherit::kGrow, 0.0f)) {
    wide_number(tokens, d, d.flex_shrink, flex_inherit::kShrink, 1.0f);
    d.flex_basis_raw.reset();
    apply_wide_keyword_length(tokens, d.flex_basis);
    return;
  }
  // The first bare number is the grow factor. Storing it also clears the inherit bit, as otherwise
  // an earlier inherit would remain recorded beside the new number.
  const auto number = std::find_if(tokens.begin(), tokens.end(), is_number_token);
  if (number != tokens.end()) {
    d.flex_grow = number->token.value;
    d.flex_inherit &= static_cast<std::uint8_t>(~flex_inherit::kGrow);
  }
  d.flex_basis_raw.reset();
  apply_wide_keyword_length(tokens, d.flex_basis);
  // The basis is a length, never the bare grow and shrink numbers.
  Tokens without_numbers;
  // A copy without the bare numbers is what the length reader gets. For 2 1 10px the items 2 and 1
  // are dropped and 10px is left to become the basis; a dimension is a token of another kind than
  // a number, so it passes the filter.
  std::copy_if(tokens.begin(), tokens.end(), std::back_inserter(without_numbers),
               [](const css::TokenListItem& item) { return !is_number_token(item); });
  const Length l = tokens_to_length(without_numbers);
  if (l.is_set()) {
    d.flex_basis = l;
    return;
  }
  const auto ident = first_ident_lowercase(tokens);
  // An identifier ends the search whether or not it is auto. A keyword stored by the CSS-wide
  // writer a few lines above is thus kept, and no variable is looked for.
  if (ident) {
    if (*ident == "auto") d.flex_basis = Length::auto_();
    return;
  }
  // Keeps the name of the variable and not the whole text, unlike apply_flex_basis, because the
  // text of this shorthand can also contain the flex factors.
  if (auto name = first_var_name(tokens)) keep_flex_basis_text(d, std::move(*name));
}

// Rounded to the nearest integer, saturated; NaN gives 0.
std::int32_t rounded_i32(float v) {
  // NaN is dealt with first because every comparison with it is false: it would pass both limits
  // and reach the cast, which is undefined for it.
  if (std::isnan(v)) return 0;
  // Follows the current rounding mode. In the default mode halves go to the even neighbour, so 2.5
  // gives 2 and 3.5 gives 4.
  const float r = std::nearbyint(v);
  // 2147483520 is the largest float below 2 to the power 31, as floats of that size are 128 apart.
  // From there up the maximum is returned, so the cast below cannot overflow. The lower limit,
  // minus 2 to the power 31, is itself an exact float.
  if (r >= 2147483520.0f) return std::numeric_limits<std::int32_t>::max();
  if (r <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

void apply_order(PropertyId, const Tokens& tokens, DeclaredStyle& d) {
  // The initial order is 0. It is given as a 32-bit integer so that the template deduces the same
  // type from it as from the optional field.
  if (wide_number(tokens, d, d.order, flex_inherit::kOrder, std::int32_t{0})) return;
  const auto number = std::find_if(tokens.begin(), tokens.end(), is_number_token);
  if (number != tokens.end()) {
    // The number token carries a float, while order is an integer, hence the rounding. The inherit
    // bit is cleared along with it, as for the flex factors.
    d.order = rounded_i32(number->token.value);
    d.flex_inherit &= static_cast<std::uint8_t>(~flex_inherit::kOrder);
  }
}

void apply_content_alignment(PropertyId id, const Tokens& tokens, DeclaredStyle& d) {
  // Both alternatives have the same type, so the conditional yields the field itself and not a
  // copy, and the helper writes directly into the chosen one. The assignment at the end of the
  // function relies on the same rule.
  if (wide_keyword_code(tokens, id == P::AlignContent ? d.align_content : d.justify_content)) return;
  const auto ident = first_ident_lowercase(tokens);
  if (!ident) return;
  // start and flex-start need no test of their own, since they are covered by this default. An
  // identifier that none of the tests below names keeps it as well.
  JustifyContent v = JustifyContent::FlexStart;
  if (*ident == "end" || *ident == "flex-end") {
    v = JustifyContent::FlexEnd;
  } else if (*ident == "center") {
    v = JustifyContent::Center;
  } else if (*ident == "space-between") {
    v = JustifyContent::SpaceBetween;
  } else if (*ident == "space-around") {
    v = JustifyContent::SpaceAround;
  } else if (*ident == "space-evenly") {
    v = JustifyContent::SpaceEvenly;
  }
  (id == P::AlignContent ? d.align_content : d.justify_content) = DeclaredJustifyContent::of(v);
}

void apply_align_self(PropertyId, const Tokens& tokens, DeclaredStyle& d) {
  const auto ident = first_ident_lowercase(tokens);
  if (!ident) return;
  AlignSelf v = AlignSelf::FlexStart;
  // normal is stored as Auto, so the two cannot be told apart later. In the same way end, flex-end
  // and self-end become one code.
  if (*ident == "auto" || *ident == "normal") {
    v = AlignSelf::Auto;
  } else if (*ident == "end" || *ident == "flex-end" || *ident == "self-end") {
    v = AlignSelf::FlexEnd;
  } else if (*ident == "center") {
    v = AlignSelf::Center;
  } else if (*ident == "stretch") {
    v = AlignSelf::Stretch;
  }
  d.align_self = DeclaredAlignSelf::of(v);
}

void apply_align_items(PropertyId, const Tokens& tokens, DeclaredStyle& d) {
  // Tested before the ordinary keywords for the same reason as in the flex direction: a CSS-wide
  // identifier would otherwise end up as FlexStart.
  if (wide_keyword_code(tokens, d.align_items)) return;
  const auto ident = first_ident_lowercase(tokens);
  if (!ident) return;
  AlignItems v = AlignItems::FlexStart;
  if (*ident == "end" || *ident == "flex-end") {
    v = AlignItems::FlexEnd;
  } else if (*ident == "center") {
    v = AlignItems::Center;
  } else if (*ident == "stretch") {
    v = AlignItems::Stretch;
  }
  d.align_items = DeclaredAlignItems::of(v);
}

void apply_place_content(PropertyId, const Tokens& tokens, DeclaredStyle& d) {
  const PlaceContentCodes codes = parse_place_content(text_of(tokens));
  // As with flex-flow, the first part shows whether the text was accepted, and both longhands are
  // written or neither is.
  if (!codes.align_content.is_set()) return;
  d.align_content = codes.align_content;
  d.justify_content = codes.justify_content;
}

void apply_place_self(PropertyId, const Tokens& tokens, DeclaredStyle& d) {
  const DeclaredAlignSelf v = parse_place_self(text_of(tokens));
  // A text the parser does not accept comes back as not set; the check keeps it from erasing the
  // alignment of an earlier declaration.
  if (v.is_set()) d.align_self = v;
}

void apply_place_items(PropertyId, const Tokens& tokens, DeclaredStyle& d) {
  const DeclaredAlignItems v = parse_place_items(text_of(tokens));
  if (v.is_set()) d.align_items = v;
}

void apply_gap(PropertyId, const Tokens& tokens, DeclaredStyle& d) { apply_gap_tokens(tokens, d); }

void apply_grid_template(PropertyId id, const Tokens& tokens, DeclaredStyle& d) {
  // An empty result means the text gave no track list, and the tracks of an earlier declaration
  // then stay.
  const auto tracks = parse_grid_template_tracks(text_of(tokens));
  if (!tracks) return;
  (id == P::GridTemplateColumns ? d.grid_columns : d.grid_rows) = *tracks;
}

void apply_grid_line(PropertyId id, const Tokens& tokens, DeclaredStyle& d) {
  const auto line = parse_grid_line(text_of(tokens));
  if (!line) return;
  // The row shorthand and row start share one field, and the column shorthand and column start
  // share the other, so of two such declarations the one applied last counts.
  const bool row = id == P::GridRowStart || id == P::GridRow;
  (row ? d.grid_row_start : d.grid_column_start) = static_cast<std::uint64_t>(*line);
}

void apply_grid_area(PropertyId, const Tokens& tokens, DeclaredStyle& d) {
  // The two lines are independent: if just one of them is present, it is stored and the other
  // field keeps its earlier value.
  const auto [row, column] = parse_grid_line_pair(text_of(tokens));
  if (row) d.grid_row_start = static_cast<std::uint64_t>(*row);
  if (column) d.grid_column_start = static_cast<std::uint64_t>(*column);
}

void apply_margin_padding(PropertyId id, const Tokens& tokens, DeclaredStyle& d) {
  // Turns the property name into the pair of arguments the shared margin and padding applier
  // wants. A name that is no box side gives an empty result and nothing is applied. Values
  // declined by revert_box_side also arrive here.
  if (const auto p = box_side_property(cv::property_name(id))) {
    apply_margin_padding_tokens(tokens, p->first, d, p->second);
  }
}

// --- Display and positioning -------------------------------------------------------------

void apply_display(PropertyId, const Tokens& tokens, DeclaredStyle& d) { apply_display_text(d, text_of(tokens)); }
void apply_position(PropertyId, const Tokens& tokens, DeclaredStyle& d) { apply_position_text(d, text_of(tokens)); }
void apply_z_index(PropertyId, const Tokens& tokens, DeclaredStyle& d) { apply_auto_integer_text(d, text_of(tokens)); }

// --- Text ---------------------------------------------------------------------------------

void apply_text_transform(PropertyId, const Tokens& tokens, DeclaredStyle& d) {
  apply_text_transform_token(tokens, d);
}

void apply_tab_size(PropertyId, const Tokens& tokens, DeclaredStyle& d) {
  const TabSize v = parse_tab_size(text_of(tokens));
  // Returning the call is a short way to hand over and stop, as both functions return nothing.
  // When the text is no tab size, the keyword writer decides, and the flag is not cleared here.
  if (!v.is_set()) return apply_wide_keyword_token_e(tokens, d);
  d.tab_size = v;
  d.revert_flags[revert_flag::kTabSize] = 0;
}

void apply_word_break(PropertyId id, const Tokens& tokens, DeclaredStyle& d) {
  const std::string text = text_of(tokens);
  // word-break has its own reader; overflow-wrap and word-wrap, its older name, share the other
  // one. All three belong to the same entry in the revert table and so to the same field.
  if (id == P::WordBreak) {
    apply_word_break_text(d, text);
  } else {
    apply_overflow_wrap_text(d, text);
  }
}

void apply_line_break(PropertyId, const Tokens& tokens, DeclaredStyle& d) {
  // The text reader goes first and reports whether it took the value; the token writer is the
  // second attempt. Hyphens, text-justify and the decoration longhands below follow the same
  // pattern.
  if (!apply_line_break_text(d, text_of(tokens))) apply_line_break_token(tokens, d);
}

void apply_hyphens(PropertyId, const Tokens& tokens, DeclaredStyle& d) {
  if (!apply_hyphens_text(d, text_of(tokens))) apply_hyphens_token(tokens, d);
}

void apply_text_align_last(PropertyId, const Tokens& tokens, DeclaredStyle& d) {
  if (const auto v = parse_text_align_last(text_of(tokens))) {
    // Writes the field and clears the flag itself, because the parser only returns a code. The
    // fallback below gets the tokens when there is no such code.
    d.text_align_last = DeclaredStyle::KeepsWide<TextAlignLast>::of(*v);
    d.revert_flags[revert_flag::kTextAlignLast] = 0;
    return;
  }
  apply_text_align_last_token(tokens, d);
}

void apply_text_justify(PropertyId, const Tokens& tokens, DeclaredStyle& d) {
  if (!apply_text_justify_text(d, text_of(tokens))) apply_text_justify_token(tokens, d);
}

void apply_spacing(PropertyId id, const Tokens& tokens, DeclaredStyle& d) {
  const std::string text = text_of(tokens);
  const Length v = parse_spacing(text);
  const bool word = id == P::WordSpacing;
  Length& field = word ? d.word_spacing : d.letter_spacing;
  DeclaredStyle::OptText& raw = word ? d.word_spacing_raw : d.letter_spacing_raw;
  // This reference hides the helper function named flag for the rest of the body. It points at the
  // revert byte of the property at hand, so assigning 0 undoes an earlier revert-layer.
  std::uint8_t& flag = d.revert_flags[word ? revert_flag::kWordSpacing : revert_flag::kLetterSpacing];
  // Three outcomes follow for a text that is no spacing: a var() text is kept as pending, normal
  // or a CSS-wide keyword drops the pending text and goes to the token writer, and anything else
  // goes to the token writer with the pending text untouched.
  if (!v.is_set()) {
    if (const std::string_view t = trim_value(text); contains_var(t)) {
      // 0 pt stands in until the text resolves, so that an earlier spacing
      // that follows the font is not settled over it.
      field = Length::zero();
      // The text is kept beside the zero, so for var(--ls) the field reads 0 while the pending
      // text shows that the value is not final. Code reading the field has to check the text as
      // well.
      raw = std::string(t);
      flag = 0;
      return;
    }
    // The keywords the token writer takes replace a pending text.
    if (const auto ident = first_ident_lowercase(tokens); ident && (*ident == "normal" || css_wide_keyword(*ident))) {
      raw.reset();
    }
    return word ? apply_normal_keyword_token_b(tokens, d) : apply_normal_keyword_token_a(tokens, d);
  }
  // A spacing that could be read replaces all three parts at once: the value, any waiting text and
  // the revert mark.
  field = v;
  raw.reset();
  flag = 0;
}

// Whether a text-indent text waits for the element: one piece a length only
// the element can fold, the others hanging or each-line.
bool holds_element_indent(std::string_view text) {
  // Becomes true at the one piece that needs the element. hanging calc(1ex + 1vw) therefore gives
  // true, while hanging alone or an empty text ends with false.
  bool waits = false;
  for (const std::string& piece : split_top_level_whitespace(text)) {
    const std::string word = ascii_lowercase(piece);
    if (word == "hanging" || word == "each-line") continue;
    // Refuses in two cases: a second length when one is already waiting, and a piece that is
    // neither a known keyword nor a length needing the element.
    if (waits || !needs_element_bases(piece)) return false;
    waits = true;
  }
  return waits;
}

void apply_text_indent(PropertyId, const Tokens& tokens, DeclaredStyle& d) {
  const std::string text = text_of(tokens);
  const TextIndent v = parse_text_indent(text);
  if (!v.length.is_set()) {
    if (const std::string_view t = trim_value(text); contains_var(t) || holds_element_indent(t)) {
      // Unlike the spacings, the length is left not set while the text waits. The two keyword
      // bytes are cleared because hanging and each-line, if written, are still inside the stored
      // text and would be read from there.
      d.text_indent = Length::not_set();
      d.text_indent_hanging = 0;
      d.text_indent_each_line = 0;
      d.text_indent_raw = std::string(t);
      d.revert_flags[revert_flag::kTextIndent] = 0;
      return;
    }
    if (const auto ident = first_ident_lowercase(tokens); ident && css_wide_keyword(*ident)) {
      // A CSS-wide keyword replaces the whole declaration, so a waiting text must not outlive it.
      // For other values the text stays, and the token writer alone decides what happens.
      d.text_indent_raw.reset();
    }
    return apply_wide_keyword_token_d(tokens, d);
  }
  // A length was read, so the pending text is dropped and all the remaining parts are written,
  // including a 0 for each keyword that is absent. That way hanging from an earlier declaration
  // does not carry over.
  d.text_indent_raw.reset();
  d.text_indent = v.length;
  d.text_indent_hanging = v.hanging ? 1 : 0;
  d.text_indent_each_line = v.each_line ? 1 : 0;
  d.revert_flags[revert_flag::kTextIndent] = 0;
}

void apply_text_decoration_line(PropertyId, const Tokens& tokens, DeclaredStyle& d) {
  apply_text_decoration_line_token(tokens, d);
}

void apply_text_decoration_style(PropertyId, const Tokens& tokens, DeclaredStyle& d) {
  if (!apply_text_decoration_style_text(d, text_of(tokens))) apply_text_decoration_style_token(tokens, d);
}

void apply_text_decoration_color(PropertyId, const Tokens& tokens, DeclaredStyle& d) {
  if (!apply_text_decoration_color_text(d, text_of(tokens))) apply_text_decoration_color_token(tokens, d);
}

void apply_text_decoration_thickness(PropertyId, const Tokens& tokens, DeclaredStyle& d) {
  // Differs from its neighbours in the second attempt, which is a writer for CSS-wide keywords and
  // not one made for this property.
  if (!apply_text_decoration_thickness_text(d, text_of(tokens))) apply_wide_keyword_token_c(tokens, d);
}

void apply_text_decoration(PropertyId, const Tokens& tokens, DeclaredStyle& d) {
  // Passes the value in both forms, since the shorthand reader takes the tokens as well as the
  // text.
  apply_text_decoration_tokens(d, tokens, text_of(tokens));
}

void apply_direction(PropertyId, const Tokens& tokens, DeclaredStyle& d) { apply_direction_token(tokens, d); }

// --- Containers ----------------------------------------------------------------------------

// Stored as read: a value that is no container type leaves the field not set.
void apply_container_type(PropertyId, const Tokens& tokens, DeclaredStyle& d) {
  d.container_type = parse_container_type(text_of(tokens));
}

void apply_container_name(PropertyId, const Tokens& tokens, DeclaredStyle& d) {
  ContainerNamesValue v = parse_container_name(text_of(tokens));
  // A text that gives no names leaves the earlier ones in place, in contrast to
  // apply_container_type, where the result is stored either way.
  if (v.is_set()) d.container_names = std::move(v);
}

void apply_container(PropertyId, const Tokens& tokens, DeclaredStyle& d) { apply_container_text(d, text_of(tokens)); }

// =============================================================================

struct Tables {
  // The braces fill both arrays with null pointers. Null means that the property has no entry, and
  // apply_unparsed tests for it before each call.
  std::array<RevertMarker, cv::kPropertyCount> revert{};
  std::array<UnparsedApplier, cv::kPropertyCount> general{};
};

// Fills both tables from lists of ids. The two tables are independent: a property may have an
// entry in one, in both or in neither. Assigning by id means a second entry for the same property
// would silently replace the first.
Tables build_tables() {
  Tables t;
  auto revert = [&t](std::initializer_list<PropertyId> ids, RevertMarker m) {
    for (const PropertyId id : ids) {
      t.revert[slot(id)] = m;
    }
  };
  auto general = [&t](std::initializer_list<PropertyId> ids, UnparsedApplier a) {
    for (const PropertyId id : ids) {
      t.general[slot(id)] = a;
    }
  };
  using DS = DeclaredStyle;
  namespace rf = revert_flag;

  // Revert-layer entries.
  revert({P::BackgroundColor}, revert_field_raw<&DS::background, &DS::background_raw, rf::kBackgroundColor>);
  // Properties whose state is more than a single field with an optional text use the named
  // setters, wrapped by revert_marker to fit the table.
  revert({P::BoxShadow}, revert_marker<set_revert_layer_box_shadow>);
  revert({P::Opacity}, revert_field<&DS::opacity, rf::kOpacity>);
  revert({P::Color}, revert_field_raw<&DS::color, &DS::color_raw, rf::kColor>);
  revert({P::Display}, revert_field<&DS::display, rf::kDisplay>);
  revert({P::Visibility}, revert_field<&DS::visibility, rf::kVisibility>);
  revert({P::Width}, revert_field_raw<&DS::width, &DS::width_raw, rf::kWidth>);
  revert({P::Height}, revert_field_raw<&DS::height, &DS::height_raw, rf::kHeight>);
  revert({P::BoxSizing}, revert_field<&DS::box_sizing, rf::kBoxSizing>);
  // Ids that share a marker are those whose marker looks at the id to choose its fields. A new id
  // added to such a list must also be known inside that marker.
  revert({P::Overflow, P::OverflowX, P::OverflowY}, revert_overflow_axis);
  revert({P::TextOverflow}, revert_field<&DS::text_overflow, rf::kTextOverflow>);
  revert({P::Position}, revert_field<&DS::position, rf::kPosition>);
  revert({P::Top, P::Bottom, P::Left, P::Right, P::Inset}, revert_physical_inset);
  revert({P::InsetBlockStart, P::InsetBlockEnd, P::InsetInlineStart, P::InsetInlineEnd}, revert_logical_inset);
  revert({P::InsetBlock, P::InsetInline}, revert_inset_pair);
  revert({P::BorderTopColor, P::BorderBottomColor, P::BorderLeftColor, P::BorderRightColor, P::BorderBlockStartColor,
          P::BorderBlockEndColor, P::BorderInlineStartColor, P::BorderInlineEndColor, P::BorderColor},
         revert_border_colour);
  revert({P::BorderTopStyle, P::BorderBottomStyle, P::BorderLeftStyle, P::BorderRightStyle, P::BorderBlockStartStyle,
          P::BorderBlockEndStyle, P::BorderInlineStartStyle, P::BorderInlineEndStyle, P::BorderStyle},
         revert_border_style);
  revert({P::BorderTopWidth, P::BorderBottomWidth, P::BorderLeftWidth, P::BorderRightWidth, P::BorderBlockStartWidth,
          P::BorderBlockEndWidth, P::BorderInlineStartWidth, P::BorderInlineEndWidth, P::BorderWidth},
         revert_border_width);
  revert({P::Outline, P::OutlineColor, P::OutlineStyle, P::OutlineWidth}, revert_outline_part);
  revert({P::MarginTop, P::MarginBottom, P::MarginLeft, P::MarginRight, P::MarginBlockStart, P::MarginBlockEnd,
          P::MarginInlineStart, P::MarginInlineEnd, P::MarginBlock, P::MarginInline, P::Margin, P::PaddingTop,
          P::PaddingBottom, P::PaddingLeft, P::PaddingRight, P::PaddingBlockStart, P::PaddingBlockEnd,
          P::PaddingInlineStart, P::PaddingInlineEnd, P::PaddingBlock, P::PaddingInline, P::Padding},
         revert_box_side);
  revert({P::VerticalAlign}, revert_marker<set_revert_layer_vertical_align>);
  revert({P::TextTransform}, revert_field<&DS::text_transform, rf::kTextTransform>);
  revert({P::WhiteSpace}, revert_marker<set_revert_layer_white_space>);
  revert({P::TabSize}, revert_field<&DS::tab_size, rf::kTabSize>);
  // All three names store into word_break and use its flag, so reverting one reverts the value
  // whichever of the three names set it.
  revert({P::WordBreak, P::OverflowWrap, P::WordWrap}, revert_field<&DS::word_break, rf::kWordBreak>);
  revert({P::LineBreak}, revert_marker<set_revert_layer_line_break>);
  revert({P::Hyphens}, revert_marker<set_revert_layer_hyphens>);
  revert({P::TextAlign}, revert_field<&DS::text_align, rf::kTextAlign>);
  revert({P::TextAlignLast}, revert_field<&DS::text_align_last, rf::kTextAlignLast>);
  revert({P::TextJustify}, revert_marker<set_revert_layer_text_justify>);
  revert({P::WordSpacing}, revert_field_raw<&DS::word_spacing, &DS::word_spacing_raw, rf::kWordSpacing>);
  revert({P::LetterSpacing}, revert_field_raw<&DS::letter_spacing, &DS::letter_spacing_raw, rf::kLetterSpacing>);
  revert({P::TextIndent}, revert_text_indent);
  revert({P::TextDecorationLine}, revert_field<&DS::text_decoration, rf::kTextDecorationLine>);
  revert({P::TextDecorationStyle}, revert_text_decoration_style);
  revert({P::TextDecorationColor}, revert_marker<set_revert_layer_a>);
  revert({P::TextDecorationThickness}, revert_marker<set_revert_layer_b>);
  revert({P::TextDecoration}, revert_marker<set_revert_layer_text_decoration>);
  revert({P::TextShadow}, revert_marker<set_revert_layer_text_shadow>);
  revert({P::Direction}, revert_field<&DS::direction, rf::kDirection>);
  revert({P::ListStyleType}, revert_marker<set_revert_layer_list_style_type>);
  revert({P::ListStyleImage}, revert_field<&DS::list_style_image, rf::kListStyleImage>);
  revert({P::ListStylePosition}, revert_field<&DS::list_style_position, rf::kListStylePosition>);
  revert({P::ClipPath}, revert_clip_path);
  // Grouped because these four write the same mask field; see the marker.
  revert({P::MaskImage, P::Mask, P::MaskBorderSource, P::MaskBorder}, revert_mask);
  revert({P::Filter}, revert_marker<set_revert_layer_filter>);
  revert({P::BackdropFilter}, revert_marker<set_revert_layer_backdrop_filter>);
  revert({P::ZIndex}, revert_field<&DS::z_index, rf::kZIndex>);

  // General entries.
  general({P::BackgroundColor, P::Color, P::Background}, apply_colour);
  // For these properties the by-name applier already handles token lists, so the entry only passes
  // them on. Several of them still have their own line in the revert table above, which is
  // consulted first.
  general({P::BackgroundImage, P::BoxShadow, P::Opacity, P::Visibility, P::BorderSpacing, P::BorderRadius,
           P::FontWeight, P::FontSize, P::FontFamily, P::FontStyle, P::LineHeight, P::Font, P::VerticalAlign,
           P::Transform, P::TransformOrigin, P::Translate, P::Rotate, P::Scale, P::WhiteSpace, P::TextShadow,
           P::ClipPath, P::MaskImage, P::Mask, P::MaskBorderSource, P::MaskBorder, P::Filter, P::BackdropFilter,
           P::Outline, P::OutlineWidth, P::OutlineStyle, P::OutlineColor},
          by_name);
  general({P::Display}, apply_display);
  general({P::Position}, apply_position);
  general({P::Width, P::Height, P::MinWidth, P::MinHeight, P::MaxWidth, P::MaxHeight, P::InlineSize, P::BlockSize,
           P::MinInlineSize, P::MinBlockSize, P::MaxInlineSize, P::MaxBlockSize},
          apply_size);
  general({P::BoxSizing}, apply_box_sizing);
  general({P::TextOverflow}, apply_text_overflow);
  // The order of ids within a list has no meaning, here or elsewhere in the table; the applier
  // tells them apart by the id it receives.
  general({P::Top, P::Right, P::Bottom, P::Left}, apply_physical_inset);
  general({P::InsetBlockStart, P::InsetBlockEnd, P::InsetInlineStart, P::InsetInlineEnd}, apply_logical_inset);
  general({P::InsetBlock, P::InsetInline}, apply_inset_pair);
  general({P::Inset}, apply_inset);
  general({P::BorderTopColor, P::BorderBottomColor, P::BorderLeftColor, P::BorderRightColor, P::BorderBlockStartColor,
           P::BorderBlockEndColor, P::BorderInlineStartColor, P::BorderInlineEndColor, P::BorderColor},
          apply_border_colour);
  general({P::BorderTopStyle, P::BorderBottomStyle, P::BorderLeftStyle, P::BorderRightStyle, P::BorderBlockStartStyle,
           P::BorderBlockEndStyle, P::BorderInlineStartStyle, P::BorderInlineEndStyle, P::BorderStyle},
          apply_border_style);
  general({P::BorderTopWidth, P::BorderBottomWidth, P::BorderLeftWidth, P::BorderRightWidth, P::BorderBlockStartWidth,
           P::BorderBlockEndWidth, P::BorderInlineStartWidth, P::BorderInlineEndWidth, P::BorderWidth},
          apply_border_width);
  // The side shorthands and Border share one applier, with border_side choosing between one side
  // and the whole box.
  general({P::Border, P::BorderTop, P::BorderRight, P::BorderBottom, P::BorderLeft, P::BorderBlockStart,
           P::BorderBlockEnd, P::BorderInlineStart, P::BorderInlineEnd},
          apply_border_shorthand);
  general({P::FlexDirection}, apply_flex_direction);
  general({P::FlexWrap}, apply_flex_wrap);
  general({P::FlexFlow}, apply_flex_flow);
  general({P::FlexBasis}, apply_flex_basis);
  general({P::Flex}, apply_flex);
  general({P::Order}, apply_order);
  general({P::FlexGrow, P::FlexShrink}, apply_flex_factor);
  general({P::AlignContent, P::JustifyContent}, apply_content_alignment);
  general({P::AlignSelf}, apply_align_self);
  general({P::AlignItems}, apply_align_items);
  general({P::PlaceContent}, apply_place_content);
  general({P::PlaceSelf}, apply_place_self);
  general({P::PlaceItems}, apply_place_items);
  general({P::RowGap, P::ColumnGap, P::Gap}, apply_gap);
  general({P::GridTemplateColumns, P::GridTemplateRows}, apply_grid_template);
  general({P::GridRowStart, P::GridColumnStart, P::GridRow, P::GridColumn}, apply_grid_line);
  general({P::GridArea}, apply_grid_area);
  general({P::MarginTop, P::MarginBottom, P::MarginLeft, P::MarginRight, P::MarginBlockStart, P::MarginBlockEnd,
           P::MarginInlineStart, P::MarginInlineEnd, P::MarginBlock, P::MarginInline, P::Margin, P::PaddingTop,
           P::PaddingBottom, P::PaddingLeft, P::PaddingRight, P::PaddingBlockStart, P::PaddingBlockEnd,
           P::PaddingInlineStart, P::PaddingInlineEnd, P::PaddingBlock, P::PaddingInline, P::Padding},
          apply_margin_padding);
  general({P::TextTransform}, apply_text_transform);
  general({P::TabSize}, apply_tab_size);
  // The revert entry for these ids ignores which one was used, but the general applier does not:
  // word-break is read differently from the two wrap names.
  general({P::WordBreak, P::OverflowWrap, P::WordWrap}, apply_word_break);
  general({P::LineBreak}, apply_line_break);
  general({P::Hyphens}, apply_hyphens);
  // text-align keeps no CSS-wide codes and no pending text: an unparsed
  // value has no effect (revert-layer aside).
  general({P::TextAlign}, nothing);
  general({P::TextAlignLast}, apply_text_align_last);
  general({P::TextJustify}, apply_text_justify);
  general({P::WordSpacing, P::LetterSpacing}, apply_spacing);
  general({P::TextIndent}, apply_text_indent);
  general({P::TextDecorationLine}, apply_text_decoration_line);
  general({P::TextDecorationStyle}, apply_text_decoration_style);
  general({P::TextDecorationColor}, apply_text_decoration_color);
  general({P::TextDecorationThickness}, apply_text_decoration_thickness);
  general({P::TextDecoration}, apply_text_decoration);
  general({P::Direction}, apply_direction);
  general({P::ZIndex}, apply_z_index);
  general({P::ContainerType}, apply_container_type);
  general({P::ContainerName}, apply_container_name);
  general({P::Container}, apply_container);
  return t;
}

// Initialisation of a local static is safe when several threads make the first call together.
// Afterwards the tables are constant and need no lock.
const Tables& tables() {
  // Built once, then only read.
  static const Tables t = build_tables();
  return t;
}

// The names the by-name applier reads for properties without a general
// entry, sorted.
constexpr std::string_view kByNameFallback[] = {
    "-webkit-hyphenate-character", "background-blend-mode", "background-clip",      "background-origin",
    "background-position",         "background-repeat",     "background-size",      "empty-cells",
    "font",                        "hyphenate-character",   "list-style-image",     "list-style-position",
    "list-style-type",             "table-layout",          "white-space-collapse",
};
// The array takes its size from the list, so this catches a name added or lost by accident.
// Changing the list on purpose means changing the number too.
static_assert(std::size(kByNameFallback) == 15);

constexpr bool fallback_sorted() {
  for (std::size_t i = 1; i < std::size(kByNameFallback); ++i) {
    // Requires strictly rising order, which rules out duplicates as well. The comparison is by
    // character value, so the name that starts with a hyphen comes before those that start with a
    // letter.
    if (!(kByNameFallback[i - 1] < kByNameFallback[i])) return false;
  }
  return true;
}
// The lookup in apply_unparsed is a binary search, which can miss names in an unsorted list. The
// check moves that mistake to compile time.
static_assert(fallback_sorted());

}  // namespace

// Entry point for values of known properties. It tries the revert marker when the value is
// revert-layer, then the general applier, then the by-name fallback, and stops at the first that
// takes the value. If none applies, the style is left unchanged.
void apply_unparsed(PropertyId id, const css::TokenList& tokens, DeclaredStyle& out) {
  const std::size_t index = slot(id);
  // Both tables have kPropertyCount slots, so a larger id is ignored here, before it could index
  // past their end.
  if (index >= cv::kPropertyCount) return;
  const Tables& t = tables();
  {
    // The inner block limits the life of the text, which is needed just for the comparison. The
    // appliers below get the tokens and build their own text when they want one.
    const std::string text = text_of(tokens);
    const std::string_view trimmed = trim_value(text);
    // The length test is a cheap filter, as revert-layer has 12 characters. The marker is called
    // last in the chain, so it runs only for that keyword and a non-null entry. If it returns
    // false, the value goes on to the general table like other values.
    if (trimmed.size() == 12 && ascii_equals_ignoring_case(trimmed, "revert-layer") && t.revert[index] &&
        t.revert[index](id, out)) {
      return;
    }
  }
  if (t.general[index]) {
    // A general entry is final: whatever the applier does with the value, the by-name fallback is
    // not tried afterwards.
    t.general[index](id, tokens, out);
    return;
  }
  // The list is in lower case and the search is case-sensitive, hence the lowering. A property
  // whose name is not on the list has no effect when its value is unparsed.
  const std::string name = ascii_lowercase(cv::property_name(id));
  if (std::binary_search(std::begin(kByNameFallback), std::end(kByNameFallback), std::string_view(name))) {
    apply_unparsed_declaration(name, tokens, out);
  }
}

// Entry point for names without a property id. Both branches end in the by-name applier and differ
// only in the name they pass: --Main-Color stays as it is, while a name like COLOR arrives as
// color.
void apply_custom(std::string_view name, const css::TokenList& tokens, DeclaredStyle& out) {
  // A custom property keeps its name as written; every other name is
  // matched without regard to ASCII case.
  if (name.starts_with("--")) {
    apply_unparsed_declaration(name, tokens, out);
    return;
  }
  // The lowered name is a temporary that lives until the call returns, which is long enough for
  // the applier to read it.
  apply_unparsed_declaration(ascii_lowercase(name), tokens, out);
}

}  // namespace qv::style::declare_detail
