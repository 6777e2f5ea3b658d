/*
 * Pins down the stable codes and names of the asset kinds, and checks that a bundle stores copies
 * in the order they were added, repeated names included.
 */
#include "assets/asset.h"

#include <gtest/gtest.h>

namespace qv::assets {
namespace {

TEST(AssetKind, CodesAndNamesAreFixed) {
  const std::tuple<AssetKind, int, const char*> table[] = {
      {AssetKind::Css, 0, "css"}, {AssetKind::Font, 1, "font"}, {AssetKind::Image, 2, "image"},
      {AssetKind::Pdf, 3, "pdf"}, {AssetKind::Svg, 4, "svg"},   {AssetKind::Other, 5, "other"},
  };
  for (auto [kind, code, name] : table) {
    EXPECT_EQ(static_cast<int>(kind), code);
    EXPECT_EQ(asset_kind_name(kind), name);
    EXPECT_EQ(asset_kind_from_name(name), kind);
  }
  // Names match exactly: a wrong case, a leading space, a plural or the empty string gives no
  // kind.
  for (const char* bad : {"", "CSS", " css", "images", "jpeg"})
    EXPECT_FALSE(asset_kind_from_name(bad)) << bad;
}

TEST(AssetBundle, KeepsInsertionOrderAndRepeatedNames) {
  AssetBundle bundle;
  Asset first{"a.png", {1}, std::nullopt, false, AssetKind::Image};
  bundle.add(first);
  bundle.add(Asset{"b.css", {2}, "/x/b.css", true, AssetKind::Css});
  // The first entry's name again, with another kind and other bytes; it must neither replace nor
  // merge with that entry.
  bundle.add(Asset{"a.png", {3}, std::nullopt, false, AssetKind::Other});
  first.bytes[0] = 9;  // the bundle holds its own copy
  ASSERT_EQ(bundle.assets.size(), 3u);
  EXPECT_EQ(bundle.assets[0].bytes, std::vector<std::uint8_t>{1});
  EXPECT_EQ(bundle.assets[1].name, "b.css");
  EXPECT_EQ(bundle.assets[2].bytes, std::vector<std::uint8_t>{3});
}

}  // namespace
}  // namespace qv::assets
