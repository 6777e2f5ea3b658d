// The settings copy and the rebuild of an engine after a setting changed.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "python/pdf_engine.h"
#include "python_env.h"

namespace qv::python {
namespace {

// Checks that an engine and the settings it was built from change together or not at all.
// payload_for builds an engine from a copy of a builder and keeps the builder beside it;
// rebuild_pdf_engine then takes an edit as a callback. The tests compare payload->settings with
// what payload->engine reports, after success and after failure. The log tests read their files
// once the payload is destroyed, since records may be buffered until then.
assets::Asset asset(std::string name, std::string bytes, assets::AssetKind kind) {
  return assets::Asset{std::move(name), std::vector<std::uint8_t>(bytes.begin(), bytes.end()), "src", true, kind};
}

// Building consumes a builder, so a copy is built and the original moves into the payload as the
// stored settings. The copy has to be made before that move.
std::unique_ptr<PdfEnginePayload> payload_for(engine::EngineBuilder settings) {
  engine::EngineBuilder copy = rebuild_engine_builder(settings);
  auto built = std::move(copy).build();
  EXPECT_TRUE(built.has_value());
  return std::make_unique<PdfEnginePayload>(std::move(built.value()), std::move(settings));
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct TempDir {
  std::filesystem::path path;
  // The process id keeps concurrent runs of the suite (several build trees)
  // apart.
  explicit TempDir(const char* name)
      : path(std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

TEST(RebuildEngineBuilder, CopySharesNothingWithTheSettings) {
  engine::EngineBuilder settings;
  // Fills lists, maps and optionals as well as plain text, since containers are where a shallow
  // copy would show.
  settings.document_title("old").font_dir("fonts").assets({asset("a.css", "a{}", assets::AssetKind::Css)});
  settings.page_margins({{2, engine::Margins::uniform(canvas::Pt::from_milli(1000))}});
  settings.paginated_context(engine::PaginatedContext{{"k", engine::PaginatedContextOp::count()}});
  settings.output_intent(pdf::OutputIntent{{1, 2, 3}, "id", std::nullopt, 3});
  // Held by value, so later changes to the builder cannot reach the snapshot.
  const engine::EngineSettings before = settings.settings();

  engine::EngineBuilder copy = rebuild_engine_builder(settings);
  EXPECT_EQ(copy.settings(), before);
  // All six fields filled above are changed in the copy, so storage shared between the two
  // builders would show up in the comparison that follows.
  copy.document_title("new").font_dir("more").assets({}).page_margins({});
  copy.paginated_context(std::nullopt).output_intent(std::nullopt);
  EXPECT_EQ(settings.settings(), before);

  // Consuming a copy leaves the settings whole as well.
  auto built = rebuild_engine_builder(settings).build();
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(settings.settings(), before);
  // Asset bytes are what a build would empty if it moved them out of shared storage, so they are
  // also compared with literal values.
  EXPECT_EQ(settings.settings().assets.at(0).bytes, (std::vector<std::uint8_t>{'a', '{', '}'}));
}

TEST(RebuildPdfEngine, SuccessReplacesSettingsAndEngineTogether) {
  auto payload = payload_for(engine::EngineBuilder());
  // This field lies in the payload beside the settings and the engine, so it shows whether a
  // rebuild carries the rest of the object across.
  payload->document_css_media = "print";
  auto status = rebuild_pdf_engine(*payload, [](engine::EngineBuilder& b) {
    b.document_title("T").assets({asset("a.css", "a{}", assets::AssetKind::Css),
                                  asset("b.css", "b{}", assets::AssetKind::Css)});
  });
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(payload->settings.settings().pdf_options.document_title, std::optional<std::string>("T"));
  EXPECT_EQ(payload->engine.pdf_options().document_title, std::optional<std::string>("T"));
  // The style sheets are joined in the order of registration with a blank line between them.
  EXPECT_EQ(payload->engine.asset_css(), "a{}\n\nb{}");
  EXPECT_EQ(payload->document_css_media, std::optional<std::string>("print"));

  // Registering again replaces the assets rather than adding to them.
  status = rebuild_pdf_engine(*payload, [](engine::EngineBuilder& b) {
    b.assets({asset("c.css", "c{}", assets::AssetKind::Css)});
  });
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(payload->engine.asset_css(), "c{}");
  EXPECT_EQ(payload->settings.settings().assets.size(), 1u);
}

TEST(RebuildPdfEngine, FailureLeavesTheObjectAsItWas) {
  engine::EngineBuilder settings;
  settings.document_lang("de");
  auto payload = payload_for(std::move(settings));
  const engine::EngineSettings before = payload->settings.settings();
  // Kept to identify the registry: the same address after the failed rebuild shows that the old
  // engine is still in place.
  const auto* registry = payload->engine.font_registry().get();

  auto status = rebuild_pdf_engine(*payload, [](engine::EngineBuilder& b) {
    // One asset that cannot be loaded and one valid change. The language must be dropped too,
    // because an edit counts as a whole.
    b.assets({asset("broken", "not a font", assets::AssetKind::Font)}).document_lang("fr");
  });
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().kind(), engine::EngineError::Kind::Asset);
  // Getters read the settings: they still agree with the engine in use.
  EXPECT_EQ(payload->settings.settings(), before);
  EXPECT_EQ(payload->engine.font_registry().get(), registry);
  EXPECT_EQ(payload->engine.pdf_options().document_lang, std::optional<std::string>("de"));

  // The failed change is not stored, so the next rebuild does not fail again.
  status = rebuild_pdf_engine(*payload, [](engine::EngineBuilder& b) { b.document_title("ok"); });
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(payload->engine.pdf_options().document_title, std::optional<std::string>("ok"));
  // The "de" set at the start has outlived both rebuilds; "fr" went with the failed edit.
  EXPECT_EQ(payload->engine.pdf_options().document_lang, std::optional<std::string>("de"));
}

TEST(RebuildPdfEngine, UnchangedLogPathKeepsEarlierRecords) {
  TempDir dir("qv_python_rebuild_logs");
  const auto debug_path = dir.path / "debug.log";
  const auto perf_path = dir.path / "perf.log";
  {
    engine::EngineBuilder settings;
    settings.debug_out(debug_path).perf(true).perf_out(perf_path);
    auto payload = payload_for(std::move(settings));
    // Buffered, not yet on disk: a rebuild that truncated the file under
    // the old writer would leave a gap of NULs or lose the record.
    payload->engine.debug_log().write_line("{\"type\":\"before.rebuild\"}");
    // Two rebuilds in a row, so the second starts from an engine that itself came out of a rebuild
    // and must still hand on the open log.
    for (const char* title : {"a", "b"}) {
      auto status = rebuild_pdf_engine(*payload, [&](engine::EngineBuilder& b) { b.document_title(title); });
      ASSERT_TRUE(status.has_value());
    }
    payload->engine.debug_log().write_line("{\"type\":\"after.rebuild\"}");
  }
  // The payload went out of scope with the block, so its log is complete on disk by now.
  const std::string text = read_file(debug_path);
  EXPECT_EQ(text.find('\0'), std::string::npos);
  // An exact match also shows that no record is repeated and that the rebuilds add none of their
  // own.
  EXPECT_EQ(text, "{\"type\":\"before.rebuild\"}\n{\"type\":\"after.rebuild\"}\n");
}

TEST(RebuildPdfEngine, ChangedLogPathStartsANewLog) {
  // Declared before the payload, so it is destroyed after it, even when an assertion leaves the
  // test early.
  TempDir dir("qv_python_rebuild_new_log");
  engine::EngineBuilder settings;
  settings.debug_out(dir.path / "one.log");
  auto payload = payload_for(std::move(settings));
  auto status = rebuild_pdf_engine(*payload, [&](engine::EngineBuilder& b) { b.debug_out(dir.path / "two.log"); });
  ASSERT_TRUE(status.has_value());
  payload->engine.debug_log().write_line("{\"type\":\"x\"}");
  // Destroys the engine and its log writer, which puts the record on disk before the file is read.
  payload.reset();
  EXPECT_EQ(read_file(dir.path / "two.log"), "{\"type\":\"x\"}\n");
  // Changing the path leaves the old log file where it was.
  EXPECT_TRUE(std::filesystem::exists(dir.path / "one.log"));
}

}  // namespace
}  // namespace qv::python
