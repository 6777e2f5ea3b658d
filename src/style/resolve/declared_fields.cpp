// The copying rules of cascade_from: one small function per property (or
// per group of properties written together), called in the step order.

#include <cmath>

#include "style/resolve/deferred.h"
#include "style/resolve/detail/record_apply_steps.h"
#include "style/values/background.h"
#include "style/values/filter.h"
#include "style/values/value_text.h"

namespace qv::style::detail {

namespace {

// --- The patterns ------------------------------------------------------------

// Enumeration n: a value, inherit (the parent's), initial, or not set.
template <class E>
void enum_rule(E& target, DeclaredKeyword<E, true> v, E parent, E initial) {
  // Not set matches none of the three tests, so the target keeps what it held before the call. The
  // other rules below treat an undeclared property the same way.
  if (v.is_value()) {
    target = v.value();
  } else if (v.is_inherit()) {
    target = parent;
  } else if (v.is_initial()) {
    target = initial;
  }
}

// Copy: a keyword without CSS-wide states.
template <class E>
void copy_rule(E& target, DeclaredKeyword<E, false> v) {
  // With no inherit or initial state in the type, the only question is whether the property was
  // declared.
  if (v.is_set()) target = v.value();
}

// Two overloads, for plain and for optional fields. In both an empty source means "not declared",
// so neither can clear a target; a field that must become empty needs its own rule, as
// grid_columns has.
template <class T>
void copy_optional(T& target, const std::optional<T>& v) {
  if (v) target = *v;
}

template <class T>
void copy_optional(std::optional<T>& target, const std::optional<T>& v) {
  if (v) target = *v;
}

// A flag byte (0, 1, or kFlagNotSet).
void copy_flag(bool& target, std::uint8_t v) {
  // Every byte but the marker counts as a flag: 0 gives false and anything else true.
  if (v != kFlagNotSet) target = v != 0;
}

// A two-valued byte (0, 1, or kByteNotSet).
void copy_byte(std::uint8_t& target, std::uint8_t v) {
  // The byte is stored as it stands, without a check that it is 0 or 1.
  if (v != kByteNotSet) target = v;
}

// Length, initial v: inherit the parent's, initial `initial`, not set left.
void length_rule(Length& target, const Length& v, const Length& parent, const Length& initial) {
  // Only the three states are handled here. Every other kind (auto, a percentage, em, calc()) is
  // stored unresolved, so no font size or containing block is needed at this point.
  switch (v.kind) {
    case Length::Kind::NotSet: return;
    case Length::Kind::Inherit: target = parent; return;
    case Length::Kind::Initial: target = initial; return;
    default: target = v; return;
  }
}

// List: inherit the parent's, initial empty, a declared list copied.
template <class T>
void list_rule(std::vector<T>& target, const StateList<T>& v, const std::vector<T>& parent) {
  // A declared empty list is a value too: it replaces the target by an empty list, with the same
  // result as initial.
  switch (v.state) {
    case StateList<T>::State::List: target = v.items; return;
    case StateList<T>::State::Inherit: target = parent; return;
    case StateList<T>::State::Initial: target.clear(); return;
    case StateList<T>::State::NotSet: return;
  }
}

// A byte enumeration with `n` values, then inherit n, initial n + 1 and
// not set n + 2.
void coded_rule(std::uint8_t& target, std::uint8_t v, std::uint8_t n, std::uint8_t parent, std::uint8_t initial) {
  // With n = 5, codes 0 to 4 are copied, 5 takes the parent's value, 6 the initial one, and 7 or
  // more leave the target alone. The sum n + 1 is computed as an int, so it cannot wrap to 0 when
  // n is 255.
  if (v < n) {
    target = v;
  } else if (v == n) {
    target = parent;
  } else if (v == n + 1) {
    target = initial;
  }
}

// --- Step 2: backgrounds and fonts --------------------------------------------

void apply_background_paint(const ApplyContext& c) {
  // A single paint also becomes a one-entry layer list. This keeps the rule that background_paint
  // equals the front of background_layers, or is empty when the list is.
  if (c.d.background_paint) {
    c.t.background_paint = *c.d.background_paint;
    c.t.background_layers = {*c.d.background_paint};
  }
  // The layer list runs second, so it wins over a single paint.
  if (c.d.background_layers) {
    // A declared but empty list removes the background: both the layers and the single paint end
    // up empty, whatever the block above has just stored.
    c.t.background_layers = *c.d.background_layers;
    if (c.t.background_layers.empty()) {
      c.t.background_paint.reset();
    } else {
      c.t.background_paint = c.t.background_layers.front();
    }
  }
  // These lists are copied independently of the layers. Their lengths are not matched to the
  // number of layers here, so a reader of the style must not assume that they agree.
  copy_optional(c.t.background_sizes, c.d.background_sizes);
  copy_optional(c.t.background_positions, c.d.background_positions);
  copy_optional(c.t.background_repeats, c.d.background_repeats);
  copy_optional(c.t.background_blend_modes, c.d.background_blend_modes);
  copy_optional(c.t.background_origins, c.d.background_origins);
  copy_optional(c.t.background_clips, c.d.background_clips);
}

// The family list and font_name always change together, so the name never belongs to a different
// list than the one stored. The declared flag then tells apply_raw whether this declaration took
// effect.
void apply_font_family(const ApplyContext& c) {
  const FontFamilyValue& v = c.d.font_family;
  bool declared = true;
  switch (v.state) {
    case FontFamilyValue::State::Inherit:
      c.t.font_family = c.p.font_family;
      c.t.font_name = c.p.font_name;
      break;
    case FontFamilyValue::State::Initial:
      c.t.font_name = helvetica_name();
      c.t.font_family = helvetica_family();
      break;
    case FontFamilyValue::State::List:
      // An empty list declares nothing usable: font_name must stay non-empty.
      if (v.items.empty() || !v.items.front()) {
        // The declaration is treated exactly like NotSet: family and name keep their earlier
        // values, and apply_raw is told that nothing was declared.
        declared = false;
        break;
      }
      c.t.font_family = v.items;
      c.t.font_name = v.items.front();
      break;
    case FontFamilyValue::State::NotSet: declared = false; break;
  }
  apply_raw(c.t.font_family_raw, declared, c.d.font_family_raw);
}

// --- Step 2: text properties ---------------------------------------------------

void apply_font_style(const ApplyContext& c) {
  // The whole value is copied when set; unlike most enumerations in these steps, no parent or
  // initial value is chosen here.
  if (c.d.font_style.is_set()) c.t.font_style = c.d.font_style;
  apply_raw(c.t.font_style_raw, c.d.font_style.is_set(), c.d.font_style_raw);
}

// Each of the four properties follows its own list rule and keeps its own text. The composed list
// is derived from them afterwards, so it must never be edited on its own: the next call rebuilds
// it.
void apply_transforms(const ApplyContext& c) {
  list_rule(c.t.translate, c.d.translate, c.p.translate);
  apply_raw(c.t.translate_raw, c.d.translate.is_set(), c.d.translate_raw);
  list_rule(c.t.rotate, c.d.rotate, c.p.rotate);
  apply_raw(c.t.rotate_raw, c.d.rotate.is_set(), c.d.rotate_raw);
  list_rule(c.t.scale, c.d.scale, c.p.scale);
  apply_raw(c.t.scale_raw, c.d.scale.is_set(), c.d.scale_raw);
  list_rule(c.t.transform_list, c.d.transform_list, c.p.transform_list);
  apply_raw(c.t.transform_raw, c.d.transform_list.is_set(), c.d.transform_raw);

  // The composed list, whatever the source order of the declarations.
  TransformList& all = c.t.transform;
  // The rebuild runs on every call, even when only one of the four was declared, because the other
  // three may hold earlier entries. Without the clear those entries would be added a second time.
  all.clear();
  all.reserve(c.t.translate.size() + c.t.rotate.size() + c.t.scale.size() + c.t.transform_list.size());
  // The order is fixed: translate, rotate, scale, then the transform list. A block that writes
  // scale first and translate second still gets the translation in front. Pointers are used so
  // that the braces do not copy the lists.
  for (const TransformList* part : {&c.t.translate, &c.t.rotate, &c.t.scale, &c.t.transform_list}) {
    all.insert(all.end(), part->begin(), part->end());
  }

  const TransformOriginValue& o = c.d.transform_origin;
  switch (o.state) {
    case TransformOriginValue::State::Value: c.t.transform_origin = {o.x, o.y}; break;
    case TransformOriginValue::State::Inherit: c.t.transform_origin = c.p.transform_origin; break;
    case TransformOriginValue::State::Initial:
      // Percentages are held as fractions, so 0.5 on both axes is 50% 50%, the centre of the box.
      c.t.transform_origin = {Length::percent(0.5f), Length::percent(0.5f)};
      break;
    case TransformOriginValue::State::NotSet: break;
  }
}

// The underline byte doubles as the carrier of the inherit and initial states, which is why only
// that one is compared below.
void apply_text_decoration_line(const ApplyContext& c) {
  const TextDecorationLine& v = c.d.text_decoration;
  if (v.is_value()) {
    // All three lines are written at once, so declarations do not add up: a value with only
    // line-through replaces an earlier underline. The comparisons with 0 turn the bytes into plain
    // flags.
    c.t.text_decoration = TextDecorationLine::lines(v.underline != 0, v.overline != 0, v.line_through != 0);
  } else if (v.underline == TextDecorationLine::kInherit) {
    c.t.text_decoration = c.p.text_decoration;
  } else if (v.underline == TextDecorationLine::kInitial) {
    c.t.text_decoration = TextDecorationLine::none();
  }
}

void apply_text_decoration_color(const ApplyContext& c) {
  const StyleColor& v = c.d.text_decoration_color;
  switch (v.kind) {
    case StyleColor::Kind::Rgb:
      c.t.text_decoration_color = v.color;
      c.t.text_decoration_color_current = false;
      break;
    case StyleColor::Kind::Inherit:
      c.t.text_decoration_color = c.p.text_decoration_color;
      c.t.text_decoration_color_current = false;
      break;
    case StyleColor::Kind::Initial:
    case StyleColor::Kind::CurrentColor:
      // The colour stored is a copy of the text colour as it is now, so c.t.color has to be
      // applied before this step. The flag records that the colour came from the text and not from
      // a colour of its own.
      c.t.text_decoration_color_current = true;
      c.t.text_decoration_color = c.t.color;
      break;
    case StyleColor::Kind::NotSet: break;
  }
  apply_raw(c.t.text_decoration_color_raw, v.is_set(), c.d.text_decoration_color_raw);
}

// A thickness a computed style can hold; anything else (negative, NaN, a
// CSS-wide kind) draws as auto.
DecorationThickness usable_thickness(const DecorationThickness& v) {
  // Auto and from-font pass as they are. A length passes when its number is zero or more; the
  // comparisons are written so that NaN fails them and ends as auto.
  const auto auto_ = DecorationThickness::of(DecorationThickness::kAuto);
  if (v.tag == DecorationThickness::kAuto || v.tag == DecorationThickness::kFromFont) return v;
  if (!v.is_length()) return auto_;
  const Length& l = v.length;
  switch (l.kind) {
    // Zero is kept as a real thickness: 0pt stays 0pt, while -1pt becomes auto.
    case Length::Kind::Pt: return l.mix.pt.raw() >= 0 ? v : auto_;
    case Length::Kind::Percent: return l.mix.percent >= 0.0f ? v : auto_;
    case Length::Kind::Em: return l.mix.em >= 0.0f ? v : auto_;
    case Length::Kind::Rem: return l.mix.rem >= 0.0f ? v : auto_;
    // A calc() is let through unchecked, since the sign of its sum depends on sizes this function
    // is not given.
    case Length::Kind::Calc: return v;
    default: return auto_;
  }
}

void apply_text_decoration_rest(const ApplyContext& c) {
  const DecorationThickness& th = c.d.text_decoration_thickness;
  // The two CSS-wide tags are tested before is_set(), because usable_thickness knows neither the
  // parent nor the initial value and would turn them into auto. The inherited thickness is copied
  // without a new check.
  if (th.tag == DecorationThickness::kInherit) {
    c.t.text_decoration_thickness = c.p.text_decoration_thickness;
  } else if (th.tag == DecorationThickness::kInitial) {
    c.t.text_decoration_thickness = DecorationThickness::of(DecorationThickness::kAuto);
  } else if (th.is_set()) {
    c.t.text_decoration_thickness = usable_thickness(th);
  }
  apply_raw(c.t.text_decoration_thickness_raw, th.is_set(), c.d.text_decoration_thickness_raw);

  // Passing kInherit as the number of values works because the codes are laid out as coded_rule
  // expects: the real styles lie below it and initial directly after it.
  coded_rule(c.t.text_decoration_style, c.d.text_decoration_style, text_decoration_style::kInherit,
             c.p.text_decoration_style, text_decoration_style::kSolid);

  // Inherit and initial can arrive in two forms, as a tag of the offset itself or as the kind of
  // the length inside it. Both forms are tested, otherwise a length of kind Inherit would be
  // stored as if it were a real offset.
  const UnderlineOffset& off = c.d.text_underline_offset;
  if (off.tag == UnderlineOffset::kInherit ||
      (off.is_length() && off.length.kind == Length::Kind::Inherit)) {
    c.t.text_underline_offset = c.p.text_underline_offset;
  } else if (off.tag == UnderlineOffset::kInitial ||
             (off.is_length() && off.length.kind == Length::Kind::Initial)) {
    c.t.text_underline_offset = UnderlineOffset::of(UnderlineOffset::kAuto);
  } else if (off.is_set()) {
    c.t.text_underline_offset = off;
  }
  apply_raw(c.t.text_underline_offset_raw, off.is_set(), c.d.text_underline_offset_raw);

  // The state sits in the placement member, so the two CSS-wide cases are separated before the
  // whole value is copied.
  const TextUnderlinePosition& pos = c.d.text_underline_position;
  if (pos.placement == TextUnderlinePosition::kInherit) {
    c.t.text_underline_position = c.p.text_underline_position;
  } else if (pos.placement == TextUnderlinePosition::kInitial) {
    c.t.text_underline_position = TextUnderlinePosition::auto_();
  } else if (pos.is_set()) {
    c.t.text_underline_position = pos;
  }
  apply_raw(c.t.text_underline_position_raw, pos.is_set(), c.d.text_underline_position_raw);
}

void apply_text_shadow_overflow_indent(const ApplyContext& c) {
  list_rule(c.t.text_shadow, c.d.text_shadow, c.p.text_shadow);
  apply_raw(c.t.text_shadow_raw, c.d.text_shadow.is_set(), c.d.text_shadow_raw);
  enum_rule(c.t.text_overflow, c.d.text_overflow, c.p.text_overflow, TextOverflow::Clip);

  // The hanging and each-line keywords belong to the same declaration as the length, so every
  // branch that writes the length writes both flags as well.
  switch (c.d.text_indent.kind) {
    case Length::Kind::NotSet: break;
    case Length::Kind::Inherit:
      c.t.text_indent = c.p.text_indent;
      c.t.text_indent_hanging = c.p.text_indent_hanging;
      c.t.text_indent_each_line = c.p.text_indent_each_line;
      break;
    case Length::Kind::Initial:
      c.t.text_indent = Length::zero();
      c.t.text_indent_hanging = false;
      c.t.text_indent_each_line = false;
      break;
    default:
      c.t.text_indent = c.d.text_indent;
      // Only a byte of exactly 1 switches a keyword on; the not-set marker gives false. An indent
      // of 2em declared after "1em hanging" therefore ends without hanging.
      c.t.text_indent_hanging = c.d.text_indent_hanging == 1;
      c.t.text_indent_each_line = c.d.text_indent_each_line == 1;
      break;
  }
  apply_raw(c.t.text_indent_raw, c.d.text_indent.is_set(), c.d.text_indent_raw);
}

// --- Step 4: lists and layout ---------------------------------------------------

void apply_list_style_image(const ApplyContext& c) {
  // The image text and its paint form a pair. Each branch that changes one also sets or clears the
  // other, so a gradient left from an earlier rule cannot be drawn for a URL.
  const StyleImage& v = c.d.list_style_image;
  switch (v.kind) {
    case StyleImage::Kind::Url:
      c.t.list_style_image = v.text;
      c.t.list_style_image_paint.reset();
      break;
    case StyleImage::Kind::Gradient: {
      // A paint that was already parsed is preferred. Otherwise the text is split at its top-level
      // commas, so commas inside a function do not count, and the first piece that reads as a
      // layer is taken.
      std::optional<BackgroundPaint> paint = v.paint.as_optional();
      if (!paint) {
        for (const std::string& piece : split_top_level_commas(v.text)) {
          // The piece is read against the style being built, so the custom properties it refers to
          // must already be in c.t.
          paint = parse_background_layer_with_vars(c.t, style_var_lookup(), piece);
          if (paint) break;
        }
      }
      // The text is stored even when no piece could be read; the paint is then empty, and a reader
      // has to cope with a text that has no paint.
      c.t.list_style_image = v.text;
      c.t.list_style_image_paint = std::move(paint);
      break;
    }
    case StyleImage::Kind::None:
    case StyleImage::Kind::Initial:
      c.t.list_style_image.reset();
      c.t.list_style_image_paint.reset();
      break;
    case StyleImage::Kind::Inherit:
      c.t.list_style_image = c.p.list_style_image;
      c.t.list_style_image_paint = c.p.list_style_image_paint;
      break;
    case StyleImage::Kind::NotSet: break;
  }
}

// As with the underline offset, inherit and initial are recognised both as tags and as kinds of
// the inner length. A value that is none of the listed forms leaves the target alone.
void apply_tab_size(const ApplyContext& c) {
  const TabSize& v = c.d.tab_size;
  if (v.tag == TabSize::kSpaces) {
    const float n = v.spaces;
    // NaN and infinities give the initial 8 and negative counts give 0; fractions are kept. So -4
    // becomes 0 and 2.5 stays 2.5.
    c.t.tab_size = TabSize::of_spaces(!std::isfinite(n) ? 8.0f : (n > 0.0f ? n : 0.0f));
  } else if (v.tag == TabSize::kInherit || (v.is_length() && v.length.kind == Length::Kind::Inherit)) {
    c.t.tab_size = c.p.tab_size;
  } else if (v.tag == TabSize::kInitial || (v.is_length() && v.length.kind == Length::Kind::Initial)) {
    c.t.tab_size = TabSize::of_spaces(8.0f);
  } else if (v.is_length()) {
    c.t.tab_size = v;
  }
}

// Shared by orphans and widows. It returns the count to store instead of writing it, so the caller
// passes the present value and gets it back when nothing was declared. The sign is tested before
// the cast: a count of -1 would otherwise become a huge unsigned number.
std::uint64_t line_count(const LineCountValue& v, std::uint64_t current, std::uint64_t parent) {
  switch (v.kind) {
    // A non-positive count ends as 1 with the final corrections.
    case LineCountValue::Kind::Count: return v.count > 0 ? static_cast<std::uint64_t>(v.count) : 0;
    case LineCountValue::Kind::Inherit: return parent;
    case LineCountValue::Kind::Initial: return 2;
    case LineCountValue::Kind::NotSet: return current;
  }
  // Reached only when the kind holds a value outside the enumeration; the present count is kept
  // then too.
  return current;
}

// Fixes the slot order: inline start, inline end, block start, block end. The slot numbers given
// to logical_side follow the same order, so swapping two arguments at a call would move lengths to
// the wrong sides.
std::array<Length, 4> logical_quad(const Length& a, const Length& b, const Length& c, const Length& d) {
  return {a, b, c, d};
}

// The logical sides less those a later physical declaration of the same
// block overrides, once the writing mode and direction say which physical
// side each one is.
std::array<Length, 4> unless_overridden(std::array<Length, 4> sides, const std::array<std::uint8_t, 4>& yields,
                                        WritingMode writing_mode, Direction direction) {
  // Each slot has a mask of the physical sides that were declared later than it. The mask cannot
  // be applied while parsing, because the side a slot lands on depends on the final writing mode
  // and direction.
  for (std::size_t slot = 0; slot < 4; ++slot) {
    // A slot with an empty mask or without a length has nothing to give up.
    if (yields[slot] == 0 || !sides[slot].is_set()) continue;
    // Declared bits: 0 top, 1 right, 2 bottom, 3 left.
    std::uint8_t bit = 0;
    switch (logical_side(slot, direction, writing_mode)) {
      case PhysicalSide::Top: bit = 0b0001; break;
      case PhysicalSide::Right: bit = 0b0010; break;
      case PhysicalSide::Bottom: bit = 0b0100; break;
      case PhysicalSide::Left: bit = 0b1000; break;
    }
    // Take slot 0, inline start, with mask 0b1000. In horizontal left-to-right text it is the left
    // side, the bit matches and the slot becomes not set, so the physical left value stays. In
    // right-to-left text it is the right side, bit 0b0010, and the length is kept.
    if ((yields[slot] & bit) != 0) sides[slot] = Length::not_set();
  }
  return sides;
}

// Runs in four passes: physical values, logical values, physical texts, logical texts. The values
// come first because storing one resets the text of its slot; the texts can then be filled in
// without being wiped. The writing mode must be final before the call.
void apply_sizes(const ApplyContext& c) {
  ComputedStyle& t = c.t;
  const DeclaredStyle& d = c.d;
  // Pointers to members let one loop serve six properties. A row ties together the field, its text
  // and the two declared members, so a row with mixed-up members would silently store into the
  // wrong property.
  struct Physical {
    Length ComputedStyle::*field;
    ComputedStyle::OptText ComputedStyle::*raw;
    Length DeclaredStyle::*value;
    DeclaredStyle::OptText DeclaredStyle::*declared_raw;
  };
  static constexpr Physical kPhysical[6] = {
      {&ComputedStyle::width, &ComputedStyle::width_raw, &DeclaredStyle::width, &DeclaredStyle::width_raw},
      {&ComputedStyle::min_width, &ComputedStyle::min_width_raw, &DeclaredStyle::min_width,
       &DeclaredStyle::min_width_raw},
      {&ComputedStyle::max_width, &ComputedStyle::max_width_raw, &DeclaredStyle::max_width,
       &DeclaredStyle::max_width_raw},
      {&ComputedStyle::height, &ComputedStyle::height_raw, &DeclaredStyle::height, &DeclaredStyle::height_raw},
      {&ComputedStyle::min_height, &ComputedStyle::min_height_raw, &DeclaredStyle::min_height,
       &DeclaredStyle::min_height_raw},
      {&ComputedStyle::max_height, &ComputedStyle::max_height_raw, &DeclaredStyle::max_height,
       &DeclaredStyle::max_height_raw},
  };
  // Undeclared sizes are skipped before the reset, so an earlier pending text survives unless this
  // declaration really replaces the value.
  for (const Physical& s : kPhysical) {
    const Length& v = d.*s.value;
    if (!v.is_set()) continue;
    length_rule(t.*s.field, v, c.p.*s.field, Length::auto_());
    (t.*s.raw).reset();
  }

  // Logical sizes after the physical ones, so they win. Index into
  // kPhysical: 0 width, 1 min-width, 2 max-width, 3 height, 4 min-height,
  // 5 max-height.
  const bool vertical = t.writing_mode != WritingMode::HorizontalTb;
  // Each logical size has one slot for horizontal and one for vertical writing. The numbers index
  // kPhysical, so its rows must not be reordered without changing them here.
  struct Logical {
    Length DeclaredStyle::*value;
    DeclaredStyle::OptText DeclaredStyle::*declared_raw;
    std::size_t horizontal;  // the physical slot in horizontal writing
    std::size_t vertical;
  };
  static constexpr Logical kLogical[6] = {
      {&DeclaredStyle::inline_size, &DeclaredStyle::inline_size_raw, 0, 3},
      {&DeclaredStyle::block_size, &DeclaredStyle::block_size_raw, 3, 0},
      {&DeclaredStyle::min_inline_size, &DeclaredStyle::min_inline_size_raw, 1, 4},
      {&DeclaredStyle::min_block_size, &DeclaredStyle::min_block_size_raw, 4, 1},
      {&DeclaredStyle::max_inline_size, &DeclaredStyle::max_inline_size_raw, 2, 5},
      {&DeclaredStyle::max_block_size, &DeclaredStyle::max_block_size_raw, 5, 2},
  };
  // In vertical writing inline-size has slot 3 and lands in height. Inherit reads the same
  // physical field of the parent, here its height, whatever the parent's own writing mode is.
  for (const Logical& s : kLogical) {
    const Length& v = d.*s.value;
    if (!v.is_set()) continue;
    const Physical& target = kPhysical[vertical ? s.vertical : s.horizontal];
    length_rule(t.*target.field, v, c.p.*target.field, Length::auto_());
    (t.*target.raw).reset();
  }

  // Written after both value passes, which would otherwise reset them. Where a physical and a
  // logical text share a slot, the logical one is stored last and stays.
  for (const Physical& s : kPhysical) {
    if (const auto& raw = d.*s.declared_raw) t.*s.raw = *raw;
  }
  for (const Logical& s : kLogical) {
    if (const auto& raw = d.*s.declared_raw) {
      t.*kPhysical[vertical ? s.vertical : s.horizontal].raw = *raw;
    }
  }
}

// An empty hyphenate_character stands for auto, so auto and initial both clear it. Text is stored
// as written, including an empty string, which is not the same as no string.
void apply_hyphenate_character(const ApplyContext& c) {
  const HyphenateCharacterValue& v = c.d.hyphenate_character;
  switch (v.kind) {
    case HyphenateCharacterValue::Kind::Text: c.t.hyphenate_character = v.text; break;
    case HyphenateCharacterValue::Kind::Inherit: c.t.hyphenate_character = c.p.hyphenate_character; break;
    case HyphenateCharacterValue::Kind::Auto:
    case HyphenateCharacterValue::Kind::Initial:
      c.t.hyphenate_character.reset();
      break;
    case HyphenateCharacterValue::Kind::NotSet: break;
  }
  apply_raw(c.t.hyphenate_character_raw, v.is_set(), c.d.hyphenate_character_raw);
}

// --- Step 5: borders and effects -------------------------------------------------

constexpr PhysicalSide kTrblSides[4] = {PhysicalSide::Top, PhysicalSide::Right, PhysicalSide::Bottom,
                                        PhysicalSide::Left};

// The logical sides only when the record declares one (kStepLogicalSides).
void apply_border_widths(const ApplyContext& c, bool logical) {
  // Physical widths go in first. Logical ones follow and can replace them, which needs the writing
  // mode and direction of this element to be settled already.
  resolve_length_group(c.t.border_width, c.d.border_width.lengths, c.p.border_width, Length::initial());
  if (!logical) {
    // The null pointer says that no logical side takes part; only the physical lengths decide
    // which references are dropped.
    drop_box_refs(c.t, BoxGroup::BorderWidth, c.d.border_width.lengths, nullptr);
    return;
  }
  const auto sides = logical_quad(c.d.border_inline_start_width, c.d.border_inline_end_width,
                                  c.d.border_block_start_width, c.d.border_block_end_width);
  resolve_length_group_b(c.t.border_width, c.p.border_width, sides, c.t.writing_mode, c.t.direction,
                         Length::initial());
  drop_box_refs(c.t, BoxGroup::BorderWidth, c.d.border_width.lengths, &sides);
}

// Works from general to specific: the colour for all sides, its text, single side colours, then
// single side texts. Each stage may overwrite the one before, so the order decides which
// declaration counts.
void apply_border_colors(const ApplyContext& c) {
  ComputedStyle& t = c.t;
  const DeclaredStyle& d = c.d;
  const StyleColor& whole = d.border_color;
  if (whole.is_set()) {
    Color value;
    switch (whole.kind) {
      case StyleColor::Kind::Rgb: value = whole.color; break;
      // A parent without a border colour of its own hands down its text colour, not the text
      // colour of this element.
      case StyleColor::Kind::Inherit: value = c.p.border_color ? *c.p.border_color : c.p.color; break;
      case StyleColor::Kind::CurrentColor: value = t.color; break;
      default: value = Color{}; break;
    }
    t.border_color = value;
    // A plain value replaces an earlier pending text, so the var() pass
    // cannot overwrite it.
    t.border_color_raw.reset();
    for (const PhysicalSide side : kTrblSides) {
      border_side_color(t, side) = value;
      border_side_color_raw(t, side).reset();
    }
  }
  // The pending text is copied to every side as well, so each side can be resolved, or replaced by
  // a later stage, on its own.
  if (d.border_color_raw) {
    t.border_color_raw = *d.border_color_raw;
    for (const PhysicalSide side : kTrblSides) border_side_color_raw(t, side) = *d.border_color_raw;
  }
  const StyleColor* sides[4] = {&d.border_top_color, &d.border_right_color, &d.border_bottom_color,
                                &d.border_left_color};
  const DeclaredStyle::OptText* side_raws[4] = {&d.border_top_color_raw, &d.border_right_color_raw,
                                                &d.border_bottom_color_raw, &d.border_left_color_raw};
  // A plain side colour also clears the text that the shorthand has just put on that side. With
  // var() for the whole border and red for the top, the top keeps red while the other three sides
  // keep the text.
  for (std::size_t i = 0; i < 4; ++i) {
    if (!sides[i]->is_set()) continue;
    set_border_side_value(t, kTrblSides[i], *sides[i], c.p);
    border_side_color_raw(t, kTrblSides[i]).reset();
  }
  // Side texts need a loop of their own after all resets; stored earlier, they would be lost to
  // the reset in the loop above.
  for (std::size_t i = 0; i < 4; ++i) {
    if (*side_raws[i]) border_side_color_raw(t, kTrblSides[i]) = **side_raws[i];
  }
}

// Runs after the physical colours, so it wins for a side that both declare. The mapping uses the
// direction and writing mode of this element. Values again precede texts, because storing a value
// resets the text of its side.
void apply_border_logical_colors(const ApplyContext& c) {
  ComputedStyle& t = c.t;
  const DeclaredStyle& d = c.d;
  const StyleColor* logical[4] = {&d.border_inline_start_color, &d.border_inline_end_color,
                                  &d.border_block_start_color, &d.border_block_end_color};
  const DeclaredStyle::OptText* logical_raws[4] = {
      &d.border_inline_start_color_raw, &d.border_inline_end_color_raw, &d.border_block_start_color_raw,
      &d.border_block_end_color_raw};
  for (std::size_t i = 0; i < 4; ++i) {
    if (!logical[i]->is_set()) continue;
    const PhysicalSide side = logical_side(i, t.direction, t.writing_mode);
    set_border_side_value(t, side, *logical[i], c.p);
    border_side_color_raw(t, side).reset();
  }
  for (std::size_t i = 0; i < 4; ++i) {
    if (*logical_raws[i]) set_border_side_text(t, logical_side(i, t.direction, t.writing_mode), **logical_raws[i]);
  }
}

// Every code but kNotSet is stored unchanged. A stored style also drops the reference kept for
// that side, since an older reference must not replace the new value later.
void apply_border_styles(const ApplyContext& c) {
  for (std::size_t i = 0; i < 4; ++i) {
    if (c.d.border_style[i] == border_style_code::kNotSet) continue;
    c.t.border_style[i] = c.d.border_style[i];
    drop_border_style_ref(c.t, i);
  }
  const std::uint8_t logical[4] = {c.d.border_inline_start_style, c.d.border_inline_end_style,
                                   c.d.border_block_start_style, c.d.border_block_end_style};
  for (std::size_t i = 0; i < 4; ++i) {
    if (logical[i] == border_style_code::kNotSet) continue;
    // The array is indexed by physical side, so the logical slot is first mapped to a side and
    // then to its index. Using i directly would be right only when the two orders happened to
    // agree.
    const std::size_t side = quad_index(logical_side(i, c.t.direction, c.t.writing_mode));
    c.t.border_style[side] = logical[i];
    drop_border_style_ref(c.t, side);
  }
}

// Width and offset start from zero and follow the common length rule. The style is a byte that is
// copied as it stands, with only the not-set marker skipped.
void apply_outline(const ApplyContext& c) {
  length_rule(c.t.outline_width, c.d.outline_width, c.p.outline_width, Length::zero());
  apply_raw(c.t.outline_width_raw, c.d.outline_width.is_set(), c.d.outline_width_raw);
  length_rule(c.t.outline_offset, c.d.outline_offset, c.p.outline_offset, Length::zero());
  apply_raw(c.t.outline_offset_raw, c.d.outline_offset.is_set(), c.d.outline_offset_raw);
  if (c.d.outline_style != kOutlineStyleNotSet) c.t.outline_style = c.d.outline_style;
  apply_raw(c.t.outline_style_raw, c.d.outline_style != kOutlineStyleNotSet, c.d.outline_style_raw);
  apply_raw(c.t.outline_color_raw, c.d.outline_color.is_set(), c.d.outline_color_raw);
  const StyleColor& oc = c.d.outline_color;
  switch (oc.kind) {
    case StyleColor::Kind::Rgb: c.t.outline_color = oc.color; break;
    // A parent without an outline colour passes on its own text colour. With red text on the
    // parent and blue text here, inherit gives a red outline.
    case StyleColor::Kind::Inherit: c.t.outline_color = c.p.outline_color ? *c.p.outline_color : c.p.color; break;
    // No colour of its own: the outline follows the text colour.
    case StyleColor::Kind::Initial:
    case StyleColor::Kind::CurrentColor:
      c.t.outline_color.reset();
      break;
    case StyleColor::Kind::NotSet: break;
  }
  copy_flag(c.t.outline_visible, c.d.outline_visible);
}

void apply_table_fields(const ApplyContext& c) {
  copy_byte(c.t.border_collapse, c.d.border_collapse);
  copy_rule(c.t.caption_side, c.d.caption_side);
  // Both axes belong to one declaration, but each follows the length rule separately, so one may
  // inherit while the other has a length.
  if (c.d.border_spacing.is_set()) {
    length_rule(c.t.border_spacing[0], c.d.border_spacing.horizontal, c.p.border_spacing[0], Length::zero());
    length_rule(c.t.border_spacing[1], c.d.border_spacing.vertical, c.p.border_spacing[1], Length::zero());
  }
  copy_byte(c.t.table_layout, c.d.table_layout);
  copy_byte(c.t.empty_cells, c.d.empty_cells);
  // The first horizontal radius stands for the whole declaration: when it is set all corners are
  // copied, when it is not the others are ignored. A declared radius must therefore always fill
  // that entry.
  if (c.d.border_radius.horizontal[0].is_set()) {
    c.t.border_radius = c.d.border_radius;
    c.t.border_radius_raw.reset();
  }
}

// Like the backgrounds, the full list is applied after the single value and decides. Afterwards
// box_shadow_first is the front of the list, or empty when the list is.
void apply_box_shadow(const ApplyContext& c) {
  if (c.d.box_shadow_first) c.t.box_shadow_first = *c.d.box_shadow_first;
  if (c.d.box_shadow) {
    c.t.box_shadow = *c.d.box_shadow;
    if (c.t.box_shadow.empty()) {
      c.t.box_shadow_first.reset();
    } else {
      c.t.box_shadow_first = c.t.box_shadow.front();
    }
  }
}

// The tolerance is absolute: a factor of 1.0000005 still counts as 1. NaN gives false, so a filter
// that contains it is never taken for neutral.
bool near(float value, float target) { return std::fabs(value - target) <= 1e-6f; }

// Neutral means that the filter changes nothing: factors at 1, amounts and angle at 0, no blur and
// no shadow. A hue rotation by a full turn is not recognised as such, only one near 0.
bool is_neutral(const PaintFilterSpec& f) {
  return near(f.saturate, 1.0f) && near(f.brightness, 1.0f) && near(f.contrast, 1.0f) && near(f.opacity, 1.0f) &&
         near(f.invert, 0.0f) && near(f.sepia, 0.0f) && near(f.hue_rotate, 0.0f) && f.blur_radius.raw() <= 0 &&
         f.drop_shadows.empty();
}

// The text wins over the parsed form, because em and rem lengths depend on this element. The font
// sizes and the text colour in c.t must therefore be final before this runs.
void apply_filter(const ApplyContext& c, std::optional<PaintFilterSpec>& target,
                  const DeclaredStyle::OptText& text, const util::HeapOptional<PaintFilterSpec>& parsed) {
  std::optional<PaintFilterSpec> spec;
  if (text) {
    // Re-read against this element's own font sizes.
    spec = parse_filter_list(*text, c.t.font_size, c.t.root_font_size);
    // A text that cannot be read leaves the earlier filter in place; the parsed form is not tried
    // instead.
    if (!spec) return;
  } else if (parsed) {
    spec = *parsed;
  } else {
    return;
  }
  // Shadows in currentcolor are settled here. The colour is stored opaque and its alpha apart as
  // the opacity: a text colour with alpha 0.5 gives the opaque colour and opacity 0.5. Clearing
  // the flag marks the colour as fixed.
  for (FilterDropShadowSpec& shadow : spec->drop_shadows) {
    if (!shadow.color_is_current_color) continue;
    shadow.color = c.t.color.opaque();
    shadow.opacity = c.t.color.a;
    shadow.color_is_current_color = false;
  }
  // A filter without effect is stored as no filter at all, so brightness(1) removes an earlier
  // blur and readers need to test only whether a filter is present.
  if (is_neutral(*spec)) {
    target.reset();
  } else {
    target = std::move(spec);
  }
}

// Both filters take the same path and differ only in target and source. The fields in this group
// are independent of each other, so their order here carries no meaning.
void apply_effects(const ApplyContext& c) {
  apply_filter(c, c.t.paint_filter, c.d.paint_filter_raw, c.d.paint_filter);
  apply_filter(c, c.t.backdrop_filter, c.d.backdrop_filter_raw, c.d.backdrop_filter);
  copy_flag(c.t.will_change_backdrop_root, c.d.will_change_backdrop_root);
  copy_flag(c.t.mask_backdrop_root, c.d.mask_backdrop_root);
  copy_rule(c.t.mix_blend_mode, c.d.mix_blend_mode);
  switch (c.d.isolation) {
    case IsolationValue::Auto: c.t.isolation = false; break;
    case IsolationValue::Isolate: c.t.isolation = true; break;
    case IsolationValue::Inherit: c.t.isolation = c.p.isolation; break;
    case IsolationValue::Initial: c.t.isolation = false; break;
    case IsolationValue::NotSet: break;
  }
  const OpacityValue& o = c.d.opacity;
  switch (o.kind) {
    // NaN would reach the PDF graphics state: it takes the initial 1.
    case OpacityValue::Kind::Number:
      // Tested for NaN first, since NaN fails both comparisons and would pass through the clamp.
      // Examples: -0.2 gives 0, 1.5 gives 1.
      c.t.opacity = std::isnan(o.value) ? 1.0f : (o.value < 0.0f ? 0.0f : (o.value > 1.0f ? 1.0f : o.value));
      break;
    case OpacityValue::Kind::Inherit: c.t.opacity = c.p.opacity; break;
    case OpacityValue::Kind::Initial: c.t.opacity = 1.0f; break;
    case OpacityValue::Kind::NotSet: break;
  }
}

void apply_containers_and_clip(const ApplyContext& c) {
  list_rule(c.t.container_names, c.d.container_names, c.p.container_names);
  coded_rule(c.t.container_type, c.d.container_type, container_type::kInherit, c.p.container_type,
             container_type::kNormal);

  const ClipPathValue& v = c.d.clip_path;
  // Leaving early also protects clip_path_inset, which is reset further down and has to survive
  // when no clip-path is declared.
  if (!v.is_set()) return;
  if (v.has_shape()) {
    c.t.clip_path = v.shape;
    c.t.clip_path_box = v.reference_box;
  } else if (v.kind == ClipPathValue::kInherit) {
    // The shape and its reference box are inherited as a pair, since the box says what the shape
    // is measured against.
    c.t.clip_path = c.p.clip_path;
    c.t.clip_path_box = c.p.clip_path_box;
  } else {
    c.t.clip_path.reset();
    c.t.clip_path_box = GeometryBox::BorderBox;
  }
  // The inset rectangle is derived from the shape and never copied from the parent. It is
  // recomputed for every declared clip-path, inherited ones included, and stays empty for a shape
  // of another kind.
  c.t.clip_path_inset.reset();
  if (c.t.clip_path) {
    if (const auto* inset = std::get_if<ClipPathShape::Inset>(&c.t.clip_path->v)) c.t.clip_path_inset = inset->rect;
  }
}

// White-space, display and visibility know inherit and initial. Position and box-sizing use the
// plain copy, and z-index is replaced only when a number was declared.
void apply_display(const ApplyContext& c) {
  enum_rule(c.t.white_space, c.d.white_space, c.p.white_space, WhiteSpace::Normal);
  apply_raw(c.t.white_space_raw, c.d.white_space.is_set(), c.d.white_space_raw);
  enum_rule(c.t.display, c.d.display, c.p.display, Display::Inline);
  enum_rule(c.t.visibility, c.d.visibility, c.p.visibility, Visibility::Visible);
  copy_rule(c.t.position, c.d.position);
  copy_optional(c.t.z_index, c.d.z_index);
  copy_rule(c.t.box_sizing, c.d.box_sizing);
}

// Physical sides are applied first and logical ones second, so a logical inset wins when both name
// the same side. The mapping reads direction and writing mode from c.t, which must be set by then.
void apply_insets(const ApplyContext& c) {
  const Length* physical[4] = {&c.d.inset_top, &c.d.inset_right, &c.d.inset_bottom, &c.d.inset_left};
  const DeclaredStyle::OptText* raws[4] = {&c.d.inset_top_raw, &c.d.inset_right_raw, &c.d.inset_bottom_raw,
                                           &c.d.inset_left_raw};
  for (std::size_t i = 0; i < 4; ++i) {
    if (physical[i]->is_set()) set_inset_side(c.t, kTrblSides[i], *physical[i], c.p);
  }
  const Length* logical[4] = {&c.d.inset_inline_start, &c.d.inset_inline_end, &c.d.inset_block_start,
                              &c.d.inset_block_end};
  for (std::size_t i = 0; i < 4; ++i) {
    if (logical[i]->is_set()) {
      set_inset_side(c.t, logical_side(i, c.t.direction, c.t.writing_mode), *logical[i], c.p);
    }
  }
  // The texts come last, so a declared text ends up stored whatever the two value loops did to
  // that side.
  for (std::size_t i = 0; i < 4; ++i) {
    if (*raws[i]) inset_raw_of(c.t, kTrblSides[i]) = **raws[i];
  }
}

void apply_flex_and_grid(const ApplyContext& c) {
  enum_rule(c.t.flex_direction, c.d.flex_direction, c.p.flex_direction, FlexDirection::Row);
  enum_rule(c.t.flex_wrap, c.d.flex_wrap, c.p.flex_wrap, FlexWrap::NoWrap);
  length_rule(c.t.flex_basis, c.d.flex_basis, c.p.flex_basis, Length::auto_());
  apply_raw(c.t.flex_basis_raw, c.d.flex_basis.is_set(), c.d.flex_basis_raw);
  copy_optional(c.t.order, c.d.order);
  enum_rule(c.t.justify_content, c.d.justify_content, c.p.justify_content, JustifyContent::FlexStart);
  enum_rule(c.t.align_items, c.d.align_items, c.p.align_items, AlignItems::Stretch);
  copy_rule(c.t.align_self, c.d.align_self);
  enum_rule(c.t.align_content, c.d.align_content, c.p.align_content, JustifyContent::FlexStart);
  // Separates "not declared" from zero: an absent value leaves the field, 0 clears it, any other
  // number is stored. A reader therefore finds either a positive number or nothing.
  auto count = [](std::optional<std::uint64_t>& target, const std::optional<std::uint64_t>& v) {
    if (!v) return;
    if (*v == 0) {
      target.reset();
    } else {
      target = *v;
    }
  };
  count(c.t.grid_columns, c.d.grid_columns);
  count(c.t.grid_rows, c.d.grid_rows);
  count(c.t.grid_column_start, c.d.grid_column_start);
  count(c.t.grid_row_start, c.d.grid_row_start);
  length_rule(c.t.gap, c.d.gap, c.p.gap, Length::zero());
  apply_raw(c.t.gap_raw, c.d.gap.is_set(), c.d.gap_raw);
  // Negative factors are raised to 0, so -1 gives 0. An absent value leaves the factor untouched.
  auto positive = [](float& target, const std::optional<float>& v) {
    if (v) target = *v > 0.0f ? *v : 0.0f;  // NaN gives 0
  };
  positive(c.t.flex_grow, c.d.flex_grow);
  positive(c.t.flex_shrink, c.d.flex_shrink);
  // An optional number has no room for an inherit state, so these three properties carry it in a
  // bit mask. The bits are read last and win over a number stored above.
  if ((c.d.flex_inherit & flex_inherit::kGrow) != 0) c.t.flex_grow = c.p.flex_grow;
  if ((c.d.flex_inherit & flex_inherit::kShrink) != 0) c.t.flex_shrink = c.p.flex_shrink;
  if ((c.d.flex_inherit & flex_inherit::kOrder) != 0) c.t.order = c.p.order;
}

// The two axis bytes are the source, and the combined overflow field is derived from them. Logical
// axes follow the physical ones and win; in vertical writing the inline axis is y and the block
// axis is x.
void apply_overflow_and_object(const ApplyContext& c) {
  const bool vertical = c.t.writing_mode != WritingMode::HorizontalTb;
  bool any = false;
  auto axis = [&](std::uint8_t& target, std::uint8_t v) {
    if (v == kByteNotSet) return;
    // Any declared byte is reduced to 0 or 1, and the flag notes that the combined field has to be
    // derived again.
    target = v != 0 ? 1 : 0;
    any = true;
  };
  axis(c.t.overflow_x, c.d.overflow_x);
  axis(c.t.overflow_y, c.d.overflow_y);
  axis(vertical ? c.t.overflow_y : c.t.overflow_x, c.d.overflow_inline);
  axis(vertical ? c.t.overflow_x : c.t.overflow_y, c.d.overflow_block);
  // A clipped x axis makes the whole Hidden; otherwise the y byte is cast, so Overflow has to
  // number its values to match that byte. Without a declared axis the earlier combined value
  // stays.
  if (any) c.t.overflow = c.t.overflow_x != 0 ? Overflow::Hidden : static_cast<Overflow>(c.t.overflow_y);

  enum_rule(c.t.object_fit, c.d.object_fit, c.p.object_fit, ObjectFit::Fill);
  switch (c.d.object_position.state) {
    case ObjectPositionValue::State::Value: c.t.object_position = c.d.object_position.position; break;
    case ObjectPositionValue::State::Inherit: c.t.object_position = c.p.object_position; break;
    case ObjectPositionValue::State::Initial:
      // The initial position is the centre on both axes.
      c.t.object_position = BackgroundPosition{PositionComponent::center(), PositionComponent::center()};
      break;
    case ObjectPositionValue::State::NotSet: break;
  }
}

// Margins, then paddings: physical sides first, then (when the record
// declares any) the logical ones mapped by the (new) writing mode and
// direction.
void apply_margins(const ApplyContext& c, bool logical) {
  ComputedStyle& t = c.t;
  const DeclaredStyle& d = c.d;
  // The physical margins are stored whatever the logical ones say; those are laid over them below.
  resolve_length_group(t.margin, d.margin.lengths, c.p.margin);
  if (!logical) {
    drop_box_refs(t, BoxGroup::Margin, d.margin.lengths, nullptr);
    return;
  }
  // Logical sides that a later physical margin overrides are removed first. Without this the
  // second resolve call would put the older logical length back over the newer physical one.
  const auto sides = unless_overridden(
      logical_quad(d.margin_inline_start, d.margin_inline_end, d.margin_block_start, d.margin_block_end),
      d.margin_logical_yields, t.writing_mode, t.direction);
  resolve_length_group_b(t.margin, c.p.margin, sides, t.writing_mode, t.direction);
  // The filtered list is passed on, so a side that yielded counts as not set here too and only the
  // margins really applied are reported.
  drop_box_refs(t, BoxGroup::Margin, d.margin.lengths, &sides);
}

// Same sequence as for margins, with the padding's own lengths and masks: physical sides, filtered
// logical sides, then the references of the sides that changed.
void apply_paddings(const ApplyContext& c, bool logical) {
  ComputedStyle& t = c.t;
  const DeclaredStyle& d = c.d;
  resolve_length_group(t.padding, d.padding.lengths, c.p.padding);
  if (!logical) {
    drop_box_refs(t, BoxGroup::Padding, d.padding.lengths, nullptr);
    return;
  }
  const auto sides = unless_overridden(
      logical_quad(d.padding_inline_start, d.padding_inline_end, d.padding_block_start, d.padding_block_end),
      d.padding_logical_yields, t.writing_mode, t.direction);
  resolve_length_group_b(t.padding, c.p.padding, sides, t.writing_mode, t.direction);
  drop_box_refs(t, BoxGroup::Padding, d.padding.lengths, &sides);
}

void apply_alignment(const ApplyContext& c) {
  ComputedStyle& t = c.t;
  const DeclaredStyle& d = c.d;
  // Text-align is a plain copy, without the inherit and initial choices that the next two
  // properties have.
  copy_rule(t.text_align, d.text_align);
  enum_rule(t.text_align_last, d.text_align_last, c.p.text_align_last, TextAlignLast::Auto);
  enum_rule(t.text_justify, d.text_justify, c.p.text_justify, TextJustify::Auto);
  apply_raw(t.text_justify_raw, d.text_justify.is_set(), d.text_justify_raw);
}

void apply_wrapping(const ApplyContext& c) {
  ComputedStyle& t = c.t;
  const DeclaredStyle& d = c.d;
  enum_rule(t.hyphens, d.hyphens, c.p.hyphens, Hyphens::Manual);
  apply_raw(t.hyphens_raw, d.hyphens.is_set(), d.hyphens_raw);
  apply_hyphenate_character(c);
  enum_rule(t.text_wrap_mode, d.text_wrap_mode, c.p.text_wrap_mode, TextWrapMode::Wrap);
  apply_raw(t.text_wrap_mode_raw, d.text_wrap_mode.is_set(), d.text_wrap_mode_raw);
  enum_rule(t.text_wrap_style, d.text_wrap_style, c.p.text_wrap_style, TextWrapStyle::Auto);
  apply_raw(t.text_wrap_style_raw, d.text_wrap_style.is_set(), d.text_wrap_style_raw);
  copy_rule(t.vertical_align, d.vertical_align);
  // The length belongs to the keyword, so it is overwritten whenever the keyword is declared, with
  // whatever the declaration carries. A length from an earlier rule therefore cannot stay behind a
  // new keyword.
  if (d.vertical_align.is_set()) t.vertical_align_length = d.vertical_align_length;
  apply_raw(t.vertical_align_raw, d.vertical_align.is_set(), d.vertical_align_raw);
}

}  // namespace

void apply_background_and_font_fields(const ApplyContext& c) {
  apply_background_paint(c);
  apply_font_family(c);
}

// The steps mask lets a caller skip groups for which nothing is declared; a skipped group leaves
// its fields untouched. The decoration group copies the text colour, so that colour must be in
// place first.
void apply_text_fields(const ApplyContext& c, RecordSteps steps) {
  const auto run = [steps](RecordSteps part) { return (steps & part) != 0; };
  if (run(kStepFontStyle)) {
    apply_font_style(c);
    enum_rule(c.t.text_transform, c.d.text_transform, c.p.text_transform, TextTransform::None);
  }
  // Skipping this group also skips the rebuild of the composed transform, which is sound only
  // while the four source lists are unchanged.
  if (run(kStepTransforms)) apply_transforms(c);
  if (run(kStepDecorationLine)) apply_text_decoration_line(c);
  if (run(kStepDecorationRest)) {
    apply_text_decoration_color(c);
    apply_text_decoration_rest(c);
  }
  if (run(kStepShadowAndIndent)) apply_text_shadow_overflow_indent(c);
}

void apply_list_fields(const ApplyContext& c) {
  enum_rule(c.t.word_break, c.d.word_break, c.p.word_break, WordBreak::Normal);
  enum_rule(c.t.line_break, c.d.line_break, c.p.line_break, LineBreak::Auto);
  apply_raw(c.t.line_break_raw, c.d.line_break.is_set(), c.d.line_break_raw);
  // The type, its marker and its symbols come from one declaration and are replaced together. A
  // declaration without symbols clears those of an earlier one.
  if (c.d.list_style_type.is_set()) {
    c.t.list_style_type = c.d.list_style_type.type;
    c.t.list_style_marker = c.d.list_style_type.marker;
    c.t.list_style_symbols = c.d.list_style_symbols.as_optional();
  }
  apply_list_style_image(c);
  enum_rule(c.t.list_style_position, c.d.list_style_position, c.p.list_style_position,
            ListStylePosition::Outside);
}

// The flow group has to come first: it stores direction and writing mode, and the margins,
// paddings and sizes after it use them to place their logical values.
void apply_layout_fields(const ApplyContext& c, RecordSteps steps) {
  ComputedStyle& t = c.t;
  const DeclaredStyle& d = c.d;
  if ((steps & kStepLayoutFlow) != 0) {
    apply_tab_size(c);
    copy_rule(t.break_before, d.break_before);
    copy_rule(t.break_after, d.break_after);
    copy_rule(t.break_inside, d.break_inside);
    // The present count is passed in and assigned back, so an undeclared property ends unchanged.
    t.orphans = line_count(d.orphans, t.orphans, c.p.orphans);
    t.widows = line_count(d.widows, t.widows, c.p.widows);
    enum_rule(t.direction, d.direction, c.p.direction, Direction::Ltr);
    enum_rule(t.writing_mode, d.writing_mode, c.p.writing_mode, WritingMode::HorizontalTb);
  }
  // This bit starts nothing by itself. It only makes the margin and padding groups look at the
  // logical sides, so it has to be set together with theirs.
  const bool logical = (steps & kStepLogicalSides) != 0;
  if ((steps & kStepMargins) != 0) apply_margins(c, logical);
  if ((steps & kStepPaddings) != 0) apply_paddings(c, logical);
  if ((steps & kStepLayoutSizes) != 0) apply_sizes(c);
  if ((steps & kStepTextAlign) != 0) apply_alignment(c);
  if ((steps & kStepWrapping) != 0) apply_wrapping(c);
}

// Expects direction, writing mode, text colour and font sizes to be final, since logical sides,
// currentcolor and filter lengths are settled against them here.
void apply_box_fields(const ApplyContext& c, RecordSteps steps) {
  const auto run = [steps](RecordSteps part) { return (steps & part) != 0; };
  if (run(kStepBorderWidths)) apply_border_widths(c, run(kStepLogicalSides));
  // Physical border colours must stay ahead of the logical ones: both write the same four sides
  // and the later write wins.
  if (run(kStepBorderColors)) apply_border_colors(c);
  if (run(kStepBorderLogicalColors)) apply_border_logical_colors(c);
  if (run(kStepBorderStyles)) apply_border_styles(c);
  if (run(kStepOutlineAndTable)) {
    apply_outline(c);
    apply_table_fields(c);
  }
  if (run(kStepShadowEffectsClip)) {
    apply_box_shadow(c);
    apply_effects(c);
    apply_containers_and_clip(c);
  }
  if (run(kStepDisplay)) apply_display(c);
  // Unlike the border widths, the insets do not consult the logical-sides bit; their logical
  // lengths are examined whenever this group runs.
  if (run(kStepInsets)) apply_insets(c);
  if (run(kStepFlexGridOverflow)) {
    apply_flex_and_grid(c);
    apply_overflow_and_object(c);
  }
}

}  // namespace qv::style::detail
