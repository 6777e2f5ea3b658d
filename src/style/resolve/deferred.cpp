/*
 * Turns the texts a ComputedStyle still holds for declarations with var() into typed values, once
 * custom properties can be read. Font size and line height go first, each through a call of its
 * own that leaves the text pending on failure. run_driver then empties the other slots in a fixed
 * order on the same record, so later steps read what earlier ones stored: colour before the
 * decoration colour, font family before letter and word spacing. A failed text leaves the parent's
 * or the initial value. The listing runs the same driver on a clone and collects the failures, and
 * the length and spacing helpers below also serve line heights measured against the final face.
 */
#include "style/resolve/deferred.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "style/cascade/custom_properties.h"
#include "style/resolve/carriers.h"
#include "style/resolve/color_resolve.h"
#include "style/resolve/deferred_keywords.h"
#include "style/resolve/deferred_length.h"
#include "style/resolve/deferred_parsers.h"
#include "style/resolve/var_refs.h"
#include "style/values/background.h"
#include "style/values/border.h"
#include "style/values/length.h"
#include "style/values/color.h"
#include "style/values/transform.h"
#include "style/values/value_text.h"

namespace qv::style {

namespace {

using OptText = ComputedStyle::OptText;

// The argument order decides what NaN gives: std::max(0.0f, NaN) returns its first argument, so a
// NaN alpha becomes 0 and does not spread.
float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// What one run of the driver reports: the texts that did not resolve, when
// a listing is wanted.
struct Report {
  // Borrowed, not owned: the vector must outlive the run. Null means the failures are dropped.
  std::vector<std::string>* unresolved = nullptr;
  // Const because only the vector behind the pointer changes, which lets the steps share one const
  // Report.
  void failed(const std::string& text) const {
    if (unresolved != nullptr) unresolved->push_back(text);
  }
};

std::optional<std::string> take(OptText& slot) { return slot.take(); }

// Takes the pending text and, when there is one, resolves it with `resolve`
// and stores a result with `store`; a text that does not resolve calls
// `fail`, which sets what it leaves: a declaration whose var() cannot be
// substituted is invalid at computed-value time, so the property takes its
// inherited value when it inherits and its initial value when not, never the
// value of an earlier declaration.
template <class Resolve, class Store, class Fail>
void step(OptText& slot, const Report& report, Resolve&& resolve, Store&& store, Fail&& fail) {
  // Most slots hold no text: tested before anything is moved out.
  if (!slot) return;
  // The text is held in a local from here on, so it can still be reported after the slot has been
  // given up and while `resolve` reads the same record.
  const auto text = take(slot);
  // Only the outer optional decides success. For outline-color the value is itself an optional,
  // and an empty one inside a filled one is a resolved currentcolor.
  if (auto v = resolve(*text)) {
    store(std::move(*v));
  } else {
    report.failed(*text);
    fail();
  }
}

// The same where a text that does not resolve leaves the value as it is.
template <class Resolve, class Store>
void step(OptText& slot, const Report& report, Resolve&& resolve, Store&& store) {
  step(slot, report, std::forward<Resolve>(resolve), std::forward<Store>(store), [] {});
}

// The initial values: those a record starts with.
const ComputedStyle& initial_record() {
  // Built on first use and shared by later runs; callers get a const reference and copy single
  // fields out of it.
  static const ComputedStyle initial;
  return initial;
}

// Only alpha is brought into 0..1 before the colour is converted for storage; the channels go
// through as resolved.
Color kept(const Rgba& c) { return kept_color(Rgba{c.r, c.g, c.b, clamp01(c.a)}); }

// Tests the one component the kind uses, so zero passes and leftovers in the other components do
// not matter. Keywords and calc mixes have no single sign to test and count as non-negative.
bool non_negative(const Length& l) {
  switch (l.kind) {
    case Length::Kind::Pt: return l.mix.pt.raw() >= 0;
    case Length::Kind::Percent: return l.mix.percent >= 0.0f;
    case Length::Kind::Em: return l.mix.em >= 0.0f;
    case Length::Kind::Rem: return l.mix.rem >= 0.0f;
    default: return true;
  }
}

// The rule for what may be stored as a thickness: a keyword stays, a length of -2pt turns into
// auto, and a length kind that carries no size turns into auto as well.
DecorationThickness stored_thickness(const DecorationThickness& v) {
  if (!v.is_length()) return v;
  switch (v.length.kind) {
    // A mix of terms gets its sign only once the font size is known, so it is kept as it is.
    case Length::Kind::Calc: return v;
    case Length::Kind::Pt:
    case Length::Kind::Percent:
    case Length::Kind::Em:
    case Length::Kind::Rem:
      return non_negative(v.length) ? v : DecorationThickness::of(DecorationThickness::kAuto);
    default: return DecorationThickness::of(DecorationThickness::kAuto);
  }
}

// The font carrier shared by font-weight, font-style and font-family: one
// resolution for equal texts.
struct FontCarrierMemo {
  std::string text;
  std::optional<FontShorthand> value;
  // Tells "nothing computed yet" from a remembered failure: an empty `value` with `filled` set is
  // an answer too and is not computed again.
  bool filled = false;

  // The key is the text alone, without the style, so a memo must serve one record only; run_driver
  // makes a new one for each run. The returned reference holds until the next call with a
  // different text.
  const std::optional<FontShorthand>& get(const ComputedStyle& style, std::string_view after_marker) {
    if (!filled || text != after_marker) {
      // Copied, because the view points into the caller's text, which is gone by the time the next
      // property asks.
      text = std::string(after_marker);
      value = resolve_font_shorthand_carrier(style, after_marker);
      filled = true;
    }
    return value;
  }
};

// Two sources: a carrier left by the font shorthand, whose weight is fitted to this style, or a
// font-weight text of its own. A shorthand that does not resolve fails the weight too, and the
// driver then takes the inherited one.
std::optional<std::uint16_t> weight_of(const ComputedStyle& style, const std::string& text, FontCarrierMemo& memo) {
  const std::string_view t = trim_value(text);
  if (has_font_carrier_marker(t)) {
    // The offset counts from the trimmed view, the same one the marker was found in.
    const auto& font = memo.get(style, t.substr(kFontShorthandMarker.size()));
    if (!font) return std::nullopt;
    return font_weight_for_style(style, font->weight);
  }
  return resolve_var_font_weight(style, text);
}

std::optional<FontStyleValue> font_style_of(const ComputedStyle& style, const std::string& text,
                                            FontCarrierMemo& memo) {
  const std::string_view t = trim_value(text);
  if (has_font_carrier_marker(t)) {
    const auto& font = memo.get(style, t.substr(kFontShorthandMarker.size()));
    // A shorthand that resolves but holds no style counts as a failure here, so the driver stores
    // the inherited style.
    if (!font || !font->style.is_set()) return std::nullopt;
    return font->style;
  }
  return resolve_var_font_style(style, text);
}

// Returns a value with a state of its own where its two siblings return an optional: the driver
// has to tell the initial family, a list and an unset value apart.
FontFamilyValue family_of(const ComputedStyle& style, const std::string& text, FontCarrierMemo& memo) {
  if (has_font_carrier_marker(text)) {
    const auto& font = memo.get(style, std::string_view(text).substr(kFontShorthandMarker.size()));
    // A failed shorthand is reported as a default value, not as an empty optional.
    if (!font) return FontFamilyValue{};
    return font->family;
  }
  return resolve_deferred_font_family(style, text);
}

// Composes the list that is drawn from its four parts. The parts are copied and stay, so one of
// them can change later and the whole be built again; clearing first keeps a second call from
// doubling the entries.
void rebuild_transform(ComputedStyle& s) {
  s.transform.clear();
  // Transforms do not commute, so this order is part of the result: translate, rotate, scale, then
  // the transform list.
  for (const TransformList* list : {&s.translate, &s.rotate, &s.scale, &s.transform_list}) {
    s.transform.insert(s.transform.end(), list->begin(), list->end());
  }
}

// A resolved shadow colour (kept un-composited, its alpha multiplied in),
// or a failed one (drawn fully transparent; its text stays).
void apply_shadow_color(ShadowSpec& shadow, const std::optional<Rgba>& c) {
  if (c) {
    shadow.color = Color{c->r, c->g, c->b};
    // The shadow's own alpha is a factor: a colour alpha of 0.5 on a shadow alpha of 0.5 gives
    // 0.25. Dropping the text afterwards keeps a later run from multiplying it in again.
    shadow.alpha = clamp01(c->a * shadow.alpha);
    shadow.color_text.reset();
  } else {
    shadow.alpha = 0.0f;
  }
}

void resolve_shadow_list(std::vector<ShadowSpec>& shadows, const ComputedStyle& style, const Report& report) {
  // The colours are collected for the whole list before the first shadow is changed; each result
  // carries the index of the shadow it belongs to.
  for (auto& [index, color] : collect_resolved_colors(shadows, style)) {
    // A missing colour is reported only when the shadow has a text to name.
    if (!color && shadows[index].color_text) report.failed(*shadows[index].color_text);
    apply_shadow_color(shadows[index], color);
  }
}

// Reads one layer per top-level comma, so commas inside functions do not split. A piece that does
// not parse is left out: of three pieces with one unreadable, two layers remain. Empty only when
// none parses, so a caller may rely on at least one layer.
std::optional<std::vector<BackgroundPaint>> background_layers_of(const ComputedStyle& style, std::string_view text) {
  std::vector<BackgroundPaint> layers;
  for (const std::string& piece : split_top_level_commas(text)) {
    if (auto layer = parse_background_layer_with_vars(style, style_var_lookup(), piece)) {
      layers.push_back(std::move(*layer));
    }
  }
  if (layers.empty()) return std::nullopt;
  return layers;
}

// Tries three readings in order: layers with var() inside them, a single colour, then the layers
// of the fully substituted text. The first that works ends the function, and only when all three
// fail is the text reported.
void resolve_background(ComputedStyle& s, const Report& report, const ComputedStyle& initial) {
  const auto text = take(s.background_raw);
  if (!text) return;
  auto store_layers = [&s](std::vector<BackgroundPaint> layers) {
    // front() needs the non-empty list that background_layers_of guarantees, and it is copied
    // before the vector is moved away.
    s.background_paint = layers.front();
    s.background_layers = std::move(layers);
  };
  if (auto layers = background_layers_of(s, *text)) return store_layers(std::move(*layers));
  if (const auto c = resolve_var_color(s, *text)) {
    // A colour sets this field alone; the paint and the layers stay as they were.
    s.background = kept(*c);
    return;
  }
  // "background-image: var(--img)": the layers of the substituted text.
  VarContext ctx(s);
  // An exhausted context voids the substitution even when a text came back.
  if (const auto substituted = substitute_var_references(ctx, *text, 0); substituted && !ctx.exhausted()) {
    if (auto layers = background_layers_of(s, *substituted)) return store_layers(std::move(*layers));
  }
  report.failed(*text);
  // Invalid at computed-value time: the initial background.
  s.background = initial.background;
  // Paint and layers are reset together, since store_layers keeps the first as a copy of the front
  // of the second.
  s.background_paint = initial.background_paint;
  s.background_layers = initial.background_layers;
}

// An outline-style text (or an outline shorthand's carrier) as its code:
// auto draws solid, hidden none.
std::optional<std::uint8_t> outline_style_of(const ComputedStyle& s, std::string_view text) {
  std::string word;
  if (has_box_sides_carrier_marker(text)) {
    const std::optional<BoxSidesPart> part = resolve_box_sides_carrier(s, text);
    // A carrier can stand for several kinds of side value; one that resolves to anything but a
    // border style is a failure here, not a style.
    if (!part || part->kind != BoxSidesKind::BorderStyle) return std::nullopt;
    word = part->text;
  } else {
    VarContext ctx(s);
    const auto written = substitute_var_references(ctx, text, 0);
    if (!written || ctx.exhausted()) return std::nullopt;
    word = trim_value(*written);
  }
  // Both words are settled before the general parser sees them, because the outline maps them in
  // its own way.
  if (ascii_equals_ignoring_case(word, "auto")) return static_cast<std::uint8_t>(LineStyle::Solid);
  if (ascii_equals_ignoring_case(word, "hidden")) return border_style_code::kNone;
  const std::uint8_t code = parse_border_style_word(word);
  // The parser's "not set" code means an unknown word. It must not reach the record as a style, so
  // it becomes a failure and the driver stores the initial style.
  if (code == border_style_code::kNotSet) return std::nullopt;
  return code;
}

// An outline-color text (or an outline shorthand's carrier): an empty
// colour for currentcolor, which the outline follows; none when it does not
// resolve.
std::optional<std::optional<Color>> outline_color_of(const ComputedStyle& s, std::string_view text) {
  std::string written(text);
  if (has_box_sides_carrier_marker(text)) {
    std::optional<BoxSidesPart> part = resolve_box_sides_carrier(s, text);
    if (!part || part->kind != BoxSidesKind::Color) return std::nullopt;
    written = std::move(part->text);
  } else {
    VarContext ctx(s);
    const auto substituted = substitute_var_references(ctx, text, 0);
    if (!substituted || ctx.exhausted()) return std::nullopt;
    written = trim_value(*substituted);
  }
  // Checked before the colour is resolved: resolving would fix the current text colour in the
  // record, and the outline would no longer follow it.
  if (ascii_equals_ignoring_case(written, "currentcolor")) return std::optional<Color>{};
  const auto c = resolve_var_color(s, written);
  if (!c) return std::nullopt;
  return std::optional<Color>(kept(*c));
}

// A letter- or word-spacing text in points against the element's font
// and page; normal is 0.
std::optional<Pt> spacing_text_points(const ComputedStyle& s, std::string_view text, const FinishingBases* bases) {
  // The length reading comes first. If it gives a length that has no size, such as a keyword kind,
  // spacing_points returns empty and the word test below is not reached.
  if (const auto l = resolve_var_length(s, text, bases)) {
    FontUnitSizes face;
    const bool face_unit = l->has_unit_term() && (l->unit == LengthUnitTerm::Ex || l->unit == LengthUnitTerm::Ch);
    // The face is measured only for ex and ch. For other units, or without a font callback, the
    // default sizes are passed on.
    if (face_unit && bases != nullptr && bases->fonts != nullptr && *bases->fonts) face = (*bases->fonts)(s);
    return spacing_points(*l, s.font_size, s.root_font_size, face, bases != nullptr ? bases->page_width : Pt(),
                          bases != nullptr ? bases->page_height : Pt());
  }
  VarContext ctx(s);
  const auto written = substitute_var_references(ctx, text, 0);
  // Compared after substitution, so a variable whose text is "normal" gives 0 as well.
  if (written && !ctx.exhausted() && ascii_equals_ignoring_case(trim_value(*written), "normal")) return Pt();
  return std::nullopt;
}

// Settles every slot except font size and line height. The font size must be final before this
// call, since the spacings read it, and the order of the steps below matters: several read fields
// that earlier ones have just stored. `parent` and `bases` may both be null; without a parent the
// inherited values are the initial ones.
void run_driver(ComputedStyle& s, const Report& report, const ComputedStyle* parent, const FinishingBases* bases) {
  const ComputedStyle& initial = initial_record();
  // Where an inherited property's failed text takes its value from.
  const ComputedStyle& inherited = parent != nullptr ? *parent : initial;
  // The box lengths resolve against a base of their own, so they may keep
  // a comparison with a percentage.
  const std::optional<FinishingBases> box_bases = comparing_percentages(bases);
  // Points into the local optional above, so it is good for this run only and must not be kept by
  // anything stored in the record.
  const FinishingBases* box = box_bases ? &*box_bases : nullptr;
  // The member pointer names in the initial record the same field that `field` refers to in this
  // one. The two arguments must match at each call, or a failed text would take another property's
  // initial value.
  auto length_step = [&](OptText& slot, Length& field, Length ComputedStyle::*member) {
    step(slot, report, [&](const std::string& t) { return resolve_var_length(s, t, box); },
         [&](Length v) { field = v; }, [&] { field = initial.*member; });
  };
  length_step(s.width_raw, s.width, &ComputedStyle::width);
  length_step(s.max_width_raw, s.max_width, &ComputedStyle::max_width);
  length_step(s.height_raw, s.height, &ComputedStyle::height);
  length_step(s.min_width_raw, s.min_width, &ComputedStyle::min_width);
  length_step(s.min_height_raw, s.min_height, &ComputedStyle::min_height);
  length_step(s.max_height_raw, s.max_height, &ComputedStyle::max_height);
  length_step(s.inset_left_raw, s.inset_left, &ComputedStyle::inset_left);
  length_step(s.inset_top_raw, s.inset_top, &ComputedStyle::inset_top);
  length_step(s.inset_right_raw, s.inset_right, &ComputedStyle::inset_right);
  length_step(s.inset_bottom_raw, s.inset_bottom, &ComputedStyle::inset_bottom);
  length_step(s.flex_basis_raw, s.flex_basis, &ComputedStyle::flex_basis);
  length_step(s.gap_raw, s.gap, &ComputedStyle::gap);
  step(s.outline_offset_raw, report, [&](const std::string& t) { return resolve_var_length(s, t, bases); },
       [&](Length v) {
         // The keywords arrive as length kinds and have to be told apart here, or a keyword would
         // be stored as if it were an offset.
         if (v.kind == Length::Kind::Initial) {
           s.outline_offset = Length::zero();
         } else if (v.kind != Length::Kind::Inherit) {
           s.outline_offset = v;
         }
       },
       [&] { s.outline_offset = initial.outline_offset; });
  // A width is never negative: a sum below zero draws none.
  step(s.outline_width_raw, report,
       [&](const std::string& t) -> std::optional<Length> {
         const auto v = resolve_var_length(s, t, bases);
         // Only a length already in points can be judged here: -3pt becomes zero, while an em or
         // calc length passes through with its sign.
         if (v && v->kind == Length::Kind::Pt && v->mix.pt < Pt()) return Length::zero();
         return v;
       },
       [&](Length v) {
         if (v.kind == Length::Kind::Initial) {
           s.outline_width = initial.outline_width;
         } else if (v.kind == Length::Kind::Inherit) {
           // A resolved "inherit" takes the parent's width, whereas a text that fails takes the
           // initial one, because outline-width does not inherit by itself.
           s.outline_width = inherited.outline_width;
         } else {
           s.outline_width = v;
         }
       },
       [&] { s.outline_width = initial.outline_width; });
  step(s.border_radius_raw, report,
       [&](const std::string& t) -> std::optional<CornerRadii> {
         // Pieces may need the bases to be read, so a run without them fails the text and leaves
         // the initial radii.
         if (bases == nullptr) return std::nullopt;
         const CornerRadii radii = parse_border_radius(t, [&](std::string_view piece) {
           const Length l = parse_length(piece);
           // The plain parser goes first; only a piece it does not know is read against the box
           // bases.
           return l.is_set() ? l : read_length_against(*box, s, piece);
         });
         // The first horizontal radius stands for the whole text: when it is unset, nothing is
         // stored.
         if (!radii.horizontal[0].is_set()) return std::nullopt;
         return radii;
       },
       [&](const CornerRadii& v) { s.border_radius = v; }, [&] { s.border_radius = initial.border_radius; });
  // text-indent inherits: a text that does not read takes the parent's.
  const auto take_indent = [&s](const ComputedStyle& from) {
    // The length and its two flags move together, so that a flag from one declaration is not
    // paired with a length from another.
    s.text_indent = from.text_indent;
    s.text_indent_hanging = from.text_indent_hanging;
    s.text_indent_each_line = from.text_indent_each_line;
  };
  step(s.text_indent_raw, report,
       [&](const std::string& t) { return resolve_deferred_text_indent(s, t, bases); },
       [&](const TextIndent& v) {
         // Keywords come back in the length's kind; the flags beside them are ignored and taken
         // from the source record.
         if (v.length.kind == Length::Kind::Inherit) {
           take_indent(inherited);
         } else if (v.length.kind == Length::Kind::Initial) {
           take_indent(initial);
         } else {
           s.text_indent = v.length;
           s.text_indent_hanging = v.hanging;
           s.text_indent_each_line = v.each_line;
         }
       },
       [&] { take_indent(inherited); });

  // Set by a success and by a failure alike: a failed part is emptied, and its old entries must
  // leave the composed list too.
  bool transform_stored = false;
  auto transform_step = [&](OptText& slot, TransformList& field, TransformParser parser) {
    step(slot, report, [&](const std::string& t) { return resolve_var_with_parser(s, t, parser); },
         [&](TransformList v) {
           field = std::move(v);
           transform_stored = true;
         },
         [&] {
           field = TransformList{};
           transform_stored = true;
         });
  };
  // Each part resolves alone, so a failed rotate leaves translate and scale in place.
  transform_step(s.translate_raw, s.translate, parse_translate);
  transform_step(s.rotate_raw, s.rotate, parse_rotate);
  transform_step(s.scale_raw, s.scale, parse_scale);
  transform_step(s.transform_raw, s.transform_list, parse_transform_list);
  // Once, after all four parts are final; skipped when no slot held a text, which leaves the
  // composed list untouched.
  if (transform_stored) rebuild_transform(s);

  auto color_of = [&](const std::string& t) { return resolve_var_color(s, t); };
  // The first of the colours, so that the steps after it see this element's own colour in the
  // record.
  step(s.color_raw, report, color_of, [&](Rgba c) { s.color = kept(c); }, [&] { s.color = inherited.color; });
  step(
      s.text_decoration_color_raw, report, color_of,
      [&](Rgba c) {
        s.text_decoration_color = kept(c);
        // Cleared so that the copy of the text colour further down does not overwrite the colour
        // just stored.
        s.text_decoration_color_current = false;
      },
      [&] { s.text_decoration_color_current = true; });
  step(s.text_decoration_thickness_raw, report,
       [&](const std::string& t) { return resolve_var_text_decoration_thickness(s, t); },
       [&](DecorationThickness v) { s.text_decoration_thickness = stored_thickness(v); },
       [&] { s.text_decoration_thickness = initial.text_decoration_thickness; });
  step(s.text_underline_offset_raw, report,
       [&](const std::string& t) { return resolve_var_text_underline_offset(s, t); },
       [&](UnderlineOffset v) { s.text_underline_offset = v; },
       [&] { s.text_underline_offset = inherited.text_underline_offset; });
  step(s.text_underline_position_raw, report,
       [&](const std::string& t) { return resolve_var_text_underline_position(s, t); },
       [&](TextUnderlinePosition v) { s.text_underline_position = v; },
       [&] { s.text_underline_position = inherited.text_underline_position; });
  // Stores the list only. Colours still held as text inside its shadows are resolved at the end of
  // the run, and that holds for a list taken from the parent as well.
  step(s.text_shadow_raw, report, [&](const std::string& t) { return resolve_var_text_shadow(s, t); },
       [&](std::vector<ShadowSpec> v) { s.text_shadow = std::move(v); },
       [&] { s.text_shadow = inherited.text_shadow; });
  step(s.line_break_raw, report, [&](const std::string& t) { return resolve_var_line_break(s, t); },
       [&](LineBreak v) { s.line_break = v; }, [&] { s.line_break = inherited.line_break; });
  step(s.text_justify_raw, report, [&](const std::string& t) { return resolve_var_text_justify(s, t); },
       [&](TextJustify v) { s.text_justify = v; }, [&] { s.text_justify = inherited.text_justify; });
  step(s.hyphens_raw, report, [&](const std::string& t) { return resolve_var_hyphens(s, t); },
       [&](Hyphens v) { s.hyphens = v; }, [&] { s.hyphens = inherited.hyphens; });
  step(s.hyphenate_character_raw, report,
       [&](const std::string& t) { return resolve_var_hyphenate_character(s, t); },
       [&](HyphenateCharacterValue v) {
         if (v.kind == HyphenateCharacterValue::Kind::Text) {
           s.hyphenate_character = std::move(v.text);
         } else {
           // Any kind other than a text clears an earlier character, so no string is left in the
           // record.
           s.hyphenate_character.reset();
         }
       },
       [&] { s.hyphenate_character = inherited.hyphenate_character; });
  step(s.text_wrap_mode_raw, report, [&](const std::string& t) { return resolve_var_text_wrap_mode(s, t); },
       [&](TextWrapMode v) { s.text_wrap_mode = v; }, [&] { s.text_wrap_mode = inherited.text_wrap_mode; });
  step(s.text_wrap_style_raw, report, [&](const std::string& t) { return resolve_var_text_wrap_style(s, t); },
       [&](TextWrapStyle v) { s.text_wrap_style = v; }, [&] { s.text_wrap_style = inherited.text_wrap_style; });
  step(s.white_space_raw, report, [&](const std::string& t) { return resolve_var_white_space_collapse(s, t); },
       [&](WhiteSpace v) { s.white_space = v; }, [&] { s.white_space = inherited.white_space; });
  // A keyword a text resolves to replaces an inherited length; "inherit"
  // keeps it.
  const bool align_inherits = s.vertical_align_raw && ascii_equals_ignoring_case(*s.vertical_align_raw, "inherit");
  // `align_inherits` is worked out before this step because the step takes the text out of the
  // slot; tested inside the store, it would be false each time. It looks at the written text, so a
  // var() that leads to "inherit" does not count.
  step(s.vertical_align_raw, report, [&](const std::string& t) { return resolve_var_vertical_align(s, t); },
       [&](VerticalAlign v) {
         s.vertical_align = v;
         if (!align_inherits) s.vertical_align_length = Length::not_set();
       },
       [&] {
         // Keyword and length are reset together; a length left behind would outlive the
         // declaration that failed.
         s.vertical_align = initial.vertical_align;
         s.vertical_align_length = Length::not_set();
       });

  // Shared by weight, style and, further down, family: a font shorthand that left the same text in
  // all three slots is resolved once.
  FontCarrierMemo font_memo;
  step(s.font_weight_raw, report, [&](const std::string& t) { return weight_of(s, t, font_memo); },
       [&](std::uint16_t v) { s.font_weight = v; }, [&] { s.font_weight = inherited.font_weight; });
  step(s.font_style_raw, report, [&](const std::string& t) { return font_style_of(s, t, font_memo); },
       [&](FontStyleValue v) { s.font_style = v; }, [&] { s.font_style = inherited.font_style; });

  // Has to come after both the colour step and the decoration colour step: the first gives the
  // value, the second sets the flag, also when its text fails.
  if (s.text_decoration_color_current) s.text_decoration_color = s.color;

  resolve_background(s, report, initial);

  // The shorthand writes border_color only: each side holds its own copy
  // of the text (or a later plain value), resolved next.
  step(s.border_color_raw, report, color_of, [&](Rgba c) { s.border_color = kept(c); },
       [&] { s.border_color = initial.border_color; });
  // Each side fails alone: one unreadable text resets that side to its initial colour and leaves
  // the other three.
  step(s.border_top_color_raw, report, color_of, [&](Rgba c) { s.border_top_color = kept(c); },
       [&] { s.border_top_color = initial.border_top_color; });
  step(s.border_right_color_raw, report, color_of, [&](Rgba c) { s.border_right_color = kept(c); },
       [&] { s.border_right_color = initial.border_right_color; });
  step(s.border_bottom_color_raw, report, color_of, [&](Rgba c) { s.border_bottom_color = kept(c); },
       [&] { s.border_bottom_color = initial.border_bottom_color; });
  step(s.border_left_color_raw, report, color_of, [&](Rgba c) { s.border_left_color = kept(c); },
       [&] { s.border_left_color = initial.border_left_color; });

  step(s.outline_style_raw, report, [&](const std::string& t) { return outline_style_of(s, t); },
       [&](std::uint8_t code) {
         s.outline_style = code;
         // Kept in line with the code: "hidden" and "none" switch the outline off, any other style
         // switches it on.
         s.outline_visible = code != border_style_code::kNone;
       },
       [&] {
         s.outline_style = initial.outline_style;
         s.outline_visible = initial.outline_visible;
       });
  step(s.outline_color_raw, report, [&](const std::string& t) { return outline_color_of(s, t); },
       [&](std::optional<Color> c) { s.outline_color = c; }, [&] { s.outline_color = initial.outline_color; });

  // Not a plain step, since there are more than two outcomes. A value that is set but is neither
  // initial nor a filled list leaves family and name as they are.
  if (const auto text = take(s.font_family_raw)) {
    FontFamilyValue family = family_of(s, *text, font_memo);
    if (family.state == FontFamilyValue::State::Initial) {
      s.font_family = helvetica_family();
      s.font_name = helvetica_name();
    } else if (family.is_list() && !family.items.empty()) {
      // The name is copied from the front of the list before the list is moved; the other way
      // round it would read a moved-from vector.
      s.font_name = family.items.front();
      s.font_family = std::move(family.items);
    } else if (!family.is_set()) {
      report.failed(*text);
      // font_family and font_name are written as a pair in each branch, so the name does not go
      // out of step with the list.
      s.font_family = parent != nullptr ? parent->font_family : helvetica_family();
      s.font_name = parent != nullptr ? parent->font_name : helvetica_name();
    }
  }

  // After the family: ex and ch read the element's final face.
  const auto spacing_of = [&](const std::string& t) { return spacing_text_points(s, t, bases); };
  step(s.letter_spacing_raw, report, spacing_of, [&](Pt v) { s.letter_spacing = v; },
       [&] { s.letter_spacing = inherited.letter_spacing; });
  step(s.word_spacing_raw, report, spacing_of, [&](Pt v) { s.word_spacing = v; },
       [&] { s.word_spacing = inherited.word_spacing; });

  if (s.box_shadow_first && s.box_shadow_first->color_text) {
    // The single first shadow is a copy with a colour text of its own, so it is resolved apart
    // from the list.
    const auto c = resolve_var_color(s, *s.box_shadow_first->color_text);
    if (!c) report.failed(*s.box_shadow_first->color_text);
    apply_shadow_color(*s.box_shadow_first, c);
  }
  // A silent report: the first shadow's text was reported just above, and a reporting run over the
  // list would name it twice.
  resolve_shadow_list(s.box_shadow, s, Report{});
  // Copied back after the colours are in, so the single shadow and the front of the list agree.
  // With an empty list the one resolved above stays.
  if (!s.box_shadow.empty()) s.box_shadow_first = s.box_shadow.front();
  // After the text-shadow step, so a list stored there gets its colours in the same run.
  resolve_shadow_list(s.text_shadow, s, report);
}

// Reads a number and ignores a percent sign after it, without dividing: "40%" gives 40, not 0.4.
// The second trim is for a space before the sign, as in "40 %".
std::optional<float> plain_number_text(std::string_view text) {
  std::string_view t = trim_value(text);
  while (!t.empty() && t.back() == '%') t.remove_suffix(1);
  return parse_finite_decimal(trim_value(t));
}

}  // namespace

// Unlike the driver's steps, a failure keeps both the old size and the text. The pending text is
// what the listing later recognises as unresolved.
void resolve_deferred_font_size(ComputedStyle& style, Pt viewport_width, Pt viewport_height) {
  if (!style.font_size_raw) return;
  const std::string text = *style.font_size_raw;
  if (const auto size = resolve_var_font_size(style, text, viewport_width, viewport_height)) {
    style.font_size = *size;
    style.font_size_raw.reset();
  }
}

// A text that fails here stays pending on purpose of the protocol: finish_face_sized_line_height
// can still read it once the face is known.
void resolve_deferred_line_height(ComputedStyle& style) {
  if (!style.line_height_raw) return;
  const std::string text = *style.line_height_raw;
  if (const auto lh = resolve_var_line_height(style, text)) {
    style.line_height = *lh;
    style.line_height_raw.reset();
  }
}

// The run that counts: it changes `style` itself and drops the failures. Call it after the font
// size is resolved, as em and percentage spacings are turned into points here.
void resolve_deferred_properties(ComputedStyle& style, const ComputedStyle* parent, const FinishingBases* bases) {
  run_driver(style, Report{}, parent, bases);
}

// Works on a clone, so the caller's record keeps its pending texts. No parent is passed: the
// fallback values land in the clone and are thrown away with it.
std::vector<std::string> list_unresolved_deferred_texts(const ComputedStyle& style, const FinishingBases* bases) {
  std::vector<std::string> out;
  ComputedStyle copy = style.clone();
  // Font size and line height have been settled before the listing; a text
  // still pending there did not resolve, unless it is a line height read
  // once the element's face is final.
  if (copy.font_size_raw) out.push_back(*copy.font_size_raw);
  // The place of the line height in the list, after a failed font size and before the driver's
  // texts: 1 when the font size failed, otherwise 0.
  const std::size_t line_height_at = out.size();
  const ComputedStyle::OptText line_height = copy.line_height_raw;
  run_driver(copy, Report{&out}, nullptr, bases);
  // Tried only after the driver, because the clone's font family is final by then and ex or ch
  // measure that face. Without bases it cannot be tried, so the text is listed.
  if (line_height && (bases == nullptr || !finish_face_sized_line_height(copy, *bases))) {
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(line_height_at), *line_height);
  }
  return out;
}

std::optional<Pt> resolve_face_sized_text(const ComputedStyle& style, std::string_view text,
                                          const FinishingBases& bases) {
  // Line numbers of points come out of this in three stages: read the length, finish a leftover
  // unit, resolve against the font size.
  std::optional<Length> l = resolve_var_length(style, text, &bases);
  if (!l) return std::nullopt;
  // Only kinds that carry a size go on; auto and the keywords are refused here, before anything
  // tries to compute with them.
  switch (l->kind) {
    case Length::Kind::Pt:
    case Length::Kind::Percent:
    case Length::Kind::Em:
    case Length::Kind::Rem:
    case Length::Kind::Calc:
      break;
    default:
      return std::nullopt;
  }
  // A custom property stored as a length may still hold its unit term.
  if (l->has_unit_term()) {
    const bool face_unit = l->unit == LengthUnitTerm::Ex || l->unit == LengthUnitTerm::Ch;
    FontUnitSizes face;
    if (face_unit && bases.fonts != nullptr && *bases.fonts) face = (*bases.fonts)(style);
    l = finish_unit_length(*l, face, bases.page_width, bases.page_height);
  }
  // The font size is passed twice, as the base of percentages and as that of em, so 150% and 1.5em
  // agree.
  const Pt p = l->resolve(style.font_size, style.font_size, style.root_font_size);
  // A negative result is cut to zero rather than refused.
  return p.raw() >= 0 ? p : Pt();
}

namespace {

// factor × size in single precision; a non-finite factor or product is 0.
Pt float_product(float factor, Pt size) {
  if (!std::isfinite(factor)) return Pt();
  const float product = size.to_f32() * factor;
  // A finite factor can still overflow in the product, so the result is tested again before it is
  // converted.
  if (!std::isfinite(product)) return Pt();
  return Pt::from_f32(product);
}

}  // namespace

std::optional<Pt> spacing_points(const Length& length, Pt font_size, Pt root_font_size, const FontUnitSizes& font,
                                 Pt page_width, Pt page_height) {
  // The unit term is folded in first; the switch below looks only at the kind and the mix of the
  // finished length.
  const Length l = finish_unit_length(length, font, page_width, page_height);
  switch (l.kind) {
    case Length::Kind::Pt: return l.mix.pt;
    // The stored percentage is used as a factor: 0.5 against a 12pt font gives 6pt, the same as
    // 0.5em.
    case Length::Kind::Percent: return float_product(l.mix.percent, font_size);
    case Length::Kind::Em: return float_product(l.mix.em, font_size);
    case Length::Kind::Rem: return float_product(l.mix.rem, root_font_size);
    // Percentages in a mix resolve against the font size too, which keeps them equal to the plain
    // percentage case.
    case Length::Kind::Calc: return Length::resolve_calc(l.mix, font_size, font_size, root_font_size);
    default: return std::nullopt;
  }
}

// True when the points that spacing_points gives depend on the element's own font. Rem hangs on
// the root's size and so does not count; a mix counts through an em or percentage part, or through
// an ex or ch unit, which reads the face.
bool spacing_follows_font(const Length& length) {
  switch (length.kind) {
    case Length::Kind::Percent:
    case Length::Kind::Em:
      return true;
    case Length::Kind::Calc:
      return length.mix.em != 0.0f || length.mix.percent != 0.0f || length.unit == LengthUnitTerm::Ex ||
             length.unit == LengthUnitTerm::Ch;
    default:
      return false;
  }
}

// Returns true only when a pending text was turned into a height. False covers both "nothing
// pending" and "did not resolve"; in the second case the text stays in its slot.
bool finish_face_sized_line_height(ComputedStyle& style, const FinishingBases& bases) {
  if (!style.line_height_raw) return false;
  const auto height = resolve_face_sized_text(style, *style.line_height_raw, bases);
  if (!height) return false;
  style.line_height = LineHeight::of_length(*height);
  style.line_height_raw.reset();
  return true;
}

std::optional<Length> resolve_var_length(const ComputedStyle& style, std::string_view text,
                                         const FinishingBases* bases) {
  if (has_box_sides_carrier_marker(text)) {
    const std::optional<BoxSidesPart> part = resolve_box_sides_carrier(style, text);
    // A shorthand's colour part is no length, so it fails before its text is read.
    if (!part || part->kind == BoxSidesKind::Color) return std::nullopt;
    if (part->kind == BoxSidesKind::BorderWidth) {
      // The keywords' widths, as a typed border width reads them.
      static constexpr std::pair<std::string_view, std::int64_t> kWidths[] = {
          {"thin", 750}, {"medium", 2250}, {"thick", 3750}};
      // In thousandths of a point: 750 is 0.75pt, which is 1px at 96px to the inch; the other two
      // are 3px and 5px.
      for (const auto& [word, milli] : kWidths) {
        if (ascii_equals_ignoring_case(part->text, word)) return Length::points(Pt::from_milli(milli));
      }
    }
    const bool is_auto = ascii_equals_ignoring_case(part->text, "auto");
    // "auto" is accepted only where the carrier's kind allows it; for the other kinds the whole
    // text fails.
    if (is_auto && part->kind != BoxSidesKind::LengthOrAuto) return std::nullopt;
    if (is_auto) return Length::auto_();
    text = part->text;  // read as written, never as a carrier again
    // Done inside this block because `text` now views `part`, which ends with it.
    VarContext ctx(style);
    ctx.set_finishing(bases);
    const auto l = resolve_var_length(ctx, text, 0);
    if (ctx.exhausted()) return std::nullopt;
    return l;
  }
  VarContext ctx(style);
  ctx.set_finishing(bases);
  // Calls the overload that takes the context. Its result counts only if the context was not
  // exhausted on the way.
  const auto l = resolve_var_length(ctx, text, 0);
  if (ctx.exhausted()) return std::nullopt;
  return l;
}

// Only adds names: one already in `invalid` stays there even if its value passes now. Declarations
// without a registration are skipped and so are not judged.
void check_registered_properties(const CustomMap<std::string>& declarations,
                                 const PropertyRegistrations& registry, InvalidCustomNames& invalid) {
  if (registry.empty()) return;
  for (const auto& [name, value] : declarations) {
    const auto it = registry.find(name);
    if (it == registry.end()) continue;
    if (validate_registered_property_value(it->second, value)) continue;
    invalid.insert(name);
  }
}

std::optional<Rgba> StyleVarLookup::resolve_var_color(const ComputedStyle& style, std::string_view text,
                                                      int depth) const {
  // The namespace is spelled out because the bare name would find this member and call itself. The
  // depth is handed on, so nested references keep counting from where the caller was.
  return qv::style::resolve_var_color(style, text, depth);
}

Length StyleVarLookup::resolve_var_length(const ComputedStyle& style, std::string_view text) const {
  // This interface has no optional for lengths, so a failure becomes the unset length and callers
  // test for that.
  return qv::style::resolve_var_length(style, text).value_or(Length::not_set());
}

std::optional<float> StyleVarLookup::expand_var_references(const ComputedStyle& style, std::string_view text,
                                                           int depth) const {
  VarContext ctx(style);
  const std::string_view t = trim_value(text);
  std::optional<std::string> expanded;
  // Two forms are taken: a bare name such as --n, read through its stored text, and a text with
  // var() in it. Any other text leaves `expanded` empty and gives no number, even when it is a
  // plain number.
  if (is_custom_property_name(t)) {
    if (const std::string* raw = ctx.raw_text(t)) {
      // Looking up the name is itself one step of reference, hence depth + 1. A stored text
      // without var() is used as it stands: --n holding "40%" gives 40.
      expanded = contains_var(*raw) ? substitute_var_references(ctx, *raw, depth + 1) : std::optional{*raw};
    }
  } else if (contains_var(t)) {
    expanded = substitute_var_references(ctx, t, depth);
  }
  if (!expanded || ctx.exhausted()) return std::nullopt;
  return plain_number_text(*expanded);
}

const VarLookup& style_var_lookup() {
  // One instance for the whole program, made on first use, so the reference can be kept.
  static const StyleVarLookup instance;
  return instance;
}

}  // namespace qv::style
