/*
 * Implements the operations of a shared log handle. Each recording call returns at once on a null
 * handle, and otherwise changes the shared state inside with_lock, which swallows exceptions and
 * silences the log after one. Performance calls build their text before taking the lock, then
 * update the totals and write the record under one lock. Those totals feed the hot-spot report
 * when the last handle releases the state.
 */
#include "diag/diag_log.h"

#include <cmath>
#include <vector>

#include "diag/detail/log_state.h"
#include "diag/detail/records.h"

namespace qv::diag {

std::string json_escape(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Where char is signed, UTF-8 bytes are negative: they would pass the test below 0x20 and
    // index kHex out of range.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  return out;
}

util::Result<DiagLog, util::IoError> open_log(LogRole role, const std::filesystem::path& path) {
  auto writer = detail::FileWriter::create(path);
  if (!writer) return util::unexpected(std::move(writer).error());
  // Only the performance log needs its path (for the hot-spot report).
  std::filesystem::path kept = role == LogRole::Performance ? path : std::filesystem::path();
  return detail::LogAccess::make(
      std::make_shared<detail::LogState>(role, std::move(kept), std::move(writer).value()));
}

LogRole DiagLog::role() const noexcept { return state_ ? state_->role : LogRole::Debug; }

void DiagLog::write_line(std::string_view text) const noexcept {
  if (!state_) return;
  detail::with_lock(*state_, [&](detail::LogState& s) { s.writer->write_line(text); });
}

void DiagLog::add_count(std::string_view name, std::uint64_t amount) const noexcept {
  if (!state_) return;
  detail::with_lock(*state_,
                    [&](detail::LogState& s) { detail::add_to_counter(s.counters, name, amount); });
}

void DiagLog::perf_span(std::string_view name, std::optional<std::uint64_t> doc_id,
                        double ms) const noexcept {
  if (!state_) return;
  // Built outside the lock because an exception inside with_lock would mark the whole log broken;
  // here a failed allocation costs one record.
  std::string record;
  try {
    record = detail::perf_span_record(name, doc_id, ms);
  } catch (...) {
    return;  // could not even build the text: drop it, the log is untouched
  }
  detail::with_lock(*state_, [&](detail::LogState& s) {
    // A NaN or infinity would poison the total for the rest of the log's life.
    if (std::isfinite(ms)) {
      auto total = s.span_totals.find(name);
      // If the count update below throws after the total has grown, the two maps disagree;
      // with_lock then marks the log broken, so no report is made from them.
      if (total == s.span_totals.end()) total = s.span_totals.emplace(std::string(name), 0.0).first;
      total->second += ms;
      detail::add_to_counter(s.span_counts, name, 1);
    }
    s.writer->write_line(record);
  });
}

void DiagLog::perf_counts(std::string_view group, std::optional<std::uint64_t> doc_id,
                          std::span<const PerfCount> counts) const noexcept {
  if (!state_) return;
  std::string record;
  std::vector<std::string> keys;
  try {
    record = detail::perf_counts_record(group, doc_id, counts);
    keys.reserve(counts.size());
    for (const PerfCount& c : counts) {
      std::string key;
      key.reserve(group.size() + 1 + c.name.size());
      key.append(group).append(".").append(c.name);
      keys.push_back(std::move(key));
    }
  } catch (...) {
    return;
  }
  detail::with_lock(*state_, [&](detail::LogState& s) {
    // keys[i] was built from counts[i], so the indexes match. A name given twice adds up in one
    // counter.
    for (std::size_t i = 0; i < counts.size(); ++i)
      detail::add_to_counter(s.counters, keys[i], counts[i].value);
    s.writer->write_line(record);
  });
}

namespace detail {

void add_to_counter(NameMap<std::uint64_t>& map, std::string_view name, std::uint64_t amount) {
  auto it = map.find(name);
  if (it == map.end()) {
    map.emplace(std::string(name), amount);
  } else {
    // Stops at the maximum instead of wrapping: 5 added to a counter 2 below it gives the maximum,
    // not 2.
    it->second = saturating_add(it->second, amount);
  }
}

LogState::~LogState() {
  if (broken) return;
  if (role == LogRole::Performance) {
    // An exception leaving a destructor would end the program.
    try {
      write_hot_report(*this);
    } catch (...) {
      // A report that cannot be built is skipped; the log itself still closes.
    }
  }
  // Needed here, since the FileWriter destructor, which runs after this body, closes the file
  // without flushing.
  writer->flush();
}

}  // namespace detail
}  // namespace qv::diag
