// Typed appliers of the list-marker, clip-path, mask, filter, z-index and
// container properties. Most go through their serialised text to the
// writers that unparsed declarations use as well; the list styles, z-index
// and the container type and names convert directly.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "css/values/image.h"
#include "css/values/list_style.h"
#include "style/declare/detail/appliers.h"
#include "style/values/background.h"
#include "style/values/clip_shape.h"
#include "style/values/filter.h"
#include "style/values/length.h"
#include "style/values/list_style.h"
#include "style/values/writing_mode.h"

namespace qv::style::declare_detail {

namespace {

namespace cv = css::values;
using cv::PropertyId;
using cv::PropertyValue;

// The enum value of a property is its index in the table, so an id has to be below kPropertyCount;
// std::array does not check the range of operator[].
constexpr std::size_t slot(PropertyId id) { return static_cast<std::size_t>(id); }

// Type, marker and symbols are replaced together, so symbols from an earlier declaration cannot
// outlive the type they belonged to. Clearing the revert flag makes this value replace an earlier
// revert of the same property.
void store_list_style_type(DeclaredStyle& d, const cv::ListStyleType& value) {
  ListStyleTypeParts parts = list_style_type_from_css(value);
  d.list_style_type = ListStyleTypeValue{true, parts.type, std::move(parts.marker)};
  d.list_style_symbols = std::move(parts.symbols);
  d.revert_flags[revert_flag::kListStyleType] = 0;
}

void store_list_style_image(DeclaredStyle& d, const cv::Image& image) {
  StyleImage v = image_value_from_css(image);
  // An image that does not convert leaves before either write, so the earlier image and its revert
  // flag stay as a pair.
  if (!v.is_set()) return;
  d.list_style_image = std::move(v);
  d.revert_flags[revert_flag::kListStyleImage] = 0;
}

void store_list_style_position(DeclaredStyle& d, std::string_view keyword) {
  using Code = DeclaredStyle::KeepsWide<ListStylePosition>;
  if (keyword == "inside") {
    d.list_style_position = Code::of(ListStylePosition::Inside);
  } else if (keyword == "outside") {
    d.list_style_position = Code::of(ListStylePosition::Outside);
  } else {
    // Returning here keeps an unknown keyword from clearing the revert flag without storing a
    // position.
    return;
  }
  d.revert_flags[revert_flag::kListStylePosition] = 0;
}

void apply_list_style_type(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  if (const auto* v = std::get_if<cv::ListStyleType>(&value)) store_list_style_type(d, *v);
}

void apply_list_style_image(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  if (const auto* v = std::get_if<cv::Image>(&value)) store_list_style_image(d, *v);
}

void apply_list_style_position(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  if (const auto* v = std::get_if<cv::Keyword>(&value)) store_list_style_position(d, v->name);
}

// The shorthand arrives with every part filled in, so it writes all three.
void apply_list_style(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  // A value held as any other alternative gives null and leaves all three parts as they were.
  const auto* v = std::get_if<cv::ListStyle>(&value);
  if (!v) return;
  store_list_style_type(d, v->type);
  store_list_style_image(d, v->image);
  store_list_style_position(d, v->position);
}

// A typed circle() or ellipse() radius; none keeps the parsed one.
std::optional<ShapeRadius> shape_radius(const std::optional<cv::ShapeRadius>& r) {
  if (!r) return std::nullopt;
  switch (r->kind) {
    case cv::ShapeRadius::Kind::ClosestSide: return ShapeRadius::of(ShapeRadius::kClosestSide);
    case cv::ShapeRadius::Kind::FarthestSide: return ShapeRadius::of(ShapeRadius::kFarthestSide);
    case cv::ShapeRadius::Kind::Length: {
      const Length l = length_from_css(r->length);
      // A length that does not convert counts as no radius, so the caller keeps the one read from
      // the text.
      if (!l.is_set()) return std::nullopt;
      return ShapeRadius::of_length(l);
    }
  }
  return std::nullopt;
}

// Works in two passes: the value is serialised and parsed back into the record's form, then the
// radii of a circle or ellipse are overwritten from the typed value. The record is touched after
// the last early return, so a rejected value leaves the earlier clip path whole.
void apply_clip_path(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto* typed = std::get_if<cv::ClipPath>(&value);
  if (!typed) return;
  const auto text = cv::serialize_value(value);
  if (!text) return;
  ClipPathValue parsed = parse_clip_path(*text);
  if (parsed.kind == ClipPathValue::kNotSet) return;
  // The radii are taken from the typed value, as the author gave them.
  if (typed->kind == cv::ClipPath::Kind::Shape && parsed.has_shape()) {
    if (typed->shape == "circle") {
      // The shape name comes from the typed value and the alternative from the parsed text; the
      // radius is patched where both agree, and otherwise the parsed shape stands.
      if (auto* c = std::get_if<ClipPathShape::Circle>(&parsed.shape->v)) {
        if (auto r = shape_radius(typed->radius_x)) c->radius = *r;
      }
    } else if (typed->shape == "ellipse") {
      if (auto* e = std::get_if<ClipPathShape::Ellipse>(&parsed.shape->v)) {
        // Each axis is patched on its own: with a typed radius_x and no radius_y, the horizontal
        // radius is replaced and the vertical one stays as parsed.
        if (auto r = shape_radius(typed->radius_x)) e->radius_x = *r;
        if (auto r = shape_radius(typed->radius_y)) e->radius_y = *r;
      }
    }
  }
  d.clip_path = std::move(parsed);
  d.revert_flags[revert_flag::kClipPath] = 0;
}

// Serves four mask slots. The id is ignored, and the writer gets the text alone.
void apply_mask(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  if (const auto text = cv::serialize_value(value)) apply_mask_text(d, *text);
}

void apply_filter(PropertyId id, const PropertyValue& value, DeclaredStyle& d) {
  const auto text = cv::serialize_value(value);
  if (!text) return;
  // This applier is registered for two ids, so anything other than Filter here is the backdrop
  // filter.
  if (id == PropertyId::Filter) {
    apply_filter_text(d, *text);
  } else {
    apply_backdrop_filter_text(d, *text);
  }
}

// A whole number as i32: truncated toward zero, saturated; NaN gives 0.
std::int32_t saturating_i32(float v) {
  // NaN has to be caught first: it fails both range comparisons below and would reach the cast,
  // which is undefined for it.
  if (std::isnan(v)) return 0;
  // Floats just below 2^31 are 128 apart, hence 2147483648 - 128. This value and everything above
  // it, infinity included, become 2147483647.
  constexpr float kMax = 2147483520.0f;  // the largest float below 2^31
  if (v >= kMax) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  // Both bounds are excluded by now, so the cast is defined; 2.9 gives 2 and -2.9 gives -2.
  return static_cast<std::int32_t>(v);
}

void apply_z_index(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto* a = std::get_if<cv::Amount>(&value);
  if (!a) return;
  if (a->is_keyword("auto")) {
    // auto is stored as 0, so z_index holds the same number as for an explicit 0.
    d.z_index = 0;
  } else if (a->kind == cv::Amount::Kind::Number) {
    d.z_index = saturating_i32(a->number);
  } else {
    return;
  }
  d.revert_flags[revert_flag::kZIndex] = 0;
}

void apply_container_type(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto* k = std::get_if<cv::Keywords>(&value);
  // The empty check must come before front(), which is undefined on an empty list.
  if (!k || k->names.empty()) return;
  // The first keyword alone decides; later ones are not looked at, and an unknown first one leaves
  // the stored type unchanged.
  const std::string& first = k->names.front();
  if (first == "normal") {
    d.container_type = container_type::kNormal;
  } else if (first == "inline-size") {
    d.container_type = container_type::kInlineSize;
  } else if (first == "size") {
    d.container_type = container_type::kSize;
  }
}

void apply_container_name(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto* names = std::get_if<cv::CustomIdents>(&value);
  if (!names) return;
  // The new list replaces the earlier names as a whole; nothing is merged.
  d.container_names = ContainerNamesValue::list(container_name_texts(*names));
}

void apply_container(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  if (const auto text = cv::serialize_value(value)) apply_container_text(d, *text);
}

}  // namespace

// Fills this group's slots by plain assignment, so a slot also set by another group would keep
// whichever was written last. Every function here must match TypedApplier, which is why most take
// an id they do not use.
void register_effect_appliers(ApplierTable& table) {
  table[slot(PropertyId::ListStyleType)] = apply_list_style_type;
  table[slot(PropertyId::ListStyleImage)] = apply_list_style_image;
  table[slot(PropertyId::ListStylePosition)] = apply_list_style_position;
  table[slot(PropertyId::ListStyle)] = apply_list_style;
  table[slot(PropertyId::ClipPath)] = apply_clip_path;
  table[slot(PropertyId::MaskImage)] = apply_mask;
  table[slot(PropertyId::Mask)] = apply_mask;
  table[slot(PropertyId::MaskBorderSource)] = apply_mask;
  table[slot(PropertyId::MaskBorder)] = apply_mask;
  table[slot(PropertyId::Filter)] = apply_filter;
  table[slot(PropertyId::BackdropFilter)] = apply_filter;
  table[slot(PropertyId::ZIndex)] = apply_z_index;
  table[slot(PropertyId::ContainerType)] = apply_container_type;
  table[slot(PropertyId::ContainerName)] = apply_container_name;
  table[slot(PropertyId::Container)] = apply_container;
}

}  // namespace qv::style::declare_detail
