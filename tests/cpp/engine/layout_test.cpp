/*
 * Checks the document fingerprint and the loop that runs layout passes under the eager or lazy
 * strategy. The fingerprint tests change one property of a document at a time. The strategy tests
 * drive the loop either through layout_document with real HTML or through run_layout_strategy with
 * a scripted pass, then read the outcome from the debug and perf logs. Lazy layout ends when two
 * passes in a row agree, or when the pass limit or the time budget is reached.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/css_stage.h"
#include "engine/engine.h"
#include "engine/layout_strategy.h"
#include "layout/recorder.h"
#include "render_test_support.h"

namespace qv::engine {
namespace {

using canvas::Pt;
using namespace testing_support;

// Every page gets the same single Meta command, so two of these documents differ only in the value
// or the page count passed in.
canvas::Document doc_with_meta(const std::string& value, std::size_t pages = 1) {
  canvas::Document d;
  d.page_size = {Pt::from_milli(100000), Pt::from_milli(200000)};
  for (std::size_t i = 0; i < pages; ++i) {
    canvas::Page p;
    p.commands.push_back(canvas::cmd::Meta{"k", value});
    d.pages.push_back(std::move(p));
  }
  return d;
}

TEST(DocumentFingerprint, EqualForEqualDocumentsOnly) {
  const auto base = doc_with_meta("a", 2);
  EXPECT_EQ(document_fingerprint(base), document_fingerprint(doc_with_meta("a", 2)));
  EXPECT_NE(document_fingerprint(base), document_fingerprint(doc_with_meta("b", 2)));
  EXPECT_NE(document_fingerprint(base), document_fingerprint(doc_with_meta("a", 3)));
  // The same commands split differently over pages.
  canvas::Document one = doc_with_meta("a", 1);
  one.pages[0].commands.push_back(canvas::cmd::Meta{"k", "a"});
  EXPECT_NE(document_fingerprint(base), document_fingerprint(one));
  canvas::Document other_size = base;
  // One thousandth of a point wider is enough to change the fingerprint, so page size must go into
  // it at full precision.
  other_size.page_size.width = Pt::from_milli(100001);
  EXPECT_NE(document_fingerprint(base), document_fingerprint(other_size));
}

font::GlyphReportEntry entry(std::uint32_t cp) {
  font::GlyphReportEntry e;
  e.codepoint = cp;
  e.character = static_cast<char32_t>(cp);
  return e;
}

class LayoutStrategyTest : public ::testing::Test {
 protected:
  // Must stay the first member: the two paths below are built from it, and members are initialised
  // in the order they are declared.
  ScratchDir dir;
  fs::path debug_path = dir / "debug.log";
  fs::path perf_path = dir / "perf.log";

  // Lazy layout with both of its limits under the test's control. Tests that are not about time
  // pass 1e9 ms, over eleven days, so that only convergence or the pass limit can end the loop.
  EngineBuilder lazy(std::uint64_t passes, double budget_ms) {
    EngineBuilder b;
    b.debug_out(debug_path)
        .perf_out(perf_path)
        .layout_strategy(LayoutStrategy::Lazy)
        .accept_lazy_layout_cost(true)
        .lazy_max_passes(passes)
        .lazy_budget_ms(budget_ms);
    return b;
  }

  // The single jit.layout_strategy record and the counters taken with it.
  std::pair<nlohmann::json, nlohmann::json> record_and_counts(const Engine& e) {
    // The summary has to be written before the log is read back, since the counters come from the
    // last debug.summary record in the file and back() needs at least one.
    diag::write_debug_summary(e.debug_log(), e.perf_log(), "test.flush");
    const auto all = read_records(debug_path);
    const auto recs = records_of_type(all, "jit.layout_strategy");
    EXPECT_EQ(recs.size(), 1u);
    // EXPECT_EQ does not end the function, so a missing record gives a null JSON value here
    // instead of an index past the end.
    return {recs.empty() ? nlohmann::json() : recs[0], records_of_type(all, "debug.summary").back()["counts"]};
  }
};

TEST_F(LayoutStrategyTest, EagerRunsOnePass) {
  Engine e = build_engine(EngineBuilder().debug_out(debug_path).perf_out(perf_path));
  const PreparedCss css = prepare_css(e, "", 0);
  auto out = layout_document(e, 5, "<p>x</p>", css, nullptr);
  ASSERT_TRUE(out) << out.error().display();
  EXPECT_FALSE(out->document.pages.empty());
  auto [rec, counts] = record_and_counts(e);
  EXPECT_EQ(rec["doc_id"], 5);
  EXPECT_EQ(rec["strategy"], "eager");
  EXPECT_EQ(rec["pass_limit"], 1);
  EXPECT_EQ(rec["passes"], 1);
  // A single eager pass counts as converged although there is no second pass to compare it with.
  EXPECT_EQ(rec["converged"], true);
  EXPECT_EQ(rec["budget_hit"], false);
  // The builder above sets no budget, so this is the default; it is recorded for eager layout too.
  EXPECT_EQ(rec["budget_ms"], 50);
  EXPECT_EQ(counts["jit.layout.strategy"], 1);
  EXPECT_FALSE(counts.contains("jit.known_loss.lazy_layout_no_convergence"));

  const auto perf = read_records(perf_path);
  const auto counts_recs = records_of_type(perf, "perf.counts");
  bool found = false;
  for (const auto& r : counts_recs) {
    if (r["name"] != "layout.strategy") continue;
    found = true;
    EXPECT_EQ(r["doc_id"], 5);
    // Order of the pairs as written.
    EXPECT_EQ(r["counts"].dump(), R"({"budget_hit":0,"converged":1,"pass_limit":1,"passes":1})");
  }
  EXPECT_TRUE(found);
  // The JSON library sorts object keys when it parses, so the dump above is alphabetical. Only the
  // raw text of the file can show the order in which the pairs were written.
  const std::string raw = read_file(perf_path);
  EXPECT_NE(raw.find(R"("counts":{"passes":1,"pass_limit":1,"converged":1,"budget_hit":0})"), std::string::npos);
}

TEST_F(LayoutStrategyTest, LazyConvergesAfterTwoEqualPasses) {
  Engine e = build_engine(lazy(4, 1e9));
  const PreparedCss css = prepare_css(e, "", 0);
  auto out = layout_document(e, 0, "<h1>Title</h1><p>Body text</p>", css, nullptr);
  ASSERT_TRUE(out) << out.error().display();
  auto [rec, counts] = record_and_counts(e);
  EXPECT_EQ(rec["strategy"], "lazy");
  EXPECT_EQ(rec["pass_limit"], 4);
  // The first pass has nothing to be compared with; the second draws the same document and ends
  // the loop, leaving two of the four allowed passes unused.
  EXPECT_EQ(rec["passes"], 2);
  EXPECT_EQ(rec["converged"], true);
  EXPECT_EQ(rec["budget_hit"], false);
  EXPECT_FALSE(counts.contains("jit.known_loss.lazy_layout_no_convergence"));
}

TEST_F(LayoutStrategyTest, LazyWithoutConvergenceKeepsLastPass) {
  Engine e = build_engine(lazy(4, 1e9));
  int calls = 0;
  const LayoutPass pass = [&](bool collect) -> util::Result<LayoutPassResult, EngineError> {
    ++calls;
    LayoutPassResult r;
    // The call number becomes the document's text, so no two passes are equal and the loop has to
    // run to its limit of four.
    r.document = doc_with_meta(std::to_string(calls));
    if (collect) r.glyph_report[0x4E00 + calls] = entry(static_cast<std::uint32_t>(0x4E00 + calls));
    r.story_ms = 1;
    r.layout_ms = 2;
    return r;
  };
  font::GlyphReport sink;
  // An entry from before the run, which must be gone afterwards: the report replaces the sink's
  // content and is not merged into it.
  sink[1] = entry(1);
  auto out = run_layout_strategy(e, 0, pass, &sink);
  ASSERT_TRUE(out);
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(out->document, doc_with_meta("4"));
  // Times are summed over all passes, not taken from the last one: four passes of 1 ms and 2 ms
  // give 4 and 8.
  EXPECT_EQ(out->story_ms, 4);
  EXPECT_EQ(out->layout_ms, 8);
  // The sink holds the last pass's report only.
  ASSERT_EQ(sink.size(), 1u);
  // Pass n reports the key 0x4E00 + n, so 0x4E04 can only come from the fourth.
  EXPECT_EQ(sink.begin()->first, 0x4E04u);
  auto [rec, counts] = record_and_counts(e);
  EXPECT_EQ(rec["passes"], 4);
  EXPECT_EQ(rec["converged"], false);
  EXPECT_EQ(rec["budget_hit"], false);
  EXPECT_EQ(counts["jit.known_loss.lazy_layout_no_convergence"], 1);
}

TEST_F(LayoutStrategyTest, TinyBudgetRunsOnePass) {
  // The smallest positive double: any measured first pass exceeds it.
  Engine e = build_engine(lazy(4, std::numeric_limits<double>::denorm_min()));
  int calls = 0;
  const LayoutPass pass = [&](bool) -> util::Result<LayoutPassResult, EngineError> {
    ++calls;
    LayoutPassResult r;
    // All passes would return this same document, so a second one would converge. Stopping after
    // one with converged false is therefore the work of the budget alone.
    r.document = doc_with_meta("same");
    return r;
  };
  auto out = run_layout_strategy(e, 0, pass, nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(calls, 1);
  auto [rec, counts] = record_and_counts(e);
  EXPECT_EQ(rec["passes"], 1);
  EXPECT_EQ(rec["converged"], false);
  EXPECT_EQ(rec["budget_hit"], true);
  EXPECT_EQ(counts["jit.known_loss.lazy_layout_no_convergence"], 1);
}

TEST_F(LayoutStrategyTest, FailingPassWritesNoRecordAndLeavesSink) {
  Engine e = build_engine(lazy(4, 1e9));
  int calls = 0;
  const LayoutPass pass = [&](bool) -> util::Result<LayoutPassResult, EngineError> {
    // The first pass succeeds and fills a glyph report, the second fails. The error must come back
    // unchanged, and the first pass's report must not reach the sink.
    if (++calls == 2) return util::unexpected(EngineError::unplaceable("big box"));
    LayoutPassResult r;
    r.document = doc_with_meta("x");
    r.glyph_report[7] = entry(7);
    return r;
  };
  font::GlyphReport sink;
  auto out = run_layout_strategy(e, 0, pass, &sink);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), EngineError::unplaceable("big box"));
  EXPECT_TRUE(sink.empty());
  // Written here as well, so that the missing strategy record means it was never made, not that
  // the log was not yet flushed.
  diag::write_debug_summary(e.debug_log(), e.perf_log(), "test.flush");
  EXPECT_TRUE(records_of_type(read_records(debug_path), "jit.layout_strategy").empty());
  EXPECT_TRUE(records_of_type(read_records(perf_path), "perf.span").empty());
}

TEST_F(LayoutStrategyTest, NoPageTemplateFailsAndRestoresRecorder) {
  Engine e = build_engine(EngineBuilder().perf_out(perf_path));
  // Stands for a recorder that a caller has already installed on entry. Its id 99 differs from the
  // document id 0 used below, so a recorder left behind by layout_document would be noticed.
  const layout::LayoutRecorder outer{std::uint64_t{99}, {}};
  const layout::ScopedLayoutRecorder scoped(outer);
  PreparedCss css = prepare_css(e, "", 0);
  css.page_templates.clear();
  auto out = layout_document(e, 0, "<p>x</p>", css, nullptr);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), EngineError::Kind::NoPageTemplate);
  const auto now = layout::current_layout_recorder();
  ASSERT_TRUE(now.has_value());
  EXPECT_EQ(now->doc_id, std::optional<std::uint64_t>(99));

  // The successful path must restore the outer recorder too. The CSS is prepared afresh because
  // the copy above has lost its page templates.
  auto ok = layout_document(e, 0, "<p>x</p>", prepare_css(e, "", 0), nullptr);
  ASSERT_TRUE(ok);
  EXPECT_EQ(layout::current_layout_recorder()->doc_id, std::optional<std::uint64_t>(99));
}

}  // namespace
}  // namespace qv::engine
