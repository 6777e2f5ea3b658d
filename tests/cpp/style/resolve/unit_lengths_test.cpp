#include "style/resolve/unit_lengths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "../cascade/stylesheet_fixture.h"
#include "style/values/length.h"

namespace qv::style {
namespace {

using testing::Document;

Pt pts(float p) { return Pt::from_f32(p); }

// A 400 x 300 pt page; a face whose x-height is 0.55 em and whose "0" is
// 0.6 em wide.
const Pt kWidth = pts(400);
const Pt kHeight = pts(300);
constexpr FontUnitSizes kFace{0.55f, 0.6f};

TEST(FinishUnitLength, EachUnitBecomesEmOrPoints) {
  struct Case {
    const char* css;
    Length expected;
  };
  const Case cases[] = {
      {"2ex", Length::em(1.1f)},
      {"3ch", Length::em(1.8f)},
      {"10vw", Length::points(pts(40))},
      {"10vh", Length::points(pts(30))},
      {"10vmin", Length::points(pts(30))},
      {"10vmax", Length::points(pts(40))},
      {"calc(100vw - 10px)", Length::points(pts(392.5f))},
      {"calc(50% + 10vh)", Length::calc(LengthMix{pts(30), 0.5f, 0, 0})},
      {"calc(1em + 2ex)", Length::em(2.1f)},
      {"calc(1rem + 1ch)", Length::calc(LengthMix{Pt(), 0, 0.6f, 1})},
      {"calc(2ex - 2ex)", Length::points(Pt())},
      // Lengths without a unit term pass unchanged.
      {"2em", Length::em(2)},
      {"calc(50% - 3px)", Length::calc(LengthMix{pts(-2.25f), 0.5f, 0, 0})},
  };
  for (const Case& c : cases) {
    const Length declared = parse_length(c.css);
    ASSERT_TRUE(declared.is_set()) << c.css;
    const Length got = finish_unit_length(declared, kFace, kWidth, kHeight);
    EXPECT_FALSE(got.has_unit_term()) << c.css;
    EXPECT_EQ(got.kind, c.expected.kind) << c.css;
    EXPECT_NEAR(got.mix.pt.to_f32(), c.expected.mix.pt.to_f32(), 0.002f) << c.css;
    EXPECT_NEAR(got.mix.percent, c.expected.mix.percent, 1e-6f) << c.css;
    EXPECT_NEAR(got.mix.em, c.expected.mix.em, 1e-6f) << c.css;
    EXPECT_NEAR(got.mix.rem, c.expected.mix.rem, 1e-6f) << c.css;
  }
  // vmin and vmax take the smaller and the larger side in either orientation.
  EXPECT_EQ(finish_unit_length(parse_length("10vmin"), kFace, kHeight, kWidth), Length::points(pts(30)));
  EXPECT_EQ(finish_unit_length(parse_length("10vmax"), kFace, kHeight, kWidth), Length::points(pts(40)));
}

TEST(FinishUnitLength, UnfinishedTermsResolveToTheirFallbacks) {
  // A style that never went through the cascade: ex and ch are half an em,
  // the page units nothing.
  EXPECT_EQ(parse_length("4ex").resolve(Pt(), pts(10), pts(12)), pts(20));
  EXPECT_EQ(parse_length("calc(4ch + 1px)").resolve(Pt(), pts(10), pts(12)), pts(20.75f));
  EXPECT_EQ(parse_length("calc(50vw + 3pt)").resolve(Pt(), pts(10), pts(12)), pts(3));
}

// The cascade finishes every length of the element against the sheet's page
// and the face the source names, asking for the face once per element and
// only for one that uses ex or ch.
TEST(FinishUnitLengths, TheCascadeFinishesEveryBoxLength) {
  CompiledStylesheet sheet = build_stylesheet(
      "#a { width: 10ex; height: 5vh; padding: 1ch 2vw; margin-left: calc(100vw - 1em);"
      "     border-left: .5ex solid; border-top: 1vmin solid; outline: 1ch solid; text-indent: 2ch;"
      "     min-width: 1vmax; max-height: 3ex; top: 1vw; border-radius: 1ex; background-position: 2vw 1ex;"
      "     box-shadow: 1ex 1vw 2ch red }"
      "#b { --w: 2ex; --h: 5vw; width: var(--w); height: var(--h) }"
      "#c { width: 10px; padding: 1em }",
      {}, canvas::Size{kWidth, kHeight});
  std::atomic<int> asked{0};
  sheet.font_units = [&asked](const ComputedStyle& s) {
    ++asked;
    // A font that the style chooses: the family decides.
    return s.font_name && *s.font_name == "Wide" ? FontUnitSizes{0.5f, 1.0f} : kFace;
  };
  const Document doc("<div id=a></div><div id=b style='font-family: Wide'></div><div id=c></div>", sheet);
  const auto styled = doc.style_all(false);
  const ComputedStyle& a = styled[doc.index_of("a")].style;
  const ComputedStyle& b = styled[doc.index_of("b")].style;
  const ComputedStyle& c = styled[doc.index_of("c")].style;
  EXPECT_EQ(asked.load(), 2);

  EXPECT_EQ(a.width, Length::em(5.5f));
  EXPECT_EQ(a.height, Length::points(pts(15)));
  EXPECT_EQ(a.padding[0], Length::em(0.6f));
  EXPECT_EQ(a.padding[1], Length::points(pts(8)));
  EXPECT_EQ(a.margin[3], Length::calc(LengthMix{pts(400), 0, -1, 0}));
  EXPECT_EQ(a.border_width[3], Length::em(0.275f));
  EXPECT_EQ(a.border_width[0], Length::points(pts(3)));
  EXPECT_EQ(a.outline_width, Length::em(0.6f));
  EXPECT_EQ(a.text_indent, Length::em(1.2f));
  EXPECT_EQ(a.min_width, Length::points(pts(4)));
  EXPECT_EQ(a.max_height, Length::em(3 * 0.55f));
  EXPECT_EQ(a.inset_top, Length::points(pts(4)));
  EXPECT_EQ(a.border_radius.horizontal[0], Length::em(0.55f));
  ASSERT_EQ(a.background_positions.size(), 1u);
  EXPECT_EQ(a.background_positions[0].x.offset, Length::points(pts(8)));
  EXPECT_EQ(a.background_positions[0].y.offset, Length::em(0.55f));
  ASSERT_EQ(a.box_shadow.size(), 1u);
  EXPECT_EQ(a.box_shadow[0].offset_x, Length::em(0.55f));
  EXPECT_EQ(a.box_shadow[0].offset_y, Length::points(pts(4)));
  EXPECT_EQ(a.box_shadow[0].blur_radius, Length::em(1.2f));

  // var() texts finish as a declared value does.
  EXPECT_EQ(b.width, Length::em(1.0f));
  EXPECT_EQ(b.height, Length::points(pts(20))) << b.height.fmt_css();

  EXPECT_EQ(c.width, Length::points(pts(7.5f)));
  EXPECT_EQ(c.padding[0], Length::em(1));
}

TEST(FinishUnitLengths, WithoutAFontSourceExAndChAreHalfAnEm) {
  const CompiledStylesheet sheet = build_stylesheet("div { width: 4ex; height: 4ch }");
  const Document doc("<div id=a></div>", sheet);
  const auto styled = doc.style_all(true);
  const ComputedStyle& a = styled[doc.index_of("a")].style;
  EXPECT_EQ(a.width, Length::em(2));
  EXPECT_EQ(a.height, Length::em(2));
}

// Font sizes, line heights and spacings in ex and ch take the face they
// must: a font size its parent's, a line height and a spacing the element's
// final one (after every rule and a var() family), a spacing in em the final
// font size; a child inherits the spacing its parent computed. The face
// "Narrow" has an x-height of 0.25 em and a "0" of 0.5 em, every other face
// 0.4 em and 0.6 em.
TEST(FinishUnitLengths, FontSizesLineHeightsAndSpacingsTakeTheirFace) {
  struct Case {
    const char* name;
    const char* css;
    const char* body;
    float font_size;       // points
    float line_height;     // points; 0: the sheet's 30pt
    float letter_spacing;  // points
  };
  const Case cases[] = {
      {"font size in ex", "p { font-size: 2ex }", "<p id=t></p>", 12, 0, 0},
      {"font size in ch", "p { font-size: 3ch }", "<p id=t></p>", 27, 0, 0},
      {"font size through var()", "p { --s: 2ex; font-size: var(--s) }", "<p id=t></p>", 12, 0, 0},
      {"font size in a calc() sum", "p { font-size: calc(1em + 2ex) }", "<p id=t></p>", 27, 0, 0},
      {"font size takes the parent's face", "div { font-family: Narrow } p { font-size: 2ex; font-family: Wide }",
       "<div><p id=t></p></div>", 7.5f, 0, 0},
      {"font size of an ex-sized parent", "div { font-size: 2ex } p { font-size: 2ex }", "<div><p id=t></p></div>",
       9.6f, 0, 0},
      {"negative font size is dropped", "p { font-size: 40px } p { font-size: -2ex }", "<p id=t></p>", 30, 0, 0},
      {"line height in the own face", "p { line-height: 4ex; font-family: Narrow }", "<p id=t></p>", 15, 15, 0},
      {"line height after a var() family", "p { line-height: 4ex; font-family: var(--nope, Narrow) }",
       "<p id=t></p>", 15, 15, 0},
      {"line height in the own size", "p { line-height: 2ex; font-size: 40px }", "<p id=t></p>", 30, 24, 0},
      {"line height through var()", "p { --l: 4ex; line-height: var(--l) }", "<p id=t></p>", 15, 24, 0},
      {"spacing follows a later family", "p { letter-spacing: 1ex } p.n { font-family: Narrow }",
       "<p id=t class=n></p>", 15, 0, 3.75f},
      {"spacing in em follows a later size", "p { letter-spacing: .5em } p.b { font-size: 40px }",
       "<p id=t class=b></p>", 30, 0, 15},
      {"spacing is inherited as computed", "div { letter-spacing: 1ex } p { font-family: Narrow }",
       "<div><p id=t></p></div>", 15, 0, 6},
      {"spacing reverted to an earlier layer",
       "@layer a { p { letter-spacing: 2px } } @layer b { p { letter-spacing: 1em } p.r { letter-spacing: revert-layer } }"
       " p { font-size: 40px }",
       "<p id=t class=r></p>", 30, 0, 1.5f},
      {"a later absolute spacing wins", "p { letter-spacing: 1ex } p.a { letter-spacing: 3px; font-size: 40px }",
       "<p id=t class=a></p>", 30, 0, 2.25f},
  };
  for (const Case& c : cases) {
    CompiledStylesheet sheet =
        build_stylesheet(std::string("body { font: 20px/30pt Wide } ") + c.css, {}, canvas::Size{kWidth, kHeight});
    sheet.font_units = [](const ComputedStyle& s) {
      return s.font_name && *s.font_name == "Narrow" ? FontUnitSizes{0.25f, 0.5f} : FontUnitSizes{0.4f, 0.6f};
    };
    const Document doc(c.body, sheet);
    const auto styled = doc.style_all(false);
    const ComputedStyle& t = styled[doc.index_of("t")].style;
    EXPECT_NEAR(t.font_size.to_f32(), c.font_size, 0.002f) << c.name;
    ASSERT_EQ(t.line_height.kind, LineHeight::Kind::Length) << c.name;
    EXPECT_NEAR(t.line_height.length.to_f32(), c.line_height == 0 ? 30.0f : c.line_height, 0.002f) << c.name;
    EXPECT_NEAR(t.letter_spacing.to_f32(), c.letter_spacing, 0.002f) << c.name;
    EXPECT_FALSE(t.font_size_raw || t.line_height_raw) << c.name;
  }
}

// The trace lists a line height in ex as resolved: it is read once the
// element's face is final.
TEST(FinishUnitLengths, TheTraceDoesNotListFaceSizedLineHeights) {
  testing::LogFile log;
  const CompiledStylesheet sheet = build_stylesheet("p { line-height: 4ex; width: var(--nope) }", log.log());
  (void)log.take();
  const Document doc("<p id=t>x</p>", sheet);
  (void)doc.style_all(false);
  const std::vector<std::string> computed = testing::of_type(log.take(), "css.computed");
  ASSERT_FALSE(computed.empty());
  EXPECT_NE(computed.back().find(R"j(,"vars_unresolved":["var(--nope)"]})j"), std::string::npos) << computed.back();
}

}  // namespace
}  // namespace qv::style
