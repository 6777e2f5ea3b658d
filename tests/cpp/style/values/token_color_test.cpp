#include "style/values/token_color.h"

#include <gtest/gtest.h>

#include "css/parser.h"
#include "css/values/color.h"

namespace qv::style {
namespace {

// With the typed colour reader (colour functions become colour items) or
// without it (they stay function items).
css::TokenList typed(std::string_view text) {
  return css::values::build_value_token_list(css::parse_component_values(text));
}
css::TokenList plain(std::string_view text) { return css::build_token_list(css::parse_component_values(text)); }

TEST(ColorFromTokens, Table) {
  struct Case {
    const char* css;
    std::optional<Color> expected;
  };
  const Color white{1, 1, 1};
  const Color blue{0, 0, 1};
  const Case cases[] = {
      {"white", white},
      {"BLACK", Color{0, 0, 0}},
      {"Transparent #000", std::nullopt},  // stops the walk
      {"currentColor white", std::nullopt},
      {"red #00f", blue},                  // other names are passed over
      {"#fff", white},
      {"#FF8000", Color{1, 128 / 255.0f, 0}},
      {"#f80a", std::nullopt},             // no alpha forms, and a bad hash ends the walk
      {"#ff800080 white", std::nullopt},
      {"#12345g white", std::nullopt},
      {"# 123", Color{0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f}},
      {"# fff", white},
      {"# 1.5 white", white},              // no hex text: the walk goes on
      {"# x #00f", blue},
      {"rgba(0, 0, 0, 0)", Color{0, 0, 0, 0}},  // the alpha is kept
      {"rgb(255 0 0)", Color{1, 0, 0}},
      {"light-dark(red, blue) #00f", blue},  // no fixed value: passed over
      {"1px solid #00f", blue},
      {"foo 12px", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(color_from_tokens(typed(c.css)), c.expected) << c.css;
  }
}

TEST(ColorFromTokens, RgbFunctionItems) {
  EXPECT_EQ(color_from_tokens(plain("rgba(0, 0, 0, 0.5)")), (Color{0, 0, 0, 0.5f}));
  EXPECT_EQ(color_from_tokens(plain("RGB(0 0 255)")), (Color{0, 0, 1}));
  // A text the colour parser refuses is passed over.
  EXPECT_EQ(color_from_tokens(plain("rgb(var(--r), 0, 0) white")), (Color{1, 1, 1}));
  EXPECT_EQ(color_from_tokens(plain("hsl(0 0% 0%)")), std::nullopt);  // other functions are passed over
  // An unresolved colour is not a colour yet.
  EXPECT_EQ(color_from_tokens(typed("rgb(0 0 0 / var(--a))")), std::nullopt);
}

TEST(ParseRgbTriple, Table) {
  struct Case {
    const char* text;
    std::optional<Color> expected;
  };
  const Case cases[] = {
      {"255, 128, 0", Color{1, 128 / 255.0f, 0}},
      {"255,,128,0", Color{1, 128 / 255.0f, 0}},
      {" 0 , 0 , 255 ,", Color{0, 0, 1}},
      {"300, 0, -5", Color{300 / 255.0f, 0, -5 / 255.0f}},  // not clamped
      {"1e2, 0.5, +0", Color{100 / 255.0f, 0.5f / 255.0f, 0}},
      {"255, 128", std::nullopt},
      {"1, 2, 3, 4", std::nullopt},
      {"100%, 0, 0", std::nullopt},
      {"1 2 3", std::nullopt},
      {"1e39, 0, 0", std::nullopt},  // an infinite channel is refused
      {"nan, 0, 0", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_rgb_triple(c.text), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace qv::style
