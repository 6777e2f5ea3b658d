/*
 * Turns timings and counts into one-line JSON records and writes the two reports drawn from a
 * log's accumulated state. The debug summary empties the counters under the log's lock and writes
 * them to that same log, while the hot report only reads the state and goes to a file of its own.
 * The record builders are plain string functions: names pass through json_escape and numbers
 * through append_u64 or format_ms. write_hot_report takes no lock, so its caller has to keep the
 * state unchanged while it runs.
 */
#include "diag/perf.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <vector>

#include "diag/detail/log_state.h"
#include "diag/detail/records.h"

namespace qv::diag {
namespace {

constexpr std::string_view kDefaultPerfLogName = "quirevane_perf.log";
// The limit holds for spans and counters separately: 3 spans and 250 counters give a report of 103
// lines.
constexpr std::size_t kHotEntries = 100;

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t len;
    std::uint32_t cp;
    if (b0 < 0x80) {
      ++i;
      continue;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      // Lead bytes 0xC0 and 0xC1 are left out because they could only start overlong forms. The
      // smallest lead, 0xC2, already gives 2 << 6 = 0x80, so two-byte forms need no range check
      // below.
      len = 2;
      cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      cp = b0 & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the string is refused here, before the loop reads its
    // continuation bytes. i is below s.size(), so the subtraction cannot wrap.
    if (s.size() - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    // The lead byte alone does not settle these cases: E0 80 80 decodes to 0 (overlong), ED A0 80
    // to 0xD800 (a surrogate) and F4 90 80 80 to 0x110000 (too large).
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

}  // namespace

std::string format_ms(double ms) {
  if (!std::isfinite(ms)) return "null";
  // Fixed notation of the largest double needs 309 integer digits.
  char buf[400];
  // The longest output is a sign, 309 digits, the point and 3 decimals, 314 characters, so the
  // call cannot run out of room and res.ec goes unchecked. to_chars writes no terminating null,
  // hence the string is built from the pointer range.
  auto res = std::to_chars(buf, buf + sizeof buf, ms, std::chars_format::fixed, 3);
  return std::string(buf, res.ptr);
}

std::filesystem::path hot_report_path(const std::filesystem::path& perf_log_path) {
  std::string name = perf_log_path.filename().native();
  if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name))
    name = std::string(kDefaultPerfLogName);
  // A name without a full stop is kept whole (run -> run_hot.log), and one whose only full stop
  // comes first is emptied (.log -> _hot.log).
  if (auto dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
  name += "_hot.log";
  return perf_log_path.parent_path() / name;
}

std::chrono::nanoseconds steady_now() noexcept {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

double duration_ms(std::chrono::nanoseconds d) noexcept {
  // The cast truncates, so both parts carry the sign of d. 1234567890 ns splits into 1 s and
  // 234567890 ns and gives 1234.56789, which format_ms writes as "1234.568".
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(d);
  const auto nanos = d - secs;
  return (static_cast<double>(secs.count()) + static_cast<double>(nanos.count()) / 1e9) * 1000.0;
}

void write_debug_summary(const DiagLog& debug_log, const DiagLog& perf_log,
                         std::string_view context) noexcept {
  if (detail::LogState* debug = detail::LogAccess::state(debug_log)) {
    detail::with_lock(*debug, [&](detail::LogState& s) {
      std::vector<std::pair<std::string, std::uint64_t>> counts;
      counts.reserve(s.counters.size());
      detail::NameMap<std::uint64_t> taken;
      // Swapping under the lock empties the log's counters in one step, so a count added
      // afterwards belongs to the next summary.
      taken.swap(s.counters);
      for (auto& entry : taken) counts.emplace_back(entry.first, entry.second);
      // std::string compares bytes as unsigned char; a prefix sorts first.
      std::sort(counts.begin(), counts.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
      // The record is written even when there were no counters; its "counts" object is then empty.
      s.writer->write_line(detail::debug_summary_record(context, counts));
    });
    detail::with_lock(*debug, [](detail::LogState& s) { s.writer->flush(); });
  }
  if (detail::LogState* perf = detail::LogAccess::state(perf_log)) {
    detail::with_lock(*perf, [](detail::LogState& s) { s.writer->flush(); });
  }
}

namespace detail {
namespace {

// Largest first; NaN (never stored, but never trusted either) sorts last so the
// order stays strict. Equal values fall back to the name, keeping the report
// the same from run to run.
template <typename V>
bool ranks_before(const std::pair<const std::string*, V>& a,
                  const std::pair<const std::string*, V>& b) {
  if constexpr (std::is_floating_point_v<V>) {
    const bool a_nan = std::isnan(a.second), b_nan = std::isnan(b.second);
    // Without this test a NaN would compare as equivalent to every number, which breaks the strict
    // weak ordering that partial_sort requires. Two NaNs fall through to the name.
    if (a_nan != b_nan) return b_nan;
    if (!a_nan && a.second != b.second) return a.second > b.second;
  } else {
    if (a.second != b.second) return a.second > b.second;
  }
  return *a.first < *b.first;
}

// The result points at the map's own keys instead of copying them, so it may be used only while
// the map is neither changed nor destroyed.
template <typename V>
std::vector<std::pair<const std::string*, V>> top_entries(const NameMap<V>& map) {
  std::vector<std::pair<const std::string*, V>> entries;
  entries.reserve(map.size());
  for (const auto& [name, value] : map) entries.emplace_back(&name, value);
  const std::size_t keep = std::min(entries.size(), kHotEntries);
  // Only the first `keep` places end up sorted; the rest are left in no particular order and are
  // cut off by the resize.
  std::partial_sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(keep),
                    entries.end(), ranks_before<V>);
  entries.resize(keep);
  return entries;
}

}  // namespace

void write_hot_report(const LogState& state) {
  // Creating the writer truncates the file, so each report replaces the one before. If the file
  // cannot be opened, the report is dropped without an error.
  auto writer = FileWriter::create(hot_report_path(state.path));
  if (!writer) return;
  FileWriter& out = *writer.value();
  std::uint64_t rank = 0;
  for (const auto& [name, total] : top_entries(state.span_totals)) {
    auto count = state.span_counts.find(*name);
    // A span with a total but no recorded count is reported with count 0, for which
    // hot_span_record writes an average of 0.000 instead of dividing by zero.
    const std::uint64_t n = count == state.span_counts.end() ? 0 : count->second;
    out.write_line(hot_span_record(++rank, *name, total, n));
  }
  // Counters are ranked on their own, starting again at 1.
  rank = 0;
  for (const auto& [name, value] : top_entries(state.counters))
    out.write_line(hot_count_record(++rank, *name, value));
  // FileWriter's destructor only closes the descriptor, so lines still in its buffer would be lost
  // without this call.
  out.flush();
}

void append_u64(std::string& out, std::uint64_t value) {
  // The largest 64-bit value has 20 digits, so the conversion always fits.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

void append_doc_id(std::string& out, std::optional<std::uint64_t> doc_id) {
  if (doc_id) {
    append_u64(out, *doc_id);
  } else {
    out += "null";
  }
}

std::string perf_span_record(std::string_view name, std::optional<std::uint64_t> doc_id,
                             double ms) {
  std::string r = R"({"type":"perf.span","name":")";
  r += json_escape(name);
  r += R"(","doc_id":)";
  append_doc_id(r, doc_id);
  r += R"(,"unit":"ms","ms":)";
  r += format_ms(ms);
  r += '}';
  return r;
}

std::string perf_counts_record(std::string_view group, std::optional<std::uint64_t> doc_id,
                               std::span<const PerfCount> counts) {
  std::string r = R"({"type":"perf.counts","name":")";
  r += json_escape(group);
  r += R"(","doc_id":)";
  append_doc_id(r, doc_id);
  r += R"(,"counts":{)";
  bool first = true;
  for (const PerfCount& c : counts) {
    // The comma goes before every entry but the first: a=1 and b=2 give "a":1,"b":2.
    if (!first) r += ',';
    first = false;
    r += '"';
    r += json_escape(c.name);
    r += "\":";
    append_u64(r, c.value);
  }
  r += "}}";
  return r;
}

std::string hot_span_record(std::uint64_t rank, std::string_view name, double total_ms,
                            std::uint64_t count) {
  std::string r = R"({"type":"perf.hot.span","rank":)";
  append_u64(r, rank);
  r += R"(,"name":")";
  r += json_escape(name);
  r += R"(","unit":"ms","agg":"sum","ms":)";
  r += format_ms(total_ms);
  r += R"(,"count":)";
  append_u64(r, count);
  r += R"(,"avg_ms":)";
  // A total of 10 ms over 4 calls gives "2.500".
  r += format_ms(count == 0 ? 0.0 : total_ms / static_cast<double>(count));
  r += '}';
  return r;
}

std::string hot_count_record(std::uint64_t rank, std::string_view name, std::uint64_t value) {
  std::string r = R"({"type":"perf.hot.count","rank":)";
  append_u64(r, rank);
  r += R"(,"name":")";
  r += json_escape(name);
  r += R"(","value":)";
  append_u64(r, value);
  r += '}';
  return r;
}

// Writes the counts in the order given; write_debug_summary has already sorted them.
std::string debug_summary_record(std::string_view context,
                                 const std::vector<std::pair<std::string, std::uint64_t>>& counts) {
  std::string r = R"({"type":"debug.summary","context":")";
  r += json_escape(context);
  r += R"(","counts":{)";
  bool first = true;
  for (const auto& [name, value] : counts) {
    if (!first) r += ',';
    first = false;
    r += '"';
    r += json_escape(name);
    r += "\":";
    append_u64(r, value);
  }
  r += "}}";
  return r;
}

}  // namespace detail
}  // namespace qv::diag
