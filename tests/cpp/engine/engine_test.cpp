/*
 * Exercises the way from an EngineBuilder to an Engine: settings are collected by chained setters,
 * checked by build(), and then read back through the engine's accessors. Building consumes the
 * builder, so the tests copy it wherever the settings are needed again. A failed build returns an
 * EngineError, and the tests use its text and the files left on disk to pin the order of the
 * steps: configuration checks, fonts, the debug log, then the performance log. Later tests hand a
 * previous engine to build() so that an open log is continued.
 */
#include "engine/engine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "render_test_support.h"

namespace qv::engine {
namespace {

namespace fs = std::filesystem;

using TempDir = testing_support::ScratchDir;
using testing_support::read_file;

// Copies the characters without a terminating zero, so an empty view gives an empty vector.
std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

assets::Asset asset(std::string name, assets::AssetKind kind, std::string_view bytes) {
  assets::Asset a;
  a.name = std::move(name);
  a.kind = kind;
  a.bytes = bytes_of(bytes);
  return a;
}

// Folds both outcomes into one string, so a table row can expect either an error text or the word
// "built". The builder is taken by value because build() consumes it.
std::string build_error(EngineBuilder b) {
  auto built = std::move(b).build();
  if (built) return "built";
  return built.error().display();
}

// Three arbitrary bytes are enough for the checks tested here, which ask only that the profile is
// not empty. With the default identifier, the component count is the one thing left for a row to
// get wrong.
pdf::OutputIntent intent(std::uint8_t n, std::string identifier = "sRGB") {
  pdf::OutputIntent i;
  i.icc_profile = {1, 2, 3};
  i.identifier = std::move(identifier);
  i.n_components = n;
  return i;
}

// Each row expects one message even where several rules are broken. The first row has neither
// consent nor enough passes and must report the consent; the second gives consent, so its 1 pass
// is now the first fault found.
TEST(EngineBuild, ChecksInOrderAndStopsAtTheFirst) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::string accept = "invalid configuration: layout_strategy=lazy requires accept_lazy_layout_cost(true)";
  const std::string passes = "invalid configuration: layout_strategy=lazy requires lazy_max_passes >= 2";
  const std::string budget = "invalid configuration: layout_strategy=lazy requires lazy_budget_ms > 0";
  // The rows with a bad budget use consent and 2 passes, the smallest accepted count, so that
  // nothing before the budget check can fail. Infinity is refused with the same text as 0, while
  // the smallest subnormal passes: the budget must be finite and above zero, with no other lower
  // bound.
  auto lazy = [](bool accept_cost, std::uint64_t max_passes, double ms) {
    EngineBuilder b;
    b.layout_strategy(LayoutStrategy::Lazy).accept_lazy_layout_cost(accept_cost).lazy_max_passes(max_passes).lazy_budget_ms(ms);
    return b;
  };
  auto profile = [](pdf::PdfProfile p, std::optional<pdf::OutputIntent> i) {
    EngineBuilder b;
    b.pdf_profile(p).output_intent(std::move(i));
    return b;
  };
  // Three components and a filled identifier are valid, so the cleared profile is the only fault
  // in this intent.
  pdf::OutputIntent empty_icc = intent(3);
  empty_icc.icc_profile.clear();
  struct Case {
    const char* what;
    EngineBuilder builder;
    std::string expected;
  } cases[] = {
      {"lazy without consent and 1 pass", lazy(false, 1, 50.0), accept},
      {"lazy with 1 pass", lazy(true, 1, 50.0), passes},
      {"budget 0", lazy(true, 2, 0.0), budget},
      {"budget -1", lazy(true, 2, -1.0), budget},
      {"budget NaN", lazy(true, 2, nan), budget},
      {"budget inf", lazy(true, 2, inf), budget},
      {"budget 0.001", lazy(true, 2, 0.001), "built"},
      {"budget subnormal", lazy(true, 2, std::numeric_limits<double>::denorm_min()), "built"},
      {"eager ignores the lazy limits", EngineBuilder().lazy_max_passes(0).lazy_budget_ms(nan), "built"},
      {"pdfvt1 without intent", profile(pdf::PdfProfile::Pdfvt1, std::nullopt),
       "invalid configuration: pdf_profile=pdfvt1 requires output_intent"},
      {"pdfa1b without intent", profile(pdf::PdfProfile::Pdfa1b, std::nullopt),
       "invalid configuration: pdf_profile=pdfa1b requires output_intent"},
      {"pdfua1 without intent", profile(pdf::PdfProfile::Pdfua1, std::nullopt), "built"},
      {"empty ICC under pdfa4", profile(pdf::PdfProfile::Pdfa4, empty_icc),
       "invalid configuration: output_intent ICC profile cannot be empty"},
      {"2 components under pdfx4", profile(pdf::PdfProfile::Pdfx4, intent(2)),
       "invalid configuration: output_intent n_components must be one of 1, 3, or 4 (got 2)"},
      {"2 components under pdfua2", profile(pdf::PdfProfile::Pdfua2, intent(2)), "built"},
      {"blank identifier under pdfa2u", profile(pdf::PdfProfile::Pdfa2u, intent(4, "   ")),
       "invalid configuration: output_intent identifier cannot be empty"},
      {"lazy error before intent error",
       [&] {
         // The lazy limits are fine here but consent is missing, and the profile is set without an
         // output intent. Getting the consent message shows that the lazy checks come before the
         // intent checks.
         EngineBuilder b = lazy(false, 4, 50.0);
         b.pdf_profile(pdf::PdfProfile::Pdfx4);
         return b;
       }(),
       accept},
      {"page margin key at the limit", EngineBuilder().page_margins({{100000, Margins{}}}), "built"},
      {"page margin key over the limit", EngineBuilder().page_margins({{1, Margins{}}, {1000000000000, Margins{}}}),
       "invalid configuration: page_margins page number 1000000000000 exceeds 100000"},
      {"sum scale over 18",
       EngineBuilder().paginated_context(PaginatedContext{{"amount", PaginatedContextOp::sum(19)}}),
       "invalid configuration: paginated_context key amount sum scale 19 exceeds 18"},
      {"sum scale 18", EngineBuilder().paginated_context(PaginatedContext{{"amount", PaginatedContextOp::sum(18)}}),
       "built"},
  };
  // The loop variable is not const because each builder is moved out of its row.
  for (Case& c : cases) EXPECT_EQ(build_error(std::move(c.builder)), c.expected) << c.what;
}

// Builds with no setter called, so a changed default shows up here. Lengths are compared in
// thousandths of a point: 595280 is 595.28 pt and the margin of 36000 is 36 pt.
TEST(EngineBuild, DefaultsReachTheEngine) {
  auto built = EngineBuilder().build();
  ASSERT_TRUE(built);
  const Engine& e = *built;
  EXPECT_EQ(e.page_size(), kDefaultPageSize);
  EXPECT_EQ(e.page_size().width.to_milli(), 595280);
  EXPECT_EQ(e.margins(), Margins::uniform(canvas::Pt::from_milli(36000)));
  EXPECT_FALSE(e.page_size_explicit());
  EXPECT_FALSE(e.margins_explicit());
  EXPECT_EQ(e.pdf_options(), pdf::PdfOptions{});
  EXPECT_EQ(e.pdf_options().compress_threshold, 128u);
  EXPECT_TRUE(e.svg_raster_fallback());
  EXPECT_FALSE(e.svg_form_xobjects());
  EXPECT_EQ(e.layout_strategy(), LayoutStrategy::Eager);
  EXPECT_EQ(e.lazy_max_passes(), 4u);
  EXPECT_EQ(e.lazy_budget_ms(), 50.0);
  EXPECT_EQ(e.jit_mode(), JitMode::Off);
  EXPECT_FALSE(e.debug_log().attached());
  EXPECT_FALSE(e.perf_log().attached());
  // The pointers are asserted before they are followed. An engine without fonts or assets still
  // has a registry and a bundle, both empty, so neither accessor returns null here.
  ASSERT_NE(e.font_registry(), nullptr);
  EXPECT_TRUE(e.font_registry()->fonts().empty());
  ASSERT_NE(e.assets(), nullptr);
  EXPECT_TRUE(e.assets()->assets.empty());
  EXPECT_EQ(e.asset_css(), "");
  EXPECT_FALSE(e.watermark() || e.header() || e.footer() || e.header_html() || e.paginated_context() ||
               e.template_binding());
}

// Gives settings values that differ from the defaults, so a setter that is not carried through
// build() cannot pass by accident.
TEST(EngineBuild, SettersReachTheEngine) {
  EngineBuilder b;
  b.page_size(canvas::Size{canvas::Pt::from_milli(612000), canvas::Pt::from_milli(792000)})
      .margins(Margins::uniform(canvas::Pt::from_milli(10000)))
      .page_margins({{3, Margins::uniform(canvas::Pt::from_milli(5000))}})
      .document_lang("de")
      .document_title("T")
      .pdf_version(pdf::PdfVersion::V2_0)
      .compress_min_len(7)
      .svg_form_xobjects(true)
      .svg_raster_fallback(false)
      .header("first", std::nullopt, "last", std::nanf(""), 0.0015f, "Helvetica", 9.0f, canvas::Color{0.333f, 0.333f, 0.333f})
      .header_html(std::nullopt, "<b>x</b>", std::nullopt, 36.0f, 18.0f, 540.0f, INFINITY)
      .watermark(Watermark::text("DRAFT"))
      .template_binding(TemplateBindingSpec{"qv.feature.", "base", {}, {}})
      .jit_mode(JitMode::PlanAndReplay);
  // The explicit flags are read on the builder first, since it is consumed by the build two lines
  // on. Calling page_size() and margins() is what raises them; the defaults test sees them false.
  EXPECT_TRUE(b.settings().page_size_explicit);
  EXPECT_TRUE(b.settings().margins_explicit);
  auto built = std::move(b).build();
  ASSERT_TRUE(built);
  const Engine& e = *built;
  EXPECT_TRUE(e.page_size_explicit());
  EXPECT_TRUE(e.margins_explicit());
  EXPECT_EQ(e.page_size().height.to_milli(), 792000);
  // Page margins are kept per page number; at() throws if the entry for page 3 was lost on the
  // way.
  EXPECT_EQ(e.page_margins().at(3).left.to_milli(), 5000);
  EXPECT_EQ(e.pdf_options().document_lang, "de");
  EXPECT_EQ(e.pdf_options().pdf_version, pdf::PdfVersion::V2_0);
  // compress_min_len(7) arrives in the PDF options as compress_threshold, replacing the default of
  // 128.
  EXPECT_EQ(e.pdf_options().compress_threshold, 7u);
  EXPECT_TRUE(e.svg_form_xobjects());
  EXPECT_FALSE(e.svg_raster_fallback());
  ASSERT_TRUE(e.header());
  EXPECT_EQ(e.header()->x.to_milli(), 0);  // NaN gives 0 pt
  EXPECT_EQ(e.header()->y.to_milli(), 2);  // rounded to the thousandth, half away from zero
  EXPECT_EQ(e.header()->first, "first");
  EXPECT_FALSE(e.header()->each);
  ASSERT_TRUE(e.header_html());
  EXPECT_EQ(e.header_html()->height.to_milli(), 0);  // infinity gives 0 pt
  EXPECT_EQ(e.header_html()->width.to_milli(), 540000);
  EXPECT_EQ(e.watermark()->value, "DRAFT");
  EXPECT_EQ(e.template_binding()->default_template_id, "base");
  EXPECT_EQ(e.jit_mode(), JitMode::PlanAndReplay);
}

// A builder has value semantics: a change to a copy must not reach the original, nor must building
// the copy.
TEST(EngineBuilder, CopiesAreIndependent) {
  EngineBuilder original;
  original.assets({asset("a.css", assets::AssetKind::Css, "a{}")})
      .document_lang("en")
      .font_dir("/fonts")
      .paginated_context(PaginatedContext{{"k", PaginatedContextOp::count()}});
  EngineBuilder copy = original;
  // The calls cover a string, a path list, the asset list and an optional map, so state shared
  // between the two builders in one of these would show in the checks on the original.
  copy.document_lang("fr").font_dir("/more").assets({}).paginated_context(std::nullopt);
  EXPECT_EQ(original.settings().pdf_options.document_lang, "en");
  EXPECT_EQ(original.settings().font_dirs, std::vector<fs::path>{"/fonts"});
  ASSERT_EQ(original.settings().assets.size(), 1u);
  EXPECT_EQ(original.settings().assets[0].bytes, bytes_of("a{}"));
  EXPECT_TRUE(original.settings().paginated_context);
  // Building a copy consumes only the copy.
  EngineBuilder second = original;
  ASSERT_TRUE(std::move(second).build());
  EXPECT_EQ(original.settings().assets.size(), 1u);
}

TEST(EngineBuild, FontSources) {
  TempDir dir;
  const fs::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  // The skip ends the whole test, including the part with the broken font, which does not itself
  // need the installed file.
  if (!fs::exists(dejavu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  const std::string font_bytes = read_file(dejavu);

  // Missing directories and files are passed over.
  EngineBuilder b;
  // Only the last of these three sources exists. The two missing ones must neither fail the build
  // nor add an entry to the registry.
  b.font_dir(dir / "missing").font_file(dir / "missing.ttf").font_file(dejavu);
  b.assets({asset("body.css", assets::AssetKind::Css, "p{}"), asset("Embedded", assets::AssetKind::Font, font_bytes)});
  auto built = std::move(b).build();
  ASSERT_TRUE(built);
  // One font comes from the file and one from the asset holding the same bytes, so equal data from
  // two sources is counted twice. The CSS asset adds no font but stays in the bundle, which
  // therefore also holds two.
  EXPECT_EQ(built->font_registry()->fonts().size(), 2u);
  EXPECT_EQ(built->assets()->assets.size(), 2u);

  // A font asset that is no font fails the build before any log is opened.
  EngineBuilder bad;
  // Both logs are requested in a directory that exists, so their absence afterwards can only come
  // from the build stopping earlier.
  bad.assets({asset("bad.ttf", assets::AssetKind::Font, "not a font")}).debug_out(dir / "jit.log").perf(true).perf_out(dir / "perf.log");
  auto failed = std::move(bad).build();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), EngineError::Kind::Asset);
  EXPECT_EQ(failed.error().display(), "asset error: invalid font data for bad.ttf");
  EXPECT_FALSE(fs::exists(dir / "jit.log"));
  EXPECT_FALSE(fs::exists(dir / "perf.log"));
}

// The separator is written before a CSS asset when the text so far is not empty. That is why an
// empty sheet in front leaves no trace, while an empty one after "a{}" still gives "a{}\n\n".
TEST(ConcatAssetCss, JoinsCssAssetsWithBlankLines) {
  using K = assets::AssetKind;
  // Other asset kinds are passed over without a separator, and a byte that is not valid UTF-8,
  // such as 0xFF, becomes the three bytes EF BF BD of U+FFFD.
  struct Case {
    std::vector<assets::Asset> assets;
    std::string expected;
  } cases[] = {
      {{}, ""},
      {{asset("a", K::Css, "a{}"), asset("f", K::Font, "xx"), asset("b", K::Css, "b{}")}, "a{}\n\nb{}"},
      {{asset("e", K::Css, ""), asset("b", K::Css, "b{}")}, "b{}"},
      {{asset("a", K::Css, "a{}"), asset("e", K::Css, "")}, "a{}\n\n"},
      {{asset("a", K::Css, " a{} \n")}, " a{} \n"},  // not trimmed
      {{asset("bad", K::Css, "a\xFF{}")}, "a\xEF\xBF\xBD{}"},
      {{asset("i", K::Image, "p{}"), asset("s", K::Svg, "q{}")}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(concat_asset_css(c.assets), c.expected);

  // The built engine must expose the same joined text as the free function.
  EngineBuilder b;
  b.assets({asset("a", K::Css, "a{}"), asset("b", K::Css, "b{}")});
  auto built = std::move(b).build();
  ASSERT_TRUE(built);
  EXPECT_EQ(built->asset_css(), "a{}\n\nb{}");
}

// The two failure cases fix the order of opening: a failed debug log leaves no performance file,
// whereas a failed performance log leaves the debug file already made.
TEST(EngineBuild, Logs) {
  TempDir dir;
  {
    // perf_out alone opens the performance log there.
    EngineBuilder b;
    b.perf_out(dir / "p.log");
    auto built = std::move(b).build();
    ASSERT_TRUE(built);
    EXPECT_TRUE(built->perf_log().attached());
    EXPECT_EQ(built->perf_log().role(), diag::LogRole::Performance);
    EXPECT_FALSE(built->debug_log().attached());
    EXPECT_TRUE(fs::exists(dir / "p.log"));
  }
  {
    // A debug log in a missing directory: Io, and no performance log.
    EngineBuilder b;
    b.debug_out(dir / "missing" / "jit.log").perf_out(dir / "p2.log");
    auto built = std::move(b).build();
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().kind(), EngineError::Kind::Io);
    EXPECT_EQ(built.error().io_kind(), util::IoErrorKind::NotFound);
    // The text is the system's message for ENOENT, number 2, so this line depends on the platform.
    EXPECT_EQ(built.error().display(), "io error: No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(dir / "p2.log"));
  }
  {
    // A performance log that cannot be opened releases the debug log; its
    // file stays.
    EngineBuilder b;
    b.debug_out(dir / "d.log").perf_out(dir / "missing" / "p.log");
    auto built = std::move(b).build();
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().kind(), EngineError::Kind::Io);
    EXPECT_TRUE(fs::exists(dir / "d.log"));
  }
}

// The default name is relative, so the log lands in the current directory. The test moves the
// whole process into the scratch directory to catch it there.
TEST(EngineBuild, PerfSwitchAloneUsesTheDefaultName) {
  TempDir dir;
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  {
    EngineBuilder b;
    b.perf(true);
    auto built = std::move(b).build();
    // EXPECT is used here because a failing ASSERT would return at once and leave the process in
    // the scratch directory.
    EXPECT_TRUE(built && built->perf_log().attached());
  }
  // The result is stored first and checked only after the old working directory is restored.
  const bool made = fs::exists(dir / "quirevane_perf.log");
  fs::current_path(before);
  EXPECT_TRUE(made);
}

// Passing the previous engine to build() lets the new one continue a log it has open at the same
// path. Without that the file would be created again and the first record lost.
TEST(EngineBuild, RebuildTakesOverAnOpenLogAtTheSamePath) {
  TempDir dir;
  EngineBuilder settings;
  settings.debug_out(dir / "jit.log").perf_out(dir / "perf.log");

  // A copy is built so that settings can serve for the later engines too.
  auto first = EngineBuilder(settings).build();
  ASSERT_TRUE(first);
  first->debug_log().write_line(R"({"type":"first"})");

  // Declared outside the block because the engine must outlive the local result it is moved from.
  std::optional<Engine> second;
  {
    // The same file under another spelling is the same log.
    EngineBuilder changed = settings;
    changed.document_lang("de").debug_out(dir.path() / "." / "jit.log");
    // The previous engine is passed by pointer and has to be alive during the build; it is
    // released only further down.
    auto built = std::move(changed).build(&*first);
    ASSERT_TRUE(built);
    second.emplace(std::move(built).value());
  }
  second->debug_log().write_line(R"({"type":"second"})");
  // The old engine goes first, as at a rebuild; then the new one.
  first = util::unexpected(EngineError::invalid_config("released"));
  // The file is read after both engines are gone. It must hold both records in order, so releasing
  // the old engine must not cut off the new one's log.
  second.reset();
  EXPECT_EQ(read_file(dir / "jit.log"), "{\"type\":\"first\"}\n{\"type\":\"second\"}\n");

  // A changed path opens a new log and leaves the old file alone.
  auto third = EngineBuilder(settings).build();
  // This build gets no previous engine, so jit.log starts empty again. That is why the check at
  // the end finds only the third record and neither of the first two.
  ASSERT_TRUE(third);
  third->debug_log().write_line(R"({"type":"third"})");
  EngineBuilder moved = settings;
  moved.debug_out(dir / "jit2.log");
  auto fourth = std::move(moved).build(&*third);
  ASSERT_TRUE(fourth);
  EXPECT_TRUE(fs::exists(dir / "jit2.log"));
  // The performance path is unchanged between the two engines, and the older one must still have
  // its log attached after the newer was built.
  EXPECT_TRUE(third->perf_log().attached());
  fourth->debug_log().write_line(R"({"type":"fourth"})");
  third = util::unexpected(EngineError::invalid_config("released"));
  fourth = util::unexpected(EngineError::invalid_config("released"));
  EXPECT_EQ(read_file(dir / "jit.log"), "{\"type\":\"third\"}\n");
  EXPECT_EQ(read_file(dir / "jit2.log"), "{\"type\":\"fourth\"}\n");
}

TEST(EngineBuild, WithoutAPreviousEngineTheLogIsCreatedAgain) {
  TempDir dir;
  // The temporary stream closes at the end of the statement, so the old records are on disk before
  // the build begins.
  std::ofstream(dir / "jit.log") << "old records\n";
  EngineBuilder b;
  b.debug_out(dir / "jit.log");
  auto built = std::move(b).build();
  ASSERT_TRUE(built);
  EXPECT_EQ(read_file(dir / "jit.log"), "");
}

}  // namespace
}  // namespace qv::engine
