/*
 * Turns opacity pairs, blend modes and gradients into PDF objects, writes them to the file and
 * gives back the resource names that content streams use. The ensure functions share one path:
 * look the value up in the writer's registries, and if it is missing reserve object numbers, write
 * the objects, then record the name. Recording comes last, so a failed write returns its error and
 * leaves no name pointing at a missing object. Shadings are first cleaned and moved into stream
 * coordinates, and that placed form is what gets hashed, compared and written. A gradient's alphas
 * travel the same way as a second, grey shading inside a soft mask.
 */
#include "pdf/resources.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <type_traits>

#include "canvas/gradient.h"
#include "pdf/content_stream.h"
#include "pdf/objects.h"
#include "util/siphash.h"

namespace qv::pdf {
namespace {

using canvas::BlendMode;
using canvas::ShadingStop;
namespace shading = canvas::shading;

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// Written into the stream as height - y, through thousandths of the height.
float flip(float y, canvas::Pt height) {
  const double h = static_cast<double>(height.to_milli()) / 1000.0;
  // The inner guard makes a NaN or infinite y count as 0, which lands on the full height. With a
  // height of 800, y = 100 becomes 700.
  return finite_or_zero(static_cast<float>(h - static_cast<double>(finite_or_zero(y))));
}

// finite_or_zero has to run first: std::max(NaN, 0) returns its first argument, so a NaN would
// pass straight through. A negative radius becomes 0.
float radius(float r) { return std::max(finite_or_zero(r), 0.0f); }

std::vector<ShadingStop> stream_stops(const std::vector<ShadingStop>& stops) {
  std::vector<ShadingStop> out;
  out.reserve(stops.size());
  for (const ShadingStop& s : stops) {
    // Only the offset and the three colour channels are carried over; alpha does not survive this
    // step. A caller that needs the alphas must move them into the colour beforehand, as
    // alpha_shading does.
    out.push_back({std::clamp(finite_or_zero(s.offset), 0.0f, 1.0f),
                   {finite_or_zero(s.color.r), finite_or_zero(s.color.g), finite_or_zero(s.color.b)}});
  }
  return out;
}

void put_f32(util::SipHasher13& h, float v) {
  // Hashes the bit pattern, low byte first, so the key does not depend on the machine's byte
  // order. 0.0 and -0.0 have different bits and so feed the hash differently.
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                             static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
  h.write(std::span<const std::uint8_t>(b, 4));
}

void put_u64(util::SipHasher13& h, std::uint64_t v) {
  std::uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
  h.write(std::span<const std::uint8_t>(b, 8));
}

// The stops the functions are built from: at least two, sorted, covering
// [0, 1] (offsets already clamped).
std::vector<ShadingStop> normalised_stops(std::vector<ShadingStop> stops) {
  // No stops at all gives two stops of the default colour; a single stop is repeated at 1 so that
  // there is a segment to interpolate.
  if (stops.empty()) {
    stops = {{0.0f, {}}, {1.0f, {}}};
  } else if (stops.size() == 1) {
    stops.push_back({1.0f, stops.front().color});
  }
  // The comparison below needs offsets free of NaN, or the sort would have no valid ordering.
  for (ShadingStop& s : stops) s.offset = std::clamp(finite_or_zero(s.offset), 0.0f, 1.0f);
  // Stable, because two stops at one offset form a hard edge and their order says which colour
  // lies on which side.
  std::stable_sort(stops.begin(), stops.end(),
                   [](const ShadingStop& a, const ShadingStop& b) { return a.offset < b.offset; });
  // The end colours are repeated outwards: stops at 0.2 and 0.8 become 0, 0.2, 0.8 and 1, with the
  // first and last segments flat.
  if (stops.front().offset > 0.0f) stops.insert(stops.begin(), {0.0f, stops.front().color});
  if (stops.back().offset < 1.0f) stops.push_back({1.0f, stops.back().color});
  return stops;
}

std::string numbers(std::span<const float> values) {
  std::string s;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) s.push_back(' ');
    s += format_pdf_number(values[i]);
  }
  return s;
}

std::string components(canvas::Color c, OutputColorSpace space, bool gray) {
  // alpha_shading puts the same value in all three channels, so red alone carries the alpha.
  if (gray) return format_pdf_number(c.r);
  const std::vector<float> v = shading_color_components(c, space);
  return numbers(v);
}

// The objects of a shading already in stream space; `gray`: its stops'
// red channel in DeviceGray (the alphas of a soft mask).
ShadingObjects shading_bodies(const canvas::Shading& s, std::uint64_t first, OutputColorSpace space,
                              bool gray = false) {
  const std::vector<ShadingStop>& raw =
      std::visit([](const auto& v) -> const std::vector<ShadingStop>& { return v.stops; }, s.v);
  // One segment lies between each pair of neighbours, and normalised_stops returns at least two
  // stops, so k is at least 1.
  const std::vector<ShadingStop> stops = normalised_stops(raw);
  const std::size_t k = stops.size() - 1;

  // The position in bodies fixes each object's number: body i becomes object first + i. Three
  // stops give segment functions at first and first + 1, the stitching function at first + 2 and
  // the shading at first + 3. Nothing is reserved here, so the caller must claim exactly that run
  // of numbers.
  ShadingObjects out;
  out.bodies.reserve(k + 2);
  for (std::size_t i = 0; i < k; ++i) {
    out.bodies.push_back("<< /FunctionType 2 /Domain [0 1] /C0 [" + components(stops[i].color, space, gray) + "] /C1 [" +
                         components(stops[i + 1].color, space, gray) + "] /N 1 >>");
  }
  std::uint64_t function = first;
  // A single segment already covers [0, 1] and serves as the shading's function directly; with
  // more, a stitching function joins them.
  if (k > 1) {
    std::string refs;
    std::string bounds;
    std::string encode;
    for (std::size_t i = 0; i < k; ++i) {
      if (i > 0) {
        refs.push_back(' ');
        encode.push_back(' ');
      }
      refs += object_ref(first + i);
      // Each segment function runs over its own full 0 to 1, whatever the width of its slice of
      // the gradient.
      encode += "0 1";
    }
    // Only the inner offsets are bounds, one fewer than the functions: offsets 0, 0.2, 0.8 and 1
    // give three functions and the bounds 0.2 and 0.8.
    for (std::size_t i = 1; i + 1 < stops.size(); ++i) {
      if (i > 1) bounds.push_back(' ');
      bounds += format_pdf_number(stops[i].offset);
    }
    function = first + k;
    out.bodies.push_back("<< /FunctionType 3 /Domain [0 1] /Functions [" + refs + "] /Bounds [" + bounds +
                         "] /Encode [" + encode + "] >>");
  }
  const std::string color_space = gray ? "/DeviceGray" : space == OutputColorSpace::Cmyk ? "/DeviceCMYK" : "/DeviceRGB";
  // Starts by closing the /Coords array that both branches below leave open.
  const std::string tail = "] /Function " + object_ref(function) + " /Extend [true true] >>";
  if (const auto* a = std::get_if<shading::Axial>(&s.v)) {
    const float c[] = {a->x0, a->y0, a->x1, a->y1};
    out.bodies.push_back("<< /ShadingType 2 /ColorSpace " + color_space + " /Coords [" + numbers(c) + tail);
  } else {
    const auto& r = std::get<shading::Radial>(s.v);
    const float c[] = {r.x0, r.y0, r.r0, r.x1, r.y1, r.r1};
    out.bodies.push_back("<< /ShadingType 3 /ColorSpace " + color_space + " /Coords [" + numbers(c) + tail);
  }
  // The shading is pushed last, after the functions it refers to, so it has the highest number of
  // the run.
  out.shading_id = first + out.bodies.size() - 1;
  out.next_free = out.shading_id + 1;
  return out;
}

// The same shading with each stop's alpha as its grey colour.
canvas::Shading alpha_shading(const canvas::Shading& s) {
  canvas::Shading out = s;
  std::visit(
      [](auto& g) {
        for (ShadingStop& stop : g.stops) {
          const float a = canvas::stop_alpha(stop);
          stop.color = canvas::Color{a, a, a};
        }
      },
      out.v);
  return out;
}

}  // namespace

std::uint16_t opacity_thousandths(float v) {
  const float scaled = std::round(v * 1000.0f);
  if (!(scaled > 0.0f)) return 0;  // NaN and everything at or below 0
  if (scaled >= 1000.0f) return 1000;
  return static_cast<std::uint16_t>(scaled);
}

std::string opacity_state_body(std::uint16_t fill_milli, std::uint16_t stroke_milli) {
  return "<< /Type /ExtGState /ca " + format_pdf_number(static_cast<float>(fill_milli) / 1000.0f) + " /CA " +
         format_pdf_number(static_cast<float>(stroke_milli) / 1000.0f) + " >>";
}

// An empty result means that no graphics state is needed, as for Normal, and is not an error.
std::optional<std::string_view> blend_mode_pdf_name(BlendMode mode) {
  switch (mode) {
    case BlendMode::Normal: return std::nullopt;
    case BlendMode::Multiply: return "Multiply";
    case BlendMode::Screen: return "Screen";
    case BlendMode::Overlay: return "Overlay";
    case BlendMode::Darken: return "Darken";
    case BlendMode::Lighten: return "Lighten";
    case BlendMode::ColorDodge: return "ColorDodge";
    case BlendMode::ColorBurn: return "ColorBurn";
    case BlendMode::HardLight: return "HardLight";
    case BlendMode::SoftLight: return "SoftLight";
    case BlendMode::Difference: return "Difference";
    case BlendMode::Exclusion: return "Exclusion";
    case BlendMode::Hue: return "Hue";
    case BlendMode::Saturation: return "Saturation";
    case BlendMode::Color: return "Color";
    case BlendMode::Luminosity: return "Luminosity";
    // PDF has no blend mode for these two, so they borrow the names of Lighten and Darken. The
    // registry is keyed by the enum value, so PlusLighter and Lighten still get separate states
    // with the same body.
    case BlendMode::PlusLighter: return "Lighten";
    case BlendMode::PlusDarker: return "Darken";
  }
  return std::nullopt;  // a value outside the enumeration: no state
}

NameResult ensure_opacity_state(PdfWriter& w, float fill, float stroke) {
  // The body is written from the rounded key, not from the arguments, so every pair that shares
  // the key is described exactly by the shared state.
  const std::pair<std::uint16_t, std::uint16_t> key{opacity_thousandths(fill), opacity_thousandths(stroke)};
  if (const auto it = w.opacity_states.find(key); it != w.opacity_states.end()) return std::optional(it->second);
  const std::uint64_t n = w.new_object_ids(1);
  // Opacity, blend and soft-mask states all draw on this one counter, which keeps their GS names
  // distinct in the common resource list.
  std::string name = "GS" + std::to_string(w.ext_gstate_counter);
  w.ext_gstate_counter = saturating_add(w.ext_gstate_counter, 1);
  if (Status st = w.write_object(n, opacity_state_body(key.first, key.second)); !st) {
    return util::unexpected(std::move(st).error());
  }
  w.ext_gstate_resources.push_back({name, n});
  w.opacity_states.emplace(key, name);
  return std::optional(std::move(name));
}

NameResult ensure_blend_state(PdfWriter& w, BlendMode mode) {
  const std::optional<std::string_view> pdf_name = blend_mode_pdf_name(mode);
  // Success with no name: the caller has no state to set.
  if (!pdf_name) return std::optional<std::string>();
  if (const auto it = w.blend_states.find(mode); it != w.blend_states.end()) return std::optional(it->second);
  const std::uint64_t n = w.new_object_ids(1);
  std::string name = "GS" + std::to_string(w.ext_gstate_counter);
  w.ext_gstate_counter = saturating_add(w.ext_gstate_counter, 1);
  if (Status st = w.write_object(n, "<< /Type /ExtGState /BM /" + std::string(*pdf_name) + " >>"); !st) {
    return util::unexpected(std::move(st).error());
  }
  w.ext_gstate_resources.push_back({name, n});
  w.blend_states.emplace(mode, name);
  return std::optional(std::move(name));
}

// Mirrors the y coordinates for a stream of the given height and cleans every number. Since the
// height enters the result, the same gradient in streams of different heights usually yields
// different shadings, which are not shared.
canvas::Shading shading_in_stream_space(const canvas::Shading& s, canvas::Pt height) {
  if (const auto* a = std::get_if<shading::Axial>(&s.v)) {
    return shading::Axial{finite_or_zero(a->x0), flip(a->y0, height), finite_or_zero(a->x1), flip(a->y1, height),
                          stream_stops(a->stops)};
  }
  const auto& r = std::get<shading::Radial>(s.v);
  return shading::Radial{finite_or_zero(r.x0), flip(r.y0, height), radius(r.r0),
                         finite_or_zero(r.x1), flip(r.y1, height), radius(r.r1),
                         stream_stops(r.stops)};
}

// Expects a shading already in stream space. The kind byte keeps axial and radial apart, and the
// stop count precedes the stops. Alphas are not hashed, and equal keys do not prove equal
// shadings, so callers compare the values too.
std::uint64_t shading_key(const canvas::Shading& s) {
  util::SipHasher13 h;
  const std::vector<ShadingStop>* stops = nullptr;
  if (const auto* a = std::get_if<shading::Axial>(&s.v)) {
    const std::uint8_t kind = 1;
    h.write(std::span<const std::uint8_t>(&kind, 1));
    for (float f : {a->x0, a->y0, a->x1, a->y1}) put_f32(h, f);
    stops = &a->stops;
  } else {
    const auto& r = std::get<shading::Radial>(s.v);
    const std::uint8_t kind = 2;
    h.write(std::span<const std::uint8_t>(&kind, 1));
    for (float f : {r.x0, r.y0, r.r0, r.x1, r.y1, r.r1}) put_f32(h, f);
    stops = &r.stops;
  }
  put_u64(h, stops->size());
  for (const ShadingStop& stop : *stops) {
    for (float f : {stop.offset, stop.color.r, stop.color.g, stop.color.b}) put_f32(h, f);
  }
  return h.finish();
}

// Only builds the bodies: nothing goes to a sink and no object numbers are reserved.
ShadingObjects write_shading(const canvas::Shading& shading, std::uint64_t first, canvas::Pt height,
                             OutputColorSpace color_space) {
  return shading_bodies(shading_in_stream_space(shading, height), first, color_space);
}

// The number of components, four for CMYK and otherwise three, must match the /ColorSpace that
// shading_bodies names.
std::vector<float> shading_color_components(canvas::Color color, OutputColorSpace color_space) {
  if (color_space == OutputColorSpace::Cmyk) {
    const Cmyk c = rgb_to_cmyk(color);
    return {c.c, c.m, c.y, c.k};
  }
  return {color.r, color.g, color.b};
}

NameResult ensure_shading(PdfWriter& w, const canvas::Shading& shading, canvas::Pt height) {
  const canvas::Shading placed = shading_in_stream_space(shading, height);
  const std::uint64_t key = shading_key(placed);
  const auto known = w.shading_names.find(key);
  if (known != w.shading_names.end()) {
    // Shared only when the hash match is the same shading.
    const auto value = w.shading_values.find(key);
    if (value != w.shading_values.end() && value->second == placed) return std::optional(known->second);
  }
  std::string name = "Sh" + std::to_string(w.shading_counter);
  w.shading_counter = saturating_add(w.shading_counter, 1);
  // The bodies refer to one another by number, and their count is known only once they are built.
  // So the next free number is read first and the run reserved afterwards; nothing may reserve
  // numbers in between.
  const std::uint64_t first = w.next_id;
  const ShadingObjects objects = shading_bodies(placed, first, w.options.color_space);
  w.new_object_ids(objects.bodies.size());
  for (std::size_t i = 0; i < objects.bodies.size(); ++i) {
    if (Status st = w.write_object(first + i, objects.bodies[i]); !st) return util::unexpected(std::move(st).error());
  }
  w.shading_resources.push_back({name, objects.shading_id});
  // On a hash collision the first shading keeps the entry. The other one is still written and
  // named, but is not remembered, so its next use writes it again.
  if (known == w.shading_names.end()) {
    w.shading_names.emplace(key, name);
    w.shading_values.emplace(key, placed);
  }
  return std::optional(std::move(name));
}

canvas::Shading shading_mask_in_stream_space(const canvas::Shading& shading, canvas::Pt height) {
  // The order matters: the conversion to stream space drops the alphas, so they must already be in
  // the colours.
  return shading_in_stream_space(alpha_shading(shading), height);
}

// Only reads the writer, so it also works on a const one. A hash match with a different shading
// counts as unknown.
std::optional<std::string> known_shading_mask_state(const PdfWriter& w, const canvas::Shading& shading,
                                                    canvas::Pt height) {
  const canvas::Shading placed = shading_mask_in_stream_space(shading, height);
  const std::uint64_t key = shading_key(placed);
  const auto known = w.shading_mask_names.find(key);
  const auto value = w.shading_mask_values.find(key);
  if (known == w.shading_mask_names.end() || value == w.shading_mask_values.end() || !(value->second == placed)) {
    return std::nullopt;
  }
  return known->second;
}

NameResult ensure_shading_mask_state(PdfWriter& w, const canvas::Shading& shading, canvas::Pt height) {
  if (auto known = known_shading_mask_state(w, shading, height)) return std::optional(std::move(*known));
  const canvas::Shading placed = shading_mask_in_stream_space(shading, height);
  const std::uint64_t key = shading_key(placed);
  const std::uint64_t first = w.next_id;
  // The final true selects DeviceGray, which overrides the document's colour space for the mask.
  const ShadingObjects objects = shading_bodies(placed, first, w.options.color_space, true);
  w.new_object_ids(objects.bodies.size());
  for (std::size_t i = 0; i < objects.bodies.size(); ++i) {
    if (Status st = w.write_object(first + i, objects.bodies[i]); !st) return util::unexpected(std::move(st).error());
  }
  // The mask's group paints the alphas wherever the shading may be drawn:
  // the shading extends past its ends, the clip bounds what shows.
  const std::uint64_t form = w.new_object_ids(1);
  // The form carries its own resource dictionary, so /Sa is a local name and the grey shading
  // never enters the writer's shading list. If numbering starts at 20 with two stops, the function
  // is 20, the shading 21 and this form 22.
  const std::string extra =
      "/Type /XObject /Subtype /Form /FormType 1 /BBox [-32767 -32767 32767 32767] /Group << /S /Transparency "
      "/CS /DeviceGray >> /Resources << /Shading << /Sa " +
      object_ref(objects.shading_id) + " >> >>";
  if (Status st = w.write_stream(form, extra, "/Sa sh\n"); !st) return util::unexpected(std::move(st).error());
  const std::uint64_t state = w.new_object_ids(1);
  std::string name = "GS" + std::to_string(w.ext_gstate_counter);
  w.ext_gstate_counter = saturating_add(w.ext_gstate_counter, 1);
  // A luminosity mask takes the group's brightness as opacity: an alpha of 0.25 is painted as grey
  // 0.25 and lets a quarter of the colour through.
  if (Status st = w.write_object(state, "<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G " +
                                            object_ref(form) + " >> >>");
      !st) {
    return util::unexpected(std::move(st).error());
  }
  w.ext_gstate_resources.push_back({name, state});
  // Unlike in ensure_shading, a colliding entry is replaced, so the latest mask is the one found
  // next. Both maps must change together, because the lookup checks the name's shading against the
  // value map.
  w.shading_mask_names.insert_or_assign(key, name);
  w.shading_mask_values.insert_or_assign(key, placed);
  return std::optional(std::move(name));
}

}  // namespace qv::pdf
