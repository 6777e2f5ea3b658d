/*
 * Renders lists of HTML documents through the sequential, per-job CSS and parallel batch calls,
 * and checks that they produce the same bytes, report the same error and leave earlier files alone
 * on failure. The merge tests build small canvas documents by hand, so that page sizes and table
 * ids can be set exactly without rendering. The Batch tests share a fixture with a scratch
 * directory and an engine whose template bindings let a chosen document fail. Sequential output is
 * the reference that parallel output must match under several thread limits.
 */
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/batch.h"
#include "engine/file_pipeline.h"
#include "render_test_support.h"

namespace qv::engine {
namespace {

using namespace testing_support;
using canvas::Command;
using canvas::Document;
using canvas::Page;
using canvas::Pt;

// Directory iteration has no defined order, so the names are sorted to make comparisons stable.
std::vector<std::string> dir_entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The number appears in the heading, the text and the amount (3 gives 30), so swapped or repeated
// documents change the output. The two header cells matter to the test of table header ids.
std::string doc_html(int i) {
  return "<h1>Invoice " + std::to_string(i) + "</h1><p>Line items for customer " + std::to_string(i) +
         ".</p><table><thead><tr><th>Item</th><th>Amount</th></tr></thead><tbody><tr><td>Widget</td><td>" +
         std::to_string(10 * i) + "</td></tr></tbody></table>";
}

std::vector<std::string> docs(int n) {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) v.push_back(doc_html(i));
  return v;
}

// Documents fail through their template bindings: a page whose features
// name two template ids is refused, with the features in the message.
pdfops::TemplateBindingSpec conflicting_features() {
  pdfops::TemplateBindingSpec spec;
  spec.feature_prefix = "qv.feature.";
  spec.default_template_id = "plain";
  // Each feature names its own template. A page that carries features a and b asks for both A and
  // B, which is the conflict that gets refused.
  spec.by_feature = {{"a", "A"}, {"b", "B"}, {"c", "C"}};
  return spec;
}
// Feature a is always present and the argument adds the second. Passing "b" or "c" thus gives two
// failures whose messages differ, so a test can tell which document was reported.
std::string failing_html(const char* second_feature) {
  return std::string("<div data-qv=\"qv.feature.a=1;qv.feature.") + second_feature + "=1\">x</div>";
}

Document page_doc(Pt w, Pt h, std::vector<Command> cmds) {
  Document d;
  d.page_size = canvas::Size{w, h};
  d.pages.push_back(Page{std::move(cmds)});
  return d;
}

// Only the table id varies; the other fields are fixed because the merge tests look at nothing
// else.
Command th(std::uint32_t table) {
  return canvas::cmd::BeginTag{.role = "TH", .mcid = 0u, .table_id = table, .col_index = std::uint16_t{0}};
}

// Collects ids in page order, with nullopt for a tag outside any table. It does not look inside
// form definitions, so a test must check those separately.
std::vector<std::optional<std::uint32_t>> table_ids(const Document& d) {
  std::vector<std::optional<std::uint32_t>> ids;
  for (const Page& p : d.pages) {
    for (const Command& c : p.commands) {
      if (const auto* t = c.get_if<canvas::cmd::BeginTag>()) ids.push_back(t->table_id);
    }
  }
  return ids;
}

class Batch : public ::testing::Test {
 protected:
  ScratchDir dir;
  // The bindings do no harm to documents without features, so the same engine serves the
  // succeeding and the failing tests.
  Engine engine = build_engine(EngineBuilder().font_dir(kDejaVuDir).template_binding(conflicting_features()));
};

TEST(MergeDocumentSet, SizesOrderAndErrors) {
  const Pt w = Pt::from_milli(200000), h = Pt::from_milli(300000);
  auto empty = merge_document_set({});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().display(), "no documents provided to merge");

  std::vector<Document> ok;
  ok.push_back(page_doc(w, h, {Command(canvas::cmd::Meta{"d", "0"})}));
  ok.push_back(page_doc(w, h, {Command(canvas::cmd::Meta{"d", "1a"})}));
  // The second document gets a second page, so the merged result has 3 pages, and the one at index
  // 2 must be "1b".
  ok.back().pages.push_back(Page{{Command(canvas::cmd::Meta{"d", "1b"})}});
  auto merged = merge_document_set(std::move(ok));
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->page_size, (canvas::Size{w, h}));
  ASSERT_EQ(merged->pages.size(), 3u);
  EXPECT_EQ(merged->pages[2].commands[0].get_if<canvas::cmd::Meta>()->value, "1b");

  // Exact comparison: one raw unit off in either side fails.
  for (const auto& [dw, dh] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
    std::vector<Document> two;
    two.push_back(page_doc(w, h, {}));
    two.push_back(page_doc(Pt::from_raw(w.raw() + dw), Pt::from_raw(h.raw() + dh), {}));
    auto r = merge_document_set(std::move(two));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "documents have inconsistent page sizes");
  }
}

TEST(MergeDocumentSet, LaterTablesAreShiftedPastEarlierOnes) {
  const Pt w = Pt::from_milli(200000), h = Pt::from_milli(300000);
  std::vector<Document> in;
  // The highest id so far is 2, and the document without tables does not change it. The third
  // document's 1 and 2 become 3 and 4, the 4 being inside its form, and the last document's 1
  // becomes 5. Had the form been overlooked, that last id would be 4 and collide.
  in.push_back(page_doc(w, h, {th(1), th(2)}));
  in.push_back(page_doc(w, h, {}));
  Document third = page_doc(w, h, {th(1)});
  // Tags inside form definitions count too.
  third.pages[0].commands.push_back(canvas::cmd::DefineForm{"f", w, h, {th(2)}});
  in.push_back(std::move(third));
  // The paragraph tag has no table id, and shifting must not give it one.
  in.push_back(page_doc(w, h, {th(1), Command(canvas::cmd::BeginTag{.role = "P", .mcid = 1u})}));
  auto merged = merge_document_set(std::move(in));
  ASSERT_TRUE(merged);
  using Ids = std::vector<std::optional<std::uint32_t>>;
  EXPECT_EQ(table_ids(*merged), (Ids{1u, 2u, 3u, 5u, std::nullopt}));
  // The form sits behind the TH tag on the third page. Its tag needs a check of its own, as
  // table_ids reads only the page's direct commands.
  const auto* form = merged->pages[2].commands[1].get_if<canvas::cmd::DefineForm>();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->commands[0].get_if<canvas::cmd::BeginTag>()->table_id, 4u);
}

TEST(MergeDocumentSet, TablesShiftedPastTheTopKeepAnId) {
  // Ids saturate at the top; a header there still belongs to a table.
  const Pt w = Pt::from_milli(200000), h = Pt::from_milli(300000);
  // Shifting 5 past kTop - 2 would exceed 32 bits, and wrapping would give 2, an ordinary low id.
  // The test asks only that the second id exists and is greater than the first.
  constexpr std::uint32_t kTop = std::numeric_limits<std::uint32_t>::max();
  std::vector<Document> in;
  in.push_back(page_doc(w, h, {th(kTop - 2)}));
  in.push_back(page_doc(w, h, {th(5)}));
  auto merged = merge_document_set(std::move(in));
  ASSERT_TRUE(merged);
  const auto ids = table_ids(*merged);
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0], std::optional<std::uint32_t>(kTop - 2));
  ASSERT_TRUE(ids[1].has_value());
  EXPECT_GT(*ids[1], kTop - 2);
}

TEST_F(Batch, EmptyLists) {
  // The calls that return a buffer merge the documents first, and merging an empty list is an
  // error. The calls that write to a path accept the same empty list and produce a PDF without
  // pages.
  for (auto r : {render_many_to_buffer(engine, {}, ""), render_many_with_css_to_buffer(engine, {}),
                 render_many_parallel_to_buffer(engine, {}, "")}) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "no documents provided to merge");
  }
  const fs::path a = dir / "a.pdf", b = dir / "b.pdf";
  ASSERT_TRUE(render_many_to_writer(engine, {}, "", a));
  ASSERT_TRUE(render_many_with_css_to_writer(engine, {}, b));
  for (const fs::path& p : {a, b}) {
    std::string out;
    // An exit code of 0 from qpdf shows that a file with no pages is still well formed.
    EXPECT_EQ(run_command("qpdf --check '" + p.string() + "'", &out), 0) << out;
    EXPECT_NE(read_file(p).find("/Count 0"), std::string::npos);
  }
}

TEST_F(Batch, StreamedAndMergedAgreeAndTinySizeDifferencePassesOnlyStreamed) {
  // The widths differ by a thousandth of a point. Merging compares sizes exactly and refuses them,
  // while the streamed call lets so small a difference pass.
  const std::vector<BatchJob> jobs = {{doc_html(0), "@page { size: 300pt 400pt; }"},
                                      {doc_html(1), "@page { size: 300.001pt 400pt; }"}};
  auto merged = render_many_with_css_to_buffer(engine, jobs);
  ASSERT_FALSE(merged);
  EXPECT_EQ(merged.error().display(), "documents have inconsistent page sizes");
  const fs::path out = dir / "jobs.pdf";
  auto streamed = render_many_with_css_to_writer(engine, jobs, out);
  ASSERT_TRUE(streamed) << streamed.error().display();
  expect_valid_pdf(out);

  // With equal sizes the streamed file and the merged buffer are the same
  // bytes, for one CSS and for one CSS per job.
  const std::vector<std::string> html = docs(3);
  auto buffer = render_many_to_buffer(engine, html, "p{color:#225}");
  ASSERT_TRUE(buffer) << buffer.error().display();
  ASSERT_TRUE(render_many_to_writer(engine, html, "p{color:#225}", out));
  EXPECT_EQ(read_file(out), std::string(buffer->begin(), buffer->end()));
  std::vector<BatchJob> same;
  // Each job repeats the shared CSS, so the per-job call has the same input as the single-CSS call
  // and must give the same bytes.
  for (const auto& h : html) same.push_back({h, "p{color:#225}"});
  auto per_job = render_many_with_css_to_buffer(engine, same);
  ASSERT_TRUE(per_job);
  EXPECT_EQ(per_job.value(), buffer.value());
  expect_valid_pdf(out);
}

TEST_F(Batch, TableHeaderIdsDoNotCollideAcrossDocuments) {
  const std::vector<std::string> html = docs(2);
  Engine tagged = build_engine(EngineBuilder().font_dir(kDejaVuDir).pdf_profile(pdf::PdfProfile::Tagged));
  auto buffer = render_many_to_buffer(tagged, html, "");
  ASSERT_TRUE(buffer);
  const std::string pdf(buffer->begin(), buffer->end());
  // Without this check the search for duplicates would pass just as well on a PDF with no header
  // ids.
  ASSERT_NE(pdf.find("(TH-"), std::string::npos) << "no table header ids written";
  const fs::path out = dir / "tagged.pdf";
  // The parallel call must number the tables in list order too, or its bytes would differ from the
  // sequential buffer.
  ASSERT_TRUE(render_many_parallel_to_writer(tagged, html, "", out));
  EXPECT_EQ(read_file(out), pdf);
  std::vector<std::string> ids;
  for (std::size_t at = pdf.find("/ID (TH-"); at != std::string::npos; at = pdf.find("/ID (TH-", at + 1)) {
    // The piece runs up to the closing parenthesis, so whole ids are compared and not just a
    // common beginning.
    ids.push_back(pdf.substr(at, pdf.find(')', at) - at));
  }
  auto sorted = ids;
  // adjacent_find sees only equal neighbours, so sorting has to come first.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a header id repeats";
  // Two documents with two header cells each need at least 4 ids.
  EXPECT_GE(ids.size(), 4u);
}

TEST_F(Batch, ParallelEqualsSequentialForAnyThreadCount) {
  const std::vector<std::string> html = docs(9);
  auto sequential = render_many_to_buffer(engine, html, "td{padding:2pt}");
  ASSERT_TRUE(sequential) << sequential.error().display();
  for (std::size_t threads : {1u, 2u, 8u}) {
    // The limit holds as long as this object lives, which is one pass of the loop. A single thread
    // is included because parallel code must also work without any helpers.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    auto parallel = render_many_parallel_to_buffer(engine, html, "td{padding:2pt}");
    ASSERT_TRUE(parallel) << threads;
    EXPECT_EQ(parallel.value(), sequential.value()) << threads << " threads";
    const fs::path out = dir / "with_data.pdf";
    auto data = render_many_parallel_to_writer_with_page_data(engine, html, "td{padding:2pt}", out);
    ASSERT_TRUE(data) << data.error().display();
    EXPECT_EQ(data->size(), html.size());
    // The engine has no paginated context, so there is one entry for each document but no data in
    // it. The engine built after the loop has one, and then each entry must hold a value.
    EXPECT_TRUE(std::none_of(data->begin(), data->end(), [](const auto& d) { return d.has_value(); }));
    EXPECT_EQ(read_file(out), std::string(sequential->begin(), sequential->end()));
  }

  Engine with_data =
      build_engine(EngineBuilder().font_dir(kDejaVuDir).paginated_context(PaginatedContext{{"k", PaginatedContextOp::count()}}));
  auto data = render_many_parallel_to_writer_with_page_data(with_data, html, "", dir / "d.pdf");
  ASSERT_TRUE(data);
  ASSERT_EQ(data->size(), html.size());
  EXPECT_TRUE(std::all_of(data->begin(), data->end(), [](const auto& d) { return d.has_value(); }));
}

TEST_F(Batch, LowestFailingIndexWinsAndFailuresLeaveNoFile) {
  std::vector<std::string> html = docs(5);
  // Two different failures: the first in list order must be reported.
  html[1] = failing_html("b");
  html[3] = failing_html("c");
  // Each failing document is rendered alone to learn its error, which serves as the expected value
  // for the calls on the whole list.
  auto only_first = render_many_to_buffer(engine, {html[1]}, "");
  auto only_third = render_many_to_buffer(engine, {html[3]}, "");
  ASSERT_FALSE(only_first);
  ASSERT_FALSE(only_third);
  // The rest of the test depends on this: with equal errors it could not tell which document was
  // reported.
  ASSERT_NE(only_first.error(), only_third.error());
  for (std::size_t threads : {1u, 2u, 8u}) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    // Which document fails first in time depends on scheduling, so the call is repeated. Index 3
    // may finish before index 1, but the error of index 1 must still be returned.
    for (int round = 0; round < 3; ++round) {
      auto r = render_many_parallel_to_buffer(engine, html, "");
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), only_first.error());
    }
  }
  auto seq = render_many_to_buffer(engine, html, "");
  ASSERT_FALSE(seq);
  EXPECT_EQ(seq.error(), only_first.error());

  // Each path-writing call leaves an earlier file untouched and no
  // temporary beside it.
  const fs::path out = dir / "out.pdf";
  { std::ofstream(out) << "earlier"; }
  EXPECT_FALSE(render_many_to_writer(engine, html, "", out));
  std::vector<BatchJob> jobs;
  for (const auto& h : html) jobs.push_back({h, ""});
  EXPECT_FALSE(render_many_with_css_to_writer(engine, jobs, out));
  EXPECT_FALSE(render_many_parallel_to_writer_with_page_data(engine, html, "", out));
  auto piped = render_many_parallel_to_writer(engine, html, "", out);
  ASSERT_FALSE(piped);
  EXPECT_EQ(piped.error(), only_first.error());
  EXPECT_EQ(read_file(out), "earlier");
  // The failed calls may leave no other file behind in the directory, whatever stage they had
  // reached.
  EXPECT_EQ(dir_entries(dir.path()), std::vector<std::string>{"out.pdf"});
}

TEST_F(Batch, SummariesOnlyForTheSequentialOneCssCalls) {
  const fs::path debug = dir / "debug.log";
  {
    // The engine lives in its own block, so it is gone before the log is read and no record is
    // still waiting in its buffer.
    Engine e = build_engine(EngineBuilder().font_dir(kDejaVuDir).debug_out(debug));
    const std::vector<std::string> html = docs(2);
    ASSERT_TRUE(render_many_to_buffer(e, html, ""));
    ASSERT_TRUE(render_many_to_writer(e, html, "", dir / "a.pdf"));
    // The list has one job and its CSS is empty, yet the per-job calls still write no summary: the
    // choice depends on the function called, not on its input.
    ASSERT_TRUE(render_many_with_css_to_buffer(e, {{html[0], ""}}));
    ASSERT_TRUE(render_many_with_css_to_writer(e, {{html[0], ""}}, dir / "b.pdf"));
    ASSERT_TRUE(render_many_parallel_to_buffer(e, html, ""));
    ASSERT_TRUE(render_many_parallel_to_writer_with_page_data(e, html, "", dir / "c.pdf"));
    ASSERT_TRUE(render_many_parallel_to_writer(e, html, "", dir / "d.pdf"));
  }
  std::vector<std::string> contexts;
  for (const auto& r : records_of_type(read_records(debug), "debug.summary")) contexts.push_back(r["context"]);
  // The exact list also fixes the order of the summaries, and a further one from any of the other
  // five calls would make the comparison fail.
  EXPECT_EQ(contexts, (std::vector<std::string>{"render_many_to_buffer", "render_many_to_writer"}));
}

}  // namespace
}  // namespace qv::engine
