/*
 * Writes HTML and CSS artifacts to disk and checks that the returned text and the file hold the
 * same bytes. An engine is built for each combination of language, title and asset CSS, because
 * those settings come from the engine while the body or CSS text and the path come with the call.
 * Further tests cover missing parent directories, replacing earlier files, and targets that cannot
 * be written.
 */
#include "engine/artifacts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/engine.h"
#include "render_test_support.h"

namespace qv::engine {
namespace {

namespace fs = std::filesystem;

using TempDir = testing_support::ScratchDir;

using testing_support::read_file;

// A language or title of nullopt is passed on as not configured, which is different from a
// configured empty string. An empty asset_css means that no asset is added at all.
Engine engine_with(std::optional<std::string> lang, std::optional<std::string> title, std::string asset_css = {}) {
  EngineBuilder b;
  b.document_lang(std::move(lang)).document_title(std::move(title));
  if (!asset_css.empty()) {
    assets::Asset a;
    a.name = "a.css";
    a.kind = assets::AssetKind::Css;
    a.bytes.assign(asset_css.begin(), asset_css.end());
    b.assets({a});
  }
  auto built = std::move(b).build();
  EXPECT_TRUE(built);
  return std::move(built).value();
}

TEST(EscapeHtmlText, ReplacesTheFiveSpecialCharacters) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"plain é text", "plain é text"},
      {"a & b", "a &amp; b"},
      {"<x>", "&lt;x&gt;"},
      {"\"q\" 'a'", "&quot;q&quot; &#39;a&#39;"},
      {"&amp;", "&amp;amp;"},
  };
  // The "&amp;" case shows that input is always taken as plain text: its ampersand is escaped
  // again, so escaping twice changes the result.
  for (const Case& c : cases) EXPECT_EQ(escape_html_text(c.in), c.out);
}

TEST(EmitHtmlDocument, WrapsWithLanguageAndTitle) {
  TempDir dir;
  // The body contains quotes and an ampersand, so the comparison would fail if it were escaped the
  // way the language and title are.
  const std::string body = "<p title=\"x\">A & B</p>";
  struct Case {
    std::optional<std::string> lang, title;
    std::string expected_lang, expected_title;
  } cases[] = {
      {std::nullopt, std::nullopt, "en", "quirevane document"},
      {"de", "Fish & <Chips>", "de", "Fish &amp; &lt;Chips&gt;"},
      // Configured but empty: no default.
      {"", "", "", ""},
      {"\"x", std::nullopt, "&quot;x", "quirevane document"},
  };
  for (const Case& c : cases) {
    const Engine engine = engine_with(c.lang, c.title);
    // All cases write to the same path, so each one after the first also has to replace the
    // previous file.
    const fs::path path = dir / "out.html";
    auto written = emit_html_document(engine, body, path, true);
    ASSERT_TRUE(written);
    const std::string expected =
        "<!doctype html><html lang=\"" + c.expected_lang +
        "\"><head><meta charset=\"utf-8\" /><meta name=\"viewport\" content=\"width=device-width, "
        "initial-scale=1\" /><title>" +
        c.expected_title + "</title></head><body>" + body + "</body></html>";
    EXPECT_EQ(*written, expected);
    EXPECT_EQ(read_file(path), expected);
  }
}

TEST(EmitHtmlDocument, UnwrappedIsTheHtmlExactly) {
  TempDir dir;
  const Engine engine = engine_with("fr", "T");
  // The engine has a language and a title, but neither may show up here, and the bare ampersand
  // and the line feed must stay as they are.
  const std::string html = "<html><body>x & y\n</body></html>";
  auto written = emit_html_document(engine, html, dir / "raw.html", false);
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, html);
  EXPECT_EQ(read_file(dir / "raw.html"), html);
}

TEST(EmitArtifacts, CreateMissingDirectoriesAndReplaceEarlierFiles) {
  TempDir dir;
  const Engine engine = engine_with(std::nullopt, std::nullopt, "body{margin:0}");
  // Neither "a" nor "b" exists yet, so the call has to create both levels.
  const fs::path css_path = dir / "a" / "b" / "out.css";
  auto css = emit_css_text(engine, "  \n", css_path);
  ASSERT_TRUE(css);
  EXPECT_EQ(*css, "body{margin:0}");  // blank call CSS: the asset CSS alone
  EXPECT_EQ(read_file(css_path), "body{margin:0}");

  // This time both parts have content: the asset CSS comes first, then a blank line, then the CSS
  // of the call, and nothing of the earlier file remains.
  auto again = emit_css_text(engine, "p{}", css_path);
  ASSERT_TRUE(again);
  EXPECT_EQ(read_file(css_path), "body{margin:0}\n\np{}");
  // Only the artifact is left in the directory: no temporary file stays.
  std::size_t entries = 0;
  for (const auto& e : fs::directory_iterator(css_path.parent_path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1u);

  // A bare file name goes to the current directory: nothing to create.
  const Engine plain = engine_with(std::nullopt, std::nullopt);
  // The current directory belongs to the whole process. It is put back before the assertion, since
  // a failing ASSERT returns at once and would leave later tests in the scratch directory.
  const fs::path before = fs::current_path();
  fs::current_path(dir / "a");
  auto bare = emit_css_text(plain, "q{}", "bare.css");
  fs::current_path(before);
  ASSERT_TRUE(bare);
  EXPECT_EQ(read_file(dir / "a" / "bare.css"), "q{}");
}

TEST(EmitArtifacts, FileSystemFailuresAreIo) {
  TempDir dir;
  std::ofstream(dir / "file") << "keep";
  const Engine engine = engine_with(std::nullopt, std::nullopt);
  // A parent that is a file cannot become a directory.
  auto html = emit_html_document(engine, "x", dir / "file" / "sub" / "o.html", true);
  ASSERT_FALSE(html);
  EXPECT_EQ(html.error().kind(), EngineError::Kind::Io);
  // The message must carry the operating system's error number, not just a general text.
  EXPECT_NE(html.error().display().find("(os error "), std::string::npos) << html.error().display();
  // A target that is a directory: the write fails and the directory stays.
  fs::create_directories(dir / "isdir");
  auto css = emit_css_text(engine, "x{}", dir / "isdir");
  ASSERT_FALSE(css);
  EXPECT_EQ(css.error().kind(), EngineError::Kind::Io);
  EXPECT_TRUE(fs::is_directory(dir / "isdir"));
  // The file that stood in the way of the directory must keep its content after the failed call.
  EXPECT_EQ(read_file(dir / "file"), "keep");
}

}  // namespace
}  // namespace qv::engine
