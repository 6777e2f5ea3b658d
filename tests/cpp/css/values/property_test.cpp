/*
 * Checks the table that links property names with ids and marks which properties are applied. One
 * test walks the whole table to prove that names are unique, free of capitals and lead back to
 * their own id. The others try chosen names and flags, including vendor prefixes and names the
 * table does not hold.
 */
#include "css/values/property.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qv::css::values {
namespace {

TEST(PropertyTable, NamesAreUniqueLowerCaseAndRoundTrip) {
  std::set<std::string> names;
  std::size_t applied = 0;
  for (std::size_t i = 0; i < kPropertyCount; ++i) {
    PropertyId id = property_at(i);
    std::string name(property_name(id));
    EXPECT_FALSE(name.empty());
    for (char c : name) EXPECT_FALSE(c >= 'A' && c <= 'Z') << name;
    // The insert reports false when two ids share a name, which would make the lookup by name
    // ambiguous.
    EXPECT_TRUE(names.insert(name).second) << name;
    EXPECT_EQ(property_from_name(name), id) << name;
    if (property_is_applied(id)) ++applied;
  }
  EXPECT_EQ(names.size(), kPropertyCount);
  // Ties the constant to the flags: changing whether a property is applied means changing the
  // count too.
  EXPECT_EQ(applied, kAppliedPropertyCount);
}

TEST(PropertyTable, LookUp) {
  struct Case {
    const char* name;
    std::optional<PropertyId> id;
  };
  // Lookup ignores letter case but does not trim spaces. A vendor prefix is accepted for
  // particular names only: -webkit-transform leads to Transform, but -webkit-color and
  // -webkit-filter are unknown.
  const Case cases[] = {
      {"color", PropertyId::Color},
      {"COLOR", PropertyId::Color},
      {"Background-Color", PropertyId::BackgroundColor},
      {"-webkit-transform", PropertyId::Transform},
      {"-WEBKIT-flex", PropertyId::Flex},
      {"-ms-flex-order", PropertyId::FlexOrder},
      {"-webkit-box-orient", PropertyId::BoxOrient},
      {"-webkit-mask-box-image", PropertyId::MaskBoxImage},
      {"-webkit-mask-composite", PropertyId::WebkitMaskComposite},
      {"flex-order", PropertyId::FlexOrder},
      {"print-color-adjust", PropertyId::PrintColorAdjust},
      // Not properties of the table: they arrive as unrecognised names.
      {"break-inside", std::nullopt},
      {"size", std::nullopt},
      {"orphans", std::nullopt},
      {"widows", std::nullopt},
      {"all", std::nullopt},
      {"--brand", std::nullopt},
      {"-webkit-filter", std::nullopt},
      {"-webkit-color", std::nullopt},
      {"colour", std::nullopt},
      {"", std::nullopt},
      {" color", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(property_from_name(c.name), c.id) << c.name;
}

TEST(PropertyTable, AppliedAndIgnored) {
  EXPECT_TRUE(property_is_applied(PropertyId::Color));
  EXPECT_TRUE(property_is_applied(PropertyId::ZIndex));
  EXPECT_TRUE(property_is_applied(PropertyId::FlexOrder));
  // A property that is not applied still has an id and a name.
  EXPECT_FALSE(property_is_applied(PropertyId::Cursor));
  EXPECT_FALSE(property_is_applied(PropertyId::Fill));
  EXPECT_FALSE(property_is_applied(PropertyId::BorderTopLeftRadius));
  EXPECT_EQ(property_name(PropertyId::WebkitMaskComposite), "-webkit-mask-composite");
}

}  // namespace
}  // namespace qv::css::values
