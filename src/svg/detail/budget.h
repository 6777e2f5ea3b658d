#pragma once
// Per-document caps of the SVG reader. Past a cap the rest of the work is
// dropped and the document is marked truncated; no input can make the walk
// unbounded in time, memory or stack.

#include <cstddef>
#include <cstdint>

namespace qv::svg::detail {

// Elements plus `use` hops on one walk path.
inline constexpr std::size_t kMaxNesting = 256;
inline constexpr std::uint64_t kMaxElementVisits = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kMaxPathSegments = std::uint64_t{1} << 22;  // clip outlines included
inline constexpr std::uint64_t kMaxRuleSteps = std::uint64_t{1} << 24;
// What `use` may add beyond the document itself: a few thousand reused
// icons, not the powers of ten that nested fan-out reaches from a few
// kilobytes of text.
inline constexpr std::uint64_t kUseVisitAllowance = std::uint64_t{1} << 16;
inline constexpr std::uint64_t kUseSegmentAllowance = std::uint64_t{1} << 18;

struct Budget {
  std::uint64_t visits = kMaxElementVisits;
  std::uint64_t segments = kMaxPathSegments;
  std::uint64_t rule_steps = kMaxRuleSteps;
  bool truncated = false;

  // The budget of one document, in proportion to it: each of its elements
  // visited once and a segment per byte of its text, plus what `use` may
  // add, within the fixed caps.
  static Budget for_document(std::uint64_t elements, std::uint64_t text_bytes) {
    Budget b;
    b.visits = elements < kMaxElementVisits - kUseVisitAllowance ? elements + kUseVisitAllowance : kMaxElementVisits;
    b.segments =
        text_bytes < kMaxPathSegments - kUseSegmentAllowance ? text_bytes + kUseSegmentAllowance : kMaxPathSegments;
    return b;
  }

  bool take_visit() {
    if (visits == 0) {
      truncated = true;
      return false;
    }
    --visits;
    return true;
  }
  // Records that n segments were produced under a limit of `segments`.
  void spend_segments(std::size_t n) {
    if (n >= segments) {
      segments = 0;
      truncated = true;
    } else {
      segments -= n;
    }
  }
};

}  // namespace qv::svg::detail
