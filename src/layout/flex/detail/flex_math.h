#pragma once
// Small helpers shared by the flex container and the inline-block row.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string_view>

#include "canvas/geometry.h"
#include "diag/diag_log.h"
#include "layout/recorder.h"
#include "style/record/values.h"

namespace qv::layout::detail {

using canvas::Pt;

inline Pt flex_max0(Pt v) { return v < Pt() ? Pt() : v; }

// A count as the signed 32-bit factor the sizing rules multiply and divide
// by; counts beyond that range saturate.
inline std::int32_t count32(std::size_t n) {
  constexpr std::size_t top = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(n > top ? top : n);
}

// gap × (n − 1), saturating; 0 for fewer than two entries.
inline Pt gaps_total(Pt gap, std::size_t n) {
  if (n < 2) return Pt();
  return Pt::from_milli(__int128{gap.to_milli()} * count32(n - 1));
}

// A cross size (height) that is neither a length nor a percentage: the
// item's own content decides it.
inline bool has_own_height(const style::Length& l) {
  using K = style::Length::Kind;
  return l.kind != K::Auto && l.kind != K::Inherit && l.kind != K::Initial && l.kind != K::NotSet;
}

// One counts record into the calling thread's recorder, if it holds one.
inline void write_layout_counts(std::string_view name, std::initializer_list<diag::PerfCount> counts) {
  const auto recorder = current_layout_recorder();
  if (recorder) recorder->perf_log.perf_counts(name, recorder->doc_id, counts);
}

}  // namespace qv::layout::detail
