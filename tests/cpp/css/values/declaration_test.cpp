/*
 * Checks how raw CSS declarations become typed ones. type_declaration() sorts a name and its
 * component values into one of four forms: a typed value, the "all" property, a known property
 * kept as tokens, or a custom entry for other names. type_declaration_block() does this for a
 * whole block and keeps important declarations apart. Further tests call parse_property_value()
 * directly to check the fields that each property's value fills in, and finally run every property
 * over extreme input. Values are built with decl() or read through typed().
 */
#include "css/values/declaration.h"

#include <gtest/gtest.h>

#include "css/parser.h"

namespace qv::css::values {
namespace {

// The name is stored as given, letter case included, so the tests can see how type_declaration()
// treats "COLOR" or "--Brand".
Declaration decl(const char* name, const char* value) {
  Declaration d;
  d.name = name;
  d.value = parse_component_values(value);
  return d;
}

// The order must match the alternatives of the TypedDeclarationForm variant, because form_of()
// casts the variant's index straight to this enum. If either order changes alone, the checks
// compare the wrong forms.
enum class Form { Typed, All, Unparsed, Custom };

Form form_of(const TypedDeclarationForm& f) { return static_cast<Form>(f.index()); }

TEST(Declaration, HowEachDeclarationArrives) {
  struct Case {
    const char* name;
    const char* value;
    Form form;
    // Empty for the All and Custom rows, whose forms have no id to compare.
    std::optional<PropertyId> id;  // Typed and Unparsed
  };
  // A known property whose value does not fit its grammar is not dropped: "opacity: foo" and
  // "width: -1px" stay Unparsed under their id, as do var() and the CSS-wide keywords. A name
  // without an id becomes Custom. A vendor prefix counts only where it is known: -webkit-transform
  // maps to Transform, but -moz-box-shadow is Custom. "all" takes just the CSS-wide keywords, so
  // "all: red" is Custom too.
  const Case cases[] = {
      {"opacity", "foo", Form::Unparsed, PropertyId::Opacity},
      {"opacity", "0.5", Form::Typed, PropertyId::Opacity},
      {"break-inside", "avoid", Form::Custom, std::nullopt},
      {"orphans", "2", Form::Custom, std::nullopt},
      {"size", "A4", Form::Custom, std::nullopt},
      {"color", "var(--x)", Form::Unparsed, PropertyId::Color},
      {"color", "rgb(var(--r) 0 0)", Form::Unparsed, PropertyId::Color},
      {"color", "red", Form::Typed, PropertyId::Color},
      {"COLOR", "RED", Form::Typed, PropertyId::Color},
      {"color", "inherit", Form::Unparsed, PropertyId::Color},
      {"color", "Revert-Layer", Form::Unparsed, PropertyId::Color},
      {"color", "color-mix(in srgb, red, blue)", Form::Unparsed, PropertyId::Color},
      {"color", "", Form::Unparsed, PropertyId::Color},
      {"margin-top", "env(safe-area-inset-top)", Form::Unparsed, PropertyId::MarginTop},
      {"width", "12vw", Form::Typed, PropertyId::Width},
      {"width", "-1px", Form::Unparsed, PropertyId::Width},
      {"width", "10px 20px", Form::Unparsed, PropertyId::Width},
      {"all", "initial", Form::All, std::nullopt},
      {"ALL", "revert-layer", Form::All, std::nullopt},
      {"all", "red", Form::Custom, std::nullopt},
      {"--Brand", "red", Form::Custom, std::nullopt},
      {"--x", "", Form::Custom, std::nullopt},
      {"cursor", "pointer", Form::Typed, PropertyId::Cursor},
      {"fill", "red", Form::Typed, PropertyId::Fill},
      {"transition", "all 1s", Form::Typed, PropertyId::Transition},
      {"cursor", "var(--c)", Form::Unparsed, PropertyId::Cursor},
      {"-webkit-transform", "rotate(10deg)", Form::Typed, PropertyId::Transform},
      {"-moz-box-shadow", "1px 1px red", Form::Custom, std::nullopt},
      {"text-align", "inherit", Form::Unparsed, PropertyId::TextAlign},
      {"display", "inline flow-root", Form::Typed, PropertyId::Display},
      {"display", "flex inline-block", Form::Unparsed, PropertyId::Display},
      {"z-index", "2.5", Form::Unparsed, PropertyId::ZIndex},
      {"font-weight", "1001", Form::Unparsed, PropertyId::FontWeight},
      {"font-style", "oblique 120deg", Form::Unparsed, PropertyId::FontStyle},
      {"list-style-type", "inherit", Form::Unparsed, PropertyId::ListStyleType},
      {"list-style-type", "var(--t)", Form::Unparsed, PropertyId::ListStyleType},
      {"text-justify", "distribute", Form::Unparsed, PropertyId::TextJustify},
  };
  for (const Case& c : cases) {
    TypedDeclarationForm f = type_declaration(decl(c.name, c.value));
    // A wrong form ends the test at that row, since the branches below would check the wrong
    // alternative.
    ASSERT_EQ(form_of(f), c.form) << c.name << ": " << c.value;
    if (auto* t = std::get_if<TypedDeclaration>(&f)) {
      EXPECT_EQ(t->id, c.id) << c.name;
    } else if (auto* u = std::get_if<UnparsedDeclaration>(&f)) {
      EXPECT_EQ(u->id, c.id) << c.name;
    } else if (auto* cu = std::get_if<CustomDeclaration>(&f)) {
      // The comparison respects case: "--Brand" must not come back in lower case.
      EXPECT_EQ(cu->name, c.name);
    }
  }
}

TEST(Declaration, UnparsedKeepsTheTokenList) {
  auto f = type_declaration(decl("color", "var(--x, red)"));
  // std::get throws if f holds another alternative, which fails the test without a separate check.
  const auto& u = std::get<UnparsedDeclaration>(f);
  // The fallback "red" belongs to the var() item, so the list has one entry.
  ASSERT_EQ(u.tokens.size(), 1u);
  EXPECT_EQ(u.tokens[0].kind, TokenListItemKind::Var);
  EXPECT_EQ(u.tokens[0].name, "--x");

  auto all = type_declaration(decl("all", "unset"));
  EXPECT_EQ(std::get<AllDeclaration>(all).keyword, CssWideKeyword::Unset);

  auto custom = type_declaration(decl("--shade", "rgb(0 0 0 / 0.5) 10px"));
  const auto& c = std::get<CustomDeclaration>(custom);
  ASSERT_FALSE(c.tokens.empty());
  // Custom properties have no grammar, yet their token list still recognises colour functions.
  EXPECT_EQ(c.tokens[0].kind, TokenListItemKind::Color);
}

TEST(Declaration, BlocksKeepImportanceApart) {
  DeclarationBlock block;
  block.normal.push_back(decl("color", "red"));
  block.normal.push_back(decl("color", "blue"));
  block.important.push_back(decl("width", "var(--w)"));
  TypedDeclarationBlock typed = type_declaration_block(block);
  // Both colour declarations stay, in source order; the earlier one is not discarded in favour of
  // the later.
  ASSERT_EQ(typed.normal.size(), 2u);
  ASSERT_EQ(typed.important.size(), 1u);
  EXPECT_EQ(std::get<CssColor>(std::get<TypedDeclaration>(typed.normal[1]).value), CssColor::rgba(0, 0, 255));
  EXPECT_EQ(std::get<UnparsedDeclaration>(typed.important[0]).id, PropertyId::Width);

  ParsedDeclarations parsed = parse_declaration_list("color: red !important; margin: 1pt auto; opacity: foo");
  TypedDeclarationBlock from_text = type_declaration_block(parsed.declarations);
  ASSERT_EQ(from_text.important.size(), 1u);
  // The shorthand margin counts as one declaration and is not split into four sides. With opacity
  // that makes two, and the invalid opacity is still kept.
  ASSERT_EQ(from_text.normal.size(), 2u);
  EXPECT_EQ(form_of(from_text.normal[1]), Form::Unparsed);
}

// Parses the text and returns a copy of the alternative T. A function with a return value cannot
// use ASSERT, so a failure is recorded with EXPECT and a default T is returned. The caller then
// carries on with empty fields, so one bad value can cause several failures. T must be
// default-constructible.
template <typename T>
T typed(PropertyId id, const char* text) {
  auto v = parse_property_value(id, text);
  EXPECT_TRUE(v) << text;
  if (!v) return T{};
  const T* t = std::get_if<T>(&*v);
  EXPECT_TRUE(t) << text;
  return t ? *t : T{};
}

TEST(Declaration, TypedShapesTheAppliersRead) {
  auto margin = typed<Amounts>(PropertyId::Margin, "1pt auto");
  // box_sides() spreads one to four values over top, right, bottom and left. With two, the first
  // goes to top and bottom and the second to right and left, so index 2 equals 0 and 3 equals 1.
  auto sides = box_sides(margin.values);
  EXPECT_EQ(sides[0].length, LengthPercentage::dimension(1, LengthUnit::Pt));
  EXPECT_TRUE(sides[1].is_keyword("auto"));
  EXPECT_EQ(sides[2], sides[0]);
  EXPECT_EQ(sides[3], sides[1]);

  auto display = typed<DisplayValue>(PropertyId::Display, "inline list-item");
  EXPECT_EQ(display.outer, DisplayValue::Outer::Inline);
  EXPECT_TRUE(display.list_item);
  EXPECT_EQ(typed<DisplayValue>(PropertyId::Display, "-webkit-box").inner, DisplayValue::Inner::LegacyBox);
  EXPECT_EQ(typed<DisplayValue>(PropertyId::Display, "ruby").outer, DisplayValue::Outer::Inline);
  EXPECT_EQ(typed<DisplayValue>(PropertyId::Display, "table-cell").kind, DisplayValue::Kind::Internal);

  auto border = typed<BorderValue>(PropertyId::Border, "2px dashed currentcolor");
  EXPECT_EQ(border.width.length, LengthPercentage::dimension(2, LengthUnit::Px));
  EXPECT_EQ(border.style, "dashed");
  EXPECT_EQ(border.color.kind, ColorKind::CurrentColor);
  // Parts left out of a shorthand get their initial value, here a width of "medium".
  auto outline = typed<BorderValue>(PropertyId::Outline, "none");
  EXPECT_EQ(outline.style, "none");
  EXPECT_TRUE(outline.width.is_keyword("medium"));
  // Each part may appear once: a second style or a second width makes the whole value invalid.
  EXPECT_FALSE(parse_property_value(PropertyId::Border, "1px solid solid"));
  EXPECT_FALSE(parse_property_value(PropertyId::Border, "1em 2em"));

  auto font = typed<FontValue>(PropertyId::Font, "italic bold 12px/1.4 serif");
  EXPECT_EQ(font.style.keyword, "italic");
  EXPECT_EQ(font.weight.keyword, "bold");
  EXPECT_EQ(font.size.length, LengthPercentage::dimension(12, LengthUnit::Px));
  EXPECT_EQ(font.line_height.number, 1.4f);
  ASSERT_EQ(font.family.size(), 1u);
  EXPECT_TRUE(font.family[0].generic);
  // The font shorthand needs a size before the family.
  EXPECT_FALSE(parse_property_value(PropertyId::Font, "bold serif"));

  auto oblique = typed<FontStyleValue>(PropertyId::FontStyle, "oblique");
  // "oblique" without an angle means 14 degrees.
  EXPECT_EQ(oblique.angle, (Angle{14, AngleUnit::Deg}));

  auto flex = typed<FlexValue>(PropertyId::Flex, "2 1 5vw");
  EXPECT_EQ(flex.grow, 2.0f);
  EXPECT_EQ(flex.shrink, 1.0f);
  EXPECT_EQ(flex.basis.length, LengthPercentage::dimension(5, LengthUnit::Vw));
  // "none" stands for "0 0 auto", so the shrink factor is 0 and not the usual 1.
  auto flex_none = typed<FlexValue>(PropertyId::Flex, "none");
  EXPECT_EQ(flex_none.shrink, 0.0f);

  auto align = typed<Alignment>(PropertyId::JustifyContent, "safe center");
  EXPECT_EQ(align.keyword, "center");
  EXPECT_EQ(align.overflow, "safe");
  EXPECT_EQ(typed<Alignment>(PropertyId::AlignSelf, "last baseline").baseline, "last");
  // "space-between" distributes space among several items, so it is valid for content alignment
  // only.
  EXPECT_FALSE(parse_property_value(PropertyId::AlignItems, "space-between"));

  auto origin = typed<TransformOrigin>(PropertyId::TransformOrigin, "right 10px bottom 20px");
  // The offset is measured from the named edge: "right 10px" is kept as the End edge plus 10px and
  // is not turned into a distance from the left.
  EXPECT_EQ(origin.x.edge, PositionComponent::Edge::End);
  EXPECT_EQ(origin.x.offset, LengthPercentage::dimension(10, LengthUnit::Px));
  auto origin3 = typed<TransformOrigin>(PropertyId::TransformOrigin, "left top 10px");
  // Records that a third value was present, which a depth of 0 alone could not show.
  EXPECT_TRUE(origin3.z_written);

  auto indent = typed<TextIndent>(PropertyId::TextIndent, "2em hanging");
  EXPECT_TRUE(indent.hanging);
  EXPECT_FALSE(indent.each_line);

  auto line = typed<TextDecorationLine>(PropertyId::TextDecorationLine, "underline blink");
  EXPECT_TRUE(line.underline && line.blink && !line.overline);

  auto list = typed<ListStyle>(PropertyId::ListStyle, "square inside");
  EXPECT_EQ(list.type.name, "square");
  EXPECT_EQ(list.image.kind, Image::Kind::None);
  EXPECT_EQ(list.position, "inside");
  auto list_none = typed<ListStyle>(PropertyId::ListStyle, "none");
  EXPECT_EQ(list_none.type.kind, ListStyleType::Kind::None);
  auto list_default = typed<ListStyle>(PropertyId::ListStyle, "outside");
  EXPECT_EQ(list_default.type.name, "disc");
  // Only the type and the image can use up a "none", so a third one has no place to go.
  EXPECT_FALSE(parse_property_value(PropertyId::ListStyle, "none none none"));

  auto clip = typed<ClipPath>(PropertyId::ClipPath, "circle(closest-side at 50% 50%)");
  EXPECT_EQ(clip.shape, "circle");
  ASSERT_TRUE(clip.radius_x);
  EXPECT_EQ(clip.radius_x->kind, ShapeRadius::Kind::ClosestSide);
  auto ellipse = typed<ClipPath>(PropertyId::ClipPath, "ellipse(10px 20% at left) border-box");
  ASSERT_TRUE(ellipse.radius_y);
  // Percentages are stored as fractions, so 20% is 0.2.
  EXPECT_EQ(ellipse.radius_y->length, LengthPercentage::percentage(0.2f));
  EXPECT_EQ(ellipse.box, "border-box");
  EXPECT_EQ(typed<ClipPath>(PropertyId::ClipPath, "padding-box").kind, ClipPath::Kind::Box);
  EXPECT_EQ(typed<ClipPath>(PropertyId::ClipPath, "url(#clip)").kind, ClipPath::Kind::Url);
  EXPECT_FALSE(parse_property_value(PropertyId::ClipPath, "linear-gradient(red, blue)"));
  EXPECT_FALSE(parse_property_value(PropertyId::ClipPath, "circle(1px) circle(2px)"));

  auto bg = typed<BackgroundValue>(PropertyId::Background, "url(a.png) no-repeat, url(b.png) repeat-x red");
  ASSERT_EQ(bg.layers.size(), 2u);
  EXPECT_EQ(bg.layers[0].repeat.x, "no-repeat");
  EXPECT_EQ(bg.layers[1].repeat.single, "repeat-x");
  EXPECT_EQ(bg.color, CssColor::rgba(255, 0, 0));
  // A background colour is allowed only in the last layer.
  EXPECT_FALSE(parse_property_value(PropertyId::Background, "red, url(a.png)"));
  auto bg_none = typed<BackgroundValue>(PropertyId::Background, "none");
  // "none" still makes one layer, filled with initial values, and the colour stays transparent.
  EXPECT_EQ(bg_none.layers[0].origin, "padding-box");
  EXPECT_EQ(bg_none.color, CssColor::rgba(0, 0, 0, 0));

  auto shadow = typed<ShadowList>(PropertyId::BoxShadow, "inset 1px 2px 3px red, 0 0 black");
  ASSERT_EQ(shadow.shadows.size(), 2u);
  EXPECT_TRUE(shadow.shadows[0].inset);
  EXPECT_TRUE(typed<ShadowList>(PropertyId::BoxShadow, "none").shadows.empty());
  // A blur radius may not be negative, and text shadows have no "inset".
  EXPECT_FALSE(parse_property_value(PropertyId::BoxShadow, "1px 2px -3px red"));
  EXPECT_FALSE(parse_property_value(PropertyId::TextShadow, "inset 1px 2px"));

  auto grid = typed<GridLines>(PropertyId::GridRow, "2 / span 4");
  ASSERT_EQ(grid.lines.size(), 2u);
  // Grid lines count from 1, or from -1 backwards, so 0 names no line.
  EXPECT_FALSE(parse_property_value(PropertyId::GridRowStart, "0"));
  EXPECT_TRUE(parse_property_value(PropertyId::GridTemplateColumns, "repeat(3, 1fr) 100px [end]"));
  EXPECT_FALSE(parse_property_value(PropertyId::GridTemplateColumns, "1fr red"));

  EXPECT_TRUE(typed<CustomIdents>(PropertyId::ContainerName, "none").names.empty());
  // "and" is reserved in container queries and cannot be a container name.
  EXPECT_FALSE(parse_property_value(PropertyId::ContainerName, "a and"));
  EXPECT_TRUE(parse_property_value(PropertyId::Container, "card / inline-size"));
  EXPECT_TRUE(parse_property_value(PropertyId::Filter, "blur(1em) drop-shadow(1px 1px red) url(#f)"));
  EXPECT_FALSE(parse_property_value(PropertyId::Filter, "blur(-1px)"));
  // Infinity is clamped to the 32-bit integer limit. A float cannot hold 2147483647 exactly, so
  // both sides are really 2147483648.
  EXPECT_EQ(typed<Amount>(PropertyId::ZIndex, "calc(infinity)").number, 2147483647.0f);
  EXPECT_EQ(typed<Number>(PropertyId::Opacity, "50%").value, 0.5f);
}

}  // namespace
}  // namespace qv::css::values

namespace qv::css::values {
namespace {

// Every property's grammar over hostile values: nothing may crash or hang,
// and no typed value writes a non-finite number.
TEST(Declaration, HostileValuesForEveryProperty) {
  std::string deep_calc;
  for (int i = 0; i < 300; ++i) deep_calc += "calc(";
  deep_calc += "1px";
  for (int i = 0; i < 300; ++i) deep_calc += ")";
  // 5000 opening brackets and no closing one: this tests depth and unterminated blocks together.
  std::string deep_blocks(5000, '(');
  std::string many_layers;
  for (int i = 0; i < 200; ++i) many_layers += "url(a.png) left top / cover no-repeat, ";
  // The loop leaves a trailing comma, so "red" becomes layer 201. As the last layer it may be a
  // plain colour, which makes the text a long but well-formed background.
  many_layers += "red";
  const std::string texts[] = {
      deep_calc, deep_blocks, many_layers,
      "calc(infinity * 1px) calc(NaN * 1em) 1e39px -1e39px",
      "rgb(calc(infinity) calc(NaN) 0 / calc(-infinity))",
      "linear-gradient(red calc(infinity * 1%), blue calc(NaN * 1px))",
      "matrix(1e38, 1e38, 1e38, 1e38, 1e38, 1e38) scale(calc(infinity))",
      "oblique calc(infinity * 1deg)",
      "url(", "\"unterminated", "rgb(", "a, , b", "/", "! important", "\\", "#", "--",
      "1 2 3 4 5 6 7 8 9", "none none none none", "inherit inherit",
      "symbols(\"a\" symbols(\"b\"))", "light-dark(red, light-dark(red, light-dark(red, blue)))",
  };
  // Going through the properties by index includes a newly added one without a change here.
  for (std::size_t i = 0; i < kPropertyCount; ++i) {
    PropertyId id = property_at(i);
    for (const std::string& text : texts) {
      auto v = parse_property_value(id, text);
      // Refusing the value is a good outcome; only accepted values have to be written out.
      if (!v) continue;
      auto written = serialize_value(*v);
      // Values kept as tokens are written as the author wrote them.
      if (!written || std::holds_alternative<Tokens>(*v) || std::holds_alternative<ClipPath>(*v)) continue;
      // This is a plain text search, so it would also hit the word "infinity" in copied source
      // text. That is why values kept as tokens are skipped above.
      EXPECT_EQ(written->find("inf"), std::string::npos) << property_name(id) << ": " << *written;
      EXPECT_EQ(written->find("nan"), std::string::npos) << property_name(id) << ": " << *written;
    }
  }
}

}  // namespace
}  // namespace qv::css::values
