#include "assets/resolution.h"

#include <algorithm>

#include "assets/content_kind.h"
#include "assets/data_uri.h"
#include "assets/detail/file_read.h"
#include "assets/detail/text.h"
#include "assets/file_uri.h"
#include "assets/match_keys.h"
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

}  // namespace

AssetResolution resolve_file_source(std::string_view source, std::string_view path,
                                    std::string_view resolver) {
  AssetResolution r;
  std::string path_text = detail::utf8_lossy(path);
  r.source_uri = redact_data_uri_payload(source);
  r.resolver = std::string(resolver);
  r.normalized_uri = path_text;
  auto read = detail::read_regular_file(path, kMaxSourceFileBytes);
  if (!read) {
    r.content_kind = "unknown";
    r.render_outcome = "unresolved";
    r.mime = mime_from_extension(source);
    r.message = std::move(read.error());
    return r;
  }
  r.mime = mime_from_extension(path_text);
  r.bytes = std::move(*read);
  r.content_kind = sniff_content_kind(r.mime, path_text, r.bytes);
  r.render_outcome = outcome_of(r.content_kind);
  r.success = true;
  return r;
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

  if (auto path = file_uri_to_path(trimmed)) return resolve_file_source(trimmed, *path, "file_uri");
  return resolve_file_source(trimmed, trimmed, "local_path");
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
  AssetResolution file = resolve_file_source(id, id, "local_path");
  if (!file.success) return std::nullopt;
  return ImageSourceBytes{std::move(file.bytes), std::nullopt};
}

}  // namespace qv::assets
