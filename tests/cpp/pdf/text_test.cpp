#include "pdf/text.h"

#include <gtest/gtest.h>

#include "diag/perf.h"
#include "pdf/fonts.h"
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
           cmd::DrawString{pt(0), pt(0), std::string(99, 'x') + "\xE4\xB8\xAD"}});
    diag::write_debug_summary(*log, {}, "test");
  }
  const std::string sample80(80, 'x');
  EXPECT_EQ(testing::read_file(path),
            R"({"type":"pdf.winansi.fallback","font":"Times-Roman","fallbacks":1,"sample":"a)" "\xE2\x89\xA4" R"(b"})" "\n"
            R"({"type":"jit.known_loss","code":"FONT_FALLBACK_USED","font":"Times-Roman","fallbacks":1,"sample":"a)"
            "\xE2\x89\xA4" R"(b"})" "\n"
            R"({"type":"pdf.winansi.lossy","font":"Times-Roman","replaced":1,"sample":")" + sample80 + R"(..."})" "\n"
            R"({"type":"debug.summary","context":"test","counts":{"jit.known_loss.font_fallback_used":1,"pdf.winansi.fallback":1,"pdf.winansi.lossy":1}})" "\n");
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

}  // namespace
}  // namespace qv::pdf
