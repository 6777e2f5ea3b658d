/*
 * Checks the pipeline that renders many documents in parallel and writes one PDF file, from its
 * parts up to whole runs. The parts are a bounded channel between workers and writer, the buffer
 * limit, the environment switches and the spill folder. The whole runs compare the file byte for
 * byte with a reference from the other render functions, over JIT modes, thread counts and
 * spilling. Spilling belongs to the PlanAndReplay mode, where documents that must wait may go to
 * files. The rest covers logs, failures and what may be left on disk.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/batch.h"
#include "engine/file_pipeline.h"
#include "render_test_support.h"

namespace qv::engine {
namespace {

using namespace testing_support;

// Document i gets i % 4 + 1 table rows, so documents 0 to 3 have 1 to 4 rows and document 4 has 1
// again. The number in the heading makes each document different, so a wrong order changes the
// output.
std::vector<std::string> docs(int n) {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) {
    std::string rows;
    for (int r = 0; r <= i % 4; ++r) rows += "<tr><td>Item " + std::to_string(r) + "</td><td>9</td></tr>";
    v.push_back("<h2>Invoice " + std::to_string(i) + "</h2><table><thead><tr><th>Item</th><th>Qty</th></tr></thead>" +
                "<tbody>" + rows + "</tbody></table>");
  }
  return v;
}

// Sets an environment variable for one scope (tests of one process run one
// after the other).
class ScopedEnv {
 public:
  // The old value is copied into a string before the change, because the pointer from getenv may
  // not stay valid after setenv. A nullopt value removes the variable for the scope.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  // A variable that was unset before is removed again, not set to an empty string, since the two
  // can mean different things to a reader.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Channel, BoundedClosableFromBothEnds) {
  // Room for two items against five sends, so the producer depends on the receiving loop to
  // finish.
  Channel<int> ch(2);
  {
    ChannelSender<int> sender(ch);
    // The channel ends only when both senders are destroyed. They live in this block so that the
    // receive after it finds the end instead of waiting.
    ChannelSender<int> copy(sender);
    std::thread producer([&] {
      for (int i = 0; i < 5; ++i) EXPECT_TRUE(copy.send(i));  // blocks while two wait
    });
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ch.receive(), i);
    // The thread uses the copy by reference, so it has to finish before the block destroys the
    // senders.
    producer.join();
  }
  // Every sender gone and nothing queued: the end.
  EXPECT_EQ(ch.receive(), std::nullopt);

  // A sender blocked on a full channel is released by the receiver's close.
  Channel<int> full(1);
  ChannelSender<int> s(full);
  // This fills the only slot, so the next send has to wait.
  ASSERT_TRUE(s.send(1));
  std::thread blocked([&] { EXPECT_FALSE(s.send(2)); });
  // The pause gives the thread time to block inside send. If it starts late the result is the
  // same, because a send after the close also returns false.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  full.close_receiver();
  blocked.join();
  EXPECT_FALSE(s.send(3));
}

// The limit is four documents per thread, counted for at least one thread and capped at 256: 63
// threads give 252, 64 give 256, and 100 still give 256.
TEST(FilePipelineSettings, BufferCap) {
  for (const auto& [threads, cap] : std::vector<std::pair<std::size_t, std::size_t>>{
           {0, 4}, {1, 4}, {2, 8}, {8, 32}, {63, 252}, {64, 256}, {100, 256}}) {
    EXPECT_EQ(batch_buffer_cap(threads), cap) << threads;
  }
  // With TBB limited to one thread, the pool size used for the limit must be 1, which gives 4.
  tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  EXPECT_EQ(batch_buffer_cap(worker_pool_threads()), 4u);
}

// The spill switch accepts "1" or "true" in any letter case, and the timing switch accepts "1"
// alone. Neither trims spaces, so "1 " is off for both.
TEST(FilePipelineSettings, EnvironmentSwitches) {
  using Opt = std::optional<std::string_view>;
  for (const auto& [value, on] : std::vector<std::pair<Opt, bool>>{{Opt("1"), true},
                                                                    {Opt("true"), true},
                                                                    {Opt("TRUE"), true},
                                                                    {Opt("tRuE"), true},
                                                                    {Opt("yes"), false},
                                                                    {Opt("1 "), false},
                                                                    {Opt(" true"), false},
                                                                    {Opt(""), false},
                                                                    {Opt("0"), false},
                                                                    {std::nullopt, false}}) {
    EXPECT_EQ(spill_switch_on(value), on) << (value ? std::string(*value) : "unset");
  }
  EXPECT_TRUE(timing_switch_on(Opt("1")));
  for (Opt v : {Opt("true"), Opt("TRUE"), Opt("1 "), Opt(""), Opt()}) EXPECT_FALSE(timing_switch_on(v));

  EXPECT_EQ(spill_directory(std::nullopt, Opt("/x/y")), fs::path("/x/y"));  // the directory alone turns it on
  EXPECT_EQ(spill_directory(Opt("no"), Opt("/x/y")), fs::path("/x/y"));
  // Without a named directory the switch decides: "yes" is not an accepted value and gives no
  // folder, while "TRUE" gives the default one under the temporary directory.
  EXPECT_EQ(spill_directory(Opt("yes"), std::nullopt), std::nullopt);
  EXPECT_EQ(spill_directory(Opt("TRUE"), std::nullopt), fs::temp_directory_path() / "quirevane_spill");
}

// The shared default spill folder is used only as a private directory of
// this user: anyone may plant a link or a directory of theirs at its name.
TEST(FilePipelineSettings, SharedSpillFolderMustBePrivate) {
  ScratchDir tmp;
  // temp_directory_path() reads TMPDIR, so this moves the shared default folder into the scratch
  // directory and keeps the test away from the real one.
  ScopedEnv where("TMPDIR", tmp.path().string());
  const fs::path shared = tmp.path() / "quirevane_spill";
  ASSERT_EQ(default_spill_directory(), shared);

  ASSERT_TRUE(prepare_spill_parent(shared));  // made with mode 0700
  // Masking with perms::all leaves out the set-id and sticky bits, so only the rwx bits are
  // compared with 0700.
  EXPECT_EQ(fs::status(shared).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(prepare_spill_parent(shared));  // ours already

  // This is mode 0750. The folder still belongs to the same user, but read and search rights for
  // the group are enough for it to be refused.
  fs::permissions(shared, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  auto open_to_others = prepare_spill_parent(shared);
  ASSERT_FALSE(open_to_others);
  EXPECT_NE(open_to_others.error().message().find("not a private directory"), std::string::npos);
  // The name has to be free before a link can be created there.
  fs::remove(shared);

  const fs::path elsewhere = tmp.path() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_symlink(elsewhere, shared);
  // The link is refused even though its target is a directory made by the same user. It must be
  // neither followed nor replaced, and nothing may be created behind it.
  EXPECT_FALSE(prepare_spill_parent(shared));
  EXPECT_TRUE(fs::is_symlink(shared));
  EXPECT_TRUE(fs::is_empty(elsewhere));

  // A folder the caller names is created with its parents, as named.
  ASSERT_TRUE(prepare_spill_parent(tmp.path() / "mine" / "deeper"));
  EXPECT_TRUE(fs::is_directory(tmp.path() / "mine" / "deeper"));
}

// The unit is chosen before rounding: 999996 ns is below a millisecond, so it prints as 1000.00 in
// microseconds and not as 1.00ms. Two decimals are rounded, which separates 1.235 ms (1.24) from
// 1.234999 ms (1.23).
TEST(FilePipelineSettings, DurationsAndTimingLine) {
  for (const auto& [ns, text] : std::vector<std::pair<std::uint64_t, std::string>>{
           {2'000'000'000, "2.00s"},
           {1'500'000, "1.50ms"},
           {1'235'000, "1.24ms"},
           {1'234'999, "1.23ms"},
           {999'996, "1000.00\xC2\xB5s"},
           {1'000, "1.00\xC2\xB5s"},
           {999, "999.00ns"},
           {0, "0.00ns"},
           {999'999'999'999'999'999, "1000000000.00s"}}) {
    EXPECT_EQ(format_duration(ns), text) << ns;
  }
  EXPECT_EQ(timing_line(1'500'000, 3'000'000'000), "[quirevane] parallel pipeline: recv_wait=1.50ms write_time=3.00s\n");
}

// GoogleTest makes a new fixture object for each test, so every test starts with a scratch
// directory of its own.
class FilePipeline : public ::testing::Test {
 protected:
  ScratchDir dir;
  // Neither level exists at the start, so a run that spills has to create the parents as well.
  fs::path spill_parent = dir / "spill" / "nested";

  // The mode and the font directory are set on top of the options in the builder passed in, so a
  // mode already set there is replaced.
  Engine make(JitMode mode, EngineBuilder b = EngineBuilder()) {
    b.font_dir(kDejaVuDir).jit_mode(mode);
    return build_engine(std::move(b));
  }

  // Renders the same documents in memory as the reference. EXPECT is used because ASSERT cannot
  // return from a function with a result; on failure the string is empty, which callers can test
  // for.
  std::string expected_bytes(const Engine& e, const std::vector<std::string>& html) {
    auto r = render_many_to_buffer(e, html, "");
    EXPECT_TRUE(r) << r.error().display();
    return r ? std::string(r->begin(), r->end()) : std::string();
  }
};

// Runs 3 modes with 3 thread counts, with and without a spill folder, 18 runs in all. The
// reference is made once per mode, so thread count and spilling must not change a byte.
TEST_F(FilePipeline, BothBranchesGiveTheSameBytesForAnyThreadCountAndSpilling) {
  const std::vector<std::string> html = docs(24);
  for (JitMode mode : {JitMode::Off, JitMode::Plan, JitMode::PlanAndReplay}) {
    const Engine e = make(mode);
    const std::string expected = expected_bytes(e, html);
    // Guards against an empty reference, which would make the comparisons below meaningless.
    ASSERT_FALSE(expected.empty());
    std::uint64_t spilled = 0;
    for (std::size_t threads : {1u, 2u, 8u}) {
      // The limit lasts as long as this object, so it is lifted before the next thread count is
      // set.
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
      for (const bool spill : {false, true}) {
        FilePipelineOptions options;
        options.buffer_cap = 1;  // spill whenever anything is waiting
        if (spill) options.spill_dir = spill_parent;
        FilePipelineStats stats;
        const fs::path out = dir / "out.pdf";
        auto r = run_file_pipeline(e, html, "", out, options, &stats);
        ASSERT_TRUE(r) << r.error().display();
        const std::string got = read_file(out);
        // The pipeline returns the number of bytes it wrote, which must be the size of the file.
        EXPECT_EQ(r.value(), got.size());
        EXPECT_EQ(got, expected) << "mode " << int(mode) << ", " << threads << " threads, spill " << spill;
        spilled += stats.spill_files;
        if (spill && mode == JitMode::PlanAndReplay) {
          EXPECT_TRUE(stats.spill_store);
          EXPECT_TRUE(fs::is_empty(spill_parent)) << "spill files or directory left behind";
        } else {
          EXPECT_FALSE(stats.spill_store);  // spilling only in the replay branch
        }
      }
    }
    // Whether a document has to wait depends on thread timing, so a run without spilling is
    // reported and not failed. The test with a buffer limit of 0 forces the spilling.
    if (mode == JitMode::PlanAndReplay && spilled == 0) {
      std::printf("note: no document arrived out of order, so nothing was spilled\n");
    }
  }
  expect_valid_pdf(dir / "out.pdf");
}

// Pages are made ahead by the jobs and in parallel by the writer; with tags
// and tables (whose ids are shifted per document) the file must still be the
// one the sequential streaming writer makes on one thread.
TEST_F(FilePipeline, TaggedTablesGiveTheSequentialBytesOnAnyThreadCount) {
  std::vector<std::string> html = docs(40);
  // Later documents bring a font, a colour and characters of their own.
  for (std::size_t i = 10; i < html.size(); i += 7) {
    // Documents 10, 17, 24, 31 and 38 get bold text, an opacity and a Greek capital omega, so
    // resources first appear in the middle of the run and not with the first document.
    html[i] += "<p style=\"font-weight:bold;opacity:0.5\">Total \xCE\xA9 " + std::to_string(i) + "</p>";
  }
  for (JitMode mode : {JitMode::Off, JitMode::PlanAndReplay}) {
    EngineBuilder b;
    b.pdf_profile(pdf::PdfProfile::Tagged);
    const Engine e = make(mode, std::move(b));
    std::string expected;
    {
      // While several limits are active TBB applies the smallest, so this one must end with its
      // block or the loops below would also run on one thread.
      tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
      ASSERT_TRUE(render_many_to_writer(e, html, "", dir / "seq.pdf"));
      expected = read_file(dir / "seq.pdf");
    }
    ASSERT_FALSE(expected.empty());
    for (std::size_t threads : {2u, 8u}) {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
      // An unset limit leaves the choice to the pipeline; a limit of 1 makes waiting documents
      // reach it at once.
      for (std::optional<std::size_t> cap : {std::optional<std::size_t>(), std::optional<std::size_t>(1)}) {
        FilePipelineOptions options;
        options.buffer_cap = cap;
        if (mode == JitMode::PlanAndReplay) options.spill_dir = spill_parent;
        auto r = run_file_pipeline(e, html, "", dir / "par.pdf", options);
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_EQ(read_file(dir / "par.pdf"), expected) << "mode " << int(mode) << ", " << threads << " threads";
      }
      // The parallel in-memory merge is a third way to the same file and is held to the same
      // bytes.
      auto merged = render_many_parallel_to_buffer(e, html, "");
      ASSERT_TRUE(merged) << merged.error().display();
      EXPECT_EQ(std::string(merged->begin(), merged->end()), expected) << threads << " threads, merged";
    }
  }
  expect_valid_pdf(dir / "seq.pdf");
}

// A buffer limit of 0 takes timing out of the test, so the file count can be checked exactly: one
// spill file per document, 12 in all.
TEST_F(FilePipeline, EveryDocumentThroughASpillFile) {
  const fs::path debug = dir / "debug.log";
  const std::vector<std::string> html = docs(12);
  std::string expected;
  FilePipelineStats stats;
  {
    // The engine lives in this block and is gone, together with its debug log, before the log is
    // read.
    const Engine e = make(JitMode::PlanAndReplay, EngineBuilder().debug_out(debug));
    expected = expected_bytes(e, html);
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 4);
    FilePipelineOptions options;
    options.buffer_cap = 0;  // a full backlog from the start: everything spills
    options.spill_dir = spill_parent;
    auto r = run_file_pipeline(e, html, "", dir / "s.pdf", options, &stats);
    ASSERT_TRUE(r) << r.error().display();
  }
  EXPECT_EQ(read_file(dir / "s.pdf"), expected);
  EXPECT_EQ(stats.spill_files, html.size());
  // An average above 20 bytes per file shows that the spill files hold real content.
  EXPECT_GT(stats.spill_bytes, 20 * stats.spill_files);
  EXPECT_TRUE(fs::is_empty(spill_parent));
  const auto spills = records_of_type(read_records(debug), "jit.spill");
  // The run writes a single summary record, not one per file, and its totals must agree with the
  // statistics handed back to the caller.
  ASSERT_EQ(spills.size(), 1u);
  EXPECT_EQ(spills[0]["files"], html.size());
  EXPECT_EQ(spills[0]["bytes"], stats.spill_bytes);
}

TEST_F(FilePipeline, EmptyListAndMissingDirectoryLeaveNoFile) {
  const Engine e = make(JitMode::Off);
  const fs::path out = dir / "out.pdf";
  { std::ofstream(out) << "earlier"; }
  // The empty list has to be refused before the output is touched, so the earlier content must
  // survive.
  auto r = render_many_parallel_to_writer(e, {}, "", out);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), EngineError::Kind::NoDocuments);
  EXPECT_EQ(read_file(out), "earlier");
  fs::remove(out);
  // The same call without an existing file shows that a refused run does not create one either;
  // the whole directory must be empty.
  EXPECT_FALSE(render_many_parallel_to_writer(e, {}, "", out));
  EXPECT_TRUE(fs::is_empty(dir.path()));
  // The missing parent of an output file is not created, unlike that of a spill folder; the result
  // is an Io error.
  auto missing = render_many_parallel_to_writer(e, docs(1), "", dir / "no" / "out.pdf");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), EngineError::Kind::Io);
}

TEST_F(FilePipeline, PerformanceRecordsOfTheInMemoryBranch) {
  const fs::path perf = dir / "perf.log";
  {
    // One thread fixes the buffer limit in the record: batch_buffer_cap(1) is 4, the value
    // expected below.
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    const Engine e = make(JitMode::Off, EngineBuilder().perf_out(perf));
    // Removes a timing setting inherited from the shell that runs the tests.
    ScopedEnv timing("QUIREVANE_TIMING", std::nullopt);
    auto r = render_many_parallel_to_writer(e, docs(1), "", dir / "one.pdf");
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(fs::file_size(dir / "one.pdf"), r.value());
  }
  const auto all = read_records(perf);
  std::vector<std::string> batch_spans;
  for (const auto& s : records_of_type(all, "perf.span")) {
    const std::string name = s.value("name", "");
    // rfind with position 0 can match only at the start, so this is a prefix test.
    if (name.rfind("batch.", 0) == 0) {
      batch_spans.push_back(name);
      // These spans measure the whole batch, so they carry no document number.
      EXPECT_TRUE(s["doc_id"].is_null()) << s.dump();
    }
  }
  // The comparison includes the order in which the spans were written, with the total last.
  EXPECT_EQ(batch_spans,
            (std::vector<std::string>{"batch.recv_wait", "batch.send_wait", "batch.write_time", "batch.total"}));
  // The pairs in their order, checked on the record's own text.
  const std::string text = read_file(perf);
  // Whether the one send found the receiver waiting depends on timing.
  const std::regex expected(R"(\{"type":"perf.counts","name":"batch","doc_id":null,"counts":\{"bytes":)" +
                            std::to_string(fs::file_size(dir / "one.pdf")) +
                            R"(,"docs":1,"buffer_cap":4,"send_count":1,"send_blocked":[01],"pending_max":1\}\})");
  EXPECT_TRUE(std::regex_search(text, expected)) << text;
}

TEST_F(FilePipeline, TimingLineOnlyForExactlyOne) {
  const Engine e = make(JitMode::Off);
  const Engine replay = make(JitMode::PlanAndReplay);
  struct Case {
    const Engine* engine;
    const char* value;
    bool printed;
  };
  // The last row has the right value but a replay engine: the timing line belongs to the other
  // branch and must not appear.
  for (const Case& c : {Case{&e, "1", true}, Case{&e, "true", false}, Case{&e, "1 ", false}, Case{&replay, "1", false}}) {
    ScopedEnv timing("QUIREVANE_TIMING", std::string(c.value));
    ::testing::internal::CaptureStderr();
    auto r = render_many_parallel_to_writer(*c.engine, docs(2), "", dir / "t.pdf");
    // The captured text is fetched before the ASSERT, which could otherwise return while stderr is
    // still redirected.
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r) << r.error().display();
    static const std::regex line(
        "\\[quirevane\\] parallel pipeline: recv_wait=[0-9]+\\.[0-9]{2}(s|ms|\xC2\xB5s|ns) "
        "write_time=[0-9]+\\.[0-9]{2}(s|ms|\xC2\xB5s|ns)\n");
    std::smatch m;
    EXPECT_EQ(std::regex_search(err, m, line), c.printed) << c.value << ": " << err;
  }
}

TEST_F(FilePipeline, SpillEnvironmentAndRecord) {
  const fs::path debug = dir / "debug.log";
  const fs::path spill_dir = dir / "from_env" / "deeper";
  {
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    const Engine e = make(JitMode::PlanAndReplay, EngineBuilder().debug_out(debug));
    // "yes" does not count as on, so it is the directory variable alone that turns spilling on
    // here.
    ScopedEnv off("QUIREVANE_JIT_SPILL", std::string("yes"));
    ScopedEnv where("QUIREVANE_JIT_SPILL_DIR", spill_dir.string());
    auto r = render_many_parallel_to_writer(e, docs(3), "", dir / "r.pdf");
    ASSERT_TRUE(r) << r.error().display();
    // The directory (made with its parents) is left empty.
    ASSERT_TRUE(fs::is_directory(spill_dir));
    EXPECT_TRUE(fs::is_empty(spill_dir));

    // In the other modes the spill variables do nothing.
    const Engine off_mode = make(JitMode::Plan);
    // The folder is removed first, so finding it again would mean that Plan mode had prepared it.
    // Both variables are still set at this point.
    fs::remove_all(dir / "from_env");
    ASSERT_TRUE(render_many_parallel_to_writer(off_mode, docs(2), "", dir / "p.pdf"));
    EXPECT_FALSE(fs::exists(dir / "from_env"));
  }
  const auto spills = records_of_type(read_records(debug), "jit.spill");
  ASSERT_EQ(spills.size(), 1u);
  // In order on one thread: nothing spilled, and the record still written.
  EXPECT_EQ(spills[0].dump(), R"({"bytes":0,"files":0,"type":"jit.spill"})");
  // Dumping the parsed record sorts its keys, so the order in which they were written is checked
  // on the raw text.
  EXPECT_NE(read_file(debug).find(R"({"type":"jit.spill","files":0,"bytes":0})"), std::string::npos);
}

// Two runs share one spill folder in which links already occupy plausible file names. Neither run
// may write through a link, remove one or pick up the other's files.
TEST_F(FilePipeline, PlantedLinkAndSharedDirectoryAreSafe) {
  const Engine e = make(JitMode::PlanAndReplay);
  // The folder has to exist before the run so that the links can be placed in it.
  fs::create_directories(spill_parent);
  const fs::path victim = dir / "victim.txt";
  { std::ofstream(victim) << "keep"; }
  for (int i = 0; i < 4; ++i) {
    fs::create_symlink(victim, spill_parent / ("quirevane_spill_" + std::to_string(i) + ".bin"));
  }
  const std::vector<std::string> a = docs(16);
  std::vector<std::string> b = docs(20);
  // The second list is longer and reversed, so the same position holds different documents in the
  // two runs, and a mixed-up spill file would change the output.
  std::reverse(b.begin(), b.end());
  const std::string want_a = expected_bytes(e, a);
  const std::string want_b = expected_bytes(e, b);

  FilePipelineOptions options;
  options.buffer_cap = 0;  // every document spills
  options.spill_dir = spill_parent;
  // Both results start as errors, so a thread that never stored its result would be noticed.
  util::Result<std::uint64_t, EngineError> ra = util::unexpected(EngineError::no_documents());
  util::Result<std::uint64_t, EngineError> rb = ra;
  {
    std::thread ta([&] { ra = run_file_pipeline(e, a, "", dir / "a.pdf", options); });
    std::thread tb([&] { rb = run_file_pipeline(e, b, "", dir / "b.pdf", options); });
    // Each thread writes only its own result, and both are joined before the results are read.
    ta.join();
    tb.join();
  }
  ASSERT_TRUE(ra) << ra.error().display();
  ASSERT_TRUE(rb) << rb.error().display();
  EXPECT_EQ(read_file(dir / "a.pdf"), want_a);
  EXPECT_EQ(read_file(dir / "b.pdf"), want_b);
  EXPECT_EQ(read_file(victim), "keep");
  // Only the planted links remain.
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(spill_parent)) {
    EXPECT_TRUE(entry.is_symlink()) << entry.path();
    ++entries;
  }
  // Exactly the four links made above may remain: a lower count means one was removed, and an
  // entry that is no link fails the check in the loop.
  EXPECT_EQ(entries, 4u);
}

// A failed run must return the sequential error, keep the earlier output file and clear its spill
// files.
TEST_F(FilePipeline, FailureLeavesNoFileAndNoSpillFiles) {
  pdfops::TemplateBindingSpec spec;
  spec.feature_prefix = "qv.feature.";
  spec.default_template_id = "plain";
  spec.by_feature = {{"a", "A"}, {"b", "B"}, {"c", "C"}};
  std::vector<std::string> html = docs(30);
  // Features a and b map to the different templates A and B, so this document cannot be bound to
  // one template. Document 27 has the same conflict with C and A, which gives the workers two
  // failures to meet in either order.
  html[20] = "<div data-qv=\"qv.feature.a=1;qv.feature.b=1\">x</div>";
  html[27] = "<div data-qv=\"qv.feature.c=1;qv.feature.a=1\">y</div>";
  const fs::path out = dir / "f.pdf";
  { std::ofstream(out) << "earlier"; }
  for (JitMode mode : {JitMode::Off, JitMode::PlanAndReplay}) {
    const Engine e = make(mode, EngineBuilder().template_binding(spec));
    // The in-memory render supplies the expected error, so the pipeline must report the same one
    // whichever document fails first on 8 threads.
    auto expected_error = render_many_to_buffer(e, html, "");
    ASSERT_FALSE(expected_error);
    for (std::size_t threads : {1u, 8u}) {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
      FilePipelineOptions options;
      options.buffer_cap = 0;  // every document spills
      options.spill_dir = spill_parent;
      auto r = run_file_pipeline(e, html, "", out, options);
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), expected_error.error()) << int(mode) << " " << threads;
      EXPECT_EQ(read_file(out), "earlier");
      // In the Off mode, which runs first, the spill folder is never made, and is_empty would
      // throw on a missing path.
      if (mode == JitMode::PlanAndReplay) {
        EXPECT_TRUE(fs::is_empty(spill_parent));
      }
    }
  }
  // Listing the directory also catches temporary output under another name: only the earlier file
  // and the spill folder may be there.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"f.pdf", "spill"}));
}

}  // namespace
}  // namespace qv::engine
