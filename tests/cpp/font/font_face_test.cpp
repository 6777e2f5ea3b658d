/*
 * Checks which byte buffers FontFace::parse accepts and what a parsed face reports about its
 * units, glyphs and outline kind.
 */
#include "font/font_face.h"

#include <gtest/gtest.h>

#include "test_fonts.h"

namespace qv::font {
namespace {

using test::fixture;
using test::kDejaVuSans;
using test::read_bytes;

TEST(FontFace, ParsesTrueTypeAndCffFaces) {
  // The face borrows these bytes, so they sit in a named buffer that outlives it.
  const auto dejavu = read_bytes(kDejaVuSans);
  const auto face = FontFace::parse(dejavu);
  ASSERT_TRUE(face);
  EXPECT_EQ(face->units_per_em(), 2048);
  EXPECT_EQ(face->glyph_count(), 6253u);
  EXPECT_EQ(face->glyph_advance(36), 1401);  // "A"
  // Glyph ids run from 0 to 6252, so 6253 is the first past the end.
  EXPECT_EQ(face->glyph_advance(6253), std::nullopt);
  EXPECT_FALSE(face->has_cff_outlines());

  const auto cff = read_bytes(fixture("qv_cff.otf"));
  const auto cff_face = FontFace::parse(cff);
  ASSERT_TRUE(cff_face);
  EXPECT_TRUE(cff_face->has_cff_outlines());
}

TEST(FontFace, RefusesWhatIsNotAnSfntFont) {
  const auto dejavu = read_bytes(kDejaVuSans);
  std::vector<std::uint8_t> woff = dejavu;
  // Only the signature changes; the tables behind it still come from a font that parses.
  woff[0] = 'w', woff[1] = 'O', woff[2] = 'F', woff[3] = 'F';
  const std::vector<std::vector<std::uint8_t>> cases = {
      {},
      {0x00, 0x01, 0x00},
      {0x00, 0x01, 0x00, 0x00},
      std::vector<std::uint8_t>(dejavu.begin(), dejavu.begin() + 12),
      woff,
      std::vector<std::uint8_t>(64, 0xFF),
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_FALSE(FontFace::parse(cases[i])) << "case " << i;
  }
}

// unitsPerEm 0 is refused by the parser, so such a face never reaches the
// metrics (whose scaling would treat it as 1).
TEST(FontFace, RefusesZeroUnitsPerEm) {
  const auto bytes = read_bytes(fixture("qv_upem0.ttf"));
  // An empty buffer is refused too, so without this check the test could pass without any fixture
  // data.
  ASSERT_FALSE(bytes.empty());
  EXPECT_FALSE(FontFace::parse(bytes));
}

}  // namespace
}  // namespace qv::font
