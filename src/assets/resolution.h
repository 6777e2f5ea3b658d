#pragma once
// Resolution of an image or asset source string (a data URI, the name of a
// registered asset, a file URI or a local path) into bytes, a content kind
// and a render outcome. Nothing here touches the network: a web address is
// read as a local path and fails as one.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset.h"
#include "image/probe.h"

namespace qv::assets {

// Local files larger than this are not read (256 MiB).
inline constexpr std::uint64_t kMaxSourceFileBytes = std::uint64_t{1} << 28;
// A local file is judged by this many first bytes before the rest is read.
inline constexpr std::uint64_t kSniffBytes = std::uint64_t{1} << 16;

struct AssetResolution {
  std::string source_uri;      // trimmed source, data URI payload redacted
  std::string resolver;        // "empty", "data_uri", "bundle", "file_uri" or "local_path"
  std::string content_kind;    // "svg", "raster_image" or "unknown"
  std::string render_outcome;  // "vector_svg", "raster_image", "unsupported" or "unresolved"
  std::optional<std::string> normalized_uri;  // redacted data URI, "bundle://name" or the path
  std::optional<std::string> mime;
  std::optional<std::string> asset_name;
  std::optional<std::string> message;  // why the resolution failed
  bool success = false;
  std::vector<std::uint8_t> bytes;  // empty on failure
  bool operator==(const AssetResolution&) const = default;
};

// Tries, in order: empty source, data URI, the bundle (when given), file URI,
// local path. Never fails as an operation; every problem is an unsuccessful
// record. A null bundle and an empty one behave alike.
AssetResolution resolve_image_source(const AssetBundle* bundle, std::string_view source);

// Reads `path` for `source` on the road `resolver` ("file_uri" or
// "local_path"). Only a regular file of at most kMaxSourceFileBytes is read:
// directories, devices, FIFOs and sockets fail with a message saying so, and
// are never read from. A relative path is relative to the current directory.
// The whole file is read (fonts are read this way too).
//
// resolve_image_source, the views below and load_image_source_bytes read a
// local file in two steps instead: its first kSniffBytes decide, and a file
// that does not begin as an image or SVG is not read further (it resolves as
// "unknown" without bytes).
AssetResolution resolve_file_source(std::string_view source, std::string_view path,
                                    std::string_view resolver);

// The bytes of an image resource id as the PDF writer and the rasteriser
// read them: an id that begins with "data:" is only ever a data URI (Base64
// when the header says "base64"; the media type is what stands before the
// first ";", possibly empty); anything else is a local path read only as a
// regular file of bounded size (no media type) whose first bytes carry a
// raster signature. Nothing when unreadable or not a raster image.
struct ImageSourceBytes {
  std::vector<std::uint8_t> bytes;
  std::optional<std::string> media_type;
};
std::optional<ImageSourceBytes> load_image_source_bytes(std::string_view id);

// The SVG text behind a source (leading byte-order marks removed), when it
// resolves to SVG content that is valid UTF-8.
std::optional<std::string> resolve_svg_source_text(const AssetBundle* bundle,
                                                   std::string_view source);

// A text the PDF writer and the rasteriser can load: the trimmed data URI
// itself, a Base64 data URI built from a bundle asset's bytes, or the file
// path.
std::optional<std::string> resolve_image_source_uri(const AssetBundle* bundle,
                                                    std::string_view source);

// The pixel size from the header of a source that resolves to a raster image
// whose format the size probing reads.
std::optional<image::ImageSize> resolve_raster_image_size(const AssetBundle* bundle,
                                                          std::string_view source);

// What a document's image needs of its source, with as little read as
// possible: the SVG text (as resolve_svg_source_text gives it), else the
// text the writers load (as resolve_image_source_uri gives it) and the pixel
// size (as resolve_raster_image_size gives it). A local raster file is read
// only as far as its size can be probed from its first bytes; the writers
// read it later, once per document.
struct ImageSourceInfo {
  std::optional<std::string> svg_text;
  std::optional<std::string> uri;  // none with svg_text, or when unresolved
  std::optional<image::ImageSize> raster_size;
};
ImageSourceInfo describe_image_source(const AssetBundle* bundle, std::string_view source);
// Only the raster size of describe_image_source: a file that begins as SVG
// is not read further.
std::optional<image::ImageSize> describe_raster_image_size(const AssetBundle* bundle, std::string_view source);

// The sources of one render, each described once however often the
// document names it. Lives for one render; not shared between threads.
struct ImageSourceCache {
  struct Entry {
    ImageSourceInfo info;
    // info.uri held once for every box that draws it; made when first asked.
    std::shared_ptr<const std::string> shared_uri;
  };
  std::map<std::string, Entry, std::less<>> entries;
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>> svg_texts;
};
const ImageSourceInfo& describe_image_source(ImageSourceCache& cache, const AssetBundle* bundle,
                                             std::string_view source);
// The SVG text describe_image_source gives, held once for every box that
// names the source; null for a source that is no drawing.
std::shared_ptr<const std::string> shared_svg_source_text(ImageSourceCache& cache, const AssetBundle* bundle,
                                                          std::string_view source);
// The text an image box of the source draws from: the text the writers
// load (describe_image_source's uri), held once for every box that draws
// it, else a text of its own holding the source as given. Never null.
std::shared_ptr<const std::string> shared_image_source_uri(ImageSourceCache& cache, const AssetBundle* bundle,
                                                           std::string_view source);

}  // namespace qv::assets
