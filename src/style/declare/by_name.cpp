/*
 * Applies declarations that arrive as a property name and a token list, writing what can be read
 * into a DeclaredStyle. The entry point at the end sends custom properties to their own writer and
 * finds the reader of any other name in a sorted table. Many readers turn the tokens back into
 * text and try a direct value first; a value that still depends on var() or on the element waits
 * as raw text in a companion field. Concrete values clear that text, and where revert-layer is
 * handled it raises a flag that a later accepted value lowers.
 */
#include "style/declare/by_name.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "style/declare/detail/typed.h"
#include "style/values/background.h"
#include "style/values/border.h"
#include "style/values/box_sides.h"
#include "style/values/breaks.h"
#include "style/values/clip_shape.h"
#include "style/values/color.h"
#include "style/values/content.h"
#include "style/values/counters.h"
#include "style/values/custom_properties.h"
#include "style/values/display.h"
#include "style/values/filter.h"
#include "style/values/font_shorthand.h"
#include "style/values/gap.h"
#include "style/values/length.h"
#include "style/values/list_style.h"
#include "style/values/overflow.h"
#include "style/values/shadow.h"
#include "style/values/text_decoration.h"
#include "style/values/text_keywords.h"
#include "style/values/token_color.h"
#include "style/values/token_length.h"
#include "style/values/token_serialize.h"
#include "style/values/transform.h"
#include "style/values/value_text.h"
#include "style/values/writers.h"
#include "style/values/writing_mode.h"

namespace qv::style {

namespace declare_detail {

// The text of the last top-level var() or color-mix() item: the colour part
// of a shorthand that also holds a width and a style.
std::optional<std::string> colour_part_text(const css::TokenList& tokens) {
  const css::TokenListItem* last = nullptr;
  for (const css::TokenListItem& item : tokens) {
    const bool var = item.kind == css::TokenListItemKind::Var;
    const bool mix =
        item.kind == css::TokenListItemKind::Function && ascii_equals_ignoring_case(item.name, "color-mix");
    // Overwriting on each match leaves the last one, so both 1px solid var(--c) and var(--w) solid
    // var(--c) give var(--c). Only top-level items are visited, so a var() inside color-mix() does
    // not displace the function around it.
    if (var || mix) last = &item;
  }
  if (!last) return std::nullopt;
  // The result is copied into a string within the same expression, because the serialised text is
  // a temporary and a view of it would dangle afterwards.
  return std::string(trim_value(serialize_tokens(std::span(last, 1), false)));
}

}  // namespace declare_detail

namespace {

using Tokens = css::TokenList;

// The value as text; strings bare unless the reader needs them quoted.
std::string text_of(const Tokens& tokens, bool quote_strings = false) {
  return serialize_tokens(tokens, quote_strings);
}

// True when revert-layer is the whole value, in any letter case and with space around it. Readers
// that support it ask this before parsing and then return.
bool is_revert_layer(const Tokens& tokens) {
  return ascii_equals_ignoring_case(trim_value(text_of(tokens)), "revert-layer");
}

// A colour the record can hold: channels and alpha clamped.
StyleColor held(Rgba c) {
  // The test asks for v >= 0 and not for v < 0, because comparisons with NaN are false and this
  // form sends it to the last arm. 1.5 becomes 1 and -0.25 becomes 0.
  auto clamp01 = [](float v) { return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f; };  // NaN gives 0
  c.r = clamp01(c.r);
  c.g = clamp01(c.g);
  c.b = clamp01(c.b);
  c.a = clamp01(c.a);
  return StyleColor::rgb(kept_color(c));
}

// The colour of a token list: a colour item first, else the whole text.
std::optional<StyleColor> token_colour(const Tokens& tokens, std::string_view text) {
  // A colour found among the tokens is used as returned; only one parsed from the text goes
  // through held(). An empty result tells the caller to look for something that can wait instead.
  if (const auto c = color_from_tokens(tokens)) return StyleColor::rgb(*c);
  if (const auto rgba = parse_color(trim_value(text))) return held(*rgba);
  return std::nullopt;
}

// --- Borders ------------------------------------------------------------------

// The side a border name addresses: 0 for border, border-color,
// border-width, border-style and every other name.
BoxSide border_longhand_names(std::string_view name) {
  struct Row {
    std::string_view side;
    BoxSide code;
  };
  static constexpr Row kRows[] = {
      {"top", BoxSide::Top},
      {"right", BoxSide::Right},
      {"bottom", BoxSide::Bottom},
      {"left", BoxSide::Left},
      {"inline-start", BoxSide::InlineStart},
      {"inline-end", BoxSide::InlineEnd},
      {"block-start", BoxSide::BlockStart},
      {"block-end", BoxSide::BlockEnd},
  };
  constexpr std::string_view kPrefix = "border-";
  // substr shortens its range at the end of the name, so border itself compares unequal to the
  // prefix and gives All without reading past the end.
  if (name.substr(0, kPrefix.size()) != kPrefix) return BoxSide::All;
  const std::string_view rest = name.substr(kPrefix.size());
  for (const Row& r : kRows) {
    // A matching start is not enough; the tail has to be empty or a known ending.
    // border-inline-start-color matches inline-start with the tail -color, while
    // border-top-left-radius matches top with the tail -left-radius, finds no row and ends at All.
    if (rest.substr(0, r.side.size()) != r.side) continue;
    const std::string_view tail = rest.substr(r.side.size());
    if (tail.empty() || tail == "-color" || tail == "-width" || tail == "-style") return r.code;
  }
  return BoxSide::All;
}

// Shared by the width properties and the shorthands. A concrete length is tried first, then a
// reference that can wait for the side; with neither, the width already stored stays.
void border_width_part(BoxSide side, const Tokens& tokens, DeclaredStyle& d) {
  const Length width = tokens_to_length(tokens);
  if (width.is_set()) {
    set_border_width_side(d, side, width);
    return;
  }
  if (auto ref = side_reference(tokens)) {
    set_border_width_side_pending(d, side, std::move(*ref));
  }
}

void border_style_part(BoxSide side, const Tokens& tokens, DeclaredStyle& d) {
  const std::uint8_t code = parse_border_style(tokens);
  // kNotSet means that the tokens name no style, so a shorthand without one leaves the style of
  // the side as it was.
  if (code != border_style_code::kNotSet) set_border_style_side(d, side, code);
}

// The colour of the border side shorthands.
void border_shorthand_colour(BoxSide side, const Tokens& tokens, DeclaredStyle& d) {
  // Tries its sources in turn and stops at the first that yields: a concrete colour, a color-mix()
  // item kept as text, the last dashed name, then the first var() name. If none does, the earlier
  // colour stays.
  const std::string text = text_of(tokens);
  if (const auto c = token_colour(tokens, text)) {
    set_border_color_side(d, side, *c);
    return;
  }
  if (ascii_lowercase(text).find("color-mix(") != std::string::npos) {
    // Only the colour item: the width and style around it are no colour.
    if (auto part = declare_detail::colour_part_text(tokens)) set_border_color_side_pending(d, side, std::move(*part));
    // Returns even when no top-level item was found. Names inside a color-mix() are only
    // ingredients, and the fallback below could take one of them for the whole colour.
    return;
  }
  auto name = last_dashed_name(tokens);
  if (!name) name = first_var_name(tokens);
  if (name) set_border_color_side_pending(d, side, std::move(*name));
}

void apply_border_shorthand(std::string_view name, const Tokens& tokens, DeclaredStyle& d) {
  const BoxSide side = border_longhand_names(name);
  // The three parts read the same tokens separately and do not depend on each other. 1px solid
  // var(--c) can therefore store a width and a style at once while the colour waits.
  border_width_part(side, tokens, d);
  border_shorthand_colour(side, tokens, d);
  border_style_part(side, tokens, d);
}

void apply_border_colour(std::string_view name, const Tokens& tokens, DeclaredStyle& d) {
  const BoxSide side = border_longhand_names(name);
  const std::string text = text_of(tokens);
  if (const auto c = token_colour(tokens, text)) {
    set_border_color_side(d, side, *c);
    return;
  }
  // Here the whole value is the colour, so its full trimmed text can wait. The shorthand has to
  // cut its colour item out first.
  if (contains_var_or_color_mix(text)) {
    set_border_color_side_pending(d, side, std::string(trim_value(text)));
    return;
  }
  // Reached only when the text shows neither var() nor color-mix(); a name held by the tokens
  // themselves can still serve as the pending reference.
  auto ref = last_dashed_name(tokens);
  if (!ref) ref = first_var_name(tokens);
  if (ref) set_border_color_side_pending(d, side, std::move(*ref));
}

void apply_border_width(std::string_view name, const Tokens& tokens, DeclaredStyle& d) {
  border_width_part(border_longhand_names(name), tokens, d);
}

void apply_border_style(std::string_view name, const Tokens& tokens, DeclaredStyle& d) {
  border_style_part(border_longhand_names(name), tokens, d);
}

void apply_border_radius(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  const std::string text = text_of(tokens);
  CornerRadii radii = parse_border_radius(text);
  // Radii that can be read also remove a waiting text. Otherwise a text with var(), or one only
  // the element can resolve, is kept for later, and any other text leaves both fields alone.
  if (radii.horizontal[0].is_set()) {
    d.border_radius = radii;
    d.border_radius_raw.reset();
  } else if (contains_var(text) || radius_needs_element_bases(text)) {
    d.border_radius_raw = std::string(trim_value(text));
  }
}

// One length for both axes, or two; a second value that does not read
// refuses the whole value rather than standing in for the first.
void apply_border_spacing(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  const std::vector<std::string> pieces = collect_trimmed_strings(text_of(tokens));
  if (pieces.empty()) return;
  const Length h = parse_length(pieces[0]);
  // A missing second piece copies the first: 2px gives 2px on both axes, while 2px 6px gives 2px
  // horizontally and 6px vertically. Both are checked before the pair is stored.
  const Length v = pieces.size() > 1 ? parse_length(pieces[1]) : h;
  if (!h.is_set() || !v.is_set()) return;
  d.border_spacing = BorderSpacingValue{h, v};
}

// --- Outline --------------------------------------------------------------------

void outline_colour(const Tokens& tokens, DeclaredStyle& d) {
  // Writes nothing when no colour is found, so outline: 2px solid keeps the outline colour already
  // in the record.
  if (const auto c = token_colour(tokens, text_of(tokens))) {
    d.outline_color = *c;
    d.outline_color_raw.reset();
    d.revert_flags[revert_flag::kOutlineColor] = 0;
  }
}

void outline_style(const Tokens& tokens, DeclaredStyle& d) {
  const std::uint8_t code = parse_outline_style(tokens);
  // kNotFound and kNone must stay apart. The first means that no style was written and keeps the
  // earlier one; the second is an explicit none, which is stored and hides the outline.
  if (code == outline_style_code::kNotFound) return;
  d.outline_style = code;
  d.outline_visible = code == outline_style_code::kNone ? 0 : 1;
  d.outline_style_raw.reset();
  d.revert_flags[revert_flag::kOutlineStyle] = 0;
}

// The pending texts of outline-style and outline-color, read once the
// custom properties are known.
void set_outline_style_pending(DeclaredStyle& d, std::string text) {
  // The style and its visibility both go back to not set, so that an earlier rule's value is not
  // read in place of the waiting text. The revert flag is lowered as well, because a pending value
  // is still a declaration.
  d.outline_style = kOutlineStyleNotSet;
  d.outline_visible = kFlagNotSet;
  d.outline_style_raw = std::move(text);
  d.revert_flags[revert_flag::kOutlineStyle] = 0;
}
void set_outline_color_pending(DeclaredStyle& d, std::string text) {
  d.outline_color = StyleColor{};
  d.outline_color_raw = std::move(text);
  d.revert_flags[revert_flag::kOutlineColor] = 0;
}

// The width waits as its text, to be read once the element's font and page
// are known.
void set_outline_width_pending(DeclaredStyle& d, std::string text) {
  // Unsets the concrete width for the same reason as the other two setters: the field and its text
  // must not both claim to hold the value.
  d.outline_width = Length::not_set();
  d.outline_width_raw = std::move(text);
  d.revert_flags[revert_flag::kOutlineWidth] = 0;
}

void apply_outline(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  // var() is looked for before any part is parsed, since its substitution may supply the width,
  // the style or the colour. All three then wait, and no part is read early from the tokens around
  // it.
  if (std::string text(trim_value(text_of(tokens))); contains_var(text)) {
    // Each part keeps a carrier of the whole value.
    set_outline_width_pending(d, border_shorthand_carrier(BoxSidesKind::BorderWidth, text, true));
    set_outline_style_pending(d, border_shorthand_carrier(BoxSidesKind::BorderStyle, text, true));
    set_outline_color_pending(d, border_shorthand_carrier(BoxSidesKind::Color, text, true));
    return;
  }
  const Length width = tokens_to_length(tokens);
  if (width.is_set()) {
    d.outline_width = width;
    d.outline_width_raw.reset();
    d.revert_flags[revert_flag::kOutlineWidth] = 0;
  } else if (const std::string text(trim_value(text_of(tokens))); !contains_var(text)) {
    // calc(1ex + 1vw) solid red: the piece only the element can fold.
    for (std::string& piece : split_top_level_whitespace(text)) {
      // The first piece that needs the element becomes the pending width. The split is at top
      // level only, so calc(1ex + 1vw) solid red gives calc(1ex + 1vw), solid and red. Leaving the
      // loop here keeps a later piece from replacing the one just moved out.
      if (needs_element_bases(piece)) {
        set_outline_width_pending(d, std::move(piece));
        break;
      }
    }
  }
  // Colour and style are read whatever became of the width, and each leaves its own fields alone
  // when it finds nothing.
  outline_colour(tokens, d);
  outline_style(tokens, d);
}

void apply_outline_width(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  d.revert_flags[revert_flag::kOutlineWidth] = 0;
  // A CSS-wide keyword goes straight into the length field. The plain length is tried after it
  // and, when there is one, overwrites the field and ends the reader.
  apply_wide_keyword_length(tokens, d.outline_width);
  if (d.outline_width.is_set()) d.outline_width_raw.reset();
  const Length width = tokens_to_length(tokens);
  if (width.is_set()) {
    d.outline_width = width;
    d.outline_width_raw.reset();
    return;
  }
  std::string text(trim_value(text_of(tokens)));
  // Without a plain length, only text that can still resolve later is kept, in its written case.
  // Setting it pending also unsets the length field.
  if (contains_var(text) || needs_element_bases(text)) set_outline_width_pending(d, std::move(text));
}

void apply_outline_color(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  // Tested first, so that any var() makes the whole value wait instead of being searched for a
  // colour.
  if (std::string text(trim_value(text_of(tokens))); contains_var(text)) {
    set_outline_color_pending(d, std::move(text));
    return;
  }
  outline_colour(tokens, d);
}

void apply_outline_style(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  // As with the colour, var() anywhere in the value defers all of it; the style parser sees only
  // values that are complete.
  if (std::string text(trim_value(text_of(tokens))); contains_var(text)) {
    set_outline_style_pending(d, std::move(text));
    return;
  }
  outline_style(tokens, d);
}

void apply_outline_offset(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  const std::string text(trim_value(text_of(tokens)));
  // The lowered copy serves comparisons only. What gets stored is the original text, because
  // custom property names are case-sensitive and var(--Gap) must not become var(--gap).
  const std::string lowered = ascii_lowercase(text);
  if (lowered == "revert-layer") {
    set_revert_layer_outline_offset(d);
    return;
  }
  // From here on an earlier pending text is gone, whatever the new value turns out to be.
  // revert-layer has its own setter and has already returned.
  d.outline_offset_raw.reset();
  apply_wide_keyword_length(tokens, d.outline_offset);
  if (d.outline_offset.is_set()) d.revert_flags[revert_flag::kOutlineOffset] = 0;
  // A plain length is final and returns, so the pending branches below see only values that could
  // not be converted yet.
  const Length offset = tokens_to_length(tokens);
  if (offset.is_set()) {
    set_outline_offset(d, offset);
    return;
  }
  // The whole text waits if it holds var( or needs the element to be folded; a name taken from the
  // tokens is used only when neither is true.
  if (lowered.find("var(") != std::string::npos || needs_element_bases(text)) {
    set_outline_offset_pending(d, text);
  } else if (auto name = first_var_name(tokens)) {
    set_outline_offset_pending(d, std::move(*name));
  }
}

// --- Effects ----------------------------------------------------------------------

void apply_filter(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  // revert-layer is answered before the text reaches the filter reader, and the return keeps the
  // two from both writing the record. The readers that follow use the same order.
  if (is_revert_layer(tokens)) return set_revert_layer_filter(d);
  apply_filter_text(d, text_of(tokens));
}

void apply_backdrop_filter(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  if (is_revert_layer(tokens)) return set_revert_layer_backdrop_filter(d);
  apply_backdrop_filter_text(d, text_of(tokens));
}

void apply_box_shadow(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  if (is_revert_layer(tokens)) return set_revert_layer_box_shadow(d);
  // A list that cannot be read gives an empty optional, and the shadows of an earlier declaration
  // stay.
  if (auto list = parse_box_shadow_list(text_of(tokens))) set_box_shadow(d, std::move(*list));
}

void apply_text_shadow(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  if (is_revert_layer(tokens)) return set_revert_layer_text_shadow(d);
  apply_text_shadow_text(d, text_of(tokens));
}

void apply_clip_path(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  if (is_revert_layer(tokens)) {
    // revert-layer both empties the field and raises the flag. With the flag alone, the path of an
    // earlier declaration would still sit in the record; an ordinary value does the opposite
    // further down.
    d.clip_path = ClipPathValue{};
    d.revert_flags[revert_flag::kClipPath] = 1;
    return;
  }
  ClipPathValue v = parse_clip_path(text_of(tokens));
  // An unreadable shape returns before either field changes, so an earlier path or revert-layer
  // outlives it.
  if (!v.is_set()) return;
  d.clip_path = std::move(v);
  d.revert_flags[revert_flag::kClipPath] = 0;
}

void apply_mask(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  // Several mask names, prefixed ones included, lead here and share one field and one flag.
  // revert-layer on mask-image therefore has the same effect on the record as on mask.
  if (is_revert_layer(tokens)) {
    d.mask_backdrop_root = kFlagNotSet;
    d.revert_flags[revert_flag::kMask] = 1;
    return;
  }
  apply_mask_text(d, text_of(tokens));
}

void apply_will_change(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  if (is_revert_layer(tokens)) {
    d.will_change_backdrop_root = kFlagNotSet;
    d.revert_flags[revert_flag::kWillChange] = 1;
    return;
  }
  apply_will_change_text(d, text_of(tokens));
}

void apply_writing_mode(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  if (is_revert_layer(tokens)) {
    // The default-constructed wrapper is the unset state; it goes together with the raised flag,
    // as for clip-path.
    d.writing_mode = DeclaredStyle::KeepsWide<WritingMode>{};
    d.revert_flags[revert_flag::kWritingMode] = 1;
    return;
  }
  parse_writing_mode(d, text_of(tokens));
}

// The first identifier, or the whole text when the list has none.
std::string keyword_text(const Tokens& tokens) {
  // The identifier comes back in lower case and anything after it is ignored. The fallback text
  // keeps its written case and any extra space.
  if (auto ident = first_ident_lowercase(tokens)) return std::move(*ident);
  return text_of(tokens);
}

void apply_isolation(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  if (is_revert_layer(tokens)) {
    d.isolation = IsolationValue::NotSet;
    d.revert_flags[revert_flag::kIsolation] = 1;
    return;
  }
  const IsolationValue v = parse_isolation(keyword_text(tokens));
  // NotSet is the refusal of the parser and must not be stored, or a misspelt keyword would wipe
  // out an earlier value.
  if (v == IsolationValue::NotSet) return;
  d.isolation = v;
  d.revert_flags[revert_flag::kIsolation] = 0;
}

void apply_mix_blend_mode(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  if (is_revert_layer(tokens)) {
    d.mix_blend_mode = DeclaredStyle::NoWide<BlendMode>{};
    d.revert_flags[revert_flag::kMixBlendMode] = 1;
    return;
  }
  const std::uint8_t code = parse_blend_mode(keyword_text(tokens));
  // The sentinel is ruled out before the byte is written into the wrapper, which performs no check
  // of its own on this direct assignment.
  if (code == kBlendModeNotSet) return;
  d.mix_blend_mode.code = code;
  d.revert_flags[revert_flag::kMixBlendMode] = 0;
}

void apply_overflow(std::string_view name, const Tokens& tokens, DeclaredStyle& d) {
  // The name travels along because overflow, its two physical axes and its two logical axes all
  // share this entry.
  apply_overflow_tokens(d, name, tokens);
}

void apply_opacity(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  const OpacityValue v = classify_opacity_value(text_of(tokens));
  // An opacity that cannot be classified leaves the earlier value and its revert flag in place.
  if (!v.is_set()) return;
  d.opacity = v;
  d.revert_flags[revert_flag::kOpacity] = 0;
}

void apply_visibility(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  apply_visibility_text(d, text_of(tokens));
}

// --- Fonts and text -----------------------------------------------------------------

// Family names and hyphenation strings are read as quoted strings.
template <auto Writer, bool kQuoted = false>
void apply_text(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  // Writer is a template argument, so each use in the table becomes a plain function with the
  // common Applier signature. The second argument decides whether strings keep their quotes in the
  // text.
  Writer(d, text_of(tokens, kQuoted));
}

void apply_line_break(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  apply_line_break_text(d, text_of(tokens));
}

// --- Backgrounds and lists ------------------------------------------------------------

void apply_background_image(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  // Strings keep their quotes here, so that the image reader can still tell them from bare words.
  const std::string text = text_of(tokens, true);
  // Layers that are all none declare no image: an empty list, which clears
  // a paint an earlier rule set.
  const std::vector<std::string> layers = split_top_level_commas(text);
  // all_of is true for an empty range, hence the separate emptiness test; without it, an empty
  // text would count as all none. none, NONE clears the image, while a list with one real image
  // goes on to the reader as a whole.
  if (!layers.empty() && std::all_of(layers.begin(), layers.end(),
                                     [](const std::string& l) { return ascii_equals_ignoring_case(l, "none"); })) {
    d.background_layers = std::vector<BackgroundPaint>{};
    // The single paint has to go as well, or it would outlast the list that was just cleared.
    d.background_paint.reset();
    return;
  }
  apply_background_image_text(d, text);
}

// These writers take the text first and the record second, the reverse of the ones apply_text
// calls. The parameter type is spelt out, so a writer with the other order does not compile.
template <void (*Writer)(std::string_view, DeclaredStyle&)>
void apply_background_list(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  Writer(text_of(tokens), d);
}

// For writers that read the tokens themselves; nothing is turned into text on the way.
template <void (*Writer)(DeclaredStyle&, const Tokens&)>
void apply_tokens(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  Writer(d, tokens);
}

void apply_list_style_image(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  apply_list_style_image_tokens(tokens, d);
}

void apply_gap(std::string_view, const Tokens& tokens, DeclaredStyle& d) { apply_gap_tokens(tokens, d); }

// --- Transforms -------------------------------------------------------------------------

struct ListSlot {
  // Groups the parsed steps, the pending text and the parser of one property, so that transform,
  // translate, rotate and scale can share a single routine.
  TransformListValue DeclaredStyle::*list;
  DeclaredStyle::OptText DeclaredStyle::*raw;
  // An empty result means that the text is no list for this property, and it sends the value on to
  // the keyword and var() steps.
  std::optional<TransformList> (*parse)(std::string_view);
};

// A list read from the text replaces the field and its pending text; else
// a CSS-wide keyword (or none) does; a text holding var() then becomes the
// pending text, as written, and the list is not set until it resolves.
void apply_transform_slot(const ListSlot& s, const Tokens& tokens, DeclaredStyle& d) {
  const std::string text = text_of(tokens);
  const std::string_view trimmed = trim_value(text);
  // The lower-cased copy is a temporary that ends with this initialiser, so the steps returned
  // must own what they hold. text itself stays as written for the pending case below.
  if (auto steps = s.parse(ascii_lowercase(text))) {
    d.*s.list = TransformListValue::list(std::move(*steps));
    (d.*s.raw).reset();
    return;
  }
  const auto ident = first_ident_lowercase(tokens);
  // The identifier is checked before the helper runs, because the pending text is cleared right
  // after it. Any other identifier must leave both fields alone.
  if (ident && (*ident == "none" || css_wide_keyword(*ident))) {
    apply_wide_keyword_token_a(tokens, d.*s.list);
    (d.*s.raw).reset();
  }
  // The trimmed view still has the written case, which keeps --A apart from --a. The list is
  // emptied so that steps from an earlier declaration are not used while the text waits.
  if (contains_var(trimmed)) {
    d.*s.list = TransformListValue{};
    d.*s.raw = std::string(trimmed);
  }
}

void apply_transform(std::string_view name, const Tokens& tokens, DeclaredStyle& d) {
  static constexpr ListSlot kSlots[] = {
      {&DeclaredStyle::transform_list, &DeclaredStyle::transform_raw, parse_transform_list},
      {&DeclaredStyle::translate, &DeclaredStyle::translate_raw, parse_translate},
      {&DeclaredStyle::rotate, &DeclaredStyle::rotate_raw, parse_rotate},
      {&DeclaredStyle::scale, &DeclaredStyle::scale_raw, parse_scale},
  };
  // An index into the slots above, so these tests and the order of the rows must agree. Any other
  // name would land on scale; the name table binds only the four properties to this function.
  const std::size_t i = name == "transform" ? 0 : name == "translate" ? 1 : name == "rotate" ? 2 : 3;
  apply_transform_slot(kSlots[i], tokens, d);
}

void apply_transform_origin(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  // The two coordinates come as a pair and are stored together with the Value state. Only a text
  // that is no such pair is tried as a CSS-wide keyword.
  if (const auto pair = parse_transform_origin(text_of(tokens))) {
    d.transform_origin = TransformOriginValue{TransformOriginValue::State::Value, pair->first, pair->second};
    return;
  }
  apply_wide_keyword_token_b(tokens, d.transform_origin);
}

// --- Replaced content, pagination, generated content, tables ----------------------------

void apply_object_fit(std::string_view, const Tokens& tokens, DeclaredStyle& d) { apply_object_fit_tokens(d, tokens); }

void apply_object_position(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  apply_object_position_tokens(d, tokens);
}

void apply_line_count(std::string_view name, const Tokens& tokens, DeclaredStyle& d) {
  // orphans and widows share this entry, and the name tells the helper which of them is meant.
  apply_line_count_tokens(d, name, tokens);
}

// Serves the break- properties and their older page-break- counterparts; the name passed on is
// what tells them apart.
void apply_break(std::string_view name, const Tokens& tokens, DeclaredStyle& d) { apply_break_tokens(d, name, tokens); }

void apply_counter(std::string_view name, const Tokens& tokens, DeclaredStyle& d) {
  apply_counter_tokens(d, name, tokens);
}

void apply_content(std::string_view, const Tokens& tokens, DeclaredStyle& d) { apply_content_tokens(d, tokens); }

void apply_quotes(std::string_view, const Tokens& tokens, DeclaredStyle& d) { apply_quotes_tokens(d, tokens); }

void apply_caption_side(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  const auto ident = first_ident_lowercase(tokens);
  if (!ident) return;
  // initial is listed because top is the initial value of caption-side. Identifiers other than
  // these three, inherit among them, leave the earlier side in place.
  if (*ident == "top" || *ident == "initial") {
    d.caption_side = DeclaredStyle::NoWide<CaptionSide>::of(CaptionSide::Top);
  } else if (*ident == "bottom") {
    d.caption_side = DeclaredStyle::NoWide<CaptionSide>::of(CaptionSide::Bottom);
  }
}

// empty-cells, table-layout and border-collapse: one identifier picks one
// code, any other identifier the other.
void apply_empty_cells(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  // A value without any identifier writes nothing. hide gives 1, while show gives 0, and so does
  // inherit.
  if (const auto ident = first_ident_lowercase(tokens)) d.empty_cells = *ident == "hide" ? 1 : 0;
}

void apply_table_layout(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  if (const auto ident = first_ident_lowercase(tokens)) d.table_layout = *ident == "fixed" ? 1 : 0;
}

void apply_border_collapse(std::string_view, const Tokens& tokens, DeclaredStyle& d) {
  // The codes run the other way round from the two readers above: the named keyword collapse gives
  // 0, and any other identifier, separate included, gives 1.
  if (const auto ident = first_ident_lowercase(tokens)) d.border_collapse = *ident == "collapse" ? 0 : 1;
}

// --- The table ------------------------------------------------------------------------------

using Applier = void (*)(std::string_view name, const Tokens& tokens, DeclaredStyle& d);

// The name is a view of a string literal, so a row owns nothing. The applier is handed the name
// again when called, which lets one function serve several rows.
struct Row {
  std::string_view name;
  Applier apply;
};

// Sorted by name (byte order) for the binary search below.
constexpr Row kRows[] = {
    {"-webkit-hyphenate-character", apply_text<apply_hyphenate_character_text, true>},
    {"-webkit-mask", apply_mask},
    {"-webkit-mask-image", apply_mask},
    {"backdrop-filter", apply_backdrop_filter},
    {"background-blend-mode", apply_background_list<parse_background_blend_mode_list>},
    {"background-clip", apply_background_list<parse_background_clip_list>},
    {"background-image", apply_background_image},
    {"background-origin", apply_background_list<parse_background_origin_list>},
    {"background-position", apply_background_list<parse_background_position_list>},
    {"background-repeat", apply_background_list<parse_background_repeat_list>},
    {"background-size", apply_background_list<parse_background_size_list>},
    {"border", apply_border_shorthand},
    {"border-block-end", apply_border_shorthand},
    {"border-block-end-color", apply_border_colour},
    {"border-block-end-style", apply_border_style},
    {"border-block-end-width", apply_border_width},
    {"border-block-start", apply_border_shorthand},
    {"border-block-start-color", apply_border_colour},
    {"border-block-start-style", apply_border_style},
    {"border-block-start-width", apply_border_width},
    {"border-bottom", apply_border_shorthand},
    {"border-bottom-color", apply_border_colour},
    {"border-bottom-style", apply_border_style},
    {"border-bottom-width", apply_border_width},
    {"border-collapse", apply_border_collapse},
    {"border-color", apply_border_colour},
    {"border-inline-end", apply_border_shorthand},
    {"border-inline-end-color", apply_border_colour},
    {"border-inline-end-style", apply_border_style},
    {"border-inline-end-width", apply_border_width},
    {"border-inline-start", apply_border_shorthand},
    {"border-inline-start-color", apply_border_colour},
    {"border-inline-start-style", apply_border_style},
    {"border-inline-start-width", apply_border_width},
    {"border-left", apply_border_shorthand},
    {"border-left-color", apply_border_colour},
    {"border-left-style", apply_border_style},
    {"border-left-width", apply_border_width},
    {"border-radius", apply_border_radius},
    {"border-right", apply_border_shorthand},
    {"border-right-color", apply_border_colour},
    {"border-right-style", apply_border_style},
    {"border-right-width", apply_border_width},
    {"border-spacing", apply_border_spacing},
    {"border-style", apply_border_style},
    {"border-top", apply_border_shorthand},
    {"border-top-color", apply_border_colour},
    {"border-top-style", apply_border_style},
    {"border-top-width", apply_border_width},
    {"border-width", apply_border_width},
    {"box-shadow", apply_box_shadow},
    {"break-after", apply_break},
    {"break-before", apply_break},
    {"break-inside", apply_break},
    {"caption-side", apply_caption_side},
    {"clip-path", apply_clip_path},
    {"column-gap", apply_gap},
    {"content", apply_content},
    {"counter-increment", apply_counter},
    {"counter-reset", apply_counter},
    {"counter-set", apply_counter},
    {"empty-cells", apply_empty_cells},
    {"filter", apply_filter},
    {"font", apply_text<apply_font_shorthand_text, true>},
    {"font-family", apply_text<apply_font_family_text, true>},
    {"font-size", apply_text<apply_font_size_text>},
    {"font-style", apply_text<apply_font_style_text>},
    {"font-weight", apply_text<apply_font_weight_text>},
    {"gap", apply_gap},
    {"hyphenate-character", apply_text<apply_hyphenate_character_text, true>},
    {"isolation", apply_isolation},
    {"line-break", apply_line_break},
    {"line-height", apply_text<apply_line_height_text>},
    {"list-style-image", apply_list_style_image},
    {"list-style-position", apply_tokens<apply_list_style_position_tokens>},
    {"list-style-type", apply_tokens<apply_list_style_type_tokens>},
    {"mask", apply_mask},
    {"mask-border", apply_mask},
    {"mask-border-source", apply_mask},
    {"mask-image", apply_mask},
    {"mix-blend-mode", apply_mix_blend_mode},
    {"object-fit", apply_object_fit},
    {"object-position", apply_object_position},
    {"opacity", apply_opacity},
    {"orphans", apply_line_count},
    {"outline", apply_outline},
    {"outline-color", apply_outline_color},
    {"outline-offset", apply_outline_offset},
    {"outline-style", apply_outline_style},
    {"outline-width", apply_outline_width},
    {"overflow", apply_overflow},
    {"overflow-block", apply_overflow},
    {"overflow-inline", apply_overflow},
    {"overflow-x", apply_overflow},
    {"overflow-y", apply_overflow},
    {"page-break-after", apply_break},
    {"page-break-before", apply_break},
    {"page-break-inside", apply_break},
    {"quotes", apply_quotes},
    {"rotate", apply_transform},
    {"row-gap", apply_gap},
    {"scale", apply_transform},
    {"table-layout", apply_table_layout},
    {"text-shadow", apply_text_shadow},
    {"text-underline-offset", apply_text<apply_text_underline_offset_text>},
    {"text-underline-position", apply_text<apply_text_underline_position_text>},
    {"text-wrap", apply_text<apply_text_wrap_text>},
    {"text-wrap-mode", apply_text<apply_text_wrap_mode_text>},
    {"text-wrap-style", apply_text<apply_text_wrap_style_text>},
    {"transform", apply_transform},
    {"transform-origin", apply_transform_origin},
    {"translate", apply_transform},
    {"vertical-align", apply_text<apply_vertical_align_text>},
    {"visibility", apply_visibility},
    {"white-space", apply_text<apply_white_space_text>},
    {"white-space-collapse", apply_text<apply_white_space_collapse_text>},
    {"widows", apply_line_count},
    {"will-change", apply_will_change},
    {"writing-mode", apply_writing_mode},
};

// The comparison is strict, so a duplicate name fails as well as a misplaced one. In byte order
// the hyphen precedes the letters, which puts -webkit-mask near the front, and a name precedes its
// own extensions: border, border-block-end, border-block-end-color.
constexpr bool rows_sorted() {
  for (std::size_t i = 1; i < std::size(kRows); ++i) {
    if (!(kRows[i - 1].name < kRows[i].name)) return false;
  }
  return true;
}
static_assert(rows_sorted(), "the name table must stay sorted for the binary search");
// Adding or removing a row means changing this number too, so a row lost by accident stops the
// build.
static_assert(std::size(kRows) == 119);

}  // namespace

void apply_unparsed_declaration(std::string_view name, const css::TokenList& tokens, DeclaredStyle& d) {
  // Custom property names are keys as written (--a and --A differ).
  if (name.size() >= 2 && name.substr(0, 2) == "--") {
    // The name is passed on in its written case and the table is not consulted. The length test
    // lets a bare -- through as well.
    apply_custom_property_tokens(d, name, tokens);
    return;
  }
  // Finds the first row whose name is not less than the one asked for. The comparison is by bytes,
  // so ordinary property names must arrive in lower case: Border-Top would find no row.
  const auto it = std::lower_bound(std::begin(kRows), std::end(kRows), name,
                                   [](const Row& r, std::string_view n) { return r.name < n; });
  // lower_bound gives a position, not a match. border-top-colour lands on border-top-style and is
  // dropped by the name test, while z-index lies past the last row and gives the end, which must
  // not be read.
  if (it == std::end(kRows) || it->name != name) return;
  it->apply(name, tokens, d);
}

}  // namespace qv::style
