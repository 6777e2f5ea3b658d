/*
 * Turns an image source into a PDF image object at its first draw and answers later draws from the
 * writer's maps. ensure_image drives the path: it looks the source up in image_names, loads and
 * encodes it, compares its hash with images already written, and otherwise reserves numbers,
 * writes the soft mask and the image, then records the name. known_image_name reads the same map
 * without changing the writer, so both depend on the marker values kept there for missing sources.
 * image_is_translucent works from the source alone and keeps no state.
 */
#include "pdf/images.h"

#include <filesystem>
#include <system_error>

#include "assets/resolution.h"
#include "diag/diag_log.h"
#include "diag/perf.h"
#include "image/decode.h"
#include "image/format.h"
#include "pdf/deflate/zlib_compress.h"
#include "pdf/detail/text_util.h"
#include "util/base64.h"
#include "util/siphash.h"

namespace qv::pdf {
namespace {

// The length in front of each stream marks where it ends: without it, data "ab" with mask "c"
// would hash like data "a" with mask "bc". Shifting makes the bytes independent of the host's
// order; 300 gives 2C 01 and six zero bytes.
void write_length(util::SipHasher13& h, std::size_t n) {
  std::uint8_t le[8];
  for (int i = 0; i < 8; ++i) le[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(n) >> (8 * i));
  h.write(std::span<const std::uint8_t>(le, 8));
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// A given media type decides alone and the bytes are not sniffed: "image/webp" answers false even
// over JPEG data. The search is case-sensitive. The answer is only a wish, which
// encode_image_xobject checks against the decoded format.
bool pass_through_wanted(std::span<const std::uint8_t> bytes, std::optional<std::string_view> media_type) {
  if (media_type) return !contains(*media_type, "png") && (contains(*media_type, "jpeg") || contains(*media_type, "jpg"));
  return image::sniff_format(bytes) == image::ImageFormat::Jpeg;
}

// The current directory for the missing-image record.
std::string current_directory_text() {
  // With an error_code the lookup does not throw when the directory cannot be read; the record
  // then says <unknown>.
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return "<unknown>";
  std::string text = cwd.string();
  if (!detail::is_valid_utf8(text)) return "<unknown>";
  return text;
}

// image_names values of sources that did not load: a zero byte and the
// document index (resource names never begin with a zero byte).
std::string missing_marker(std::uint64_t document_index) {
  // Built with a count because a plain "\0" literal would convert to an empty string. Document 3
  // gives a zero byte and then "3". The index keeps a marker of one document from answering for
  // another, so the source is tried again there.
  return std::string(1, '\0') + std::to_string(document_index);
}
// True for the marker of any document; callers compare with missing_marker when the document
// matters.
bool is_missing_marker(const std::string& value) { return !value.empty() && value.front() == '\0'; }

// Equal hashes are not trusted alone: the image already written under `name`
// is loaded again from a source that named it and compared byte for byte.
bool written_image_equals(const PdfWriter& w, const std::string& name, const EncodedImage& image) {
  // The first source found under the name decides. The second read and decode are paid on a hash
  // match only. If that source no longer loads, or now gives other data, the answer is false and
  // the new image gets an object of its own.
  for (const auto& [source, value] : w.image_names) {
    if (value != name) continue;
    const std::optional<EncodedImage> earlier = load_image_resource(source);
    // bits_per_component is not compared because encode_image_xobject sets it to 8 on every path.
    return earlier && earlier->data == image.data && earlier->soft_mask == image.soft_mask &&
           earlier->filter == image.filter && earlier->color_space == image.color_space &&
           earlier->decode == image.decode && earlier->width == image.width && earlier->height == image.height;
  }
  return false;
}

}  // namespace

std::optional<EncodedImage> load_image_resource(std::string_view source) {
  std::optional<assets::ImageSourceBytes> loaded = assets::load_image_source_bytes(source);
  if (!loaded) return std::nullopt;
  if (loaded->media_type) return encode_image_xobject(loaded->bytes, std::string_view(*loaded->media_type));
  return encode_image_xobject(loaded->bytes);
}

// The bytes are decoded even when they will be passed through, since the size, the component count
// and the proof that they are a JPEG come from the decoder.
std::optional<EncodedImage> encode_image_xobject(std::span<const std::uint8_t> bytes,
                                                 std::optional<std::string_view> media_type) {
  const bool jpeg_wanted = pass_through_wanted(bytes, media_type);
  // The pixel cap follows the data's size, so a small bomb cannot ask for
  // gigabytes of RGBA and its copies.
  auto decoded = image::decode_image(bytes, image::decode_limits_for_input(bytes.size()));
  if (!decoded) return std::nullopt;
  const image::RgbaImage& rgba = decoded->rgba;
  // An image without pixels counts as missing, like one that does not decode.
  if (rgba.width == 0 || rgba.height == 0) return std::nullopt;

  EncodedImage out;
  out.width = rgba.width;
  out.height = rgba.height;
  out.bits_per_component = 8;
  // Only data that really is an 8-bit JPEG can be handed to the reader's
  // DCT decoder; a media type that says otherwise is not trusted.
  const auto& jpeg = decoded->jpeg;
  // The sample depth must be 8 because /BitsPerComponent is written as 8. A JPEG with another
  // component count, such as 2, falls through to the RGB path below.
  if (jpeg_wanted && decoded->format == image::ImageFormat::Jpeg && jpeg && jpeg->bits_per_sample == 8 &&
      (jpeg->components == 1 || jpeg->components == 3 || jpeg->components == 4)) {
    out.data.assign(bytes.begin(), bytes.end());
    out.filter = "/DCTDecode";
    if (jpeg->components == 1) {
      out.color_space = "/DeviceGray";
    } else if (jpeg->components == 4) {
      out.color_space = "/DeviceCMYK";
      // Each pair "1 0" maps sample 0 to 1 and 255 to 0, one pair for each of the four inks, so
      // the reader undoes the inversion and the data stays as it was.
      if (jpeg->adobe_inverted) out.decode = "[1 0 1 0 1 0 1 0]";
    } else {
      out.color_space = "/DeviceRGB";
    }
    return out;
  }

  // Widened before multiplying, so the product is not cut to 32 bits: 70000 by 70000 is 4.9
  // billion pixels.
  const std::size_t pixels = std::size_t{rgba.width} * rgba.height;
  // The loop below indexes up to pixels * 4 - 1 without further checks and relies on this.
  if (rgba.pixels.size() != pixels * 4) return std::nullopt;
  std::vector<std::uint8_t> rgb(pixels * 3);
  std::vector<std::uint8_t> alpha(pixels);
  bool translucent = false;
  // Splits interleaved RGBA into a colour plane and an alpha plane: pixel 2 reads bytes 8 to 11
  // and fills rgb 6 to 8 and alpha 2.
  for (std::size_t i = 0; i < pixels; ++i) {
    rgb[i * 3] = rgba.pixels[i * 4];
    rgb[i * 3 + 1] = rgba.pixels[i * 4 + 1];
    rgb[i * 3 + 2] = rgba.pixels[i * 4 + 2];
    alpha[i] = rgba.pixels[i * 4 + 3];
    translucent = translucent || alpha[i] != 255;
  }
  out.data = deflate::zlib_compress(std::span<const std::uint8_t>(rgb));
  out.filter = "/FlateDecode";
  out.color_space = "/DeviceRGB";
  // One pixel with alpha 254 is enough to keep the whole plane; for an opaque image the plane is
  // dropped.
  if (translucent) {
    SoftMask mask;
    mask.data = deflate::zlib_compress(std::span<const std::uint8_t>(alpha));
    mask.width = rgba.width;
    mask.height = rgba.height;
    out.soft_mask = std::move(mask);
  }
  return out;
}

// Looks at the decoded pixels directly, so nothing is compressed for the answer, and stops at the
// first pixel whose alpha is not 255.
bool image_is_translucent(std::string_view source) {
  std::optional<assets::ImageSourceBytes> loaded = assets::load_image_source_bytes(source);
  if (!loaded) return false;
  auto decoded = image::decode_image(loaded->bytes);
  if (!decoded) return false;
  const image::RgbaImage& rgba = decoded->rgba;
  const std::size_t pixels = std::size_t{rgba.width} * rgba.height;
  if (pixels == 0 || rgba.pixels.size() != pixels * 4) return false;
  for (std::size_t i = 0; i < pixels; ++i) {
    if (rgba.pixels[i * 4 + 3] != 255) return true;
  }
  return false;
}

// Covers the encoded streams but not the size or colour space. A black 2 by 8 image and a black 4
// by 4 image have the same samples and so the same hash; written_image_equals tells them apart by
// width and height.
std::uint64_t image_content_hash(const EncodedImage& image) {
  util::SipHasher13 h;
  write_length(h, image.data.size());
  h.write(image.data);
  if (image.soft_mask) {
    write_length(h, image.soft_mask->data.size());
    h.write(image.soft_mask->data);
  }
  return h.finish();
}

std::string soft_mask_dictionary(const SoftMask& mask) {
  return "/Type /XObject /Subtype /Image /Width " + std::to_string(mask.width) + " /Height " +
         std::to_string(mask.height) + " /ColorSpace /DeviceGray /BitsPerComponent " +
         std::to_string(mask.bits_per_component) + " /Filter " + mask.filter;
}

// soft_mask_object must be the number the mask stream is written under; ensure_image reserves it
// before calling this.
std::string image_dictionary(const EncodedImage& image, std::optional<std::uint64_t> soft_mask_object) {
  std::string s = "/Type /XObject /Subtype /Image /Width " + std::to_string(image.width) + " /Height " +
                  std::to_string(image.height) + " /ColorSpace " + image.color_space + " /BitsPerComponent " +
                  std::to_string(image.bits_per_component) + " /Filter " + image.filter;
  if (image.decode) s += " /Decode " + *image.decode;
  if (soft_mask_object) s += " /SMask " + object_ref(*soft_mask_object);
  return s;
}

// The outer optional says whether the answer is known, the inner one holds the name. Outer empty
// means ensure_image has to run; outer set with an empty inner means the source is known to be
// missing.
std::optional<std::optional<std::string>> known_image_name(const PdfWriter& w, std::string_view resource_id,
                                                           std::uint64_t document_index) {
  const auto it = w.image_names.find(std::string(resource_id));
  if (it == w.image_names.end()) return std::nullopt;
  if (!is_missing_marker(it->second)) return std::optional<std::string>(it->second);
  // Each draw of a missing source writes its record, which must come in
  // page order.
  if (it->second == missing_marker(document_index) && !w.debug_log) return std::optional<std::string>();
  // Reached for a marker of another document, or for this document's marker while the debug log is
  // on.
  return std::nullopt;
}

// The maps are filled after the writes succeed, so a failed write leaves no name that points to an
// unwritten object.
NameResult ensure_image(PdfWriter& w, std::string_view resource_id) {
  const std::string source(resource_id);
  const auto log_missing = [&] {
    if (w.debug_log) {
      w.debug_log.write_line(R"({"type":"pdf.image.missing","source":")" + diag::json_escape(resource_id) +
                             R"(","cwd":")" + diag::json_escape(current_directory_text()) + "\"}");
    }
  };
  if (const auto it = w.image_names.find(source); it != w.image_names.end()) {
    if (!is_missing_marker(it->second)) return std::optional<std::string>(it->second);
    // Missing in this document already: logged again for this draw, but not
    // read again. A source that exists and does not decode may be a file of
    // up to 256 MiB; reading and decoding it on every draw would let a short
    // document that draws it often cost that much each time.
    if (it->second == missing_marker(w.document_index)) {
      log_missing();
      return std::optional<std::string>();
    }
  }

  // Times the whole load: reading, decoding and compressing.
  const diag::Stopwatch stopwatch;
  std::optional<EncodedImage> image = load_image_resource(resource_id);
  if (w.perf_log) {
    w.perf_log.perf_span("image.decode", std::nullopt, stopwatch.elapsed_ms());
    if (image) {
      const std::uint64_t bytes =
          saturating_add(image->data.size(), image->soft_mask ? image->soft_mask->data.size() : 0);
      w.perf_log.perf_counts("image.decode", std::nullopt, {{"bytes", bytes}});
    } else {
      w.perf_log.perf_counts("image.decode", std::nullopt, {{"missing", 1}});
    }
  }
  if (!image) {
    log_missing();
    // Assignment replaces a marker left by another document; an emplace would keep the old one,
    // and the source would be read again on each draw.
    w.image_names[source] = missing_marker(w.document_index);
    return std::optional<std::string>();
  }

  const std::uint64_t hash = image_content_hash(*image);
  const bool reuse = w.options.reuse_xobjects;
  if (reuse) {
    if (const auto it = w.image_by_hash.find(hash); it != w.image_by_hash.end()) {
      const std::string name = it->second.name;
      if (written_image_equals(w, name, *image)) {
        // The second source takes over the existing name; no object number, resource entry or byte
        // count is added.
        w.image_names[source] = name;
        return std::optional<std::string>(name);
      }
    }
  }

  // The mask's number is taken first because the image dictionary has to name it. An opaque image
  // takes one number, a translucent one two.
  std::optional<std::uint64_t> mask_id;
  if (image->soft_mask) mask_id = w.new_object_ids(1);
  const std::uint64_t id = w.new_object_ids(1);
  std::string name = "Im" + std::to_string(w.image_counter);
  w.image_counter = saturating_add(w.image_counter, 1);
  w.image_bytes = saturating_add(w.image_bytes, image->data.size());
  if (image->soft_mask) w.image_bytes = saturating_add(w.image_bytes, image->soft_mask->data.size());

  if (mask_id) {
    Status st = w.write_stream_object(*mask_id, soft_mask_dictionary(*image->soft_mask),
                                      std::span<const std::uint8_t>(image->soft_mask->data));
    if (!st) return util::unexpected(std::move(st).error());
  }
  Status st = w.write_stream_object(id, image_dictionary(*image, mask_id), std::span<const std::uint8_t>(image->data));
  if (!st) return util::unexpected(std::move(st).error());

  // The resource entry and the name are recorded together, once both streams are written.
  w.image_resources.push_back({name, id});
  w.image_names[source] = name;
  // A colliding hash keeps its first image; the later one is simply not
  // shared.
  if (reuse) w.image_by_hash.try_emplace(hash, NamedObject{name, id});
  return std::optional<std::string>(std::move(name));
}

}  // namespace qv::pdf
