/*
 * Checks how the readers for background layers, sizes, positions, repeats, boxes, blend modes and
 * list-style-image turn CSS text or tokens into stored values. Several tests fill one
 * DeclaredStyle in steps, and a later step may rely on what an earlier one left there, so the
 * order of calls within a test matters. Refused input is checked against a snapshot, an empty
 * result or a list that must keep its size. Expected lengths are in points, because CSS pixels are
 * scaled by 0.75.
 */
#include "style/values/background.h"

#include <gtest/gtest.h>

#include "css/parser.h"
#include "css/values/color.h"

namespace qv::style {
namespace {

using canvas::background::Image;
using canvas::background::LinearGradient;
using Anchor = PositionComponent::Anchor;

css::TokenList tokens(std::string_view text) {
  return css::values::build_value_token_list(css::parse_component_values(text));
}

// One CSS pixel is 0.75 points, so px(10) is 7.5 points.
Length px(float v) { return Length::points(Pt::from_f32(v * 0.75f)); }

// An empty result means the text was refused. An accepted url must come back as an Image, since
// std::get throws on any other paint kind.
std::optional<std::string> url_source(std::string_view text) {
  const auto p = parse_image_url(text);
  if (!p) return std::nullopt;
  return std::get<Image>(p->v).source;
}

TEST(ImageUrl, QuotingAndTrimming) {
  EXPECT_EQ(url_source("url('a b.png')"), "a b.png");
  EXPECT_EQ(url_source("url( 'x.png' )"), "x.png");
  // The function name matches in any letter case, while the path inside keeps its capitals.
  EXPECT_EQ(url_source("URL(\"Dir/Pic.PNG\")"), "Dir/Pic.PNG");
  EXPECT_EQ(url_source("url(\"a.png')"), "\"a.png'");  // mismatched quotes stay
  EXPECT_EQ(url_source("url(a\\20b.png)"), "a\\20b.png");  // escapes are not decoded
  // An empty source counts as no image, with or without quotes.
  EXPECT_FALSE(url_source("url()").has_value());
  EXPECT_FALSE(url_source("url('')").has_value());
  EXPECT_FALSE(url_source("none").has_value());
  EXPECT_FALSE(url_source("url(a.png").has_value());
}

TEST(BackgroundImage, LayersPendingTextAndNone) {
  DeclaredStyle d;
  apply_background_image_text(d, "url(a.png), linear-gradient(red, blue)");
  ASSERT_TRUE(d.background_layers.has_value());
  ASSERT_EQ(d.background_layers->size(), 2u);
  // background_paint mirrors the first layer, so the two fields have to change together.
  EXPECT_EQ(d.background_paint, d.background_layers->front());
  EXPECT_TRUE(std::holds_alternative<LinearGradient>((*d.background_layers)[1].v));

  apply_background_image_text(d, "url(b.png), bogus");  // unreadable layers are dropped
  ASSERT_EQ(d.background_layers->size(), 1u);
  EXPECT_EQ(std::get<Image>(d.background_paint->v).source, "b.png");

  // Here none leaves the url(b.png) layer in place, and the last check of this test still counts
  // that layer.
  const DeclaredStyle before = d;
  apply_background_image_text(d, "none");
  EXPECT_EQ(d, before);

  // A text waiting for custom properties keeps the author's letter case.
  d.background = StyleColor::rgb(Color{1, 0, 0});
  // Colour and flag are set beforehand so that the checks below can see the pending text clear
  // them both.
  d.revert_flags[revert_flag::kBackgroundColor] = 1;
  apply_background_image_text(d, "  linear-gradient(var(--Start), blue) ");
  EXPECT_EQ(d.background_raw, "linear-gradient(var(--Start), blue)");
  EXPECT_FALSE(d.background.is_set());
  EXPECT_EQ(d.revert_flags[revert_flag::kBackgroundColor], 0);
  // The old url(b.png) layer stays in the list while the new text waits.
  EXPECT_EQ(d.background_layers->size(), 1u);
}

// Stub lookup that resolves var(--c) to opaque blue and leaves everything else unresolved, so a
// test can steer a gradient into either reading.
class NoVars : public VarLookup {
 public:
  std::optional<Rgba> resolve_var_color(const ComputedStyle&, std::string_view text, int) const override {
    if (text == "var(--c)") return Rgba{0, 0, 1, 1};
    return std::nullopt;
  }
  Length resolve_var_length(const ComputedStyle&, std::string_view) const override { return Length::not_set(); }
  std::optional<float> expand_var_references(const ComputedStyle&, std::string_view, int) const override {
    return std::nullopt;
  }
};

TEST(BackgroundLayerWithVars, StyleAwareThenPlain) {
  const ComputedStyle style = ComputedStyle::root(Pt::from_milli(12000));
  const NoVars vars;
  const auto layers = parse_background_layer_list_with_vars(
      style, vars, "url(a.png), linear-gradient(var(--c), red), linear-gradient(var(--x), red, blue), bogus");
  // Four layers go in and three come out, since bogus is dropped. The size is asserted first
  // because layers[1] and layers[2] are read below.
  ASSERT_EQ(layers.size(), 3u);
  const auto& g = std::get<LinearGradient>(layers[1].v);
  EXPECT_EQ(g.stops[0].color, (Color{0, 0, 1}));
  // The style-aware reading abandons the unresolved stop; the plain one skips it.
  EXPECT_EQ(std::get<LinearGradient>(layers[2].v).stops.size(), 2u);
}

TEST(BackgroundLists, SizesPositionsRepeatsBoxes) {
  DeclaredStyle d;
  // The negative -5px item is dropped alone; its two neighbours stay.
  parse_background_size_list("cover, 10px auto, -5px", d);
  ASSERT_EQ(d.background_sizes->size(), 2u);
  EXPECT_EQ((*d.background_sizes)[0].kind, BackgroundSize::Kind::Cover);
  EXPECT_EQ((*d.background_sizes)[1], (BackgroundSize{px(10), Length::auto_(), BackgroundSize::Kind::Explicit}));
  parse_background_size_list("bogus", d);  // nothing reads: the list stays
  EXPECT_EQ(d.background_sizes->size(), 2u);

  // Each pair is horizontal then vertical, with 0 for repeat, 1 for no-repeat, 2 for space and 3
  // for round. So repeat-x gives {0, 1}, a lone no-repeat fills both axes, and repeat-block gives
  // {1, 0}.
  parse_background_repeat_list("repeat-x, space round, no-repeat, repeat-block", d);
  EXPECT_EQ(*d.background_repeats,
            (std::vector<BackgroundRepeat>{{0, 1}, {2, 3}, {1, 1}, {1, 0}}));

  // Boxes are coded 0 for border-box, 1 for padding-box and 2 for content-box. Skipping bogus
  // makes Padding-Box the second entry.
  parse_background_origin_list("content-box, bogus, Padding-Box", d);
  EXPECT_EQ(*d.background_origins, (std::vector<std::uint8_t>{2, 1}));
  parse_background_clip_list("border-box", d);
  EXPECT_EQ(*d.background_clips, (std::vector<std::uint8_t>{0}));

  parse_background_position_list("center, left 10px", d);
  ASSERT_EQ(d.background_positions->size(), 2u);
}

TEST(BackgroundLists, BlendModesKnowTheWideKeywords) {
  DeclaredStyle d;
  parse_background_blend_mode_list("multiply, bogus, screen", d);
  EXPECT_EQ(*d.background_blend_modes, (std::vector<BlendMode>{BlendMode::Multiply, BlendMode::Screen}));
  // inherit is not stored as a mode: the two entries from the call above stay.
  parse_background_blend_mode_list("inherit", d);
  EXPECT_EQ(d.background_blend_modes->size(), 2u);
  parse_background_blend_mode_list(" Initial ", d);
  EXPECT_EQ(*d.background_blend_modes, (std::vector<BlendMode>{BlendMode::Normal}));
}

TEST(BackgroundSize, Items) {
  // A single value is the width and leaves the height auto. Percentages are stored as fractions,
  // so 50% is 0.5.
  EXPECT_EQ(parse_background_size("50%"), (BackgroundSize{Length::percent(0.5f), Length::auto_(), BackgroundSize::Kind::Explicit}));
  EXPECT_EQ(parse_background_size("CONTAIN")->kind, BackgroundSize::Kind::Contain);
  // One bad part refuses the whole item: "auto -2px" fails on its second value although auto alone
  // would be fine.
  for (const char* text : {"1px 2px 3px", "", "-1em", "nan%", "auto -2px", "red"}) {
    EXPECT_FALSE(parse_background_size(text).has_value()) << text;
  }
  EXPECT_EQ(parse_background_size_component("calc(10% - 5px)")->kind, Length::Kind::Calc);
}

TEST(BackgroundPosition, Items) {
  const PositionComponent c = PositionComponent::center();
  auto start = [](Length l) { return PositionComponent{Anchor::Start, l}; };
  auto end = [](Length l) { return PositionComponent{Anchor::End, l}; };
  struct Case {
    const char* text;
    BackgroundPosition expected;
  };
  // A missing axis is centred, and keywords find their own axis, so "center top" equals "top
  // center". Two parts are always x and y: "left 10px" is x at the start and y at 10px, not 10px
  // from the left. Only the four-part form pairs an edge with its offset, as in "right 10px bottom
  // 20px".
  const Case cases[] = {
      {"center", {c, c}},
      {"left", {start(Length::zero()), c}},
      {"bottom", {c, end(Length::zero())}},
      {"10px", {start(px(10)), c}},
      {"right 10px bottom 20px", {end(px(10)), end(px(20))}},
      {"left 10px", {start(Length::zero()), start(px(10))}},
      {"center top", {c, start(Length::zero())}},
      {"top center", {c, start(Length::zero())}},
      {"25% 75%", {start(Length::percent(0.25f)), start(Length::percent(0.75f))}},
      {"x-end block-end", {end(Length::zero()), end(Length::zero())}},
      {"top", {c, start(Length::zero())}},
  };
  for (const Case& k : cases) {
    const auto p = parse_background_position(k.text);
    ASSERT_TRUE(p.has_value()) << k.text;
    EXPECT_EQ(*p, k.expected) << k.text;
  }
  // Keywords are compared in lower case only at this entry point, so LEFT is refused.
  for (const char* text : {"LEFT", "", "left bogus", "nowhere"}) {
    EXPECT_FALSE(parse_background_position(text).has_value()) << text;
  }
}

TEST(ListStyleImage, Tokens) {
  DeclaredStyle d;
  apply_list_style_image_tokens(tokens("none"), d);
  EXPECT_EQ(d.list_style_image.kind, StyleImage::Kind::Initial);
  // list-style-image is an inherited property, so unset means inherit here.
  apply_list_style_image_tokens(tokens("Unset"), d);
  EXPECT_EQ(d.list_style_image.kind, StyleImage::Kind::Inherit);

  apply_list_style_image_tokens(tokens("url(Dot.png)"), d);
  EXPECT_EQ(d.list_style_image.kind, StyleImage::Kind::Url);
  EXPECT_EQ(d.list_style_image.text, "Dot.png");

  // A gradient is kept twice, as text and as a parsed paint.
  apply_list_style_image_tokens(tokens("linear-gradient(red, blue)"), d);
  EXPECT_EQ(d.list_style_image.kind, StyleImage::Kind::Gradient);
  EXPECT_NE(d.list_style_image.text.find("linear-gradient("), std::string::npos);
  ASSERT_TRUE(d.list_style_image.paint.has_value());
  EXPECT_TRUE(std::holds_alternative<LinearGradient>(d.list_style_image.paint->v));

  const DeclaredStyle before = d;
  apply_list_style_image_tokens(tokens("bogus(1)"), d);  // a parse error changes nothing
  EXPECT_EQ(d, before);

  // revert-layer stores no value. It empties the field and raises the flag, and the next accepted
  // value must lower the flag again.
  apply_list_style_image_tokens(tokens("revert-layer"), d);
  EXPECT_FALSE(d.list_style_image.is_set());
  EXPECT_EQ(d.revert_flags[revert_flag::kListStyleImage], 1);
  apply_list_style_image_tokens(tokens("inherit"), d);
  EXPECT_EQ(d.revert_flags[revert_flag::kListStyleImage], 0);
}

TEST(ImageValueFromCss, Kinds) {
  // A default-built image stands for none and maps to Kind::None, unlike the none token above,
  // which is stored as Initial.
  css::values::Image none;
  EXPECT_EQ(image_value_from_css(none).kind, StyleImage::Kind::None);
  const auto conic = css::values::parse_image_text("conic-gradient(from 90deg, red, blue)");
  ASSERT_TRUE(conic.has_value());
  const StyleImage v = image_value_from_css(*conic);
  EXPECT_EQ(v.kind, StyleImage::Kind::Gradient);
  EXPECT_TRUE(v.paint.has_value());
}

}  // namespace
}  // namespace qv::style
