// List markers, clip paths, masks, filters, z-index and containers: typed
// values through the group's own applier table, and declaration lists
// (typed and unparsed) through apply_declarations.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>

#include "apply_fixture.h"
#include "css/values/declaration.h"
#include "style/declare/detail/appliers.h"

namespace qv::style {
namespace {

namespace cv = css::values;
using cv::PropertyId;
using test::declare;
using test::declare_into;

// Runs one typed value through the effect appliers alone: parse it for the property, look up the
// applier by the property's index, and apply it to the style passed in. An id that this group does
// not register fails the null check. The checks are EXPECT because ASSERT cannot be used in a
// function that returns a value.
DeclaredStyle typed(PropertyId id, std::string_view value, DeclaredStyle d = DeclaredStyle::empty()) {
  // The braces matter: they null every slot, so a property without an applier is seen as missing
  // instead of being called through a garbage pointer.
  declare_detail::ApplierTable table{};
  declare_detail::register_effect_appliers(table);
  const auto parsed = cv::parse_property_value(id, value);
  EXPECT_TRUE(parsed.has_value()) << value;
  const auto applier = table[static_cast<std::size_t>(id)];
  EXPECT_NE(applier, nullptr) << cv::property_name(id);
  // Failed EXPECT checks do not stop the function, so this guard prevents a null call and an
  // access to an empty result. The style then comes back as it was given.
  if (parsed && applier) applier(id, *parsed, d);
  return d;
}

using Position = DeclaredStyle::KeepsWide<ListStylePosition>;

TEST(DeclareLists, ShorthandWritesAllThreeParts) {
  DeclaredStyle start;
  // The start style holds an image and three revert flags that the shorthand value never mentions.
  // Each one left over afterwards would show a part that the shorthand failed to write.
  start.list_style_image = StyleImage{StyleImage::Kind::Url, "old.png", std::nullopt};
  start.revert_flags[revert_flag::kListStyleType] = 1;
  start.revert_flags[revert_flag::kListStyleImage] = 1;
  start.revert_flags[revert_flag::kListStylePosition] = 1;
  const DeclaredStyle d = typed(PropertyId::ListStyle, "square inside", start);
  EXPECT_EQ(d.list_style_type, (ListStyleTypeValue{true, ListStyleType::Square, std::nullopt}));
  // The value square inside names no image, so the shorthand must write its initial none over
  // old.png.
  EXPECT_EQ(d.list_style_image.kind, StyleImage::Kind::None);
  EXPECT_EQ(d.list_style_position, Position::of(ListStylePosition::Inside));
  EXPECT_EQ(d.revert_flags[revert_flag::kListStyleType], 0);
  EXPECT_EQ(d.revert_flags[revert_flag::kListStyleImage], 0);
  EXPECT_EQ(d.revert_flags[revert_flag::kListStylePosition], 0);
}

TEST(DeclareLists, Longhands) {
  EXPECT_EQ(typed(PropertyId::ListStylePosition, "outside").list_style_position,
            Position::of(ListStylePosition::Outside));
  EXPECT_EQ(typed(PropertyId::ListStyleType, "upper-roman").list_style_type,
            (ListStyleTypeValue{true, ListStyleType::UpperRoman, std::nullopt}));
  // The marker string keeps its trailing space and loses only the quotes.
  EXPECT_EQ(typed(PropertyId::ListStyleType, "\"-> \"").list_style_type,
            (ListStyleTypeValue{true, ListStyleType::CustomString, "-> "}));
  const DeclaredStyle symbols = typed(PropertyId::ListStyleType, "symbols(cyclic \"*\" \"+\")");
  // The type says only that symbols are in use; the strings themselves sit in the separate
  // list_style_symbols field. The two must change together, which is why a later disc has to clear
  // the second one.
  EXPECT_EQ(symbols.list_style_type.type, ListStyleType::AnonymousSymbols);
  ASSERT_TRUE(symbols.list_style_symbols.has_value());
  EXPECT_EQ(symbols.list_style_symbols->symbols, (std::vector<std::string>{"*", "+"}));
  // A later plain type drops the symbols of an earlier one.
  DeclaredStyle d = symbols;
  declare_into(d, "list-style-type: disc");
  EXPECT_FALSE(d.list_style_symbols.has_value());

  const DeclaredStyle url = typed(PropertyId::ListStyleImage, "url(Marker.PNG)");
  EXPECT_EQ(url.list_style_image.kind, StyleImage::Kind::Url);
  // The address keeps its case, as file names may depend on it.
  EXPECT_EQ(url.list_style_image.text, "Marker.PNG");
  const DeclaredStyle gradient = typed(PropertyId::ListStyleImage, "linear-gradient(red, blue)");
  EXPECT_EQ(gradient.list_style_image.kind, StyleImage::Kind::Gradient);
  EXPECT_TRUE(gradient.list_style_image.paint.has_value());
}

// Two kinds of value that are not plain keywords end differently: inherit is stored as a state of
// its own, while var() leaves the type unset with nothing declared.
TEST(DeclareLists, UnparsedValuesGoByName) {
  const DeclaredStyle d = declare("list-style-type: var(--t); list-style-position: inherit");
  EXPECT_FALSE(d.list_style_type.is_set());  // a list style holding var() does not read
  EXPECT_TRUE(d.list_style_position.is_inherit());
  EXPECT_EQ(declare("list-style-image: none").list_style_image.kind, StyleImage::Kind::None);
  // The shorthand has no token-list handling.
  EXPECT_TRUE(is_empty(declare("list-style: var(--all)")));
}

TEST(DeclareClipPath, ShapesKeywordsAndTypedRadii) {
  const DeclaredStyle circle = typed(PropertyId::ClipPath, "circle(closest-side at 50% 50%)");
  // The kind number tells which shape is stored, 1 for a circle, 2 for an ellipse and 0 for an
  // inset. It is asserted first because std::get throws when the variant holds another shape.
  ASSERT_EQ(circle.clip_path.kind, 1u);
  const auto& c = std::get<ClipPathShape::Circle>(circle.clip_path.shape->v);
  EXPECT_EQ(c.radius.tag, ShapeRadius::kClosestSide);

  const DeclaredStyle ellipse = typed(PropertyId::ClipPath, "ellipse(10px farthest-side) padding-box");
  ASSERT_EQ(ellipse.clip_path.kind, 2u);
  const auto& e = std::get<ClipPathShape::Ellipse>(ellipse.clip_path.shape->v);
  // The two radii are read separately and may differ in form: 10px becomes a length of 7.5pt,
  // while the other stays a keyword tag.
  EXPECT_EQ(e.radius_x, ShapeRadius::of_length(Length::points(Pt::from_f32(7.5f))));
  EXPECT_EQ(e.radius_y.tag, ShapeRadius::kFarthestSide);
  EXPECT_EQ(ellipse.clip_path.reference_box, GeometryBox::PaddingBox);

  EXPECT_EQ(typed(PropertyId::ClipPath, "none").clip_path.kind, ClipPathValue::kNone);
  EXPECT_EQ(declare("clip-path: inherit").clip_path.kind, ClipPathValue::kInherit);
  // The word unset is stored as initial, not as inherit, since clip-path is not an inherited
  // property.
  EXPECT_EQ(declare("clip-path: unset").clip_path.kind, ClipPathValue::kInitial);
  // url() references are no clip path here: the earlier value stays.
  DeclaredStyle d = declare("clip-path: inset(1px)");
  declare_into(d, "clip-path: url(#clip)");
  // Kind 0 is the inset from the first declaration, so a value that cannot be used must not reset
  // the field.
  EXPECT_EQ(d.clip_path.kind, 0u);
}

// The flag is 1 as soon as one layer has something other than none as its image, so none,
// url(a.svg) counts and none no-repeat does not. A value with var() cannot be judged yet and
// leaves the flag unset. The mask-border-source row shows that this property writes the same flag.
TEST(DeclareMask, BackdropRootFromLayers) {
  struct Case {
    const char* css;
    std::uint8_t expected;
  } cases[] = {
      {"mask: none, url(a.svg)", 1},
      {"mask: none", 0},
      {"mask-image: url(m.png)", 1},
      {"mask: inherit", 1},  // not among the words that mean no layer
      {"mask: none no-repeat", 0},
      {"mask-border-source: url(b.svg)", 1},
      {"mask: var(--m)", kFlagNotSet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.css);
    EXPECT_EQ(declare(c.css).mask_backdrop_root, c.expected);
  }
}

TEST(DeclareFilters, SpecAndKeptText) {
  const DeclaredStyle d = declare("filter: blur(1em)");
  ASSERT_TRUE(d.paint_filter.has_value());
  // The em is already resolved here: 1em comes out as 12pt, which equals 16px at 0.75pt each.
  EXPECT_EQ(d.paint_filter->blur_radius, Pt::from_f32(12.0f));
  // A filter is stored twice, as a computed spec and as its text. Both forms must be written
  // together and, as the revert-layer case below shows, removed together.
  ASSERT_TRUE(d.paint_filter_raw.has_value());
  EXPECT_NE(d.paint_filter_raw->find("blur("), std::string::npos);

  const DeclaredStyle backdrop = declare("backdrop-filter: grayscale(100%)");
  EXPECT_TRUE(backdrop.backdrop_filter.has_value());
  EXPECT_TRUE(backdrop.backdrop_filter_raw.has_value());
  // The backdrop has its own pair of fields, and its declaration must not spill into the ordinary
  // filter.
  EXPECT_FALSE(backdrop.paint_filter.has_value());

  DeclaredStyle reverted = d;
  declare_into(reverted, "filter: revert-layer");
  EXPECT_FALSE(reverted.paint_filter.has_value());
  EXPECT_FALSE(reverted.paint_filter_raw.has_value());
  EXPECT_EQ(reverted.revert_flags[revert_flag::kFilter], 1);
}

TEST(DeclareStacking, ZIndex) {
  // auto and initial are both stored as 0, so this field cannot tell them apart from an explicit
  // z-index of 0.
  EXPECT_EQ(declare("z-index: auto").z_index, 0);
  EXPECT_EQ(declare("z-index: -7").z_index, -7);
  DeclaredStyle d = declare("z-index: 3");
  declare_into(d, "z-index: var(--z)");  // no pending text: the value stays
  EXPECT_EQ(d.z_index, 3);
  declare_into(d, "z-index: initial");
  EXPECT_EQ(d.z_index, 0);
}

TEST(DeclareContainers, TypeNamesAndShorthand) {
  EXPECT_EQ(typed(PropertyId::ContainerType, "inline-size").container_type, container_type::kInlineSize);
  EXPECT_EQ(typed(PropertyId::ContainerType, "size").container_type, container_type::kSize);
  EXPECT_EQ(typed(PropertyId::ContainerType, "normal").container_type, container_type::kNormal);
  // The keyword none gives a declared list with no names, not a container called none. Real names
  // keep their case, as Card shows.
  EXPECT_EQ(typed(PropertyId::ContainerName, "none").container_names, ContainerNamesValue::list({}));
  EXPECT_EQ(typed(PropertyId::ContainerName, "Card sidebar").container_names,
            ContainerNamesValue::list({"Card", "sidebar"}));

  // The names stand before the slash and the type after it, and one declaration fills both fields.
  const DeclaredStyle shorthand = declare("container: main / size");
  EXPECT_EQ(shorthand.container_names, ContainerNamesValue::list({"main"}));
  EXPECT_EQ(shorthand.container_type, container_type::kSize);

  // The type has a separate code for inherit, while an initial name list is the same empty list
  // that none gives.
  const DeclaredStyle unparsed = declare("container-type: inherit; container-name: initial");
  EXPECT_EQ(unparsed.container_type, container_type::kInherit);
  EXPECT_EQ(unparsed.container_names, ContainerNamesValue::list({}));
}

}  // namespace
}  // namespace qv::style
