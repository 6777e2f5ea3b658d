/*
 * Translates asset kinds to names and back by searching one shared table, so both directions
 * agree. An unknown kind reads as "other", whereas an unknown name gives no kind at all.
 */
#include "assets/asset.h"

#include <array>
#include <utility>

namespace qv::assets {
namespace {

constexpr std::array<std::pair<AssetKind, std::string_view>, 6> kNames = {{
    {AssetKind::Css, "css"},
    {AssetKind::Font, "font"},
    {AssetKind::Image, "image"},
    {AssetKind::Pdf, "pdf"},
    {AssetKind::Svg, "svg"},
    {AssetKind::Other, "other"},
}};

}  // namespace

std::string_view asset_kind_name(AssetKind kind) {
  for (const auto& [k, name] : kNames)
    if (k == kind) return name;
  return "other";
}

std::optional<AssetKind> asset_kind_from_name(std::string_view name) {
  for (const auto& [k, text] : kNames)
    if (text == name) return k;
  return std::nullopt;
}

}  // namespace qv::assets
