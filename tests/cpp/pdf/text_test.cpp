#include "pdf/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>

#include "diag/perf.h"
#include "font/font_registry.h"
#include "pdf/document.h"
#include "pdf/detail/shaping.h"
#include "pdf/fonts.h"
#include "reader_support.h"
#include "writer_support.h"

namespace qv::pdf {
namespace {

using canvas::Command;
using testing::pt;
using testing::WriterHarness;
namespace cmd = canvas::cmd;

TEST(Text, DefaultFontIsStandardHelvetica) {
  WriterHarness h;
  EXPECT_EQ(h.run({cmd::DrawString{pt(72), pt(72), "Hello"}}), "BT\n/F1 12 Tf\n72 758 Td\n(Hello) Tj\nET\n");
  ASSERT_EQ(h.writer.fonts.size(), 1u);
  const PdfFontEntry& f = h.writer.fonts.at("helvetica");
  EXPECT_EQ(f.kind, PdfFontKind::Standard);
  EXPECT_EQ(f.name, "Helvetica");
  // A following stream starts again at Helvetica 12 pt.
  EXPECT_EQ(h.run({cmd::SetFontName{"Courier"}, cmd::SetFontSize{pt(9.5)}}), "");
  EXPECT_EQ(h.run({cmd::DrawString{pt(0), pt(0.25), ""}}), "BT\n/F1 12 Tf\n0 829.75 Td\n() Tj\nET\n");
}

TEST(Text, EqualNamesShareOneResource) {
  WriterHarness h;
  h.run({cmd::SetFontName{"Arial"}, cmd::SetFontName{"'arial'"}, cmd::SetFontName{"  ARIAL "},
         cmd::SetFontName{"\"Times-Bold\""}});
  ASSERT_EQ(h.writer.fonts.size(), 2u);
  EXPECT_EQ(h.writer.fonts.at("arial").resource_name, "F1");
  EXPECT_EQ(h.writer.fonts.at("times-bold").resource_name, "F2");
  EXPECT_EQ(h.writer.document_fonts.at(0), (std::set<std::string>{"ARIAL", "Arial", "Times-Bold", "arial"}));
}

TEST(Text, ProfilesThatEmbedFontsRefuseUnresolvedFonts) {
  PdfOptions o;
  o.pdf_profile = PdfProfile::Pdfua1;
  WriterHarness h(o);
  auto r = h.try_run({cmd::DrawString{pt(0), pt(0), "x"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, util::IoErrorKind::InvalidInput);
  EXPECT_EQ(r.error().message, "pdfua1 requires a font registry for embedded font resolution");

  std::vector<canvas::Page> pages = {canvas::Page{{cmd::SetFontName{"Foo"}}},
                                     canvas::Page{{cmd::DefineForm{"f", pt(1), pt(1), {cmd::DrawString{}}}}}};
  auto st = collect_document_fonts(pages, nullptr, PdfProfile::Pdfa2b);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "pdfa2b requires a font registry for embedded font resolution");
  EXPECT_TRUE(collect_document_fonts(pages, nullptr, PdfProfile::Tagged));
  // A font that is only selected draws nothing and needs no check.
  EXPECT_TRUE(collect_document_fonts({pages.data(), 1}, nullptr, PdfProfile::Pdfa2b));
}

TEST(Text, CollectCommandFonts) {
  std::set<std::string> names;
  const std::vector<Command> commands = {cmd::SetFontName{"A"}, cmd::DrawString{}, cmd::SetFontName{"B"},
                                        cmd::DrawStringTransformed{}, cmd::DrawGlyphRun{},
                                        cmd::DefineIsolatedForm{"f", pt(1), pt(1), {cmd::DrawString{}}}};
  collect_command_fonts(commands, names);
  EXPECT_EQ(names, (std::set<std::string>{"A", "Helvetica"}));
}

TEST(WinAnsi, Encoding) {
  struct Case {
    std::string text;
    WinAnsiLiteral expected;
  };
  const Case cases[] = {
      {"(a)\\b", {"\\(a\\)\\\\b", 0, 0}},
      {"\xC3\xA9", {"\\351", 0, 0}},            // é
      {"\xE2\x82\xAC", {"\\200", 0, 0}},        // euro sign
      {"\t\n\r\x7F", {"\\011\\n\\r\\177", 0, 0}},
      {"\xE2\x80\x94\xC5\xB8", {"\\227\\237", 0, 0}},  // em dash, Y diaeresis
      {"\xE2\x89\xA4x\xE2\x89\xA5", {"<=x>=", 0, 2}},
      {"\xE4\xB8\xAD\xE6\x96\x87", {"??", 2, 0}},  // two CJK characters
      {"\xC2\x85", {"?", 1, 0}},                  // a C1 control
      {"", {"", 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(encode_winansi_literal(c.text), c.expected) << c.text;
}

TEST(WinAnsi, LossReportsGoToTheDebugLog) {
  const auto path = testing::scratch_path("winansi_log");
  {
    auto log = diag::open_debug_log(path);
    ASSERT_TRUE(log);
    WriterHarness h({}, *log);
    h.run({cmd::SetFontName{"Times-Roman"}, cmd::DrawString{pt(0), pt(0), "a\xE2\x89\xA4" "b"},
           cmd::DrawString{pt(0), pt(0), std::string(99, 'x') + "\xE4\xB8\xAD"},
           cmd::DrawString{pt(0), pt(0), "\xE6\x96\x87\xE4\xB8\xAD"}, cmd::SetFontName{"Courier"},
           cmd::DrawString{pt(0), pt(0), "\xE2\x86\x92"}});
    // The characters printed as "?" are reported once per font, when the
    // file is finished.
    write_winansi_losses(h.writer);
    diag::write_debug_summary(*log, {}, "test");
  }
  EXPECT_EQ(testing::read_file(path),
            R"({"type":"pdf.winansi.fallback","font":"Times-Roman","fallbacks":1,"sample":"a)" "\xE2\x89\xA4" R"(b"})" "\n"
            R"({"type":"jit.known_loss","code":"FONT_FALLBACK_USED","font":"Times-Roman","fallbacks":1,"sample":"a)"
            "\xE2\x89\xA4" R"(b"})" "\n"
            R"({"type":"pdf.winansi.lossy","font":"Courier","replaced":1,"characters":")" "\xE2\x86\x92" R"("})" "\n"
            R"({"type":"pdf.winansi.lossy","font":"Times-Roman","replaced":3,"characters":")"
            "\xE4\xB8\xAD\xE6\x96\x87" R"("})" "\n"
            R"({"type":"debug.summary","context":"test","counts":{"jit.known_loss.font_fallback_used":1,"pdf.winansi.fallback":1,"pdf.winansi.lossy":4}})" "\n");
  std::filesystem::remove(path);
}

TEST(WinAnsi, LogSample) {
  EXPECT_EQ(log_sample(std::string(80, 'a')), std::string(80, 'a'));
  EXPECT_EQ(log_sample(std::string(81, 'a')), std::string(80, 'a') + "...");
  std::string wide;
  for (int i = 0; i < 81; ++i) wide += "\xC3\xA9";
  EXPECT_EQ(log_sample(wide), wide.substr(0, 160) + "...");
}

TEST(Fonts, NamesAndKeys) {
  EXPECT_EQ(normalize_font_key("  \"'Times New Roman'\" "), "times new roman");
  EXPECT_EQ(canonical_font_name(nullptr, " 'Arial' "), "Arial");
  EXPECT_TRUE(is_standard14_font(" 'HELVETICA' "));
  EXPECT_TRUE(is_standard14_font("ZapfDingbats"));
  EXPECT_FALSE(is_standard14_font("Arial"));
  EXPECT_FALSE(is_standard14_font("Times New Roman"));
  EXPECT_EQ(sanitize_pdf_font_name("My Font!"), "My-Font");
  EXPECT_EQ(sanitize_pdf_font_name("!!!"), "Helvetica");
  EXPECT_EQ(text_run_cache_key("f", pt(-1.5), "t"), std::string("f\0-1500\0t", 9));
}

TEST(Text, DefaultDocumentWithoutFontsIsHelveticaWinAnsi) {
  // No registry at all, and a registry that holds no font, write the same.
  const std::shared_ptr<const font::FontRegistry> registries[] = {nullptr, std::make_shared<font::FontRegistry>()};
  for (const auto& registry : registries) {
    const auto path = testing::scratch_path("default_font_log");
    std::string pdf;
    {
      auto log = diag::open_debug_log(path);
      ASSERT_TRUE(log);
      PdfOptions o;
      o.compress_streams = false;
      const auto doc = testing::document_of(
          {{cmd::SetFontSize{pt(30)}, cmd::DrawString{pt(20), pt(20), "\xC3\xA9\xE2\x82\xAC\xE2\x89\xA4"}}},
          {pt(200), pt(100)});
      auto r = write_pdf(doc, registry, o, *log);
      ASSERT_TRUE(r);
      pdf = testing::as_string(*r);
      diag::write_debug_summary(*log, {}, "t");
    }
    EXPECT_NE(pdf.find("BT\n/F1 30 Tf\n20 50 Td\n(\\351\\200<=) Tj\nET\n"), std::string::npos);
    EXPECT_NE(pdf.find("obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"),
              std::string::npos);
    EXPECT_NE(pdf.find("/Font << /F1 "), std::string::npos);
    EXPECT_QPDF_CLEAN(pdf);
    const std::string sample = "\"sample\":\"\xC3\xA9\xE2\x82\xAC\xE2\x89\xA4\"}";
    const std::string log_text = testing::read_file(path);
    EXPECT_NE(log_text.find(R"({"type":"pdf.winansi.fallback","font":"Helvetica","fallbacks":1,)" + sample + "\n"
                            R"({"type":"jit.known_loss","code":"FONT_FALLBACK_USED","font":"Helvetica","fallbacks":1,)" +
                            sample + "\n"),
              std::string::npos)
        << log_text;
    EXPECT_NE(log_text.find(R"("counts":{"jit.known_loss.font_fallback_used":1,"pdf.winansi.fallback":1})"),
              std::string::npos)
        << log_text;
    EXPECT_EQ(log_text.find("pdf.winansi.lossy"), std::string::npos);
    std::filesystem::remove(path);
    // The reader draws the three glyphs (and "<=" for the last) on the line:
    // 30 pt text whose top is 20 pt below the page top.
    const auto raster = testing::rendered_page(pdf);
    ASSERT_TRUE(raster);
    EXPECT_GT(raster->dark_pixels(20, 22, 120, 52), 100);
    EXPECT_EQ(raster->dark_pixels(0, 0, 200, 18), 0);
    EXPECT_EQ(raster->dark_pixels(0, 60, 200, 100), 0);
    EXPECT_EQ(raster->dark_pixels(130, 0, 200, 100), 0);
    EXPECT_EQ(testing::extracted_text(pdf), "\xC3\xA9\xE2\x82\xAC<=");
  }
}

// A writer with DejaVu Sans registered, for content streams of Type0 text.
struct DejaVuHarness {
  explicit DejaVuHarness(PdfOptions options = {})
      : registry([] {
          auto r = std::make_shared<font::FontRegistry>();
          r->register_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", font::FontSourceKind::File);
          return r;
        }()),
        writer(PdfWriter::begin(sink, testing::a4(), registry, options, {}, {}).value()) {}

  // The text-showing lines of one stream.
  std::vector<std::string> shown(const std::vector<Command>& commands) {
    auto r = write_content_stream(writer, commands, pt(842), true, 0);
    EXPECT_TRUE(r);
    std::vector<std::string> lines;
    if (!r) return lines;
    std::istringstream in(*r);
    for (std::string line; std::getline(in, line);) {
      if (line.ends_with("TJ") || line.ends_with("Tj")) lines.push_back(line);
    }
    return lines;
  }
  const PdfFontEntry& entry() const { return writer.fonts.at("dejavusans"); }

  std::shared_ptr<const font::FontRegistry> registry;
  MemorySink sink;
  PdfWriter writer;
};

TEST(Text, Type0LinesByCharacterMap) {
  PdfOptions o;
  o.shape_text = false;
  DejaVuHarness h(o);
  const auto lines = h.shown({cmd::SetFontName{"DejaVuSans"}, cmd::DrawString{pt(0), pt(0), "AV"},
                              cmd::DrawString{pt(0), pt(0), "AV"}, cmd::DrawString{pt(0), pt(0), ""},
                              cmd::DrawString{pt(0), pt(0), "a\xE4\xB8\xAD"}});
  EXPECT_EQ(lines, (std::vector<std::string>{"<00240039> Tj", "<00240039> Tj", "<> Tj", "<00440000> Tj"}));
  EXPECT_EQ(h.entry().kind, PdfFontKind::Composite);
  EXPECT_EQ(h.entry().glyph_text, (std::map<std::uint16_t, std::string>{{0x24, "A"}, {0x39, "V"}, {0x44, "a"}}));
  EXPECT_TRUE(h.writer.text_run_cache.empty());
}

TEST(Text, ShapedLinesAreCachedPerFontSizeAndText) {
  DejaVuHarness h;
  const auto lines = h.shown({cmd::SetFontName{"DejaVu Sans"}, cmd::DrawString{pt(0), pt(0), "AVA"},
                              cmd::DrawString{pt(5), pt(9), "AVA"}, cmd::SetFontSize{pt(20)},
                              cmd::DrawString{pt(0), pt(0), "AVA"}});
  ASSERT_EQ(lines.size(), 3u);
  // Kerning narrows A before V and V before A: a positive number after each.
  const std::regex kerned(R"(\[<0024> (\d+) <0039> (\d+) <0024>\] TJ)");
  EXPECT_TRUE(std::regex_match(lines[0], kerned)) << lines[0];
  EXPECT_EQ(lines[1], lines[0]);
  EXPECT_EQ(lines[2], lines[0]);  // the numbers do not depend on the size
  EXPECT_EQ(h.writer.text_run_cache.size(), 2u);  // but the cache key does
  EXPECT_EQ(h.entry().glyph_text, (std::map<std::uint16_t, std::string>{{0x24, "A"}, {0x39, "V"}}));
}

TEST(Text, ShapedLinesLeaveOutMissingGlyphs) {
  DejaVuHarness h;
  const auto lines = h.shown({cmd::SetFontName{"DejaVuSans"}, cmd::DrawString{pt(0), pt(0), "a\xE4\xB8\xAD" "b"},
                              cmd::DrawString{pt(0), pt(0), "\xE4\xB8\xAD\xE6\x96\x87"},
                              cmd::DrawString{pt(0), pt(0), ""}});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "[<0044> <0045>] TJ");
  // Nothing of the font drawn: the character-by-character line, uncached.
  EXPECT_EQ(lines[1], "<00000000> Tj");
  EXPECT_EQ(lines[2], "<> Tj");
  EXPECT_EQ(h.writer.text_run_cache.size(), 1u);
}

TEST(Text, MovedMarkIsPlacedWithoutShiftingWhatFollows) {
  DejaVuHarness h;
  const auto lines = h.shown({cmd::SetFontName{"DejaVuSans"}, cmd::DrawString{pt(0), pt(0), "q\xCC\x81z"}});
  ASSERT_EQ(lines.size(), 1u);
  // q, then the combining acute (glyph 690, no advance) moved sideways: the
  // negated offset before it, and after it its width (0) minus its shaped
  // advance (0) plus the offset, so z starts where the shaper put it.
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, std::regex(R"(\[<0054> (-?\d+) <02B2> (-?\d+) <005D>\] TJ)")))
      << lines[0];
  EXPECT_NE(std::stoi(m[1]), 0);
  EXPECT_EQ(std::stoi(m[1]), -std::stoi(m[2]));
  // Each glyph stands for its own character, not for the whole cluster.
  EXPECT_EQ(h.entry().glyph_text,
            (std::map<std::uint16_t, std::string>{{0x54, "q"}, {0x5D, "z"}, {690, "\xCC\x81"}}));
}

// Past the piece size a line is still shaped: its glyphs are those of the
// text shaped in one run, so a paragraph draws as it was measured.
TEST(Text, LongLinesAreShaped) {
  DejaVuHarness h;
  std::string salam;
  while (salam.size() <= 3 * font::kMaxShapedTextBytes) {
    salam += "\xD8\xA7\xD9\x84\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 ";  // السلام
  }
  const font::RegisteredFont& font = h.registry->fonts().at(0);
  const auto glyphs = h.registry->shape_run(font, salam);
  ASSERT_TRUE(glyphs);
  const auto lines = h.shown({cmd::SetFontName{"DejaVuSans"}, cmd::DrawString{pt(0), pt(0), salam}});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("[<")) << lines[0].substr(0, 40);
  // The glyph ids in the line are the shaper's, in its order.
  std::vector<std::uint32_t> expected;
  for (const font::ShapedGlyph& g : glyphs->glyphs) {
    if (g.glyph != 0) expected.push_back(g.glyph);
  }
  std::vector<std::uint32_t> drawn;
  const std::regex id("<([0-9A-F]{4})>");
  for (auto it = std::sregex_iterator(lines[0].begin(), lines[0].end(), id); it != std::sregex_iterator(); ++it) {
    drawn.push_back(static_cast<std::uint32_t>(std::stoul((*it)[1].str(), nullptr, 16)));
  }
  EXPECT_EQ(drawn.size(), expected.size());
  EXPECT_TRUE(drawn == expected);
  // The joined forms (initial, medial, final) are drawn, not the nominal letters.
  EXPECT_GT(h.entry().glyph_text.size(), 5u);
}

TEST(Text, ABaseWithManyMarks) {
  const auto marked = [](int marks) {
    std::string text = "a";
    for (int i = 0; i < marks; ++i) text += "\xCC\x81";
    return text;
  };
  const auto count = [](const std::string& line, std::string_view glyph) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = line.find(glyph, at)) != std::string::npos; ++at) ++n;
    return n;
  };
  DejaVuHarness h;
  // One cluster: the shaper composes a with the first acute (glyph 163);
  // every other mark stands for one acute, and the composed glyph for the
  // letter and the acute left over.
  const int most = static_cast<int>(font::kMaxCombiningMarkRun);
  const auto shaped = h.shown({cmd::SetFontName{"DejaVuSans"}, cmd::DrawString{pt(0), pt(0), marked(most)}});
  ASSERT_EQ(shaped.size(), 1u);
  EXPECT_TRUE(shaped[0].starts_with("[<00A3> ")) << shaped[0].substr(0, 40);
  EXPECT_EQ(count(shaped[0], "<02B2>"), static_cast<std::size_t>(most - 1));
  EXPECT_EQ(h.entry().glyph_text,
            (std::map<std::uint16_t, std::string>{{163, "a\xCC\x81"}, {690, "\xCC\x81"}}));
  // One mark more, or a string far past the piece size made of marks, is
  // not shaped: it is written glyph by glyph through the character map.
  for (const int marks : {most + 1, 5000}) {
    const auto long_line = h.shown({cmd::SetFontName{"DejaVuSans"}, cmd::DrawString{pt(0), pt(0), marked(marks)}});
    ASSERT_EQ(long_line.size(), 1u);
    EXPECT_TRUE(long_line[0].starts_with("<004402B2")) << long_line[0].substr(0, 40);
    EXPECT_EQ(count(long_line[0], "02B2"), static_cast<std::size_t>(marks));
  }
}

// A glyph's stand-in text (a glyph of a cluster read from its /ActualText)
// gives way to the first certain one, whichever comes first, and the
// read-only rounds predict exactly the changes the writer makes.
TEST(Text, CertainGlyphTextsReplaceStandIns) {
  struct Add {
    std::uint16_t glyph;
    const char* text;
    bool guess;
  };
  struct Case {
    std::vector<Add> adds;
    std::map<std::uint16_t, std::string> map;
    std::set<std::uint16_t> guessed;
  };
  const Case cases[] = {
      {{{7, "ab", true}, {7, "a", false}, {7, "b", false}}, {{7, "a"}}, {}},
      {{{7, "a", false}, {7, "ab", true}}, {{7, "a"}}, {}},
      {{{7, "ab", true}, {7, "cd", true}}, {{7, "ab"}}, {7}},
      {{{7, "", false}, {7, "x", true}, {7, "y", false}}, {{7, "y"}}, {}},
      {{{7, "ab", true}, {8, "c", false}}, {{7, "ab"}, {8, "c"}}, {7}},
  };
  for (const Case& c : cases) {
    detail::GlyphTextMap map;
    std::set<std::uint16_t> guessed;
    for (const Add& a : c.adds) {
      const auto before = map;
      const bool predicted = detail::glyph_text_would_change(map, guessed, a.glyph, a.text, a.guess);
      detail::add_glyph_text(map, guessed, a.glyph, a.text, a.guess);
      if (!predicted) {
        EXPECT_EQ(map, before) << a.text;
      }
    }
    EXPECT_EQ(map, c.map);
    EXPECT_EQ(guessed, c.guessed);
  }
}

}  // namespace
}  // namespace qv::pdf
