#include "traces/text_stats.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

#include "util/utf8.h"

namespace qv::traces {
namespace {

bool is_alpha(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_upper(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

}  // namespace

bool is_control_char(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

std::string sample_text(std::string_view text) {
  std::string out;
  std::size_t chars = 0;
  std::size_t pos = 0;
  while (pos < text.size() && chars < 48) {
    const auto c = util::decode_utf8(text, pos);
    if (is_control_char(c.code)) {
      out.push_back(' ');
    } else if (c.code == 0xFFFD && c.length == 1) {
      util::append_utf8(out, 0xFFFD);  // the sample is always valid text
    } else {
      out.append(text.substr(pos, c.length));
    }
    pos += c.length;
    ++chars;
  }
  if (pos < text.size()) out += "...";
  return out;
}

TextTokenStats text_token_stats(std::string_view text) {
  TextTokenStats s;
  std::uint64_t token_len = 0;
  const auto end_token = [&] {
    if (token_len == 0) return;
    s.token_count = sat_add(s.token_count, 1);
    s.max_token_chars = std::max(s.max_token_chars, token_len);
    if (token_len == 1) s.single_char_token_count = sat_add(s.single_char_token_count, 1);
    token_len = 0;
  };
  for (std::size_t pos = 0; pos < text.size();) {
    const auto c = util::decode_utf8(text, pos);
    pos += c.length;
    const bool ws = is_white_space(c.code);
    if (ws) {
      end_token();
    } else {
      token_len = sat_add(token_len, 1);
    }
    if (is_control_char(c.code)) continue;
    s.char_count = sat_add(s.char_count, 1);
    if (ws) s.whitespace_char_count = sat_add(s.whitespace_char_count, 1);
    if (is_alpha(c.code)) {
      s.alpha_char_count = sat_add(s.alpha_char_count, 1);
      if (is_upper(c.code)) s.uppercase_char_count = sat_add(s.uppercase_char_count, 1);
    }
  }
  end_token();
  return s;
}

namespace {

struct Intersection {
  float left, bottom, width, height;
};

inline Intersection intersect(const SweepBox& p, const SweepBox& q) {
  Intersection r;
  r.left = nan_max(p.x0, q.x0);
  r.bottom = nan_max(p.y0, q.y0);
  r.width = nan_min(p.x1, q.x1) - r.left;
  r.height = nan_min(p.y1, q.y1) - r.bottom;
  return r;
}

inline bool overlaps(const Intersection& r) { return r.width >= 1.0f && r.height >= 1.0f && r.width * r.height >= 4.0f; }

}  // namespace

namespace {

// The edges of a box along the sweep axis (y when Y) and across it.
template <bool Y>
struct Axis {
  static float lo(const SweepBox& b) { return Y ? b.y0 : b.x0; }
  static float hi(const SweepBox& b) { return Y ? b.y1 : b.x1; }
  static float near(const SweepBox& b) { return Y ? b.x0 : b.y0; }
  static float far(const SweepBox& b) { return Y ? b.x1 : b.y1; }
};

// Sweeps the boxes along one axis in order of their start, then index:
// `order` holds (start, index) sorted, or is null when the boxes are in that
// order already. Calls hit(i, j) for each overlapping pair met.
template <bool Y, class Hit>
void sweep(const std::vector<SweepBox>& boxes, const std::vector<std::pair<float, std::size_t>>* order, Hit& hit) {
  using A = Axis<Y>;
  // The boxes still open, in the order they opened, each with its end
  // along the sweep axis.
  struct Open {
    SweepBox box;
    float end;
    std::size_t index;
  };
  std::vector<Open> active;
  // A quick test on the other axis first: two edges that are numbers and
  // less than 1 pt apart rule the pair out (the intersection's side can only
  // be shorter); NaN compares false and leaves the pair to the full test.
  const auto meet_across = [](const SweepBox& p, const SweepBox& q) {
    return !(A::far(p) - A::near(q) < 1.0f) && !(A::far(q) - A::near(p) < 1.0f);
  };
  // Bounds over the open boxes: the least end along the sweep axis and the
  // extreme edges across it. While every open box ends at least 1 pt past
  // the current start none is dropped, and while the new box lies less than
  // 1 pt inside the farthest open edge none can meet it; then the pass over
  // the open boxes is skipped. Float subtraction is monotone, so a bound that
  // rules out the extreme box rules out every box; a non-finite edge across
  // the axis turns the shortcut off until a pass drops its box.
  float least_end = INFINITY, least_near = INFINITY, most_far = -INFINITY;
  bool finite_across = true;
  const auto widen = [&](const SweepBox& b, float end) {
    least_end = std::min(least_end, end);
    const float n = A::near(b), f = A::far(b);
    finite_across = finite_across && std::isfinite(n) && std::isfinite(f);
    least_near = std::min(least_near, n);
    most_far = std::max(most_far, f);
  };
  const std::size_t count = order != nullptr ? order->size() : boxes.size();
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t j = order != nullptr ? (*order)[k].second : k;
    const SweepBox& bj = boxes[j];
    const float start = A::lo(bj);
    const float end_j = A::hi(bj);
    const float near_j = A::near(bj), far_j = A::far(bj);
    const bool none_drops = !(least_end - start < 1.0f);
    const bool none_meets = finite_across && std::isfinite(near_j) && std::isfinite(far_j) &&
                            (most_far - near_j < 1.0f || far_j - least_near < 1.0f);
    if (!(none_drops && none_meets)) {
      // Drop boxes that end before this one starts (they cannot meet it or
      // any later one by 1 pt). One pass drops them and tests the rest.
      least_end = INFINITY, least_near = INFINITY, most_far = -INFINITY;
      finite_across = true;
      std::size_t kept = 0;
      for (std::size_t a = 0; a < active.size(); ++a) {
        const Open& o = active[a];
        if (o.end - start < 1.0f) continue;
        if (meet_across(o.box, bj) && overlaps(intersect(o.box, bj))) hit(o.index, j);
        widen(o.box, o.end);
        if (kept != a) active[kept] = o;
        ++kept;
      }
      active.resize(kept);
    }
    active.push_back({bj, end_j, j});
    widen(bj, end_j);
  }
}

}  // namespace

OverlapPairs count_overlapping_pairs(const std::vector<SweepBox>& boxes, std::size_t keep) {
  OverlapPairs out;
  // A pair can only overlap when its ranges meet by at least 1 pt on both
  // axes, so a sweep along either axis finds every pair. Text lies in lines:
  // along x a whole column of words stays active, along y only a line or
  // two, so the sweep runs along the axis whose boxes cover their span more
  // thinly. Boxes without finite, ordered edges on that axis fall back to
  // the direct rule against every other box.
  const auto sweepable = [](float lo, float hi) { return std::isfinite(lo) && std::isfinite(hi) && lo <= hi; };
  double cover_x = 0.0, cover_y = 0.0;
  float min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
  // Whether every box is sweepable on an axis with starts in index order
  // (lines of text mostly arrive in order): then no order need be built.
  bool in_order_x = true, in_order_y = true;
  float last_x = -INFINITY, last_y = -INFINITY;
  for (const auto& b : boxes) {
    if (sweepable(b.x0, b.x1)) {
      cover_x += static_cast<double>(b.x1) - b.x0;
      min_x = std::min(min_x, b.x0);
      max_x = std::max(max_x, b.x1);
      in_order_x = in_order_x && !(b.x0 < last_x);
      last_x = b.x0;
    } else {
      in_order_x = false;
    }
    if (sweepable(b.y0, b.y1)) {
      cover_y += static_cast<double>(b.y1) - b.y0;
      min_y = std::min(min_y, b.y0);
      max_y = std::max(max_y, b.y1);
      in_order_y = in_order_y && !(b.y0 < last_y);
      last_y = b.y0;
    } else {
      in_order_y = false;
    }
  }
  const double span_x = max_x > min_x ? static_cast<double>(max_x) - min_x : 0.0;
  const double span_y = max_y > min_y ? static_cast<double>(max_y) - min_y : 0.0;
  // Cross-multiplied densities, cover/span, so an empty span needs no division.
  const bool along_y = cover_y * span_x < cover_x * span_y;
  const auto lo = [&](const SweepBox& b) { return along_y ? b.y0 : b.x0; };
  const auto hi = [&](const SweepBox& b) { return along_y ? b.y1 : b.x1; };

  // (start along the sweep axis, index): finite starts, so the pairs sort
  // by start, then index.
  std::vector<std::pair<float, std::size_t>> order;
  std::vector<std::size_t> odd;
  const bool in_order = along_y ? in_order_y : in_order_x;
  if (!in_order) {
    order.reserve(boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const auto& b = boxes[i];
      if (sweepable(lo(b), hi(b))) {
        order.push_back({lo(b), i});
      } else {
        odd.push_back(i);
      }
    }
    if (!std::is_sorted(order.begin(), order.end())) std::sort(order.begin(), order.end());
  }
  // Samples are the first pairs in (i, j) order; keep the best `keep`
  // candidates seen so far in a small ordered set.
  std::set<std::pair<std::size_t, std::size_t>> first;
  const auto hit = [&](std::size_t i, std::size_t j) {
    if (i > j) std::swap(i, j);
    out.count = sat_add(out.count, 1);
    if (keep == 0) return;
    if (first.size() < keep) {
      first.insert({i, j});
    } else if (std::pair{i, j} < *first.rbegin()) {
      first.erase(std::prev(first.end()));
      first.insert({i, j});
    }
  };
  if (along_y) {
    sweep<true>(boxes, in_order ? nullptr : &order, hit);
  } else {
    sweep<false>(boxes, in_order ? nullptr : &order, hit);
  }
  for (std::size_t a = 0; a < odd.size(); ++a) {
    for (std::size_t j = 0; j < boxes.size(); ++j) {
      const std::size_t i = odd[a];
      if (i == j) continue;
      // A pair of two odd boxes is visited once.
      const bool j_odd = std::binary_search(odd.begin(), odd.end(), j);
      if (j_odd && j < i) continue;
      if (overlaps(intersect(boxes[i], boxes[j]))) hit(i, j);
    }
  }
  out.first.assign(first.begin(), first.end());
  return out;
}

namespace {

// `side(i)` gives the OverlapDrawRef of draw i.
template <class Draws, class Side>
TextOverlaps overlap_samples(const Draws& draws, Side side) {
  std::vector<SweepBox> boxes;
  boxes.reserve(draws.size());
  for (const auto& d : draws) boxes.push_back({d.x0, d.y0, d.x1, d.y1});
  const OverlapPairs pairs = count_overlapping_pairs(boxes, 4);
  TextOverlaps out;
  out.count = pairs.count;
  for (const auto& [i, j] : pairs.first) {
    const Intersection r = intersect(boxes[i], boxes[j]);
    TextOverlapSample s;
    s.a = side(i);
    s.b = side(j);
    s.x = r.left, s.y = r.bottom, s.w = r.width, s.h = r.height;
    out.samples.push_back(std::move(s));
  }
  return out;
}

}  // namespace

TextOverlaps collect_text_overlap_samples(const std::vector<TextDraw>& draws) {
  return overlap_samples(draws, [&](std::size_t i) {
    const TextDraw& d = draws[i];
    return OverlapDrawRef{d.index, d.command_index, d.top_role, sample_text(d.text)};
  });
}

TextOverlaps collect_text_overlap_samples(const PageDrawTable& table) {
  return overlap_samples(table.draws, [&](std::size_t i) {
    const DrawRecord& d = table.draws[i];
    return OverlapDrawRef{d.index, d.command_index, table.tags_of(d).top_role, sample_text(d.text)};
  });
}

}  // namespace qv::traces
