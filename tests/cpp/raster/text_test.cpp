#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "font/font_registry.h"
#include "font/raster_face.h"
#include "raster/detail/text_layout.h"
#include "raster/text.h"
#include "raster_support.h"

namespace qv::raster::test {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

class RasterText : public testing::Test {
 protected:
  void SetUp() override {
    auto r = fonts_.register_bytes(read_bytes(kDejaVuSans), "TestFace", font::FontSourceKind::Bytes);
    ASSERT_TRUE(r.has_value());
    setenv("QUIREVANE_RASTER_DEBUG_TEXT", "1", 1);
  }
  void TearDown() override { unsetenv("QUIREVANE_RASTER_DEBUG_TEXT"); }

  // The trace lines of one page.
  std::string traced(std::vector<Command> commands, bool shape = true) {
    CaptureStderr();
    auto pngs = rasterize_document_png_pages(document(100, 100, {std::move(commands)}), &fonts_, 72, shape);
    EXPECT_TRUE(pngs.has_value());
    return GetCapturedStderr();
  }

  font::FontRegistry fonts_;
};

Command font(const std::string& name) { return cmd::SetFontName{name}; }
Command size(double s) { return cmd::SetFontSize{pt(s)}; }
Command text(double x, double y, const std::string& t) { return cmd::DrawString{pt(x), pt(y), t}; }

TEST_F(RasterText, DrawAndSkipLines) {
  EXPECT_EQ(traced({font("TestFace"), size(12), text(10, 20, "Hello")}),
            "[raster-text] draw font='TestFace' fallback=false size=12.00 fill_opacity=1.00 clip=false glyphs=5 "
            "at=(10.00,68.00) first=(10.00,68.00) text='Hello'\n");
  EXPECT_EQ(traced({font("TestFace"), size(12), cmd::SetOpacity{0.25f, 1}, cmd::ClipRect{pt(0), pt(0), pt(50), pt(50)},
                    text(0, 0, "ab")}),
            "[raster-text] draw font='TestFace' fallback=false size=12.00 fill_opacity=0.25 clip=true glyphs=2 "
            "at=(0.00,88.00) first=(0.00,88.00) text='ab'\n");
  // Spaces have no outlines; the registered font's reason is reported even
  // after the fallback was tried.
  EXPECT_EQ(traced({font("TestFace"), text(0, 0, "   ")}),
            "[raster-text] skip: no_outlines font='TestFace' text='   '\n");
  EXPECT_EQ(traced({font("TestFace"), text(0, 0, "")}), "[raster-text] skip: no_placements font='TestFace' text=''\n");
  EXPECT_EQ(traced({font("TestFace"), size(0), text(0, 0, "abc")}), "");
  // Glyph runs: a draw line, and no line for a run of spaces.
  const std::uint16_t h = 43, i = 44;  // DejaVu Sans glyphs of "H" and "I"
  EXPECT_EQ(traced({font("TestFace"), cmd::DrawGlyphRun{pt(5), pt(50), {h, i}, {}, 1, 0, 0, 1}}),
            "[raster-glyph] draw font='TestFace' fallback=false size=12.00 clip=false glyphs=2 at=(5.00,50.00)\n");
  EXPECT_EQ(traced({font("TestFace"), cmd::DrawGlyphRun{pt(5), pt(50), {3, 3}, {}, 1, 0, 0, 1}}), "");
  // Transformed strings never trace.
  EXPECT_EQ(traced({font("TestFace"), cmd::DrawStringTransformed{pt(5), pt(50), "Hi", 1, 0, 0, 1}}), "");
}

// A name neither registered nor on the machine is skipped as unresolved;
// with the platform's folders, the same name is drawn with the system's
// sans-serif face. In child processes: the fallback cache is process-wide.
TEST_F(RasterText, UnregisteredNamesAndTheSystemsFonts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        unsetenv("QUIREVANE_FONT_DIR");
        unsetenv("XDG_DATA_HOME");
        setenv("HOME", "/nonexistent-home", 1);
        setenv("XDG_DATA_DIRS", "/nonexistent-share", 1);
        std::exit(traced({font("NoSuchFace"), text(0, 0, "abc")}) ==
                          "[raster-text] skip: unresolved font='NoSuchFace' text='abc'\n"
                      ? 0
                      : 1);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        unsetenv("QUIREVANE_FONT_DIR");
        unsetenv("XDG_DATA_HOME");
        setenv("XDG_DATA_DIRS", "/usr/share", 1);
        const std::string line = traced({font("NoSuchFace"), text(0, 0, "abc")});
        std::exit(line.starts_with("[raster-text] draw font='NoSuchFace' fallback=true") &&
                          line.find("glyphs=3") != std::string::npos
                      ? 0
                      : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(RasterTextSwitch, ValuesOfTheTraceVariable) {
  struct Case {
    const char* value;
    bool on;
  };
  const Case cases[] = {{"1", true},      {"yes", true},    {"0 ", true},     {"off", true},   {"no", true},
                        {"", false},      {"0", false},     {"false", false}, {"FALSE", false}, {"False", false},
                        {nullptr, false}, {"\xff", false},  {"falsey", true}};
  for (const Case& c : cases) EXPECT_EQ(raster_text_trace_switch(c.value), c.on) << (c.value ? c.value : "(unset)");
}

TEST(RasterTextSample, CutsAt48Characters) {
  EXPECT_EQ(sample_text("a\tb\x7f"), "a b ");
  EXPECT_EQ(sample_text(std::string(48, 'x')), std::string(48, 'x'));
  EXPECT_EQ(sample_text(std::string(49, 'x')), std::string(48, 'x') + "...");
  EXPECT_EQ(sample_text("\xc3\xa9" + std::string(48, 'y')), "\xc3\xa9" + std::string(47, 'y') + "...");
}

TEST(RasterTextLayout, UnshapedShapedAndRightToLeft) {
  const auto bytes = read_bytes(kDejaVuSans);
  auto face = font::RasterFace::parse(bytes);
  ASSERT_TRUE(face);
  const float scale = 10.0f / 2048.0f;
  // A character the face lacks moves the pen by half the size and draws
  // nothing (U+E000 is private use, absent from DejaVu Sans).
  auto plain = layout_text_unshaped(bytes, "A\xee\x80\x80" "A", 10, 1, 2);
  ASSERT_EQ(plain.size(), 2u);
  const float a_advance = static_cast<float>(*face->glyph_advance(plain[0].glyph)) / 2048.0f * 10.0f;
  EXPECT_EQ(plain[0], (GlyphPlacement{1, 2, scale, plain[0].glyph}));
  EXPECT_FLOAT_EQ(plain[1].x, 1 + a_advance + 5);
  // Shaped, the missing glyph (0) is not placed but its advance counts.
  auto shaped = raster_shape_text(bytes, "A\xee\x80\x80" "A", 10, 1, 2, true);
  ASSERT_EQ(shaped.size(), 2u);
  EXPECT_GT(shaped[1].x, shaped[0].x + a_advance);
  // One Hebrew letter makes the whole run right to left: the glyphs come in
  // visual order, the reverse of the text.
  auto rtl = raster_shape_text(bytes, "\xd7\x90\xd7\x91" "A", 10, 0, 0, true);
  auto logical = raster_shape_text(bytes, "\xd7\x90\xd7\x91" "A", 10, 0, 0, false);
  ASSERT_EQ(rtl.size(), 3u);
  ASSERT_EQ(logical.size(), 3u);
  EXPECT_EQ(rtl[0].glyph, logical[2].glyph);
  EXPECT_EQ(rtl[2].glyph, logical[0].glyph);
  EXPECT_TRUE(raster_shape_text(std::vector<std::uint8_t>{1, 2, 3}, "A", 10, 0, 0, true).empty());
}

TEST(RasterTextLayout, GlyphRunPens) {
  const auto bytes = read_bytes(kDejaVuSans);
  auto face = font::RasterFace::parse(bytes);
  ASSERT_TRUE(face);
  const std::vector<std::uint16_t> ids{43, 44, 45, 46, 47};
  const float scale = 12.0f / 2048.0f;
  // Five glyphs, three advances: the last two steps come from the face,
  // through m00 and m01 (the glyph matrix's first row).
  cmd::DrawGlyphRun run{pt(0), pt(0), ids, {{pt(1), pt(0)}, {pt(2), pt(1)}, {pt(3), pt(0)}}, 1, 0.5f, 0.25f, 1};
  auto pens = detail::glyph_run_pens(*face, run, 12, 10, 20);
  ASSERT_EQ(pens.size(), 5u);
  EXPECT_EQ(pens[1], (std::pair{11.0f, 20.0f}));
  EXPECT_EQ(pens[2], (std::pair{13.0f, 21.0f}));
  EXPECT_EQ(pens[3], (std::pair{16.0f, 21.0f}));
  const float a3 = static_cast<float>(*face->glyph_advance(46));
  EXPECT_FLOAT_EQ(pens[4].first, 16.0f + a3 * scale);
  EXPECT_FLOAT_EQ(pens[4].second, 21.0f + 0.5f * a3 * scale);
  // An infinite m00 leaves x where it was; y still moves by m01.
  cmd::DrawGlyphRun inf{pt(0), pt(0), {43, 44}, {}, std::numeric_limits<float>::infinity(), 1, 0, 1};
  auto stuck = detail::glyph_run_pens(*face, inf, 12, 10, 20);
  EXPECT_EQ(stuck[1].first, 10.0f);
  EXPECT_FLOAT_EQ(stuck[1].second, 20.0f + static_cast<float>(*face->glyph_advance(43)) * scale);
}

TEST_F(RasterText, TransformedStringsUseBottomUpOrigins) {
  auto pages = render(document(100, 100, {{font("TestFace"), size(40),
                                           cmd::DrawStringTransformed{pt(10), pt(10), "I", 1, 0, 0, 1}}}),
                      72, &fonts_);
  ASSERT_EQ(pages.size(), 1u);
  int dark_low = 0, dark_high = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 40; ++x) {
      if (pages[0].at(x, y).r < 128) (y >= 55 && y < 90 ? dark_low : dark_high)++;
    }
  }
  EXPECT_GT(dark_low, 50);
  EXPECT_EQ(dark_high, 0);
}

// Glyphs are painted from cached masks placed to a fraction of a pixel;
// a transform that rotates (even by a hair) fills them as paths instead.
// Both ways give the same ink in the same places, for each text command.
TEST_F(RasterText, MaskedGlyphsMatchPathFilledGlyphs) {
  const std::vector<std::uint16_t> ids{43, 44, 72, 73, 74, 75};
  const std::vector<Command> text_commands{
      font("TestFace"), size(17.3),
      text(7.3, 5.6, "Hamburgefonstiv QWERTY"),
      cmd::DrawGlyphRun{pt(10.1), pt(45.2), ids, {}, 1, 0, 0, 1},
      cmd::DrawStringTransformed{pt(150.4), pt(8.7), "Skew", 1.5f, 0, 0, 0.75f},
  };
  std::vector<Command> tilted{cmd::Rotate{1e-6f}};
  tilted.insert(tilted.end(), text_commands.begin(), text_commands.end());
  auto pages = render(document(300, 60, {text_commands, tilted}), 150, &fonts_);
  ASSERT_EQ(pages.size(), 2u);
  double ink = 0, diff = 0;
  int largest = 0;
  for (int y = 0; y < pages[0].height(); ++y) {
    for (int x = 0; x < pages[0].width(); ++x) {
      const int a = pages[0].at(x, y).r, b = pages[1].at(x, y).r;
      ink += 255 - b;
      diff += std::abs(a - b);
      largest = std::max(largest, std::abs(a - b));
    }
  }
  ASSERT_GT(ink, 255.0 * 2000);
  // A glyph one pixel off differs by about half its ink.
  EXPECT_LT(diff / ink, 0.08);
  EXPECT_LT(largest, 64);
}

// Glyphs waiting to be painted together are painted before a clip changes
// and before the next paint, each with its own colour.
TEST_F(RasterText, QueuedGlyphsKeepTheirClipAndColour) {
  const Image page = render_one(
      100, 100,
      {font("TestFace"), size(30), fill_color(1, 0, 0), text(5, 5, "I"), fill_color(0, 0, 1), text(45, 5, "I"),
       cmd::ClipRect{pt(0), pt(50), pt(100), pt(50)}, fill_color(0, 0.5f, 0), text(5, 40, "I")},
      72, &fonts_);
  int red = 0, blue = 0, green = 0, stray = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      const Rgba p = page.at(x, y);
      if (p == white()) continue;
      // On white, anti-aliased edges keep the hue: the other two channels
      // stay equal.
      if (y < 40 && x < 40 && p.g == p.b && p.r > p.g) {
        ++red;
      } else if (y < 40 && x >= 40 && p.r == p.g && p.b > p.r) {
        ++blue;
      } else if (y >= 50 && x < 40 && p.r == p.b && p.g > p.r) {
        ++green;
      } else {
        ++stray;
      }
    }
  }
  EXPECT_GT(red, 50);
  EXPECT_GT(blue, 50);
  EXPECT_GT(green, 30);
  EXPECT_EQ(stray, 0);
}

class RecordingSink final : public font::OutlineSink {
 public:
  std::string ops;
  void move_to(float, float) override { ops += 'M'; }
  void line_to(float, float) override { ops += 'L'; }
  void cubic_to(float, float, float, float, float, float) override { ops += 'C'; }
  void close() override { ops += 'Z'; }
};

TEST(RasterFaceOutline, QuadraticsArriveAsCubicsInClosedContours) {
  const auto bytes = read_bytes(kDejaVuSans);
  auto face = font::RasterFace::parse(bytes);
  ASSERT_TRUE(face);
  RecordingSink o;
  ASSERT_TRUE(face->decompose_outline(face->glyph_for_char('O'), o));
  EXPECT_EQ(std::count(o.ops.begin(), o.ops.end(), 'M'), 2);
  EXPECT_EQ(std::count(o.ops.begin(), o.ops.end(), 'Z'), 2);
  EXPECT_NE(o.ops.find('C'), std::string::npos);
  EXPECT_EQ(o.ops.front(), 'M');
  EXPECT_EQ(o.ops.back(), 'Z');
  RecordingSink none;
  EXPECT_FALSE(face->decompose_outline(face->glyph_for_char(' '), none));
  EXPECT_FALSE(face->decompose_outline(60000, none));
  EXPECT_EQ(none.ops, "");
  EXPECT_EQ(face->glyph_for_char(0xE000), 0);
  EXPECT_FALSE(font::RasterFace::parse(std::vector<std::uint8_t>(100, 0)));
}

}  // namespace
}  // namespace qv::raster::test
