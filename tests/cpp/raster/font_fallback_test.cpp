#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "raster/font_fallback.h"

namespace qv::raster {
namespace {

const char* const kLiberation = "/usr/share/fonts/truetype/liberation2";
const char* const kLiberationOld = "/usr/share/fonts/truetype/liberation";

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

// The conditions a child process checks; it exits with 0 when all hold,
// else with 1 after naming each one that failed on standard error, which
// the death test shows.
class ChildChecks {
 public:
  void expect(bool ok, const char* what) {
    if (!ok) failed_ += std::string("failed: ") + what + "\n";
  }
  [[noreturn]] void exit() const {
    std::fputs(failed_.c_str(), stderr);
    std::fflush(stderr);
    std::exit(failed_.empty() ? 0 : 1);
  }

 private:
  std::string failed_;
};
#define QV_CHILD_EXPECT(checks, ...) (checks).expect((__VA_ARGS__), #__VA_ARGS__)

// The process-wide cache and the environment are touched only in child
// processes, so that every case starts from an empty cache.
class FontFallbackProcess : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// No platform font folders exist for the calling process.
void hide_platform_fonts() {
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "/nonexistent-home", 1);
  setenv("XDG_DATA_DIRS", "/nonexistent-share", 1);
}

namespace fs = std::filesystem;

fs::path scratch_dir(const std::string& stem) {
  const fs::path dir = fs::temp_directory_path() / ("qv-raster-" + stem + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void platform_folders_follow_the_environment() {
  using P = std::vector<fs::path>;
  ChildChecks c;
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_DATA_DIRS");
  setenv("HOME", "/home/u", 1);
  QV_CHILD_EXPECT(c, platform_font_directories() == P{"/home/u/.local/share/fonts", "/home/u/.fonts",
                                                      "/usr/local/share/fonts", "/usr/share/fonts"});
  setenv("XDG_DATA_HOME", "/data", 1);
  setenv("XDG_DATA_DIRS", "/a::/b/", 1);  // the empty entry is skipped
  QV_CHILD_EXPECT(c, platform_font_directories() == P{"/data/fonts", "/home/u/.fonts", "/a/fonts", "/b/fonts"});
  unsetenv("HOME");
  setenv("XDG_DATA_DIRS", "", 1);  // empty: the default
  unsetenv("XDG_DATA_HOME");
  QV_CHILD_EXPECT(c, platform_font_directories() == P{"/usr/local/share/fonts", "/usr/share/fonts"});
  c.exit();
}

TEST_F(FontFallbackProcess, PlatformFoldersFromTheEnvironment) {
  EXPECT_EXIT(platform_folders_follow_the_environment(), testing::ExitedWithCode(0), "");
}

// The fixed Windows folder first, then the one under WINDIR, then each entry
// of QUIREVANE_FONT_DIR in its order; the platform's folders come after all
// of them.
TEST_F(FontFallbackProcess, SearchDirectoriesFromTheEnvironment) {
  EXPECT_EXIT(
      {
        ChildChecks c;
        setenv("WINDIR", "C:\\Windows", 1);
        setenv("QUIREVANE_FONT_DIR", "D:\\fonts;;E:\\more", 1);
        const auto dirs = fallback_search_directories();
        QV_CHILD_EXPECT(c, dirs.size() == 4);
        QV_CHILD_EXPECT(c, dirs.size() > 0 && dirs[0] == "C:\\Windows\\Fonts");
        QV_CHILD_EXPECT(c, dirs.size() > 1 && dirs[1] == fs::path("C:\\Windows") / "Fonts");
        QV_CHILD_EXPECT(c, dirs.size() > 2 && dirs[2] == "D:\\fonts");
        QV_CHILD_EXPECT(c, dirs.size() > 3 && dirs[3] == "E:\\more");
        unsetenv("WINDIR");
        unsetenv("QUIREVANE_FONT_DIR");
        QV_CHILD_EXPECT(c, fallback_search_directories() == std::vector<fs::path>{"C:\\Windows\\Fonts"});
        c.exit();
      },
      testing::ExitedWithCode(0), "");
}

// Through QUIREVANE_FONT_DIR alone (the platform's folders hidden): a quoted
// family, the eight candidate names of a standard family, a bold standard
// name and the generic fallback all resolve, and a face read once is
// shared, not read again, for the same key in another spelling.
TEST_F(FontFallbackProcess, FontDirFindsLiberationAndReports) {
  EXPECT_EXIT(
      {
        ChildChecks c;
        unsetenv("WINDIR");
        hide_platform_fonts();
        setenv("QUIREVANE_FONT_DIR", kLiberation, 1);
        const FontBytes bytes = raster_fallback_face("Arial");
        const auto report = raster_font_fallback_report("'arial'");
        const auto bold = raster_font_fallback_report("Helvetica-Bold");
        const auto via_sans = raster_font_fallback_report("NoSuchFamily");
        QV_CHILD_EXPECT(c, bytes && !bytes->empty());
        QV_CHILD_EXPECT(c, report && report->matched_family == "arial");
        QV_CHILD_EXPECT(c, report && report->resolved_file_name == "LiberationSans-Regular.ttf");
        QV_CHILD_EXPECT(c, report && report->resolved_path == fs::path(kLiberation) / "LiberationSans-Regular.ttf");
        QV_CHILD_EXPECT(c, report && report->candidate_file_names.size() == 8);
        QV_CHILD_EXPECT(c, bold && bold->resolved_file_name == "LiberationSans-Bold.ttf");
        QV_CHILD_EXPECT(c, via_sans && via_sans->matched_family == "sans-serif");
        QV_CHILD_EXPECT(c, via_sans && via_sans->resolved_file_name == "LiberationSans-Regular.ttf");
        QV_CHILD_EXPECT(c, raster_fallback_face("ARIAL") == bytes);
        c.exit();
      },
      testing::ExitedWithCode(0), "");
}

// With the machine's own folders, a standard font name finds an installed
// face (Liberation, from scripts/install-deps) without any set-up.
TEST_F(FontFallbackProcess, StandardNamesFindThePlatformsFonts) {
  EXPECT_EXIT(
      {
        unsetenv("WINDIR");
        unsetenv("QUIREVANE_FONT_DIR");
        const auto helvetica = raster_font_fallback_report("Helvetica");
        const auto times_bold = raster_font_fallback_report("Times-Bold");
        const auto mono = raster_font_fallback_report("monospace");
        ChildChecks c;
        QV_CHILD_EXPECT(c, helvetica && helvetica->resolved_file_name == "LiberationSans-Regular.ttf");
        // Either Liberation package may be installed (peers pull in the older
        // one beside ours); both give the same file names.
        QV_CHILD_EXPECT(c, helvetica && (helvetica->resolved_path.parent_path() == kLiberation ||
                                         helvetica->resolved_path.parent_path() == kLiberationOld));
        QV_CHILD_EXPECT(c, times_bold && times_bold->resolved_file_name == "LiberationSerif-Bold.ttf");
        QV_CHILD_EXPECT(c, mono && mono->resolved_file_name == "LiberationMono-Regular.ttf");
        c.exit();
      },
      testing::ExitedWithCode(0), "");
}

// A platform folder is walked in name order to a bounded depth; names
// compare without regard to case; a link that leaves the folder is not
// followed, nor is a linked directory.
void platform_folder_walk() {
  const fs::path root = scratch_dir("walk");
  const fs::path outside = scratch_dir("outside");
  const fs::path font = fs::path(kLiberation) / "LiberationSans-Regular.ttf";
  const fs::path bold = fs::path(kLiberation) / "LiberationSans-Bold.ttf";
  const fs::path serif = fs::path(kLiberation) / "LiberationSerif-Regular.ttf";
  fs::create_directories(root / "fonts" / "b" / "deep");
  fs::create_directories(root / "fonts" / "a");
  fs::create_directories(root / "fonts" / "1" / "2" / "3" / "4");
  // Two copies: the first in name order ("a" before "b") is the one.
  fs::copy_file(font, root / "fonts" / "b" / "deep" / "liberationsans-regular.TTF");
  fs::copy_file(font, root / "fonts" / "a" / "LiberationSans-Regular.ttf");
  // Five levels down: past the bound.
  fs::copy_file(bold, root / "fonts" / "1" / "2" / "3" / "4" / "LiberationSans-Bold.ttf");
  // Links out of the tree: to a file, and a linked directory.
  fs::copy_file(serif, outside / "LiberationSerif-Regular.ttf");
  fs::create_symlink(outside / "LiberationSerif-Regular.ttf", root / "fonts" / "LiberationSerif-Regular.ttf");
  fs::create_directory_symlink(outside, root / "fonts" / "linked");
  unsetenv("WINDIR");
  unsetenv("QUIREVANE_FONT_DIR");
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "/nonexistent-home", 1);
  setenv("XDG_DATA_DIRS", root.c_str(), 1);
  const auto sans = find_system_fallback_font("Arial");
  const auto deep_bold = find_system_fallback_font("Liberation Sans Bold");
  const auto serif_found = find_system_fallback_font("Liberation Serif");
  // Only the copy deep under "b": found under its own spelling.
  fs::remove(root / "fonts" / "a" / "LiberationSans-Regular.ttf");
  const auto other_case = find_system_fallback_font("Arial");
  fs::remove_all(root);
  fs::remove_all(outside);
  ChildChecks c;
  QV_CHILD_EXPECT(c, sans && sans->font_path == root / "fonts" / "a" / "LiberationSans-Regular.ttf");
  // The bold request ends at a regular face: the bold one is too deep.
  QV_CHILD_EXPECT(c, deep_bold && deep_bold->font_path.filename() == "LiberationSans-Regular.ttf");
  QV_CHILD_EXPECT(c, !serif_found);
  QV_CHILD_EXPECT(c, other_case && other_case->font_path == root / "fonts" / "b" / "deep" / "liberationsans-regular.TTF");
  c.exit();
}

// A platform folder is walked in name order to a bounded depth; names
// compare without regard to case; a link that leaves the folder is not
// followed, nor is a linked directory.
TEST_F(FontFallbackProcess, PlatformFolderWalk) {
  EXPECT_EXIT(platform_folder_walk(), testing::ExitedWithCode(0), "");
}

// However many entries come before them, in a folder listed first or in the
// font's own folder, the candidate files are found.
void walk_past_many_entries() {
  const fs::path root = scratch_dir("crowded");
  const fs::path font = fs::path(kLiberation) / "LiberationSans-Regular.ttf";
  fs::create_directories(root / "fonts" / "opentype" / "many");
  fs::create_directories(root / "fonts" / "truetype" / "liberation2");
  for (int i = 0; i < 12000; ++i) {
    std::ofstream(root / "fonts" / "opentype" / "many" / ("f" + std::to_string(i) + ".otf")).put('x');
  }
  for (int i = 0; i < 3000; ++i) {
    std::ofstream(root / "fonts" / "truetype" / "liberation2" / ("a" + std::to_string(i) + ".txt")).put('x');
  }
  fs::copy_file(font, root / "fonts" / "truetype" / "liberation2" / "LiberationSans-Regular.ttf");
  unsetenv("WINDIR");
  unsetenv("QUIREVANE_FONT_DIR");
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "/nonexistent-home", 1);
  setenv("XDG_DATA_DIRS", root.c_str(), 1);
  const auto sans = find_system_fallback_font("Helvetica");
  fs::remove_all(root);
  ChildChecks c;
  QV_CHILD_EXPECT(c, sans && sans->font_path == root / "fonts" / "truetype" / "liberation2" / "LiberationSans-Regular.ttf");
  c.exit();
}

TEST_F(FontFallbackProcess, PlatformFolderWalkPastManyEntries) {
  EXPECT_EXIT(walk_past_many_entries(), testing::ExitedWithCode(0), "");
}

// The folders of the engine's own fonts come after the fixed folders and
// before the platform's; each search with them is cached apart.
void engine_folders_are_searched() {
  unsetenv("WINDIR");
  unsetenv("QUIREVANE_FONT_DIR");
  hide_platform_fonts();
  FallbackCache cache;
  const bool none = raster_fallback_face("Courier", cache) == nullptr;
  const std::vector<fs::path> engine{"/nonexistent-fonts", kLiberation};
  const auto with_engine = raster_font_fallback_report("Courier", engine, cache);
  ChildChecks c;
  QV_CHILD_EXPECT(c, none);
  QV_CHILD_EXPECT(c, with_engine && with_engine->resolved_file_name == "LiberationMono-Regular.ttf");
  QV_CHILD_EXPECT(c, with_engine && with_engine->resolved_path.parent_path() == kLiberation);
  // The miss without engine folders is still a miss.
  QV_CHILD_EXPECT(c, raster_fallback_face("Courier", cache) == nullptr);
  c.exit();
}

TEST_F(FontFallbackProcess, EngineFontFoldersAreSearched) {
  EXPECT_EXIT(engine_folders_are_searched(), testing::ExitedWithCode(0), "");
}

TEST_F(FontFallbackProcess, ACachedMissStaysAMiss) {
  EXPECT_EXIT(
      {
        unsetenv("WINDIR");
        unsetenv("QUIREVANE_FONT_DIR");
        hide_platform_fonts();
        FallbackCache cache;
        const bool missed = raster_fallback_face("Liberation Serif", cache) == nullptr;
        setenv("QUIREVANE_FONT_DIR", kLiberation, 1);
        const bool still = raster_fallback_face("liberation serif", cache) == nullptr;
        FallbackCache fresh;
        const auto found = raster_font_fallback_report("Liberation Serif", fresh);
        ChildChecks c;
        QV_CHILD_EXPECT(c, missed);
        QV_CHILD_EXPECT(c, still);
        QV_CHILD_EXPECT(c, found && found->resolved_file_name == "LiberationSerif-Regular.ttf");
        c.exit();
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
        ChildChecks c;
        QV_CHILD_EXPECT(c, report && report->resolved_file_name == "LiberationSans-Regular.ttf");
        QV_CHILD_EXPECT(c, report && report->resolved_path.parent_path() == kLiberation);
        c.exit();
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
