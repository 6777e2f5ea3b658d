#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <filesystem>

#include <unistd.h>

#include "raster/font_fallback.h"

namespace qv::raster {
namespace {

const char* const kLiberation = "/usr/share/fonts/truetype/liberation2";

TEST(FontFallback, FamilyCandidates) {
  using V = std::vector<std::string>;
  EXPECT_EQ(fallback_family_candidates("Arial, sans-serif"), (V{"Arial", "sans-serif"}));
  EXPECT_EQ(fallback_family_candidates("Arial, SANS-SERIF"), (V{"Arial", "SANS-SERIF"}));
  EXPECT_EQ(fallback_family_candidates(""), (V{"", "sans-serif"}));
  // No piece survives: the whole name, trimmed, is the one family.
  EXPECT_EQ(fallback_family_candidates(" , ,"), (V{", ,", "sans-serif"}));
  EXPECT_EQ(fallback_family_candidates("\"Times New Roman\", Georgia"), (V{"Times New Roman", "Georgia", "sans-serif"}));
  // Double quotes go before single ones, so inner double quotes stay.
  EXPECT_EQ(fallback_family_candidates("' \"Arial\" '"), (V{"\"Arial\"", "sans-serif"}));
}

TEST(FontFallback, CandidateFileNames) {
  using V = std::vector<std::string>;
  EXPECT_EQ(fallback_candidate_file_names("Arial Bold"),
            (V{"arialbd.ttf", "LiberationSans-Bold.ttf", "arial.ttf", "LiberationSans-Regular.ttf", "arialbi.ttf",
               "LiberationSans-BoldItalic.ttf", "ariali.ttf", "LiberationSans-Italic.ttf"}));
  EXPECT_EQ(fallback_candidate_file_names("MyFont Italic"), (V{"myfontItalic.ttf", "myfont-Italic.ttf", "myfont.ttf"}));
  EXPECT_EQ(fallback_candidate_file_names("Times New Roman"), (V{"timesnew.ttf"}));
  EXPECT_EQ(fallback_candidate_file_names("X-BoldItalic"),
            (V{"xBoldItalic.ttf", "x-BoldItalic.ttf", "xBoldOblique.ttf", "x-BoldOblique.ttf", "x.ttf"}));
  EXPECT_EQ(fallback_candidate_file_names("Segoe UI"), (V{"segoeui.ttf", "segoeuib.ttf", "segoeuii.ttf", "segoeuiz.ttf"}));
  EXPECT_TRUE(fallback_candidate_file_names("").empty());
  // Names never reach outside the font folders.
  for (const char* escape : {"../../x", "/etc/passwd", "..\\..\\x", "a..b", "fonts/../../secret"}) {
    EXPECT_TRUE(fallback_candidate_file_names(escape).empty()) << escape;
    EXPECT_FALSE(find_system_fallback_font(escape)) << escape;
  }
  EXPECT_TRUE(fallback_candidate_file_names(std::string("a\0b", 3)).empty());

  // Case-insensitive duplicates are dropped.
  std::vector<std::string> list{"ARIAL.TTF"};
  push_style_candidates(list, 2, {"a.ttf", ""}, {"b.ttf"}, {"arial.ttf", "A.TTF"}, {"c.ttf"});
  EXPECT_EQ(list, (V{"ARIAL.TTF", "A.TTF", "c.ttf", "b.ttf"}));
}

TEST(FontFallback, WindowsSearchPaths) {
  using V = std::vector<std::string>;
  EXPECT_EQ(split_windows_search_path("D:\\fonts;;E:\\more"), (V{"D:\\fonts", "E:\\more"}));
  EXPECT_EQ(split_windows_search_path("\"a;b\";c;"), (V{"a;b", "c"}));
  EXPECT_EQ(split_windows_search_path(""), V{});
  EXPECT_EQ(split_windows_search_path("x\"y\"z"), (V{"xyz"}));
}

// The process-wide cache and the environment are touched only in child
// processes, so that every case starts from an empty cache.
class FontFallbackProcess : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FontFallbackProcess, SearchDirectoriesFromTheEnvironment) {
  EXPECT_EXIT(
      {
        setenv("WINDIR", "C:\\Windows", 1);
        setenv("QUIREVANE_FONT_DIR", "D:\\fonts;;E:\\more", 1);
        const auto dirs = fallback_search_directories();
        const bool ok = dirs.size() == 4 && dirs[0] == "C:\\Windows\\Fonts" &&
                        dirs[1] == std::filesystem::path("C:\\Windows") / "Fonts" && dirs[2] == "D:\\fonts" &&
                        dirs[3] == "E:\\more";
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(FontFallbackProcess, FontDirFindsLiberationAndReports) {
  EXPECT_EXIT(
      {
        unsetenv("WINDIR");
        setenv("QUIREVANE_FONT_DIR", kLiberation, 1);
        const FontBytes bytes = raster_fallback_face("Arial");
        const auto report = raster_font_fallback_report("'arial'");
        const auto bold = raster_font_fallback_report("Helvetica-Bold");
        const auto via_sans = raster_font_fallback_report("NoSuchFamily");
        const bool ok = bytes && !bytes->empty() && report && report->matched_family == "arial" &&
                        report->resolved_file_name == "LiberationSans-Regular.ttf" &&
                        report->resolved_path == std::filesystem::path(kLiberation) / "LiberationSans-Regular.ttf" &&
                        report->candidate_file_names.size() == 8 && bold &&
                        bold->resolved_file_name == "LiberationSans-Bold.ttf" && via_sans &&
                        via_sans->matched_family == "sans-serif" &&
                        via_sans->resolved_file_name == "LiberationSans-Regular.ttf" &&
                        // Shared, not copied: the same bytes for the same key.
                        raster_fallback_face("ARIAL") == bytes;
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(FontFallbackProcess, ACachedMissStaysAMiss) {
  EXPECT_EXIT(
      {
        unsetenv("WINDIR");
        unsetenv("QUIREVANE_FONT_DIR");
        FallbackCache cache;
        const bool missed = raster_fallback_face("Liberation Serif", cache) == nullptr;
        setenv("QUIREVANE_FONT_DIR", kLiberation, 1);
        const bool still = raster_fallback_face("liberation serif", cache) == nullptr;
        FallbackCache fresh;
        const auto found = raster_font_fallback_report("Liberation Serif", fresh);
        const bool ok = missed && still && found && found->resolved_file_name == "LiberationSerif-Regular.ttf";
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(FontFallbackProcess, UnreadableCandidatesArePassedOver) {
  EXPECT_EXIT(
      {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                          ("qv-raster-fonts-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "arial.ttf");  // a directory, not a file
        { std::FILE* f = std::fopen((dir / "LiberationSans-Regular.ttf").c_str(), "wb"); std::fputs("not a font", f); std::fclose(f); }
        setenv("QUIREVANE_FONT_DIR", (dir.string() + ";" + kLiberation).c_str(), 1);
        const auto report = raster_font_fallback_report("Arial");
        std::filesystem::remove_all(dir);
        // arial.ttf (a directory) and the broken file are skipped in the
        // first folder; the second folder gives the real font.
        const bool ok = report && report->resolved_file_name == "LiberationSans-Regular.ttf" &&
                        report->resolved_path.parent_path() == kLiberation;
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(FontFallback, ReportNamesTheLastPathComponent) {
  SystemFontMatch match{std::filesystem::path("C:\\Windows\\Fonts") / "arial.ttf", {"arial.ttf"}, nullptr};
  const SystemFontFallbackReport r = build_fallback_report("Arial", match);
  EXPECT_EQ(r.matched_family, "Arial");
  EXPECT_EQ(r.resolved_file_name, "arial.ttf");
  EXPECT_EQ(r.candidate_file_names, std::vector<std::string>{"arial.ttf"});
}

}  // namespace
}  // namespace qv::raster
