/*
 * Checks how performance records are formatted and how they are summed up in the hot report beside
 * the log. Spans and counts go to the log in call order, while totals build up in memory;
 * releasing the last handle writes them, largest first, to a second file whose name is derived
 * from the log's path. Tests therefore assign an empty DiagLog before they read the report. The
 * number formatting, the path rule and the stopwatch are also tested by themselves, the stopwatch
 * with a clock that the test sets.
 */
#include "diag/perf.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "test_files.h"

namespace qv::diag {
namespace {

using testing::read_file;
using testing::read_lines;
using testing::ScratchDir;
using json = nlohmann::json;

// On failure this records a test failure and returns a null handle, so the calling test can
// continue without a log.
DiagLog open_perf(const std::filesystem::path& p) {
  auto log = open_performance_log(p);
  EXPECT_TRUE(log.has_value());
  return log ? log.value() : DiagLog();
}

TEST(FormatMs, Table) {
  struct Case {
    double in;
    const char* out;
  };
  const Case cases[] = {
      {12.3456, "12.346"},
      {5, "5.000"},
      {0, "0.000"},
      {1.875, "1.875"},
      {0.0625, "0.062"},  // exact tie: to the even digit
      {0.1875, "0.188"},  // exact tie: to the even digit
      {1e20, "100000000000000000000.000"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_ms(c.in), c.out) << c.in;
  // The largest double has 309 digits before the point, and ".000" adds 4. The length check would
  // reveal text cut short by too small a buffer.
  EXPECT_EQ(format_ms(std::numeric_limits<double>::max()).size(), 309u + 4u);
}

TEST(HotReportPath, Table) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Only the last extension is replaced: "run.perf.jsonl" loses ".jsonl" and keeps ".perf". In
  // ".hidden" the sole dot comes first, so nothing is left before "_hot.log". A name that is
  // missing or not valid UTF-8 gives way to a fixed one, but its directory is kept.
  const Case cases[] = {
      {"logs/run.perf.jsonl", "logs/run.perf_hot.log"},
      {"perf", "perf_hot.log"},
      {"quirevane_perf.log", "quirevane_perf_hot.log"},
      {"/tmp/a/p.log", "/tmp/a/p_hot.log"},
      {"dir.x/name", "dir.x/name_hot.log"},  // only the file name is cut
      {".hidden", "_hot.log"},
      {"logs/\xff\xfe.log", "logs/quirevane_perf_hot.log"},      // not valid text
      {"logs/\xed\xa0\x80.log", "logs/quirevane_perf_hot.log"},  // encoded surrogate
      {"logs/", "logs/quirevane_perf_hot.log"},                  // no file name
      {"logs/caf\xc3\xa9.log", "logs/caf\xc3\xa9_hot.log"},
  };
  for (const Case& c : cases) EXPECT_EQ(hot_report_path(c.in).native(), c.out) << c.in;
}

TEST(PerfSpan, RecordsAndHotReport) {
  ScratchDir dir;
  const auto path = dir / "run.perf.jsonl";
  DiagLog perf = open_perf(path);
  EXPECT_EQ(perf.role(), LogRole::Performance);
  // Totals are kept by name and ignore the document id. These two spans, one with id 3 and one
  // without, add up to 1.25 + 2.5 = 3.750 with an average of 1.875.
  perf.perf_span("layout.text.wrap", 3, 1.25);
  perf.perf_span("layout.text.wrap", std::nullopt, 2.5);
  perf.perf_span("q\"name", 7, 0.5);
  perf.perf_span("q\"name", 7, 0.25);
  // The NaN span still gets its record, with null as the time, but adds neither time nor count to
  // the total. The next span alone makes 4.000 with count 1, enough for rank 1 ahead of 3.750.
  perf.perf_span("broken.clock", 1, std::numeric_limits<double>::quiet_NaN());
  perf.perf_span("broken.clock", 1, 4.0);
  perf = DiagLog();

  EXPECT_EQ(read_lines(path), (std::vector<std::string>{
      R"({"type":"perf.span","name":"layout.text.wrap","doc_id":3,"unit":"ms","ms":1.250})",
      R"({"type":"perf.span","name":"layout.text.wrap","doc_id":null,"unit":"ms","ms":2.500})",
      R"({"type":"perf.span","name":"q\"name","doc_id":7,"unit":"ms","ms":0.500})",
      R"({"type":"perf.span","name":"q\"name","doc_id":7,"unit":"ms","ms":0.250})",
      R"({"type":"perf.span","name":"broken.clock","doc_id":1,"unit":"ms","ms":null})",
      R"({"type":"perf.span","name":"broken.clock","doc_id":1,"unit":"ms","ms":4.000})",
  }));
  // The quoted name is totalled under its raw form; the NaN stays out of the total.
  EXPECT_EQ(read_lines(dir / "run.perf_hot.log"), (std::vector<std::string>{
      R"({"type":"perf.hot.span","rank":1,"name":"broken.clock","unit":"ms","agg":"sum","ms":4.000,"count":1,"avg_ms":4.000})",
      R"({"type":"perf.hot.span","rank":2,"name":"layout.text.wrap","unit":"ms","agg":"sum","ms":3.750,"count":2,"avg_ms":1.875})",
      R"({"type":"perf.hot.span","rank":3,"name":"q\"name","unit":"ms","agg":"sum","ms":0.750,"count":2,"avg_ms":0.375})",
  }));
}

TEST(PerfCounts, RecordsAndSummedCounters) {
  ScratchDir dir;
  const auto path = dir / "perf.log";
  DiagLog perf = open_perf(path);
  // A counter is totalled under the group name, a dot and its own name. "items" gets 4 here, then
  // 1 and 10 from a call that repeats the key, so layout.flex.counts.items reaches 15.
  perf.perf_counts("layout.flex.counts", std::nullopt, {{"items", 4}, {"lines", 2}});
  perf.perf_counts("layout.flex.counts", 2, {{"items", 1}, {"items", 10}});  // both written
  // A group without counters still writes a record with an empty object, but adds no row to the
  // hot report.
  perf.perf_counts("empty", 5, {});
  // The record lists both values as given, while the total stays at the maximum instead of
  // wrapping to 0, and so ranks first.
  const std::vector<PerfCount> big = {{"n\tx", UINT64_MAX}, {"n\tx", 1}};
  perf.perf_counts("sat", std::nullopt, big);
  perf = DiagLog();

  EXPECT_EQ(read_lines(path), (std::vector<std::string>{
      R"({"type":"perf.counts","name":"layout.flex.counts","doc_id":null,"counts":{"items":4,"lines":2}})",
      R"({"type":"perf.counts","name":"layout.flex.counts","doc_id":2,"counts":{"items":1,"items":10}})",
      R"({"type":"perf.counts","name":"empty","doc_id":5,"counts":{}})",
      R"({"type":"perf.counts","name":"sat","doc_id":null,"counts":{"n\tx":18446744073709551615,"n\tx":1}})",
  }));
  EXPECT_EQ(read_lines(dir / "perf_hot.log"), (std::vector<std::string>{
      R"({"type":"perf.hot.count","rank":1,"name":"sat.n\tx","value":18446744073709551615})",
      R"({"type":"perf.hot.count","rank":2,"name":"layout.flex.counts.items","value":15})",
      R"({"type":"perf.hot.count","rank":3,"name":"layout.flex.counts.lines","value":2})",
  }));
}

TEST(HotReport, KeepsTheHundredLargestOfEachKind) {
  ScratchDir dir;
  DiagLog perf = open_perf(dir / "perf.log");
  // 150 distinct names of each kind exceed the 100 rows kept, and both kinds count up with i, so i
  // from 149 down to 50 must remain.
  for (int i = 0; i < 150; ++i) {
    perf.perf_span("span." + std::to_string(i), std::nullopt, i * 0.5);
    perf.perf_counts("c", std::nullopt, {{"n" + std::to_string(i), static_cast<std::uint64_t>(i)}});
  }
  perf = DiagLog();
  const auto lines = read_lines(dir / "perf_hot.log");
  ASSERT_EQ(lines.size(), 200u);
  for (int r = 0; r < 100; ++r) {
    json span = json::parse(lines[r]);
    EXPECT_EQ(span["type"], "perf.hot.span");
    EXPECT_EQ(span["rank"], r + 1);
    EXPECT_EQ(span["name"], "span." + std::to_string(149 - r));
    // All span rows come before the count rows, so the counts begin at index 100 and their rank
    // starts again at 1.
    json count = json::parse(lines[100 + r]);
    EXPECT_EQ(count["type"], "perf.hot.count");
    EXPECT_EQ(count["rank"], r + 1);
    EXPECT_EQ(count["value"], 149 - r);
  }
}

TEST(HotReport, EmptyReportStillCreatesTheFileAndReplacesAnOldOne) {
  ScratchDir dir;
  {
    std::ofstream(dir / "perf_hot.log") << "stale\n";
  }
  DiagLog perf = open_perf(dir / "perf.log");
  EXPECT_TRUE(std::filesystem::exists(dir / "perf.log"));
  // Nothing was recorded, yet the release still writes the report: empty, with the stale line
  // gone.
  perf = DiagLog();
  EXPECT_TRUE(std::filesystem::exists(dir / "perf_hot.log"));
  EXPECT_EQ(read_file(dir / "perf_hot.log"), "");
  // A debug log writes no report.
  auto debug = open_debug_log(dir / "jit.log");
  ASSERT_TRUE(debug.has_value());
  // No copy of this handle was made, so the assignment releases the debug log.
  debug.value() = DiagLog();
  EXPECT_FALSE(std::filesystem::exists(dir / "jit_hot.log"));
}

TEST(DebugSummary, FlushesThePerformanceLog) {
  ScratchDir dir;
  DiagLog perf = open_perf(dir / "perf.log");
  perf.perf_span("raster", 0, 1.0);
  EXPECT_EQ(read_file(dir / "perf.log"), "");
  // A null debug log must not stop the performance log from being flushed. The handle stays open
  // until after the check, so the line cannot come from its release.
  write_debug_summary(DiagLog(), perf, "render_image_pages");
  EXPECT_EQ(read_lines(dir / "perf.log").size(), 1u);
}

std::atomic<std::int64_t> fake_ns{0};
// The stopwatch takes a plain function pointer, which cannot carry state, so the fake time lives
// in a global.
std::chrono::nanoseconds fake_now() noexcept { return std::chrono::nanoseconds(fake_ns.load()); }

TEST(Stopwatch, MeasuresWithAnInjectedClock) {
  // Starting well above zero shows that the stopwatch subtracts its start time and does not report
  // the clock's raw value.
  fake_ns = 5'000'000'000;
  Stopwatch watch(&fake_now);
  EXPECT_EQ(watch.elapsed_ms(), 0.0);
  fake_ns += 1'250'000;
  EXPECT_EQ(watch.elapsed_ms(), 1.25);
  // Time runs on from the same start: 1.25 ms plus 2 seconds make 2001.25 ms, so reading the watch
  // does not reset it.
  fake_ns += 2'000'000'000;
  EXPECT_EQ(format_ms(watch.elapsed_ms()), "2001.250");
  EXPECT_EQ(duration_ms(std::chrono::nanoseconds(2'500'000)), 2.5);

  Stopwatch real;
  EXPECT_GE(real.elapsed_ms(), 0.0);
}

}  // namespace
}  // namespace qv::diag
