/*
 * Checks resolvers for values richer than a keyword or a length: resolve_deferred_font_family for
 * family lists, and resolve_var_with_parser, which resolves the references in a text and gives the
 * outcome to a parser passed by the caller. Failure shows in the result, as an unset
 * FontFamilyValue or std::nullopt.
 */
#include "style/resolve/deferred_parsers.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "style/cascade/custom_properties.h"
#include "style/values/font_shorthand.h"
#include "style/values/transform.h"

namespace qv::style {
namespace {

ComputedStyle style_with(std::initializer_list<std::pair<const char*, const char*>> props) {
  ComputedStyle s = ComputedStyle::root(Pt::from_milli(12000));
  for (const auto& [name, value] : props) set_custom_property(s, name, value);
  return s;
}

// Copies the pointed-to strings out so that a whole list can be compared by its text.
std::vector<std::string> names(const FontFamilyValue& v) {
  std::vector<std::string> out;
  for (const SharedString& n : v.items) out.push_back(*n);
  return out;
}

TEST(DeferredFontFamily, FallbacksKeywordsListsAndCarriers) {
  ComputedStyle s = style_with({{"--font", "italic 12px Georgia"}, {"--loop", "var(--loop)"}});
  // --f has both a parsed list and a raw text; the list is the one that counts, so the answer is
  // Stored, not Other.
  s.custom_font_lists.insert_or_assign("--f", FontFamilyList{make_shared_string("Stored")});
  s.custom_raw.insert_or_assign("--f", "Other");

  EXPECT_EQ(resolve_deferred_font_family(s, "var(--missing, initial)").state, FontFamilyValue::State::Initial);
  EXPECT_EQ(resolve_deferred_font_family(s, "var(--missing, inherit)").state, FontFamilyValue::State::Inherit);
  EXPECT_EQ(names(resolve_deferred_font_family(s, "var(--f)")), std::vector<std::string>{"Stored"});
  EXPECT_FALSE(resolve_deferred_font_family(s, "var(--loop)").is_set());
  EXPECT_FALSE(resolve_deferred_font_family(s, "var(--missing)").is_set());

  const std::string carrier = std::string(kFontShorthandMarker) + "var(--font)";
  const FontFamilyValue from_carrier = resolve_deferred_font_family(s, carrier);
  ASSERT_TRUE(from_carrier.is_list());
  ASSERT_FALSE(from_carrier.items.empty());
  EXPECT_EQ(*from_carrier.items.front(), "Georgia");
  EXPECT_FALSE(resolve_deferred_font_family(s, std::string(kFontShorthandMarker) + "var(--none)").is_set());

  // One byte off the marker: an ordinary text (no family list reads from it).
  std::string off = carrier;
  off[3] = 'Q';
  const FontFamilyValue plain = resolve_deferred_font_family(s, off);
  // The check leaves open what the reader makes of such a text and asks just that Georgia is not
  // its first family.
  EXPECT_TRUE(!plain.is_list() || plain.items.empty() || *plain.items.front() != "Georgia");
}

TEST(DeferredFontFamily, TextsBesideReferencesAreSubstituted) {
  const ComputedStyle s = style_with({{"--brand", "\"Brand Sans\""}});
  const FontFamilyValue v = resolve_deferred_font_family(s, "var(--brand), serif");
  ASSERT_TRUE(v.is_list());
  ASSERT_GE(v.items.size(), 2u);
  EXPECT_EQ(*v.items[0], "Brand Sans");
  // The generic serif is stored under a concrete font name.
  EXPECT_EQ(*v.items[1], "Times-Roman");
}

TEST(ResolveVarWithParser, TheAuthorsTextReachesTheParser) {
  const ComputedStyle s = style_with({{"--t", "Rotate(45DEG)"}, {"--a", "var(--a)"}, {"--x", "10px"}});
  const auto rotated = resolve_var_with_parser(s, "var(--t)", parse_transform_list);
  ASSERT_TRUE(rotated);
  // Function names and units match in any case, so the stored Rotate(45DEG) equals the lower-case
  // list.
  EXPECT_EQ(rotated, parse_transform_list("rotate(45deg)"));
  EXPECT_EQ(resolve_var_with_parser(s, "var(--a)", parse_translate), std::nullopt);
  // A reference inside a function is replaced first, and the parser then sees the whole list,
  // scale included.
  EXPECT_EQ(resolve_var_with_parser(s, "translate(var(--x), 0) scale(2)", parse_transform_list),
            parse_transform_list("translate(10px, 0) scale(2)"));
  EXPECT_EQ(resolve_var_with_parser(s, "var(--missing, 5px)", parse_translate), parse_translate("5px"));
}

}  // namespace
}  // namespace qv::style
