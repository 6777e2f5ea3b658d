/*
 * Checks the style that the root starts from, and when a pseudo-element of an element gets a
 * computed style. The pseudo tests go through pseudo_of, which compiles the CSS, builds a small
 * document, styles its elements and then asks for the pseudo style of one of them. An empty result
 * means there is no box, so the table tests presence alone and the last test looks at the
 * inherited and cascaded values.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "style/cascade/stylesheet.h"
#include "stylesheet_fixture.h"

namespace qv::style {
namespace {

using testing::Document;

constexpr canvas::Color kRed{1.0f, 0.0f, 0.0f};
constexpr canvas::Color kBlue{0.0f, 0.0f, 1.0f};

// The elements have to be styled first, because compute_pseudo_style takes the element's own
// finished style and the pseudo-element inherits from it. The body must contain an element with
// the given id, `t` unless told otherwise.
std::optional<ComputedStyle> pseudo_of(std::string_view css, std::string_view body, PseudoElementKind kind,
                                       std::string_view id = "t") {
  const CompiledStylesheet sheet = build_stylesheet(css);
  const Document doc("<html><body>" + std::string(body) + "</body></html>", sheet);
  const auto styled = doc.style_all(false);
  // One index serves both the document's elements and the styled results, so the two must stay in
  // the same order.
  const std::size_t i = doc.index_of(id);
  const std::vector<const MatchElement*> chain = doc.ancestors(i);
  return sheet.compute_pseudo_style(doc.element(i), styled[i].style, chain, kind);
}

// No element is involved here, so the display is Inline and not what a rule for some tag would
// give. Both font sizes must follow the sheet's base size, and the outline width of 1500 is 1.5pt,
// or 2px.
TEST(RootStyle, StartsFromInitialValues) {
  const CompiledStylesheet sheet = build_stylesheet("");
  const ComputedStyle root = sheet.root_style();
  EXPECT_EQ(root.display, Display::Inline);
  EXPECT_EQ(*root.font_name, "Helvetica");
  // Stops the test before the first family is read from an empty list.
  ASSERT_EQ(root.font_family.size(), 1u);
  EXPECT_EQ(*root.font_family[0], "Helvetica");
  EXPECT_EQ(root.font_size, sheet.base_font_size);
  EXPECT_EQ(root.root_font_size, sheet.base_font_size);
  EXPECT_EQ(root.quotes, default_quotes());
  EXPECT_TRUE(root.custom_raw.empty());
  EXPECT_EQ(root.line_height, LineHeight::normal());
  EXPECT_EQ(root.outline_width, Length::points(Pt::from_milli(1500)));
  EXPECT_EQ(root.orphans, 2u);
  EXPECT_NE(root.dump_json().find(R"("display":"Inline")"), std::string::npos);
}

// `--gap` has an initial value and must appear both as raw text and as a length. `--none` gives no
// initial value, so there is nothing for the root to carry.
TEST(RootStyle, CarriesRegisteredInitialValues) {
  const CompiledStylesheet sheet = build_stylesheet(
      "@property --gap { syntax: '<length>'; inherits: false; initial-value: 4px }"
      " @property --none { syntax: '*'; inherits: true }");
  const ComputedStyle root = sheet.root_style();
  EXPECT_EQ(root.custom_raw.count("--gap"), 1u);
  EXPECT_EQ(root.custom_lengths.count("--gap"), 1u);
  EXPECT_EQ(root.custom_raw.count("--none"), 0u);
}

// For ::before and ::after a box needs a `content` declaration, and an empty string is enough. A
// ::marker also needs a list item: an `li` qualifies even with `display: block`, and a `div` does
// with `display: list-item`. For markers `content: none` and `''` give a style, while `normal` or
// a missing `content` gives none. The cascade is settled before this decision, so an important
// `normal` beats a more specific `''`.
TEST(PseudoStyle, BoxExistsOnlyWithContent) {
  struct Case {
    std::string_view name;
    std::string_view css;
    std::string_view body;
    PseudoElementKind kind;
    bool exists;
  };
  using K = PseudoElementKind;
  const Case cases[] = {
      {"no content", "p::before { color: red }", "<p id=t>x</p>", K::Before, false},
      {"content text", "p::before { content: 'x' }", "<p id=t>x</p>", K::Before, true},
      {"empty text", "p::before { content: '' }", "<p id=t>x</p>", K::Before, true},
      {"important content", "p::before { content: 'x' !important }", "<p id=t>x</p>", K::Before, true},
      {"after does not style before", "p::after { content: 'x' }", "<p id=t>x</p>", K::Before, false},
      {"after", "p::after { content: 'x' }", "<p id=t>x</p>", K::After, true},
      {"the element part must match", "div p::before { content: 'x' }", "<p id=t>x</p>", K::Before, false},
      {"kind none", "p::before { content: 'x' }", "<p id=t>x</p>", K::None, false},
      {"marker on a div", "div::marker { content: 'x' }", "<div id=t>x</div>", K::Marker, false},
      {"marker on li", "li::marker { content: 'x' }", "<ul><li id=t style='display: block'>x</li></ul>", K::Marker, true},
      {"marker content none", "li::marker { content: none }", "<ul><li id=t>x</li></ul>", K::Marker, true},
      {"marker empty string", "li::marker { content: '' }", "<ul><li id=t>x</li></ul>", K::Marker, true},
      {"marker colour only", "li::marker { color: red }", "<ul><li id=t>x</li></ul>", K::Marker, false},
      {"marker content normal", "li::marker { content: normal }", "<ul><li id=t>x</li></ul>", K::Marker, false},
      {"marker normal then string", "li::marker { content: normal } li.a::marker { content: '' }",
       "<ul><li id=t class=a>x</li></ul>", K::Marker, true},
      {"marker important normal wins", "li::marker { content: normal !important } li.a::marker { content: '' }",
       "<ul><li id=t class=a>x</li></ul>", K::Marker, false},
      {"list-item display", ".m::marker { content: '' }", "<div id=t class=m style='display: list-item'>x</div>",
       K::Marker, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pseudo_of(c.css, c.body, c.kind).has_value(), c.exists) << c.name;
  }
}

// The ::before rules set neither colour nor font size, so red and 20pt can only come from the `p`
// itself. Both rules match, and `p.c::before` wins over `p::before` by specificity, which gives
// "b".
TEST(PseudoStyle, InheritsFromTheElementAndOrdersPasses) {
  const std::optional<ComputedStyle> before = pseudo_of(
      "p { color: red; font-size: 20pt } p::before { content: 'a' } p.c::before { content: 'b' }", "<p id=t class=c>x</p>",
      PseudoElementKind::Before);
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(before->color, kRed);
  EXPECT_EQ(before->font_size, Pt::from_milli(20000));
  EXPECT_EQ(before->content_text, std::optional<std::string>("b"));

  // An important declaration beats a more specific normal one.
  const std::optional<ComputedStyle> important = pseudo_of(
      "p::before { content: 'a' !important; color: blue !important } #t.c::before { content: 'b'; color: red }",
      "<p id=t class=c>x</p>", PseudoElementKind::Before);
  // The second selector has an id and a class, yet loses in both properties, since importance is
  // weighed before specificity.
  ASSERT_TRUE(important.has_value());
  EXPECT_EQ(important->content_text, std::optional<std::string>("a"));
  EXPECT_EQ(important->color, kBlue);
}

}  // namespace
}  // namespace qv::style
