#pragma once
// The resources a caller registers besides the HTML and CSS text, and the
// ordered bundle that holds them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::assets {

enum class AssetKind : std::uint8_t {
  Css = 0,
  Font = 1,
  Image = 2,
  Pdf = 3,
  Svg = 4,
  Other = 5,
};

// "css", "font", "image", "pdf", "svg" or "other".
std::string_view asset_kind_name(AssetKind kind);
// The kind whose name is exactly `name` (lower case, no trimming); nullopt
// for anything else.
std::optional<AssetKind> asset_kind_from_name(std::string_view name);

struct Asset {
  std::string name;                   // compared with image sources
  std::vector<std::uint8_t> bytes;    // the whole resource
  std::optional<std::string> source;  // path or URL it was loaded from
  bool trusted = false;               // the caller's flag, carried and reported only
  AssetKind kind = AssetKind::Other;
  bool operator==(const Asset&) const = default;
};

// Insertion order is kept and names may repeat: a lookup by name finds the
// earliest entry.
struct AssetBundle {
  std::vector<Asset> assets;

  void add(const Asset& asset) { assets.push_back(asset); }
  bool operator==(const AssetBundle&) const = default;
};

}  // namespace qv::assets
