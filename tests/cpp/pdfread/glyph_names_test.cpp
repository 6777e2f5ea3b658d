/*
 * Checks glyph names against the text glyph_name_to_unicode gives for them, where nullopt means
 * that a name yields no text.
 */
#include "pdfread/glyph_names.h"

#include <gtest/gtest.h>

namespace qv::pdfread {
namespace {

TEST(GlyphNames, RulesAndTable) {
  // A suffix after a dot is dropped, and .sc also turns the text to capitals. After uni come
  // groups of four hex digits, so uni004 is too short; u takes a single code point, and surrogates
  // or values above 10FFFF give nothing.
  const struct {
    std::string_view name;
    std::optional<std::string> text;
  } cases[] = {
      {"a.sc", "A"},          {"period.sc", "."},        {"one.alt", "1"},       {"A.swash", "A"},
      {"uni00410042", "AB"},  {"uni0041", "A"},          {"uniD800", std::nullopt}, {"uni00A0", " "},
      {"uni004", std::nullopt}, {"u20AC", "\u20AC"},     {"u1F600", "\U0001F600"}, {"uD800", std::nullopt},
      {"u110000", std::nullopt}, {"x", "x"},             {"X", "X"},             {"?", "?"},
      {"f_f_i", std::nullopt}, {".notdef", std::nullopt}, {"g123", std::nullopt}, {"", std::nullopt},
      {"   ", std::nullopt},   {"bullet ", "\u2022"},     {"quotedbl", "\u201D"}, {"quotesingle", "\u2019"},
      {"nbspace", " "},        {"ffi", "ffi"},            {"AE", "\u00C6"},       {"zero", "0"},
      {"fi.sc", "FI"},         {"\xFF", std::nullopt},    {"space", " "},         {"dotlessi", "i"},
  };
  for (const auto& c : cases) EXPECT_EQ(glyph_name_to_unicode(c.name), c.text) << c.name;
}

}  // namespace
}  // namespace qv::pdfread
