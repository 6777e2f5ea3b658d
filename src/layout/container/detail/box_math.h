#pragma once
// Small shared rules of the container code: which lengths count as given,
// and clamping at 0.

#include "canvas/geometry.h"
#include "layout/flowable.h"
#include "style/record/values.h"

namespace qv::layout::detail {

inline canvas::Pt max0(canvas::Pt p) { return p > canvas::Pt() ? p : canvas::Pt(); }

// width: only Auto (and a missing value) leaves it to the available width;
// Inherit and Initial are given and resolve to 0.
inline bool is_auto_width(const style::Length& l) {
  return l.kind == style::Length::Kind::Auto || l.kind == style::Length::Kind::NotSet;
}

// The limits and the height: Auto, Inherit and Initial mean none.
inline bool is_given_limit(const style::Length& l) {
  using K = style::Length::Kind;
  return l.kind != K::Auto && l.kind != K::Inherit && l.kind != K::Initial && l.kind != K::NotSet;
}

// A height (or height limit) with a percentage counts as not given (auto)
// unless the containing block's height is definite (`definite`, see
// LayoutContext::percent_heights_definite) and the available height it is
// taken of is bounded.
inline bool is_given_height(const style::Length& l, bool unbounded, bool definite) {
  if (!is_given_limit(l)) return false;
  if (!unbounded && definite) return true;
  if (l.kind == style::Length::Kind::Percent) return false;
  if (l.kind == style::Length::Kind::Calc && l.mix.percent != 0.0f) return false;
  return true;
}

}  // namespace qv::layout::detail
