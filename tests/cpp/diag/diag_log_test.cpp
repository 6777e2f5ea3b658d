/*
 * Writes records through DiagLog handles into a scratch directory, then reads the files back and
 * compares their exact text. Copies of a handle share one log with one buffer and one set of
 * counters, so a test that wants its records on disk must first write a debug summary or replace
 * the last handle with an empty one. Further tests make the file refuse bytes, interrupt an
 * operation that holds the lock, and let several threads write at once. The JSON escaping tests
 * need no file and check the function directly.
 */
#include "diag/diag_log.h"

#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "diag/perf.h"
#include "test_files.h"
// The broken-log test needs to make an operation fail while it holds the lock;
// nothing outside this folder's tests reaches into detail/.
#include "diag/detail/log_state.h"

namespace qv::diag {
namespace {

using testing::read_file;
using testing::read_lines;
using testing::ScratchDir;
using json = nlohmann::json;

// Uses EXPECT because ASSERT macros work only in functions returning void. If opening fails the
// caller gets a null handle, which ignores writes, so the test goes on to fail at its own
// comparisons instead of crashing here.
DiagLog open_debug(const std::filesystem::path& p) {
  auto log = open_debug_log(p);
  EXPECT_TRUE(log.has_value());
  return log ? log.value() : DiagLog();
}

TEST(JsonEscape, Table) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {"plain text 123", "plain text 123"},
      {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"\\n", "\\\\n"},  // backslash and n, not a line feed
      {std::string(1, '\0'), "\\u0000"},
      {"\f", "\\u000c"},
      {"\b\x1b\x1f", "\\u0008\\u001b\\u001f"},
      {"\x7f", "\x7f"},
      {"line\xe2\x80\xa8sep", "line\xe2\x80\xa8sep"},  // U+2028
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},        // emoji
  };
  for (const Case& c : cases) EXPECT_EQ(json_escape(c.in), c.out) << "input: " << c.in;
}

TEST(JsonEscape, EveryAsciiCharacterRoundTripsThroughAJsonParser) {
  std::string all;
  // Appending one char at a time keeps the NUL at position 0; building the text from a C string
  // would stop there.
  for (int c = 0; c < 128; ++c) all += static_cast<char>(c);
  all += "\xc3\xa9\xe2\x80\xa8";
  // The escape function returns only the inside of a JSON string, so the quotes are added here
  // before parsing.
  const std::string literal = "\"" + json_escape(all) + "\"";
  // A log holds one record per line, so a raw line feed inside a string would cut its record in
  // two.
  EXPECT_EQ(literal.find('\n'), std::string::npos);
  json parsed = json::parse(literal);
  EXPECT_EQ(parsed.get<std::string>(), all);
}

TEST(DiagLog, NullHandleDoesNothing) {
  DiagLog none;
  EXPECT_FALSE(none);
  none.write_line("{}");
  none.add_count("x", 1);
  none.perf_span("s", 1, 2.0);
  none.perf_counts("g", std::nullopt, {{"a", 1}});
  // Both logs may be null at once. Nothing is checked afterwards: the test passes if none of these
  // calls crashes.
  write_debug_summary(none, none, "render_to_buffer");
}

TEST(DiagLog, OpenFailsInMissingDirectory) {
  ScratchDir dir;
  auto log = open_debug_log(dir / "missing/sub/x.log");
  ASSERT_FALSE(log.has_value());
  EXPECT_EQ(log.error().kind, util::IoErrorKind::NotFound);
  EXPECT_FALSE(log.error().message.empty());
  EXPECT_FALSE(open_performance_log(dir.path()).has_value());  // a directory
}

TEST(DiagLog, OpenTruncatesAndRecordsReachTheFileAtSummaryOrRelease) {
  ScratchDir dir;
  const auto path = dir / "jit.log";
  {
    // The temporary stream closes at the end of this statement, so the old content is on disk
    // before the log opens the same path.
    std::ofstream(path) << "old content\n";
  }
  DiagLog log = open_debug(path);
  EXPECT_TRUE(log);
  EXPECT_EQ(log.role(), LogRole::Debug);
  EXPECT_EQ(read_file(path), "");  // truncated on open
  log.write_line(R"({"type":"a"})");
  EXPECT_EQ(read_file(path), "");  // buffered, no flush per record
  write_debug_summary(log, DiagLog(), "render_to_buffer");
  EXPECT_EQ(read_file(path),
            "{\"type\":\"a\"}\n{\"type\":\"debug.summary\",\"context\":\"render_to_buffer\","
            "\"counts\":{}}\n");
  log.write_line(R"({"type":"b"})");
  // Replacing one of two handles must not close the log. Record "b" therefore stays in the buffer
  // and the file still has the two lines from the summary; it arrives once the second handle goes
  // too.
  DiagLog copy = log;
  log = DiagLog();
  EXPECT_EQ(read_lines(path).size(), 2u);  // a copy still holds the log
  copy = DiagLog();
  EXPECT_EQ(read_lines(path).back(), R"({"type":"b"})");
}

TEST(DiagLog, RecordLargerThanTheBufferIsWrittenWhole) {
  ScratchDir dir;
  const auto path = dir / "big.log";
  DiagLog log = open_debug(path);
  const std::string big = "{\"type\":\"big\",\"text\":\"" + std::string(20000, 'x') + "\"}";
  // A small record goes first so the buffer is not empty when the big one arrives. The bytes
  // already waiting must reach the file ahead of it, or the lines would change order.
  log.write_line(R"({"type":"small"})");
  log.write_line(big);
  log.write_line(R"({"type":"after"})");
  log = DiagLog();
  const auto lines = read_lines(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], R"({"type":"small"})");
  EXPECT_EQ(lines[1], big);
  EXPECT_EQ(lines[2], R"({"type":"after"})");
}

TEST(DebugSummary, CountersSaturateSortBytewiseAndDrain) {
  ScratchDir dir;
  const auto path = dir / "jit.log";
  DiagLog log = open_debug(path);
  log.add_count("b", 1);
  log.add_count("ab", 2);
  log.add_count("a", 3);
  log.add_count("Z", 1);               // upper case sorts before lower case
  log.add_count("\xc3\xa9", 1);        // é: its first byte is above every ASCII letter
  log.add_count("sat", 5);
  log.add_count("sat", UINT64_MAX);    // saturates, does not wrap to 4
  log.add_count("zero", 0);            // listed with 0
  // The copy is a temporary, yet its count remains: "a" had 3 and is listed with 4 below.
  DiagLog(log).add_count("a", 1);      // copies share the counters
  log.add_count("quote\"name", 1);
  write_debug_summary(log, DiagLog(), "ctx \"x\"");
  // Nothing was counted since the summary before it, so this one must list no counters. Writing a
  // summary empties them, and "later" then appears alone in the third.
  write_debug_summary(log, DiagLog(), "render_image_pages");
  log.add_count("later", 7);
  write_debug_summary(log, DiagLog(), "render_many_to_buffer");

  const auto lines = read_lines(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "{\"type\":\"debug.summary\",\"context\":\"ctx \\\"x\\\"\",\"counts\":{\"Z\":1,"
            "\"a\":4,\"ab\":2,\"b\":1,\"quote\\\"name\":1,\"sat\":18446744073709551615,"
            "\"zero\":0,\"\xc3\xa9\":1}}");
  EXPECT_EQ(lines[1], R"({"type":"debug.summary","context":"render_image_pages","counts":{}})");
  EXPECT_EQ(lines[2],
            R"({"type":"debug.summary","context":"render_many_to_buffer","counts":{"later":7}})");
  for (const auto& line : lines) EXPECT_TRUE(json::accept(line)) << line;
  // Reading the value back as an unsigned 64-bit integer shows that it was written with all its
  // digits; a double could not hold it exactly.
  EXPECT_EQ(json::parse(lines[0])["counts"]["sat"].get<std::uint64_t>(), UINT64_MAX);
}

TEST(DiagLog, WriteErrorDropsSilentlyAndLaterWritesSucceed) {
  ScratchDir dir;
  const auto path = dir / "jit.log";
  DiagLog log = open_debug(path);

  // Refuse every byte through the file-size limit, as a full disk would.
  struct sigaction ignore {}, previous {};
  // The default action of SIGXFSZ ends the process. With the signal ignored, a write past the
  // limit fails with an error instead, which is the case under test.
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit tight = old_limit;
  // Only the soft limit is lowered, since an unprivileged process may raise that again up to the
  // hard limit. At 0 no file can grow by even one byte.
  tight.rlim_cur = 0;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);

  log.write_line(R"({"type":"during"})");
  // The summary forces a flush while writing is refused. The call reports nothing, and the log has
  // to remain usable.
  write_debug_summary(log, DiagLog(), "refused");
  // Far more than the buffer holds: records that find it full are dropped.
  for (int i = 0; i < 1000; ++i) log.write_line(R"({"type":"dropped","padding":"................"})");
  const std::string during = read_file(path);

  // The limit covers the whole process, so it is lifted before the results are checked; otherwise
  // it would also hit any other file the test program writes to.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old_limit), 0);
  ::sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_EQ(during, "");

  log.write_line(R"({"type":"after"})");
  write_debug_summary(log, DiagLog(), "accepted");
  const auto lines = read_lines(path);
  // What survives from the refused period is left open: some buffered records may still appear.
  // The test requires that each line is complete JSON and that the last two are the ones written
  // after the limit was lifted.
  ASSERT_FALSE(lines.empty());
  for (const auto& line : lines) EXPECT_TRUE(json::accept(line)) << line;
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], R"({"type":"after"})");
  EXPECT_EQ(lines.back(), R"({"type":"debug.summary","context":"accepted","counts":{}})");
}

TEST(DiagLog, BrokenLogDropsEverythingLaterButTheOtherLogWorks) {
  ScratchDir dir;
  DiagLog debug = open_debug(dir / "jit.log");
  auto perf_opened = open_performance_log(dir / "perf.log");
  ASSERT_TRUE(perf_opened.has_value());
  DiagLog perf = std::move(perf_opened).value();
  // This record is still in the buffer when the log breaks, and it must be lost as well: the file
  // is expected to be empty at the end.
  debug.write_line(R"({"type":"before"})");
  perf.perf_span("kept", std::nullopt, 1.0);

  DiagLog broken_perf = open_performance_log(dir / "broken.log").value();
  broken_perf.perf_span("lost", std::nullopt, 1.0);

  // An operation interrupted half-way while holding the lock.
  auto interrupt = [](const DiagLog& log) {
    // Nothing here catches the exception, so with_lock has to keep it from reaching the test. It
    // is thrown after the counter was changed, which leaves the state half updated, and the log
    // must refuse all work from then on.
    detail::with_lock(*detail::LogAccess::state(log), [](detail::LogState& s) {
      s.counters["half"] = 1;
      throw std::runtime_error("interrupted");
    });
  };
  interrupt(debug);
  interrupt(broken_perf);

  debug.write_line(R"({"type":"after"})");
  debug.add_count("after", 1);
  broken_perf.perf_span("lost", std::nullopt, 1.0);
  // A broken debug log is passed together with a working performance log; the first must not keep
  // the second from being written.
  write_debug_summary(debug, perf, "render_to_buffer");
  debug = DiagLog();
  broken_perf = DiagLog();
  perf = DiagLog();

  EXPECT_EQ(read_file(dir / "jit.log"), "");  // never written again, not even at release
  // The hot report is named after the log, so broken.log would have produced broken_hot.log. A
  // broken performance log skips that report at release.
  EXPECT_FALSE(std::filesystem::exists(dir / "broken_hot.log"));
  EXPECT_EQ(read_file(dir / "broken.log"), "");
  EXPECT_EQ(read_lines(dir / "perf.log").size(), 1u);
  EXPECT_EQ(read_lines(dir / "perf_hot.log").size(), 1u);
}

TEST(DiagLog, ConcurrentWritersNeverInterleaveLines) {
  ScratchDir dir;
  const auto path = dir / "jit.log";
  DiagLog log = open_debug(path);
  constexpr int kThreads = 8;
  constexpr int kLines = 400;
  {
    // The vector is destroyed at the end of this block and each jthread joins in its destructor,
    // so all lines and counts are in before the summary is written.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // The handle is captured by value: each thread owns a copy, and all of them lead to the same
      // log.
      threads.emplace_back([log, t] {
        for (int i = 0; i < kLines; ++i) {
          // Lengths vary so lines straddle buffer boundaries; some exceed it.
          const std::size_t pad = (i % 50 == 0) ? 9000 : static_cast<std::size_t>(i * 7 % 300);
          log.write_line("{\"type\":\"t\",\"thread\":" + std::to_string(t) +
                         ",\"i\":" + std::to_string(i) + ",\"pad\":\"" +
                         std::string(pad, 'a' + t) + "\"}");
          log.add_count("lines", 1);
        }
      });
    }
  }
  write_debug_summary(log, DiagLog(), "render_many_to_buffer");
  const auto lines = read_lines(path);
  // 8 threads with 400 lines each give 3200 records, and the summary is one more: 3201.
  ASSERT_EQ(lines.size(), kThreads * kLines + 1u);
  std::vector<int> next(kThreads, 0);
  // The bound leaves out the last line, which is the summary and has no thread field.
  for (std::size_t n = 0; n + 1 < lines.size(); ++n) {
    json record = json::parse(lines[n]);  // throws on an interleaved line
    const int t = record["thread"].get<int>();
    EXPECT_EQ(record["i"].get<int>(), next[t]++);  // each thread's order is kept
    const std::string pad = record["pad"].get<std::string>();
    // Each thread pads with its own letter, thread 0 with 'a' and thread 7 with 'h', so a foreign
    // letter would show mixed records even where the JSON still parses.
    EXPECT_EQ(pad.find_first_not_of(static_cast<char>('a' + t)), std::string::npos);
  }
  EXPECT_EQ(json::parse(lines.back())["counts"]["lines"].get<int>(), kThreads * kLines);
}

}  // namespace
}  // namespace qv::diag
