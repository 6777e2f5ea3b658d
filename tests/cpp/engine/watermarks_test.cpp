/*
 * Tests how a watermark becomes a layer, a document with as many pages as the one it covers that
 * holds the mark's commands. The watermark tests pass blank pages and the engine's fonts and
 * assets to build_watermark_layer and compare command lists exactly, so a change in order or
 * rounding shows. Text and image marks share a frame of save, opacity, move to the page centre,
 * draw and restore, with marking commands around it for some semantics. Also tested are the hashes
 * behind form ids and the check for a rectangle that covers nearly a whole page.
 */
#include "engine/watermarks.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/css_stage.h"
#include "engine/engine.h"
#include "engine/fragment.h"
#include "render_test_support.h"
#include "util/base64.h"

namespace qv::engine {
namespace {

using canvas::Command;
using canvas::Pt;
namespace cmd = canvas::cmd;
using namespace testing_support;

constexpr canvas::Size kA4{Pt::from_milli(595280), Pt::from_milli(841890)};

canvas::Document blank_pages(std::size_t n, canvas::Size size = kA4) {
  canvas::Document d;
  d.page_size = size;
  d.pages.resize(n);
  return d;
}

// Looks at the given list alone: commands inside a form's own list are not found. Matches are
// copied out in drawing order.
template <class T>
std::vector<T> all_of(const std::vector<Command>& list) {
  std::vector<T> out;
  for (const Command& c : list) {
    if (const auto* v = c.get_if<T>()) out.push_back(*v);
  }
  return out;
}

// CRC-32 as PNG uses it, worked bit by bit with the low bit first. The from offset skips the bytes
// that a chunk's checksum leaves out, which is everything before the chunk type.
std::uint32_t crc32(const std::vector<std::uint8_t>& bytes, std::size_t from) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = from; i < bytes.size(); ++i) {
    c ^= bytes[i];
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

// A PNG signature and IHDR chunk: enough for the size probe.
std::string png_data_uri(std::uint32_t w, std::uint32_t h) {
  // After the 8-byte signature come the length 13 and the type IHDR. The 13 data bytes are the two
  // 4-byte sides and the five bytes added after them, so the length must change with them.
  std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  auto be32 = [&](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
  };
  be32(w);
  be32(h);
  for (std::uint8_t v : {8, 6, 0, 0, 0}) b.push_back(v);
  // Offset 12 is 8 bytes of signature plus 4 of length, where the chunk type starts. The sum has
  // to be taken before it is appended itself.
  const std::uint32_t crc = crc32(b, 12);
  be32(crc);
  be32(0);
  for (char c : std::string("IEND")) b.push_back(static_cast<std::uint8_t>(c));
  be32(0xAE426082u);
  return "data:image/png;base64," + util::base64_encode(std::span<const std::uint8_t>(b));
}

// Text and image marks are built here without CSS, while the HTML ones pass it. The three optional
// arguments are handed on as pointers, so what they point to must outlive the use of the inputs.
WatermarkInputs inputs_of(const Engine& e, const PreparedCss* css = nullptr, const PageData* data = nullptr,
                          font::GlyphReport* report = nullptr) {
  return WatermarkInputs{css, data, report, e.font_registry(), e.assets(), e.svg_form_xobjects(),
                         e.svg_raster_fallback()};
}

TEST(HashStr, FixedValuesAndFormIds) {
  // Reference values of SipHash-1-3 (keys 0) over the 8-byte length and the
  // bytes, from an implementation of its own: no per-process seed.
  EXPECT_EQ(hash_str(""), 0xbd60acb658c79e45ull);
  EXPECT_EQ(hash_str("abc"), 0x4aa3e4b34416e6c9ull);
  EXPECT_EQ(hashed_form_id("hdr-", "<p>Page 1</p>"), "hdr-f5f25564f384e957");
  // An id is the prefix followed by the hash as 16 hex digits. The prefix stays out of the hash:
  // abc gives the same digits here as above.
  EXPECT_EQ(hashed_form_id("wm-", "abc"), "wm-4aa3e4b34416e6c9");
  EXPECT_NE(hash_str("a"), hash_str(std::string("a\0", 2)));  // the length is hashed too
}

TEST(TextWatermark, DefaultsOnA4) {
  Engine e = build_engine(EngineBuilder());
  const Watermark wm = Watermark::text("DRAFT");
  const canvas::Document layer = build_watermark_layer(blank_pages(2), wm, inputs_of(e));
  ASSERT_EQ(layer.pages.size(), 2u);
  EXPECT_EQ(layer.page_size, kA4);
  const Pt width = e.font_registry()->measure_text("Helvetica", Pt::from_milli(48000), "DRAFT");
  // The move goes to half of each side: 595280 / 2 = 297640 and 841890 / 2 = 420945. The text
  // starts half its width to the left, at a y of the page height less half the font size: 841890 -
  // 24000 = 817890.
  const std::vector<Command> expected = {
      cmd::BeginArtifact{std::string("Watermark")},
      cmd::SaveState{},
      cmd::SetOpacity{0.15f, 0.15f},
      cmd::SetFillColor{canvas::Color{0.6f, 0.6f, 0.6f}},
      cmd::Translate{Pt::from_milli(297640), Pt::from_milli(420945)},
      cmd::SetFontName{"Helvetica"},
      cmd::SetFontSize{Pt::from_milli(48000)},
      cmd::DrawString{Pt().sub(width.div_int(2)), Pt::from_milli(817890), "DRAFT"},
      cmd::RestoreState{},
      cmd::EndMarkedContent{},
  };
  EXPECT_EQ(layer.pages[0].commands, expected);
  EXPECT_EQ(layer.pages[1].commands, expected);
}

TEST(TextWatermark, RotationTinySizesAndPlaceholders) {
  Engine e = build_engine(EngineBuilder());
  Watermark wm = Watermark::text("p{page}/{pages}");
  wm.rotation_deg = 45.0f;
  const canvas::Document layer = build_watermark_layer(blank_pages(2), wm, inputs_of(e));
  const auto rotates = all_of<cmd::Rotate>(layer.pages[0].commands);
  ASSERT_EQ(rotates.size(), 1u);
  EXPECT_FLOAT_EQ(rotates[0].angle, 0.7853982f);
  EXPECT_EQ(all_of<cmd::DrawString>(layer.pages[0].commands)[0].text, "p1/2");
  EXPECT_EQ(all_of<cmd::DrawString>(layer.pages[1].commands)[0].text, "p2/2");

  // No Rotate command is written for zero, for a nearly zero angle or for NaN.
  for (float deg : {0.0f, 1e-6f, std::numeric_limits<float>::quiet_NaN()}) {
    wm.rotation_deg = deg;
    EXPECT_TRUE(all_of<cmd::Rotate>(build_watermark_layer(blank_pages(1), wm, inputs_of(e)).pages[0].commands)
                    .empty())
        << deg;
  }

  Watermark tiny = Watermark::text("x");
  // Half the font size is 1.5 thousandths, more than the page height of 1. The height less that
  // half would be negative, so y is held at 0.
  tiny.font_size = Pt::from_milli(3);
  const auto l = build_watermark_layer(blank_pages(1, {Pt::from_milli(1000), Pt::from_milli(1)}), tiny, inputs_of(e));
  EXPECT_EQ(all_of<cmd::DrawString>(l.pages[0].commands)[0].y, Pt());
}

TEST(ImageWatermark, DrawSizesWithinTheImageBox) {
  Engine e = build_engine(EngineBuilder());
  struct Case {
    std::string source;
    std::int64_t w_milli, h_milli;
    bool resolves;
  };
  // A resolved image is fitted into 35 % of each page side with its proportions kept, a box of
  // 208348 by about 294661. 1000 x 500 is limited by width and gets 208348 / 2 = 104174 in height;
  // 500 x 1000 is limited by height and gets about 147331 in width. An unresolved source takes a
  // third of each side, 595280 / 3 = 198427 and 841890 / 3 = 280630.
  const Case cases[] = {
      {png_data_uri(1000, 500), 208348, 104174, true},
      {png_data_uri(100, 100), 208348, 208348, true},  // scaled up
      {png_data_uri(500, 1000), 147331, 294661, true},
      {"/nonexistent/qv_watermark_{page}.png", 198427, 280630, false},  // a third of each side
  };
  for (const Case& c : cases) {
    Watermark wm = Watermark::image(c.source);
    wm.semantics = WatermarkSemantics::Visual;
    const canvas::Document layer = build_watermark_layer(blank_pages(2), wm, inputs_of(e));
    for (const canvas::Page& page : layer.pages) {
      const Pt dw = Pt::from_milli(c.w_milli);
      const Pt dh = Pt::from_milli(c.h_milli);
      // The second move goes back by half the drawn size, which centres the image on the point the
      // first one reached. No marking commands surround the list because the semantics are Visual.
      const std::vector<Command> expected = {
          cmd::SaveState{},
          cmd::SetOpacity{0.15f, 0.15f},
          cmd::Translate{Pt::from_milli(297640), Pt::from_milli(420945)},
          cmd::Translate{Pt().sub(dw.div_int(2)), Pt().sub(dh.div_int(2))},
          // An unresolved source keeps its value, placeholders included.
          cmd::DrawImage{Pt(), kA4.height.sub(dh), dw, dh, c.source},
          cmd::RestoreState{},
      };
      EXPECT_EQ(page.commands, expected) << c.source.substr(0, 40);
    }
  }
}

TEST(WatermarkMarking, VisualArtifactAndOcg) {
  Engine e = build_engine(EngineBuilder());
  struct Case {
    WatermarkSemantics semantics;
    std::vector<Command> open;
    std::size_t closers;
  };
  // Optional content encloses the artifact, and the same command closes both, so Ocg needs two
  // closers.
  const Case cases[] = {
      {WatermarkSemantics::Visual, {}, 0},
      {WatermarkSemantics::Artifact, {cmd::BeginArtifact{std::string("Watermark")}}, 1},
      {WatermarkSemantics::Ocg, {cmd::BeginOptionalContent{"QVWM"}, cmd::BeginArtifact{std::string("Watermark")}}, 2},
  };
  for (const Case& c : cases) {
    Watermark wm = Watermark::text("W");
    wm.semantics = c.semantics;
    const canvas::Document layer = build_watermark_layer(blank_pages(1), wm, inputs_of(e));
    const auto& list = layer.pages[0].commands;
    // Keeps the indices below in range: with a shorter list the subtractions from size() could
    // wrap around.
    ASSERT_GE(list.size(), c.open.size() + c.closers + 1);
    EXPECT_EQ(std::vector<Command>(list.begin(), list.begin() + static_cast<long>(c.open.size())), c.open);
    EXPECT_TRUE(list[c.open.size()].is<cmd::SaveState>());
    for (std::size_t i = 0; i < c.closers; ++i) EXPECT_TRUE(list[list.size() - 1 - i].is<cmd::EndMarkedContent>());
    EXPECT_TRUE(list[list.size() - 1 - c.closers].is<cmd::RestoreState>());
  }
}

TEST(HtmlWatermark, FormIdsFollowTheSubstitutedText) {
  Engine e = build_engine(EngineBuilder().font_dir(kDejaVuDir));
  const PreparedCss css = prepare_css(e, "", 0);
  Watermark same = Watermark::html("<p>Confidential</p>");
  Watermark paged = Watermark::html("<p>Page {page}</p>");
  const auto a = build_watermark_layer(blank_pages(2), same, inputs_of(e, &css));
  const auto b = build_watermark_layer(blank_pages(2), paged, inputs_of(e, &css));
  auto form_of = [](const canvas::Page& p) { return all_of<cmd::DefineForm>(p.commands).at(0); };
  // Ids name the drawn content.
  const auto id_of = [&](const canvas::Page& p) {
    // Recomputes the id from the form's commands and size. Pages with the same drawn content thus
    // share an id, while Page 1 and Page 2 get different ones.
    const cmd::DefineForm f = form_of(p);
    return content_form_id("wm-", f.commands, f.width, f.height);
  };
  EXPECT_EQ(form_of(a.pages[0]).resource_id, id_of(a.pages[0]));
  EXPECT_EQ(a.pages[0], a.pages[1]);  // every page carries its own definition
  EXPECT_EQ(form_of(b.pages[0]).resource_id, id_of(b.pages[0]));
  EXPECT_EQ(form_of(b.pages[1]).resource_id, id_of(b.pages[1]));
  EXPECT_NE(form_of(b.pages[0]).resource_id, form_of(b.pages[1]).resource_id);
  EXPECT_EQ(form_of(b.pages[0]).width, kA4.width);
  // The page-sized form is moved down by half the height its fragment
  // leaves free, so that what it fills is centred on the page.
  const FragmentLayout laid = lay_out_html_fragment("<p>Page 1</p>", css, FragmentBox{kA4, kA4}, e.font_registry(),
                                                    e.assets(), nullptr, false, false, true, diag::DiagLog());
  ASSERT_GT(laid.used_height, Pt());
  // A fragment as tall as the page would leave nothing free, and the centring offset checked below
  // would be 0 and prove nothing.
  ASSERT_LT(laid.used_height, kA4.height);
  EXPECT_EQ(form_of(b.pages[0]).commands, laid.commands);
  const auto draws = all_of<cmd::DrawForm>(b.pages[0].commands);
  ASSERT_EQ(draws.size(), 1u);
  // The x takes back the move to the page centre, half of 595280. For y, a fragment using 41890 of
  // the 841890 would leave 800000 free, so the form would go to 420945 + 400000 = 820945.
  EXPECT_EQ(draws[0], (cmd::DrawForm{Pt::from_milli(-297640),
                                     Pt::from_milli(420945).add(kA4.height.sub(laid.used_height).div_int(2)),
                                     kA4.width, kA4.height, id_of(b.pages[0])}));

  // With a glyph report the fragment is laid out page by page and gives the
  // same commands as the cached layout.
  font::GlyphReport report;
  const auto reported = build_watermark_layer(blank_pages(2), same, inputs_of(e, &css, nullptr, &report));
  EXPECT_EQ(reported, a);
}

// Brackets the limits without fixing them exactly: an offset of 20 pt passes and 20.5 pt fails on
// either axis, and 86 % of both page sides passes while 84 % of one side fails.
TEST(FullPageBodyBackground, Boundaries) {
  const Pt w = kA4.width;
  const Pt h = kA4.height;
  struct Case {
    cmd::DrawRect rect;
    bool expected;
  };
  const Case cases[] = {
      {{Pt(), Pt(), w, h}, true},
      {{Pt::from_milli(20000), Pt::from_milli(20000), w.mul_div(90, 100), h.mul_div(90, 100)}, true},
      {{Pt::from_milli(20500), Pt(), w, h}, false},
      {{Pt(), Pt::from_milli(20500), w, h}, false},
      {{Pt(), Pt(), w.mul_div(86, 100), h.mul_div(86, 100)}, true},
      {{Pt(), Pt(), w.mul_div(84, 100), h}, false},
      {{Pt(), Pt(), w, h.mul_div(84, 100)}, false},
  };
  for (const Case& c : cases) {
    canvas::Document d = blank_pages(2);
    // The rectangle is on the second page and behind another command, so it need be neither on the
    // first page nor first in its list.
    d.pages[1].commands = {cmd::SetFillColor{}, c.rect};  // any page counts
    EXPECT_EQ(has_full_page_body_background(d), c.expected)
        << c.rect.x.to_milli() << "," << c.rect.y.to_milli() << " " << c.rect.width.to_milli() << "x"
        << c.rect.height.to_milli();
  }
  // Only top-level rectangles count.
  canvas::Document nested = blank_pages(1);
  nested.pages[0].commands = {cmd::DefineForm{"f", w, h, {cmd::DrawRect{Pt(), Pt(), w, h}}}};
  EXPECT_FALSE(has_full_page_body_background(nested));
}

}  // namespace
}  // namespace qv::engine
