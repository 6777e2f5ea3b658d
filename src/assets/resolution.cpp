#include "assets/resolution.h"

#include <algorithm>
#include <span>

#include "assets/content_kind.h"
#include "assets/data_uri.h"
#include "assets/detail/file_read.h"
#include "assets/detail/text.h"
#include "assets/file_uri.h"
#include "assets/match_keys.h"
#include "image/format.h"
#include "util/base64.h"

namespace qv::assets {
namespace {

std::string outcome_of(std::string_view content_kind) {
  if (content_kind == "svg") return "vector_svg";
  if (content_kind == "raster_image") return "raster_image";
  return "unsupported";
}

std::optional<std::string> asset_mime(const Asset& asset) {
  if (asset.source)
    if (auto mime = mime_from_extension(*asset.source)) return mime;
  return mime_from_extension(asset.name);
}

bool is_image_candidate(const Asset& asset) {
  return asset.kind == AssetKind::Image || asset.kind == AssetKind::Svg ||
         asset_mime(asset).has_value();
}

bool keys_meet(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (const auto& x : a)
    if (std::find(b.begin(), b.end(), x) != b.end()) return true;
  return false;
}

const Asset* find_bundle_asset(const AssetBundle& bundle, std::string_view source) {
  std::vector<std::string> source_keys = source_match_keys(source);
  if (source_keys.empty()) return nullptr;
  for (const Asset& asset : bundle.assets) {
    if (!is_image_candidate(asset)) continue;
    std::vector<std::string> keys{normalize_match_key(asset.name)};
    if (asset.source) {
      auto more = source_match_keys(*asset.source);
      keys.insert(keys.end(), more.begin(), more.end());
    }
    if (keys_meet(keys, source_keys)) return &asset;
  }
  return nullptr;
}

// The content kind as far as a file's first bytes tell: "svg" and
// "raster_image" as sniff_content_kind would say of the whole (SVG still to
// be confirmed on it), "unknown" when no whole could begin so, and "" when
// the first bytes are only byte-order marks and white space. `complete`:
// the head is the whole file.
std::string sniff_head(const std::optional<std::string>& mime, std::string_view name,
                       std::span<const std::uint8_t> head, bool complete) {
  if (complete) return sniff_content_kind(mime, name, head);
  if (mime && mime->find("svg") != std::string::npos) return "svg";
  if (detail::ascii_lower(name).ends_with(".svg")) return "svg";
  std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  // A UTF-8 sequence may be cut at the end of the head.
  std::string_view checked = text;
  for (std::size_t k = 0; k < 3 && !checked.empty(); ++k) {
    if (detail::is_valid_utf8(checked)) break;
    checked.remove_suffix(1);
  }
  if (detail::is_valid_utf8(checked)) {
    while (checked.starts_with("\xef\xbb\xbf")) checked.remove_prefix(3);
    const std::string_view rest = detail::trim_white_space_front(checked);
    if (rest.starts_with("<svg")) return "svg";
    if (rest.size() < 4 && std::string_view("<svg").starts_with(rest)) return "";
  }
  if (image::sniff_format(head)) return "raster_image";
  return "unknown";
}

}  // namespace

namespace {

// resolve_file_source, judging the file by its first bytes first when
// `sniff_first`: a file that does not begin as an image or SVG is not read
// further and resolves as "unknown" without bytes (a document may name any
// large file).
AssetResolution read_file_source(std::string_view source, std::string_view path, std::string_view resolver,
                                 bool sniff_first) {
  AssetResolution r;
  std::string path_text = detail::utf8_lossy(path);
  r.source_uri = redact_data_uri_payload(source);
  r.resolver = std::string(resolver);
  r.normalized_uri = path_text;
  const auto fail = [&](std::string message) {
    r.content_kind = "unknown";
    r.render_outcome = "unresolved";
    r.mime = mime_from_extension(source);
    r.message = std::move(message);
    return r;
  };
  auto file = detail::RegularFile::open(path, kMaxSourceFileBytes);
  if (!file) return fail(std::move(file).error());
  const std::optional<std::string> mime = mime_from_extension(path_text);
  std::vector<std::uint8_t> bytes;
  if (auto head = file->read_more(bytes, sniff_first ? kSniffBytes : 0); !head) return fail(std::move(head).error());
  if (sniff_first && !file->at_end() && sniff_head(mime, path_text, bytes, false) == "unknown") {
    r.mime = mime;
    r.content_kind = "unknown";
    r.render_outcome = outcome_of(r.content_kind);
    r.success = true;
    return r;
  }
  if (auto rest = file->read_rest(bytes); !rest) return fail(std::move(rest).error());
  r.mime = mime;
  r.bytes = std::move(bytes);
  r.content_kind = sniff_content_kind(r.mime, path_text, r.bytes);
  r.render_outcome = outcome_of(r.content_kind);
  r.success = true;
  return r;
}

}  // namespace

AssetResolution resolve_file_source(std::string_view source, std::string_view path,
                                    std::string_view resolver) {
  return read_file_source(source, path, resolver, false);
}

AssetResolution resolve_image_source(const AssetBundle* bundle, std::string_view source) {
  std::string_view trimmed = detail::trim_white_space(source);
  if (trimmed.empty()) {
    AssetResolution r;
    r.resolver = "empty";
    r.content_kind = "unknown";
    r.render_outcome = "unresolved";
    r.message = "image source is empty";
    return r;
  }

  if (auto uri = parse_data_uri(trimmed)) {
    AssetResolution r;
    r.content_kind = sniff_content_kind(uri->mime, trimmed, uri->bytes);
    r.render_outcome = outcome_of(r.content_kind);
    r.source_uri = redact_data_uri_payload(trimmed);
    r.normalized_uri = r.source_uri;
    r.resolver = "data_uri";
    r.mime = std::move(uri->mime);
    r.success = true;
    r.bytes = std::move(uri->bytes);
    return r;
  }

  if (bundle) {
    if (const Asset* asset = find_bundle_asset(*bundle, trimmed)) {
      AssetResolution r;
      r.mime = asset_mime(*asset);
      r.content_kind = sniff_content_kind(r.mime, asset->name, asset->bytes);
      r.render_outcome = outcome_of(r.content_kind);
      r.source_uri = redact_data_uri_payload(trimmed);
      r.resolver = "bundle";
      r.normalized_uri = "bundle://" + asset->name;
      r.asset_name = asset->name;
      r.success = true;
      r.bytes = asset->bytes;
      return r;
    }
  }

  if (auto path = file_uri_to_path(trimmed)) return read_file_source(trimmed, *path, "file_uri", true);
  return read_file_source(trimmed, trimmed, "local_path", true);
}

std::optional<std::string> resolve_svg_source_text(const AssetBundle* bundle,
                                                   std::string_view source) {
  AssetResolution r = resolve_image_source(bundle, source);
  if (!r.success || r.content_kind != "svg") return std::nullopt;
  std::string_view text(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
  if (!detail::is_valid_utf8(text)) return std::nullopt;
  while (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
  return std::string(text);
}

std::optional<std::string> resolve_image_source_uri(const AssetBundle* bundle,
                                                    std::string_view source) {
  AssetResolution r = resolve_image_source(bundle, source);
  if (!r.success) return std::nullopt;
  if (r.resolver == "data_uri") return std::string(detail::trim_white_space(source));
  if (r.resolver == "bundle")
    return "data:" + r.mime.value_or("application/octet-stream") + ";base64," +
           util::base64_encode(r.bytes);
  return r.normalized_uri;
}

std::optional<image::ImageSize> resolve_raster_image_size(const AssetBundle* bundle,
                                                          std::string_view source) {
  AssetResolution r = resolve_image_source(bundle, source);
  if (!r.success || r.content_kind != "raster_image") return std::nullopt;
  auto size = image::probe_size(r.bytes);
  if (!size || size->width == 0 || size->height == 0) return std::nullopt;
  return size;
}

namespace {

std::optional<std::string> svg_text_of(const AssetResolution& r) {
  if (!r.success || r.content_kind != "svg") return std::nullopt;
  std::string_view text(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
  if (!detail::is_valid_utf8(text)) return std::nullopt;
  while (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
  return std::string(text);
}

std::optional<image::ImageSize> raster_size_of(std::string_view content_kind, std::span<const std::uint8_t> bytes) {
  if (content_kind != "raster_image") return std::nullopt;
  auto size = image::probe_size(bytes);
  if (!size || size->width == 0 || size->height == 0) return std::nullopt;
  return size;
}

// A local file judged by its first bytes: SVG is read whole, a raster image
// only until its size is known.
ImageSourceInfo describe_file_source(std::string_view source, std::string_view path, std::string_view resolver,
                                     bool want_svg) {
  ImageSourceInfo info;
  const std::string path_text = detail::utf8_lossy(path);
  auto file = detail::RegularFile::open(path, kMaxSourceFileBytes);
  if (!file) return info;
  const std::optional<std::string> mime = mime_from_extension(path_text);
  std::vector<std::uint8_t> bytes;
  if (!file->read_more(bytes, kSniffBytes)) return info;
  const std::string guess = sniff_head(mime, path_text, bytes, file->at_end());
  if (guess == "raster_image") {
    info.uri = path_text;
    info.raster_size = raster_size_of(guess, bytes);
    // Markers before the size (a JPEG's metadata) can outgrow the head.
    if (!info.raster_size && !file->at_end()) {
      AssetResolution whole = resolve_file_source(source, path, resolver);
      if (!whole.success) return ImageSourceInfo{};
      info.raster_size = raster_size_of(whole.content_kind, whole.bytes);
    }
    return info;
  }
  // Without a use for SVG text, a file that begins as SVG has no raster size
  // (the views judge it SVG, or, not valid text, unknown).
  if (guess == "unknown" || (guess == "svg" && !want_svg)) {
    info.uri = path_text;
    return info;
  }
  if (!file->read_rest(bytes)) return info;
  AssetResolution r;
  r.success = true;
  r.content_kind = sniff_content_kind(mime, path_text, bytes);
  r.bytes = std::move(bytes);
  info.svg_text = svg_text_of(r);
  if (!info.svg_text) {
    info.uri = path_text;
    info.raster_size = raster_size_of(r.content_kind, r.bytes);
  }
  return info;
}

}  // namespace

namespace {

// The local path a source names when it resolves as a file (no data URI or
// bundle asset matches it), else none.
std::optional<std::string> file_road_path(const AssetBundle* bundle, std::string_view trimmed) {
  if (trimmed.empty() || parse_data_uri(trimmed).has_value()) return std::nullopt;
  if (bundle != nullptr && find_bundle_asset(*bundle, trimmed) != nullptr) return std::nullopt;
  if (auto path = file_uri_to_path(trimmed)) return std::string(*path);
  return std::string(trimmed);
}

ImageSourceInfo describe_source(const AssetBundle* bundle, std::string_view source, bool want_svg) {
  const std::string_view trimmed = detail::trim_white_space(source);
  if (auto path = file_road_path(bundle, trimmed)) {
    return describe_file_source(trimmed, *path, file_uri_to_path(trimmed) ? "file_uri" : "local_path", want_svg);
  }
  // Data URIs and bundle assets are in memory already: the views as they are.
  ImageSourceInfo info;
  AssetResolution r = resolve_image_source(bundle, source);
  info.svg_text = svg_text_of(r);
  if (info.svg_text) return info;
  info.raster_size = r.success ? raster_size_of(r.content_kind, r.bytes) : std::nullopt;
  if (!r.success) return info;
  if (r.resolver == "data_uri") {
    info.uri = std::string(trimmed);
  } else if (r.resolver == "bundle") {
    info.uri = "data:" + r.mime.value_or("application/octet-stream") + ";base64," + util::base64_encode(r.bytes);
  } else {
    info.uri = r.normalized_uri;
  }
  return info;
}

}  // namespace

ImageSourceInfo describe_image_source(const AssetBundle* bundle, std::string_view source) {
  return describe_source(bundle, source, true);
}

std::optional<image::ImageSize> describe_raster_image_size(const AssetBundle* bundle, std::string_view source) {
  return describe_source(bundle, source, false).raster_size;
}

namespace {

ImageSourceCache::Entry& cache_entry(ImageSourceCache& cache, const AssetBundle* bundle, std::string_view source) {
  // Sources that name one file (a path and its file URI) share the entry:
  // what they give depends on the path alone. A NUL cannot begin a source
  // that reaches here as a path, so the keys of the two kinds never meet.
  // A source met before is found by itself, without reading it again (a
  // data URI would be decoded to tell it from a path).
  if (!source.starts_with('\0')) {
    if (auto it = cache.entries.find(source); it != cache.entries.end()) return it->second;
  }
  const std::optional<std::string> path = file_road_path(bundle, detail::trim_white_space(source));
  std::string key = path ? std::string(1, '\0') + *path : std::string(source);
  if (auto it = cache.entries.find(key); it != cache.entries.end()) return it->second;
  return cache.entries.emplace(std::move(key), ImageSourceCache::Entry{describe_source(bundle, source, true), nullptr})
      .first->second;
}

}  // namespace

const ImageSourceInfo& describe_image_source(ImageSourceCache& cache, const AssetBundle* bundle,
                                             std::string_view source) {
  return cache_entry(cache, bundle, source).info;
}

std::shared_ptr<const std::string> shared_svg_source_text(ImageSourceCache& cache, const AssetBundle* bundle,
                                                          std::string_view source) {
  if (auto it = cache.svg_texts.find(source); it != cache.svg_texts.end()) return it->second;
  const ImageSourceInfo& info = describe_image_source(cache, bundle, source);
  std::shared_ptr<const std::string> text;
  if (info.svg_text) text = std::make_shared<const std::string>(*info.svg_text);
  cache.svg_texts.emplace(std::string(source), text);
  return text;
}

std::shared_ptr<const std::string> shared_image_source_uri(ImageSourceCache& cache, const AssetBundle* bundle,
                                                           std::string_view source) {
  ImageSourceCache::Entry& entry = cache_entry(cache, bundle, source);
  // The sources that share an entry name one file and load one text; an
  // unresolved one draws from itself.
  if (!entry.info.uri) return std::make_shared<const std::string>(source);
  if (!entry.shared_uri) entry.shared_uri = std::make_shared<const std::string>(*entry.info.uri);
  return entry.shared_uri;
}

std::optional<ImageSourceBytes> load_image_source_bytes(std::string_view id) {
  if (id.size() >= 5 && id.starts_with("data:")) {
    const std::size_t comma = id.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const std::string_view header = id.substr(0, comma);
    const std::string_view payload = id.substr(comma + 1);
    std::string_view media = header.substr(5);
    media = media.substr(0, media.find(';'));
    ImageSourceBytes out;
    out.media_type = std::string(media);
    if (header.find("base64") != std::string_view::npos) {
      auto bytes = util::base64_decode(payload);
      if (!bytes) return std::nullopt;
      out.bytes = std::move(*bytes);
    } else {
      out.bytes.assign(payload.begin(), payload.end());
    }
    return out;
  }
  // Only a file that begins as a raster image can be decoded: anything else
  // (SVG included) is not read past its first bytes.
  auto file = detail::RegularFile::open(id, kMaxSourceFileBytes);
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  if (!file->read_more(bytes, kSniffBytes) || !image::sniff_format(bytes)) return std::nullopt;
  if (!file->read_rest(bytes)) return std::nullopt;
  return ImageSourceBytes{std::move(bytes), std::nullopt};
}

}  // namespace qv::assets
