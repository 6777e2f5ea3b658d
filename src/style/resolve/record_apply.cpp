/*
 * Applies one declared record to a computed style. cascade_from gathers its arguments in a context
 * of references and runs the steps in a fixed order, so a step reads the record, the parent and
 * whatever earlier steps have already written to the target. record_steps compares a record with
 * an empty one and returns a mask of the steps it needs; the mask can leave steps out but never
 * reorders them. Values that still hold var() travel beside the computed ones as pending texts,
 * and a declared plain value clears the pending text an earlier record left.
 */
#include "style/resolve/record_apply.h"

#include <cmath>

#include "style/resolve/detail/record_apply_steps.h"

namespace qv::style {

namespace detail {

namespace {

// factor × size in single precision; a non-finite factor or product is 0.
Pt float_product(float factor, Pt size) {
  if (!std::isfinite(factor)) return Pt();
  const float product = size.to_f32() * factor;
  // A finite factor can still overflow: 1e38 × 12 exceeds the float range of about 3.4e38, so the
  // product is infinite and the result is 0 rather than a conversion from infinity.
  if (!std::isfinite(product)) return Pt();
  return Pt::from_f32(product);
}

// Turns one declared spacing into points. `current` is what the target already holds and comes
// back for NotSet, so an undeclared spacing survives the step; `parent_value` serves inherit
// alone. Percentages and em both scale the element's own font size: 0.1em at 12pt gives 1.2pt. The
// result is a fixed length, which does not move if the font size changes afterwards.
Pt resolve_spacing(const Length& l, Pt current, Pt parent_value, Pt font_size, Pt root_font_size) {
  switch (l.kind) {
    case Length::Kind::Auto: return Pt();
    case Length::Kind::Pt: return l.mix.pt;
    case Length::Kind::Percent: return float_product(l.mix.percent, font_size);
    case Length::Kind::Em: return float_product(l.mix.em, font_size);
    case Length::Kind::Rem: return float_product(l.mix.rem, root_font_size);
    case Length::Kind::Calc:
      // apply_spacing finishes unit terms first; one left over has no base.
      if (l.has_unit_term()) return current;
      return Length::resolve_calc(l.mix, font_size, font_size, root_font_size);
    case Length::Kind::Inherit: return parent_value;
    case Length::Kind::Initial: return Pt();
    case Length::Kind::NotSet: return current;
  }
  return current;
}

// The argument is the parent's weight. 400 fails the first test and passes the second, giving 700;
// 600 passes neither and gives 900.
std::uint16_t bolder(std::uint16_t p) {
  if (p < 350) return 400;
  if (p < 550) return 700;
  return 900;
}

// Mirrors bolder with its own limits: a parent of 400 gives 100, 600 gives 400 and 900 gives 700.
std::uint16_t lighter(std::uint16_t p) {
  if (p < 550) return 100;
  if (p < 750) return 400;
  return 700;
}

}  // namespace

// Sizes are relative to the parent's font size, not to what the target holds, so two records that
// each declare 1.5em do not compound. A plain value beats a pending text in the same record,
// because the text is read only when no value is set.
void apply_font_size(const ApplyContext& c) {
  const FontSizeValue& v = c.d.font_size;
  if (!v.is_set()) {
    // A pending size starts from the parent's until the var() pass.
    if (c.d.font_size_raw) {
      // Later steps of the same call already see this provisional size; a letter spacing in em,
      // for one, is computed from it.
      c.t.font_size = c.parent_font_size;
      c.t.font_size_raw = *c.d.font_size_raw;
    }
    return;
  }
  // A plain size cancels a text left pending by an earlier record, which would otherwise still be
  // there to resolve over it.
  c.t.font_size_raw.reset();
  Pt size;
  switch (v.kind) {
    case FontSizeValue::Kind::Absolute: size = v.size; break;
    // Saturates at the Pt range: a wrapped product could turn a huge factor
    // into a small or negative size.
    case FontSizeValue::Kind::Scale: size = saturating_product(v.factor, c.parent_font_size); break;
    // The terms may mix units, so the sum gets every base at once: the parent's and the root's
    // font size and both sides of the viewport.
    case FontSizeValue::Kind::Sum:
      size = v.terms.to_pt(c.parent_font_size, c.root_font_size, c.viewport_width, c.viewport_height);
      break;
    case FontSizeValue::Kind::Inherit: size = c.parent_font_size; break;
    // The initial size is the root font size passed in by the caller, not a constant.
    case FontSizeValue::Kind::Initial: size = c.root_font_size; break;
    case FontSizeValue::Kind::NotSet: return;
  }
  // A negative result, such as a sum whose subtracted part is larger, falls back to the parent's
  // size. Zero passes this test and is replaced by the root size in apply_final_corrections, after
  // the other steps have used it.
  c.t.font_size = size.raw() >= 0 ? size : c.parent_font_size;
}

// Follows the pattern of apply_font_size: a set value clears the pending text, while a pending
// text starts from the parent's line height.
void apply_line_height(const ApplyContext& c) {
  const LineHeight& v = c.d.line_height;
  if (!v.is_set()) {
    if (c.d.line_height_raw) {
      c.t.line_height = c.parent_line_height;
      c.t.line_height_raw = *c.d.line_height_raw;
    }
    return;
  }
  c.t.line_height_raw.reset();
  switch (v.kind) {
    case LineHeight::Kind::Number:
    case LineHeight::Kind::Length:
    case LineHeight::Kind::Multiple:
    case LineHeight::Kind::Terms:
      // These kinds are stored as declared, not turned into points, so nothing here depends on the
      // font size.
      c.t.line_height = v;
      break;
    case LineHeight::Kind::Inherit: c.t.line_height = c.parent_line_height; break;
    // NotSet has already returned above, so what reaches this branch is a set value outside the
    // listed kinds, and it becomes normal.
    default: c.t.line_height = LineHeight::normal(); break;
  }
}

// Has to run ahead of the background step, which reads the target's colour for currentcolor.
void apply_color(const ApplyContext& c) {
  const StyleColor& v = c.d.color;
  switch (v.kind) {
    case StyleColor::Kind::Rgb: c.t.color = v.color; break;
    case StyleColor::Kind::Inherit: c.t.color = c.p.color; break;
    case StyleColor::Kind::Initial: c.t.color = Color{}; break;
    // As the value of color itself, currentcolor changes nothing: the target keeps the colour it
    // has.
    case StyleColor::Kind::CurrentColor:
    case StyleColor::Kind::NotSet:
      break;
  }
  // Unlike the font size, a text in the record is copied even when a value is set too: apply_raw
  // clears first and copies second.
  apply_raw(c.t.color_raw, v.is_set(), c.d.color_raw);
  follow_text_color(c.t);
}

void apply_background_color(const ApplyContext& c) {
  const StyleColor& v = c.d.background;
  switch (v.kind) {
    case StyleColor::Kind::Rgb: c.t.background = v.color; break;
    case StyleColor::Kind::Inherit: c.t.background = c.p.background; break;
    // The background is optional, and its initial state is the absence of a colour rather than a
    // transparent one.
    case StyleColor::Kind::Initial: c.t.background.reset(); break;
    // Takes the colour as it stands now, as a plain value; a later change of the text colour does
    // not reach it.
    case StyleColor::Kind::CurrentColor: c.t.background = c.t.color; break;
    case StyleColor::Kind::NotSet: break;
  }
  apply_raw(c.t.background_raw, v.is_set(), c.d.background_raw);
}

// Bolder and lighter start from the parent's weight, never the target's. With a parent of 400, two
// records that both say bolder give 700 and not 900.
void apply_font_weight(const ApplyContext& c) {
  const FontWeightValue& v = c.d.font_weight;
  const std::uint16_t parent = c.p.font_weight;
  switch (v.kind) {
    case FontWeightValue::Kind::Absolute: c.t.font_weight = v.weight; break;
    case FontWeightValue::Kind::Inherit: c.t.font_weight = parent; break;
    case FontWeightValue::Kind::Initial: c.t.font_weight = 400; break;
    case FontWeightValue::Kind::Bolder: c.t.font_weight = bolder(parent); break;
    case FontWeightValue::Kind::Lighter: c.t.font_weight = lighter(parent); break;
    case FontWeightValue::Kind::NotSet: break;
  }
  apply_raw(c.t.font_weight_raw, v.is_set(), c.d.font_weight_raw);
}

// Needs the font size and the face settled first, because em, percentages and the ex and ch units
// are all measured on the style being built.
void apply_spacing(const ApplyContext& c) {
  // A spacing is settled as the record applies: a term in ex or ch takes
  // the face the style names by then, a page unit the page.
  const auto finished = [&c](const Length& l) {
    if (!l.has_unit_term()) return l;
    const bool face_unit = l.unit == LengthUnitTerm::Ex || l.unit == LengthUnitTerm::Ch;
    // The face is asked for only when the unit is ex or ch. A page unit gets default face sizes
    // and reads the viewport instead, which spares a call to the font source.
    const FontUnitSizes face = face_unit ? face_of(c, c.t) : FontUnitSizes{};
    return finish_unit_length(l, face, c.viewport_width, c.viewport_height);
  };
  // Both spacings are recomputed whenever the step runs. One the record does not declare passes
  // through as NotSet and comes back unchanged, so declaring word spacing alone leaves letter
  // spacing as it was.
  c.t.letter_spacing = resolve_spacing(finished(c.d.letter_spacing), c.t.letter_spacing, c.p.letter_spacing,
                                       c.t.font_size, c.root_font_size);
  c.t.word_spacing = resolve_spacing(finished(c.d.word_spacing), c.t.word_spacing, c.p.word_spacing, c.t.font_size,
                                     c.root_font_size);
  apply_raw(c.t.letter_spacing_raw, c.d.letter_spacing.is_set(), c.d.letter_spacing_raw);
  apply_raw(c.t.word_spacing_raw, c.d.word_spacing.is_set(), c.d.word_spacing_raw);
}

void copy_raw(ComputedStyle::OptText& target, const std::string& text) { target = text; }

// cascade_from calls this for each record, whatever the mask says, so these limits hold when it
// returns: at least one orphan, at least one widow and a font size above zero.
void apply_final_corrections(ComputedStyle& t, Pt root_font_size) {
  if (t.orphans == 0) t.orphans = 1;
  if (t.widows == 0) t.widows = 1;
  if (t.font_size.raw() <= 0) t.font_size = root_font_size;
}

}  // namespace detail

namespace {

// True when any of the fields differs from its not-set value.
template <class... F>
bool any_set(const DeclaredStyle& d, const DeclaredStyle& empty, F DeclaredStyle::*... fields) {
  // Folds over pointers to members, so one call can list fields of unrelated types; each needs
  // only an operator!=. It stops at the first difference.
  return ((d.*fields != empty.*fields) || ...);
}

}  // namespace

// The result is the mask that the longer cascade_from takes. A clear bit says that each field
// listed for that step equals its value in an empty record, so a step that starts to read another
// field needs that field listed here, or a record declaring it alone would skip the step.
RecordSteps record_steps(const DeclaredStyle& d) {
  using D = DeclaredStyle;
  using namespace detail;
  // Built once and shared by later calls; C++ makes this first initialisation safe between
  // threads.
  static const DeclaredStyle kEmpty = DeclaredStyle::empty();  // constant after its first initialisation
  const DeclaredStyle& e = kEmpty;
  RecordSteps steps = 0;
  const auto need = [&steps](RecordSteps step, bool set) {
    if (set) steps |= step;
  };
  // Each list names every field its step (or part) reads from the record.
  need(kStepFontSize, any_set(d, e, &D::font_size, &D::font_size_raw));
  need(kStepLineHeight, any_set(d, e, &D::line_height, &D::line_height_raw));
  need(kStepColor, any_set(d, e, &D::color, &D::color_raw));
  need(kStepBackgroundColor, any_set(d, e, &D::background, &D::background_raw));
  // Each pending text is listed beside its value, as font_family_raw is here: a record that holds
  // only a var() text must still run the step that stores it.
  need(kStepBackgroundAndFont,
       any_set(d, e, &D::background_blend_modes, &D::background_clips, &D::background_origins,
               &D::background_layers, &D::background_paint, &D::background_positions, &D::background_repeats,
               &D::background_sizes, &D::font_family, &D::font_family_raw));
  need(kStepFontWeight, any_set(d, e, &D::font_weight, &D::font_weight_raw));
  need(kStepFontStyle, any_set(d, e, &D::font_style, &D::font_style_raw, &D::text_transform));
  // The separate parts and the transform list share one bit because they are joined into a single
  // transform: a change to one part needs the whole join again.
  need(kStepTransforms, any_set(d, e, &D::translate, &D::translate_raw, &D::rotate, &D::rotate_raw, &D::scale,
                                &D::scale_raw, &D::transform_list, &D::transform_raw, &D::transform_origin));
  need(kStepDecorationLine, any_set(d, e, &D::text_decoration));
  need(kStepDecorationRest,
       any_set(d, e, &D::text_decoration_color, &D::text_decoration_color_raw, &D::text_decoration_thickness,
               &D::text_decoration_thickness_raw, &D::text_decoration_style, &D::text_underline_offset,
               &D::text_underline_offset_raw, &D::text_underline_position, &D::text_underline_position_raw));
  need(kStepShadowAndIndent, any_set(d, e, &D::text_shadow, &D::text_shadow_raw, &D::text_overflow, &D::text_indent,
                                     &D::text_indent_raw, &D::text_indent_hanging, &D::text_indent_each_line));
  need(kStepQuotesContent,
       any_set(d, e, &D::quotes, &D::content, &D::counter_reset, &D::counter_increment, &D::counter_set));
  need(kStepLists, any_set(d, e, &D::word_break, &D::line_break, &D::line_break_raw, &D::list_style_type,
                           &D::list_style_symbols, &D::list_style_image, &D::list_style_position));
  need(kStepSpacing, any_set(d, e, &D::letter_spacing, &D::word_spacing));
  need(kStepLayoutFlow, any_set(d, e, &D::tab_size, &D::break_before, &D::break_after, &D::break_inside,
                                &D::orphans, &D::widows, &D::direction, &D::writing_mode));
  // Compares the lengths alone and leaves margin.raw to kStepBoxRefs. A record whose only margin
  // entry is that raw text therefore runs the late reference step and not this one. Paddings and
  // border widths are split the same way.
  need(kStepMargins, d.margin.lengths != e.margin.lengths ||
                         any_set(d, e, &D::margin_inline_start, &D::margin_inline_end, &D::margin_block_start,
                                 &D::margin_block_end));
  need(kStepPaddings, d.padding.lengths != e.padding.lengths ||
                          any_set(d, e, &D::padding_inline_start, &D::padding_inline_end, &D::padding_block_start,
                                  &D::padding_block_end));
  need(kStepLayoutSizes,
       any_set(d, e, &D::width, &D::height, &D::min_width, &D::max_width, &D::min_height, &D::max_height,
               &D::inline_size, &D::block_size, &D::min_inline_size, &D::min_block_size, &D::max_inline_size,
               &D::max_block_size, &D::width_raw, &D::height_raw, &D::min_width_raw, &D::max_width_raw,
               &D::min_height_raw, &D::max_height_raw, &D::inline_size_raw, &D::block_size_raw,
               &D::min_inline_size_raw, &D::min_block_size_raw, &D::max_inline_size_raw, &D::max_block_size_raw));
  need(kStepTextAlign, any_set(d, e, &D::text_align, &D::text_align_last, &D::text_justify, &D::text_justify_raw));
  need(kStepWrapping, any_set(d, e, &D::hyphens, &D::hyphens_raw, &D::hyphenate_character, &D::hyphenate_character_raw,
                              &D::text_wrap_mode, &D::text_wrap_mode_raw, &D::text_wrap_style, &D::text_wrap_style_raw,
                              &D::vertical_align, &D::vertical_align_raw));
  need(kStepBorderWidths,
       d.border_width.lengths != e.border_width.lengths ||
           any_set(d, e, &D::border_inline_start_width, &D::border_inline_end_width, &D::border_block_start_width,
                   &D::border_block_end_width));
  need(kStepBorderColors,
       any_set(d, e, &D::border_color, &D::border_color_raw, &D::border_top_color, &D::border_right_color,
               &D::border_bottom_color, &D::border_left_color, &D::border_top_color_raw, &D::border_right_color_raw,
               &D::border_bottom_color_raw, &D::border_left_color_raw));
  need(kStepBorderLogicalColors,
       any_set(d, e, &D::border_inline_start_color, &D::border_inline_end_color, &D::border_block_start_color,
               &D::border_block_end_color, &D::border_inline_start_color_raw, &D::border_inline_end_color_raw,
               &D::border_block_start_color_raw, &D::border_block_end_color_raw));
  // Only the plain styles count here; border_style_raw belongs to kStepBoxRefs, where logical
  // slots are mapped to sides.
  need(kStepBorderStyles, any_set(d, e, &D::border_style, &D::border_inline_start_style, &D::border_inline_end_style,
                                  &D::border_block_start_style, &D::border_block_end_style));
  // border_radius is listed with this step, while its text form border_radius_raw goes with
  // kStepBoxRefs, which runs after the custom properties are merged.
  need(kStepOutlineAndTable,
       any_set(d, e, &D::outline_width, &D::outline_width_raw, &D::outline_offset, &D::outline_offset_raw, &D::outline_style,
               &D::outline_style_raw, &D::outline_color_raw,
               &D::outline_color, &D::outline_visible, &D::border_collapse, &D::caption_side, &D::border_spacing,
               &D::table_layout, &D::empty_cells, &D::border_radius));
  need(kStepShadowEffectsClip,
       any_set(d, e, &D::box_shadow, &D::box_shadow_first, &D::paint_filter, &D::paint_filter_raw,
               &D::backdrop_filter, &D::backdrop_filter_raw, &D::will_change_backdrop_root, &D::mask_backdrop_root,
               &D::mix_blend_mode, &D::isolation, &D::opacity, &D::container_names, &D::container_type,
               &D::clip_path));
  need(kStepDisplay, any_set(d, e, &D::white_space, &D::white_space_raw, &D::display, &D::visibility, &D::position,
                             &D::z_index, &D::box_sizing));
  // Insets carry their logical sides and pending texts under their own bit, so kStepLogicalSides
  // does not cover them.
  need(kStepInsets,
       any_set(d, e, &D::inset_top, &D::inset_right, &D::inset_bottom, &D::inset_left, &D::inset_top_raw,
               &D::inset_right_raw, &D::inset_bottom_raw, &D::inset_left_raw, &D::inset_inline_start,
               &D::inset_inline_end, &D::inset_block_start, &D::inset_block_end));
  need(kStepFlexGridOverflow,
       any_set(d, e, &D::flex_direction, &D::flex_wrap, &D::flex_basis, &D::flex_basis_raw, &D::order,
               &D::justify_content, &D::align_items, &D::align_self, &D::align_content, &D::grid_columns,
               &D::grid_rows, &D::grid_column_start, &D::grid_row_start, &D::gap, &D::gap_raw, &D::flex_grow,
               &D::flex_shrink, &D::flex_inherit, &D::overflow_x, &D::overflow_y, &D::overflow_inline, &D::overflow_block,
               &D::object_fit, &D::object_position));
  // Maps are tested for being empty instead of being compared; apply_custom_properties repeats the
  // same test for callers that run every step.
  need(kStepCustom, !d.custom_raw.empty() || !d.custom_colors.empty() || !d.custom_alphas.empty() ||
                        !d.custom_texts.empty() || !d.custom_lengths.empty() || !d.custom_font_lists.empty());
  need(kStepBoxRefs,
       d.margin.raw != e.margin.raw || d.padding.raw != e.padding.raw || d.border_width.raw != e.border_width.raw ||
           d.border_style_raw != e.border_style_raw ||
           any_set(d, e, &D::border_radius_raw, &D::margin_block_end_raw, &D::margin_block_start_raw, &D::margin_inline_end_raw,
                   &D::margin_inline_start_raw, &D::border_block_end_width_raw, &D::border_block_start_width_raw,
                   &D::border_inline_end_width_raw, &D::border_inline_start_width_raw, &D::padding_block_end_raw,
                   &D::padding_block_start_raw, &D::padding_inline_end_raw, &D::padding_inline_start_raw));
  // This bit starts no step by itself. It repeats fields that already set the margin, padding or
  // border-width bit, and travels inside the mask to tell those parts whether logical sides need
  // reading. A new logical side of these groups must appear in both lists.
  need(kStepLogicalSides,
       any_set(d, e, &D::margin_inline_start, &D::margin_inline_end, &D::margin_block_start, &D::margin_block_end,
               &D::padding_inline_start, &D::padding_inline_end, &D::padding_block_start, &D::padding_block_end,
               &D::border_inline_start_width, &D::border_inline_end_width, &D::border_block_start_width,
               &D::border_block_end_width));
  return steps;
}

// For callers that have no mask: every step runs, and the font source is left at its default.
void cascade_from(ComputedStyle& target, const DeclaredStyle& declared, const PropertyRegistrations& registered,
                  const ComputedStyle& parent, Pt parent_font_size, const LineHeight& parent_line_height,
                  Pt root_font_size, const MatchElement& element, Pt viewport_width, Pt viewport_height) {
  cascade_from(target, declared, registered, parent, parent_font_size, parent_line_height, root_font_size, element,
               viewport_width, viewport_height, kEveryRecordStep);
}

// `steps` should come from record_steps for this same record, or be kEveryRecordStep; a mask taken
// from another record could skip declared properties. Even an empty mask refreshes the decoration
// colour and applies the final corrections.
void cascade_from(ComputedStyle& target, const DeclaredStyle& declared, const PropertyRegistrations& registered,
                  const ComputedStyle& parent, Pt parent_font_size, const LineHeight& parent_line_height,
                  Pt root_font_size, const MatchElement& element, Pt viewport_width, Pt viewport_height,
                  RecordSteps steps, const FontUnitSource* font_units) {
  using namespace detail;
  // Filled by position, so the order must match the fields of ApplyContext: several neighbours
  // share a type, and swapping two of those would still compile. It holds references, so the
  // arguments must outlive the call, and a write through it is seen at once by the next step.
  const ApplyContext c{target,         declared,       registered,      parent,
                       parent_font_size, parent_line_height, root_font_size, element,
                       viewport_width, viewport_height, font_units};
  // True when any bit overlaps. A group such as kTextSteps therefore runs if one of its parts is
  // needed, and the callee receives the full mask to choose among them.
  const auto run = [steps](RecordSteps step) { return (steps & step) != 0; };
  // 1. What every later step reads: the font size (em and spacing), the
  //    colour (currentcolor) and the background colour.
  if (run(kStepFontSize)) detail::apply_font_size(c);
  if (run(kStepLineHeight)) detail::apply_line_height(c);
  if (run(kStepColor)) {
    // Ends by refreshing the decoration colour itself, which is why only the other branch makes
    // that call.
    detail::apply_color(c);
  } else {
    // The colour step's last act, which does not depend on the record.
    detail::follow_text_color(target);
  }
  // Comes after the colour so that a currentcolor background takes this record's colour and not
  // the one before it.
  if (run(kStepBackgroundColor)) detail::apply_background_color(c);
  // 2. Backgrounds and fonts, then the text properties. (The text step also
  //    joins the transform parts into `transform`; every change of a part
  //    joins them again, so without a declared part the join is as it was.)
  if (run(kStepBackgroundAndFont)) detail::apply_background_and_font_fields(c);
  if (run(kStepFontWeight)) detail::apply_font_weight(c);
  if (run(kTextSteps)) detail::apply_text_fields(c, steps);
  // 3. Quotes before content, which reads them.
  if (run(kStepQuotesContent)) detail::apply_quotes_content_counters(c);
  // 4. Lists, spacing against the new font size, then direction and
  //    writing mode ahead of the logical sides that map by them.
  if (run(kStepLists)) detail::apply_list_fields(c);
  if (run(kStepSpacing)) detail::apply_spacing(c);
  if (run(kLayoutSteps)) detail::apply_layout_fields(c, steps);
  // Repeated because the text steps run after the first refresh: if one of them makes the
  // decoration colour follow the text, the stored colour has to be brought up to date here.
  detail::follow_text_color(target);
  // 5. Borders, effects, positioning, flex and overflow.
  if (run(kBoxSteps)) detail::apply_box_fields(c, steps);
  // 6. Custom properties, then the box shorthands that may reference them.
  if (run(kStepCustom)) detail::apply_custom_properties(c);
  // Also relies on the layout step above, since logical border styles are mapped by the direction
  // and writing mode it leaves in the target.
  if (run(kStepBoxRefs)) detail::apply_box_shorthand_refs(c);
  // 7.
  detail::apply_final_corrections(target, root_font_size);
}

}  // namespace qv::style
