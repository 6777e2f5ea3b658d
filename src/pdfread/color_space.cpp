/*
 * Reduces a PDF colour space object to a device kind, a palette over one, or a 256-entry RGB
 * table, so that later colour lookups need no PDF objects. parse_space drives the work: it
 * resolves the object, dispatches on the array's first name and calls itself for a palette's base
 * or a Separation's alternate, passing a depth that stops cycles. Tint functions are evaluated
 * once per table entry, in the alternate's components, and only then turned into RGB. Unsupported
 * or malformed input comes back as an empty optional, not as an error with a reason.
 */
#include "pdfread/color_space.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pdfread/fonts.h"

namespace qv::pdfread {

namespace {

// Drops the reason for a failed resolution; callers here treat an unresolvable object like an
// unsupported one.
std::optional<PdfObject> resolved(PdfDocument& doc, const PdfObject& o) {
  auto r = resolve_pdf_object(doc, o);
  if (!r) return std::nullopt;
  return std::move(*r);
}

// Rounds half away from zero into a 64-bit integer, saturating; NaN is 0.
std::int64_t round_saturating(float v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(static_cast<double>(v));
  // The limit lies just inside the 64-bit range (about 9.223e18), so the cast below never sees a
  // value it cannot represent.
  if (r >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// Truncates rather than rounds: 127.5 becomes 127. std::clamp passes NaN through, so NaN has to be
// caught before the cast.
std::uint8_t channel(float v) {
  v = std::clamp(v, 0.0f, 255.0f);
  if (std::isnan(v)) return 0;
  return static_cast<std::uint8_t>(v);
}

float clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// The table colour of outputs in 0..1.
Rgb8 table_colour(DeviceColorKind kind, const std::vector<float>& y) {
  // Outputs missing from a short vector read as 0 instead of running past its end.
  auto at = [&](std::size_t i) { return i < y.size() ? y[i] : 0.0f; };
  switch (kind) {
    case DeviceColorKind::Gray: {
      const std::uint8_t g = channel(255.0f * at(0));
      return {g, g, g};
    }
    case DeviceColorKind::Rgb:
      return {channel(255.0f * at(0)), channel(255.0f * at(1)), channel(255.0f * at(2))};
    case DeviceColorKind::Cmyk: {
      // Each ink darkens its own channel and black darkens all three: c=0, m=1, y=1, k=0 gives
      // 255, 0, 0.
      const float c = clamp01(at(0)), m = clamp01(at(1)), ye = clamp01(at(2)), k = clamp01(at(3));
      return {channel(255.0f * ((1 - c) * (1 - k))), channel(255.0f * ((1 - m) * (1 - k))),
              channel(255.0f * ((1 - ye) * (1 - k)))};
    }
  }
  return {0, 0, 0};
}

std::optional<float> direct_number(PdfDocument& doc, const PdfObject& dict, std::string_view key) {
  auto v = doc.get(dict, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->number();
}

std::optional<std::vector<float>> number_array_entry(PdfDocument& doc, const PdfObject& dict, std::string_view key) {
  auto v = doc.get(dict, key);
  if (!v) return std::nullopt;
  return read_number_array(doc, *v);
}

// Samples of a type 0 function hold at most this many values; a hostile
// Size could otherwise ask for a huge table.
constexpr std::uint64_t kMaxSamples = std::uint64_t{1} << 20;

// Unpacks and decodes the samples first, then evaluates the function at the 256 tints i/255 by
// linear interpolation between two neighbouring samples. Only the first entry of Size and the
// first pair of Domain and Encode are used, since a Separation has a single tint input.
std::optional<SeparationTable> sampled_tint_table(DeviceColorKind kind, PdfDocument& doc, const PdfObject& dict,
                                                  const std::vector<std::uint8_t>& data) {
  const unsigned n = component_count(kind);
  int bps = 8;
  if (auto b = direct_number(doc, dict, "BitsPerSample")) {
    // Clamped before narrowing to int, so a huge value cannot wrap into the accepted 1 to 16.
    bps = static_cast<int>(std::clamp<std::int64_t>(round_saturating(*b), 0, 255));
    if (bps < 1 || bps > 16) return std::nullopt;
  }
  auto size = number_array_entry(doc, dict, "Size");
  if (!size || size->empty()) return std::nullopt;
  const std::int64_t s = round_saturating((*size)[0]);
  if (s < 2) return std::nullopt;
  if (static_cast<std::uint64_t>(s) * n > kMaxSamples) return std::nullopt;
  float d0 = 0, d1 = 1;
  if (auto d = number_array_entry(doc, dict, "Domain"); d && d->size() >= 2) d0 = (*d)[0], d1 = (*d)[1];
  // Without Encode the domain maps onto the sample indices, 0 to s - 1.
  float e0 = 0, e1 = static_cast<float>(s - 1);
  if (auto e = number_array_entry(doc, dict, "Encode"); e && e->size() >= 2) e0 = (*e)[0], e1 = (*e)[1];
  std::vector<float> range;
  if (auto r = number_array_entry(doc, dict, "Range")) {
    range = *r;
  } else {
    for (unsigned j = 0; j < n; ++j) range.insert(range.end(), {0.0f, 1.0f});
  }
  // Decode falls back to Range, which itself falls back to 0..1 per output. It must hold a pair
  // for each component because the loop below indexes it unchecked, whereas Range may be shorter
  // and then leaves the later outputs unclamped.
  std::vector<float> decode = range;
  if (auto dd = number_array_entry(doc, dict, "Decode")) decode = *dd;
  if (decode.size() < 2 * std::size_t{n}) return std::nullopt;

  const std::uint64_t count = static_cast<std::uint64_t>(s) * n;
  // Rounds the bits up to whole bytes, so the loop below stays inside data: three 4-bit samples
  // are 12 bits and need 2 bytes.
  if ((count * static_cast<std::uint64_t>(bps) + 7) / 8 > data.size()) return std::nullopt;
  std::vector<float> samples(count);
  const float maxv = static_cast<float>((std::uint32_t{1} << bps) - 1);
  std::uint64_t bit = 0;
  for (std::uint64_t k = 0; k < count; ++k) {
    std::uint32_t v = 0;
    for (int b = 0; b < bps; ++b, ++bit) {
      // Bits are taken from the high end of each byte, and samples follow one another without
      // padding, so one may straddle two bytes.
      v = (v << 1) | ((data[bit >> 3] >> (7 - (bit & 7))) & 1u);
    }
    // The components of one sample point are stored together: with n = 3, k = 4 is the second
    // component of the second point.
    const std::size_t j = k % n;
    float y = decode[2 * j] + (static_cast<float>(v) / maxv) * (decode[2 * j + 1] - decode[2 * j]);
    if (2 * j + 1 < range.size()) {
      y = std::clamp(y, std::min(range[2 * j], range[2 * j + 1]), std::max(range[2 * j], range[2 * j + 1]));
    }
    samples[k] = y;
  }
  SeparationTable table{};
  std::vector<float> out(n);
  for (int i = 0; i < 256; ++i) {
    const float t = static_cast<float>(i) / 255.0f;
    float w = std::fabs(d1 - d0);
    // Keeps the division below away from zero; the negated comparison also catches a NaN width.
    if (!(w > 0.000001f)) w = 0.000001f;
    const float x = clamp01((t - d0) / w);
    float e = e0 + x * (e1 - e0);
    e = std::clamp(e, std::min(e0, e1), std::max(e0, e1));
    std::int64_t i0 = std::isnan(e) ? 0 : static_cast<std::int64_t>(std::floor(e));
    i0 = std::clamp<std::int64_t>(i0, 0, s - 1);
    // At the last sample the neighbour is the sample itself. With s = 3, e = 1.5 blends samples 1
    // and 2 half and half, while e = 2 gives sample 2 alone.
    const std::int64_t i1 = std::min(i0 + 1, s - 1);
    const float f = clamp01(e - static_cast<float>(i0));
    for (unsigned j = 0; j < n; ++j) {
      const float a = samples[static_cast<std::size_t>(i0) * n + j];
      const float b = samples[static_cast<std::size_t>(i1) * n + j];
      out[j] = clamp01(a + f * (b - a));
    }
    table[static_cast<std::size_t>(i)] = table_colour(kind, out);
  }
  return table;
}

}  // namespace

std::optional<DeviceColorKind> device_color_kind_from_name(std::string_view name) {
  if (name == "DeviceGray") return DeviceColorKind::Gray;
  if (name == "DeviceRGB") return DeviceColorKind::Rgb;
  if (name == "DeviceCMYK") return DeviceColorKind::Cmyk;
  return std::nullopt;
}

// One element that is not a number refuses the whole array, and the tint functions then use the
// entry's default as if it were absent. An empty array is a valid, empty result.
std::optional<std::vector<float>> read_number_array(PdfDocument& doc, const PdfObject& object) {
  if (!object.is(PdfObjectKind::Array)) return std::nullopt;
  std::vector<float> out;
  for (const PdfObject& e : doc.array_items(object)) {
    if (!e.is_number()) return std::nullopt;
    out.push_back(e.number());
  }
  return out;
}

// Goes by the component count N; the profile data is not read. Alternate is consulted only when N
// is a number other than 1, 3 or 4, and only a device name is accepted there.
std::optional<DeviceColorKind> icc_based_device_kind(PdfDocument& doc, const PdfObject& array) {
  const auto items = doc.array_items(array);
  if (items.size() < 2) return std::nullopt;
  auto stream = resolved(doc, items[1]);
  if (!stream || !stream->is_dictionary_like()) return std::nullopt;
  if (auto n = doc.get(*stream, "N"); n && n->is_number()) {
    const std::int64_t v = round_saturating(n->number());
    if (v == 1) return DeviceColorKind::Gray;
    if (v == 3) return DeviceColorKind::Rgb;
    if (v == 4) return DeviceColorKind::Cmyk;
    if (auto alt = doc.get(*stream, "Alternate")) {
      if (auto a = resolved(doc, *alt); a && a->is(PdfObjectKind::Name)) return device_color_kind_from_name(a->bytes());
    }
  }
  return std::nullopt;
}

// The palette comes back at whatever length the file gives it, with no check against the highest
// index the space declares, so a lookup has to check its own bounds.
std::optional<std::vector<std::uint8_t>> indexed_lookup_bytes(PdfDocument& doc, const PdfObject& lookup) {
  auto o = resolved(doc, lookup);
  if (!o) return std::nullopt;
  if (o->is(PdfObjectKind::String)) return std::vector<std::uint8_t>(o->bytes().begin(), o->bytes().end());
  if (o->is(PdfObjectKind::Stream)) {
    auto data = doc.decoded_stream(*o);
    if (!data) return std::nullopt;
    return std::move(*data);
  }
  return std::nullopt;
}

// Computes C0 + (C1 - C0) * t^N per component. For a gray alternate with the default C0 and C1 and
// N = 2, entry 128 is 0.502 squared, about 0.252, which gives gray 64.
SeparationTable exponential_tint_table(DeviceColorKind alternate, PdfDocument& doc, const PdfObject& function) {
  const unsigned n = component_count(alternate);
  std::vector<float> c0(n, 0.0f), c1(n, 1.0f);
  if (auto v = number_array_entry(doc, function, "C0")) c0 = *v;
  if (auto v = number_array_entry(doc, function, "C1")) c1 = *v;
  float exponent = 1.0f;
  if (auto v = direct_number(doc, function, "N")) exponent = *v;
  // A zero or negative exponent would make entry 0 come out as 1 or infinity instead of C0.
  // std::max keeps a NaN first argument, hence the separate test below.
  exponent = std::max(exponent, 0.001f);
  if (std::isnan(exponent)) exponent = 1.0f;
  SeparationTable table{};
  std::vector<float> out(n);
  for (int i = 0; i < 256; ++i) {
    const float x = std::pow(static_cast<float>(i) / 255.0f, exponent);
    for (unsigned j = 0; j < n; ++j) {
      const float a = j < c0.size() ? c0[j] : 0.0f;
      const float b = j < c1.size() ? c1[j] : 1.0f;
      out[j] = clamp01(a + (b - a) * x);
    }
    table[static_cast<std::size_t>(i)] = table_colour(alternate, out);
  }
  return table;
}

namespace {
// Declared ahead because separation_table and parse_space call each other.
std::optional<PdfColorSpace> parse_space(PdfDocument& doc, const PdfObject& object, int depth);

// Reads the alternate space from the third entry and the tint function from the fourth. The
// alternate must reduce to a device space, which an ICC-based one may do. The depth goes to
// parse_space unchanged, as the caller has already counted this level.
std::optional<SeparationTable> separation_table(PdfDocument& doc, const PdfObject& array, int depth) {
  const auto items = doc.array_items(array);
  if (items.size() < 4) return std::nullopt;
  auto alt = parse_space(doc, items[2], depth);
  if (!alt || !alt->as_device()) return std::nullopt;
  const DeviceColorKind kind = alt->as_device()->kind;
  auto fn = resolved(doc, items[3]);
  if (!fn || !fn->is_dictionary_like()) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> data;
  if (fn->is(PdfObjectKind::Stream)) {
    // A failed decode is not final here: an exponential function needs no data, and the sampled
    // case tests for it below.
    if (auto d = doc.decoded_stream(*fn)) data = std::move(*d);
  }
  std::int64_t type = 0;
  if (auto t = doc.get(*fn, "FunctionType"); t && t->is_number()) type = round_saturating(t->number());
  if (type == 2) return exponential_tint_table(kind, doc, *fn);
  if (type != 0) return std::nullopt;
  if (!data) return std::nullopt;
  return sampled_tint_table(kind, doc, *fn, *data);
}
}  // namespace

std::optional<SeparationTable> build_separation_table(PdfDocument& doc, const PdfObject& array) {
  // Starts at depth 1, the level a Separation has when parse_space meets it at the top. The
  // array's first entry is not checked to be Separation.
  return separation_table(doc, array, 1);
}

namespace {
std::optional<PdfColorSpace> parse_space(PdfDocument& doc, const PdfObject& object, int depth);
}

std::optional<PdfColorSpace> parse_pdf_color_space(PdfDocument& doc, const PdfObject& object) {
  return parse_space(doc, object, 0);
}

namespace {

// Bases and alternates refer to further spaces; a file can make them refer
// to themselves, so the nesting is bounded.
constexpr int kMaxSpaceNesting = 8;

std::optional<PdfColorSpace> parse_space(PdfDocument& doc, const PdfObject& object, int depth) {
  // A Separation naming itself as its alternate comes back one level deeper each time and is
  // refused at depth 9.
  if (depth > kMaxSpaceNesting) return std::nullopt;
  auto o = resolved(doc, object);
  if (!o) return std::nullopt;
  if (o->is(PdfObjectKind::Name)) {
    if (auto k = device_color_kind_from_name(o->bytes())) return PdfColorSpace::device(*k);
    return std::nullopt;
  }
  if (!o->is(PdfObjectKind::Array)) return std::nullopt;
  const auto items = doc.array_items(*o);
  if (items.empty()) return std::nullopt;
  auto first = resolved(doc, items[0]);
  if (!first || !first->is(PdfObjectKind::Name)) return std::nullopt;
  // Refers into first, which must therefore outlive the comparisons below.
  const std::string& name = first->bytes();
  // A device name may also stand alone inside an array, as in [/DeviceRGB].
  if (auto k = device_color_kind_from_name(name)) return PdfColorSpace::device(*k);
  if (name == "ICCBased") {
    if (auto k = icc_based_device_kind(doc, *o)) return PdfColorSpace::device(*k);
    return std::nullopt;
  }
  if (name == "Indexed" && items.size() >= 4) {
    // The base is parsed one level only: a palette over a palette is refused
    // because the base must be a device space.
    auto base = parse_space(doc, items[1], depth + 1);
    // Refuses a Separation base too, since the palette bytes are kept with nothing but a device
    // kind to interpret them.
    if (!base || !base->as_device()) return std::nullopt;
    auto palette = indexed_lookup_bytes(doc, items[3]);
    if (!palette) return std::nullopt;
    return PdfColorSpace{PdfColorSpace::Indexed{std::move(*palette), base->as_device()->kind}};
  }
  if (name == "Separation") {
    if (auto t = separation_table(doc, *o, depth + 1)) return PdfColorSpace{PdfColorSpace::Separation{*t}};
  }
  return std::nullopt;
}

}  // namespace

// Bytes beyond the kind's component count are ignored, so a longer span is read from its start.
std::optional<Rgb8> device_color_to_rgb8(DeviceColorKind kind, std::span<const std::uint8_t> bytes) {
  switch (kind) {
    case DeviceColorKind::Gray:
      if (bytes.empty()) return std::nullopt;
      return Rgb8{bytes[0], bytes[0], bytes[0]};
    case DeviceColorKind::Rgb:
      if (bytes.size() < 3) return std::nullopt;
      return Rgb8{bytes[0], bytes[1], bytes[2]};
    case DeviceColorKind::Cmyk: {
      if (bytes.size() < 4) return std::nullopt;
      const float c = std::min(bytes[0] / 255.0f, 1.0f), m = std::min(bytes[1] / 255.0f, 1.0f);
      const float y = std::min(bytes[2] / 255.0f, 1.0f), k = std::min(bytes[3] / 255.0f, 1.0f);
      // The same ink formula as in table_colour, with 255 as full ink: bytes 0, 255, 255, 0 give
      // red.
      return Rgb8{channel(255.0f * clamp01((1 - c) * (1 - k))), channel(255.0f * clamp01((1 - m) * (1 - k))),
                  channel(255.0f * clamp01((1 - y) * (1 - k)))};
    }
  }
  return std::nullopt;
}

}  // namespace qv::pdfread
