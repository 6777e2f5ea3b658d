/*
 * Numbers the command lists of a laid-out document and its optional layers, works out a box for
 * each, and prints the result as two JSON records. Building comes first: each page's non-empty
 * lists are copied into one shared list, and a small replay of the drawing commands measures every
 * copy in single precision. Sorting then puts a page's placements in layer order without touching
 * their ids. The records are plain string building over the finished plan, so its fields must be
 * set before they run. Boxes given by markers in the command stream take over from measured
 * geometry.
 */
#include "engine/plan.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

namespace qv::engine {
namespace {

using canvas::Command;
using canvas::Pt;
namespace cmd = canvas::cmd;

// "every" lists are cut to this many texts per key and page in the records.
constexpr std::size_t kMaxEveryTexts = 200;
constexpr std::string_view kBboxKey = "__qv_bbox";

struct Vec2 {
  float x = 0, y = 0;
};

Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator*(float s, Vec2 v) { return {s * v.x, s * v.y}; }

// An affine map kept as the images of the two unit axes and of the origin; the default is the
// identity. With x = (10, 0), y = (0, 10) and o = (5, 5), the point (2, 3) lands on (25, 35).
struct Transform {
  Vec2 x{1, 0}, y{0, 1}, o{0, 0};
  Vec2 apply(float px, float py) const { return px * x + py * y + o; }
};

// A box that grows to hold each added point. The flag tells an empty box from one at the origin;
// without it the first point would be joined with (0, 0).
struct Extent {
  bool any = false;
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  void add(Vec2 p) {
    if (!any) {
      min_x = max_x = p.x;
      min_y = max_y = p.y;
      any = true;
      return;
    }
    min_x = std::min(min_x, p.x);
    min_y = std::min(min_y, p.y);
    max_x = std::max(max_x, p.x);
    max_y = std::max(max_y, p.y);
  }
};

// All four corners are needed because the transform may rotate. A unit square turned by 45 degrees
// has two opposite corners at (0, 0) and about (0, 1.414), which alone would give a box of no
// width.
void add_box(Extent& e, const Transform& t, float x0, float y0, float x1, float y1) {
  e.add(t.apply(x0, y0));
  e.add(t.apply(x1, y0));
  e.add(t.apply(x0, y1));
  e.add(t.apply(x1, y1));
}

// A negative width or height does no harm here, since Extent sorts out the smaller and larger side
// itself.
void add_rect(Extent& e, const Transform& t, Pt x, Pt y, Pt w, Pt h) {
  const float fx = x.to_f32();
  const float fy = y.to_f32();
  add_box(e, t, fx, fy, fx + w.to_f32(), fy + h.to_f32());
}

PlanBox box_of(float x, float y, float w, float h) {
  return PlanBox{Pt::from_f32(x), Pt::from_f32(y), Pt::from_f32(std::max(w, 0.0f)), Pt::from_f32(std::max(h, 0.0f))};
}

// Narrows the caller's view in place; the text it points to is not changed.
void trim(std::string_view& s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
}

// After trimming, the whole text must be one optional sign and decimal digits. A lone sign, "1.5"
// and "- 5" all give nothing.
std::optional<std::int64_t> parse_i64(std::string_view s) {
  trim(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Magnitudes up to 2^63 fit when negative, 2^63 - 1 otherwise.
  std::uint64_t mag = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so mag never wraps around. With mag at 1844674407370955161, a
    // digit 5 still fits (it gives exactly 2^64 - 1), while a digit 6 lowers the limit to
    // 1844674407370955160 and is refused.
    if (mag > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    mag = mag * 10 + digit;
  }
  constexpr auto kMaxPos = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (negative) {
    if (mag > kMaxPos + 1) return std::nullopt;
    // The smallest value has no positive counterpart in 64 bits, so it is returned directly
    // instead of being cast and negated.
    return mag == kMaxPos + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(mag);
  }
  if (mag > kMaxPos) return std::nullopt;
  return static_cast<std::int64_t>(mag);
}

// A length as the records print it: the single float with three decimals.
void append_len(std::string& out, float v) {
  char buf[64];
  // std::to_chars ignores the locale, so the separator stays a point. The largest float has 39
  // integer digits; with sign, point and three decimals that is 44 characters, which the buffer
  // holds.
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
  if (res.ec != std::errc{}) {
    out += "0.000";
    return;
  }
  out.append(buf, res.ptr);
}

void append_box(std::string& out, float x, float y, float w, float h) {
  out += "{\"x\":";
  append_len(out, x);
  out += ",\"y\":";
  append_len(out, y);
  out += ",\"w\":";
  append_len(out, w);
  out += ",\"h\":";
  append_len(out, h);
  out += '}';
}

std::string_view layer_name(PlanLayer layer) {
  switch (layer) {
    case PlanLayer::Bg:
      return "bg";
    case PlanLayer::Content:
      return "content";
    case PlanLayer::Overlay:
      return "overlay";
  }
  // Reached only by a value outside the enumerators.
  return "content";
}

// The object's first key tells the reader which kind of value it is. A sum is printed as stored
// with its scale beside it; the scale is not applied to the total.
void append_value(std::string& out, const PageValue& value) {
  if (const auto* every = std::get_if<PageValue::Every>(&value.v)) {
    out += "{\"every\":[";
    const std::size_t shown = std::min(every->values.size(), kMaxEveryTexts);
    for (std::size_t i = 0; i < shown; ++i) {
      if (i > 0) out += ',';
      out += '"';
      out += diag::json_escape(every->values[i]);
      out += '"';
    }
    out += ']';
    // The full size is given only when texts were cut: 250 texts print the first 200 and a total
    // of 250, while exactly 200 print no such mark.
    if (every->values.size() > kMaxEveryTexts) {
      out += ",\"truncated\":true,\"total\":";
      out += std::to_string(every->values.size());
    }
    out += '}';
  } else if (const auto* count = std::get_if<PageValue::Count>(&value.v)) {
    out += "{\"count\":";
    out += std::to_string(count->count);
    out += '}';
  } else if (const auto* sum = std::get_if<PageValue::Sum>(&value.v)) {
    out += "{\"sum\":";
    out += std::to_string(sum->total);
    out += ",\"scale\":";
    out += std::to_string(sum->scale);
    out += '}';
  }
}

}  // namespace

// Cuts one item off the front per turn, so "72000, 36000,100000,50000" becomes a box at (72, 36)
// that is 100 wide and 50 high, in points.
std::optional<PlanBox> parse_bbox_marker(std::string_view value) {
  std::int64_t items[4] = {};
  for (std::int64_t& item : items) {
    const std::size_t comma = value.find(',');
    const std::string_view item_text = value.substr(0, comma);
    const std::optional<std::int64_t> v = parse_i64(item_text);
    if (!v) return std::nullopt;
    item = *v;
    if (comma == std::string_view::npos) {
      value = {};
      // Running out of commas is fine only on the fourth item. "1,2,3" stops here at the third,
      // while "1,2,3," goes on to an empty fourth item that parse_i64 refuses.
      if (&item != &items[3]) return std::nullopt;
    } else {
      value.remove_prefix(comma + 1);
    }
  }
  return PlanBox{Pt::from_milli(items[0]), Pt::from_milli(items[1]), Pt::from_milli(items[2]),
                 Pt::from_milli(items[3])};
}

std::optional<PlanBox> command_bounds(const std::vector<Command>& commands, const font::FontRegistry& fonts) {
  Transform t;
  std::vector<Transform> saved;
  // Path points already in page space, held back until a painting command shows that they count.
  // Points still waiting when the list ends are dropped.
  std::vector<Vec2> pending;
  std::string font_name = "Helvetica";
  Pt font_size = Pt::from_milli(12000);
  Extent e;
  bool marker_mode = false;

  // Marker boxes are added without the current transform, so their numbers must already be in page
  // space. The result is true only for a readable marker under the right key.
  auto add_marker = [&](const cmd::Meta& m) {
    if (m.key != kBboxKey) return false;
    const std::optional<PlanBox> b = parse_bbox_marker(m.value);
    if (!b) return false;
    const float x = b->x.to_f32();
    const float y = b->y.to_f32();
    e.add({x, y});
    e.add({x + b->width.to_f32(), y + b->height.to_f32()});
    return true;
  };
  auto flush = [&] {
    for (Vec2 p : pending) e.add(p);
    pending.clear();
  };

  for (const Command& c : commands) {
    // From the first readable marker on, all other commands are skipped, state changes included.
    // What was added to the extent before it stays there.
    if (marker_mode) {
      if (const auto* m = c.get_if<cmd::Meta>()) add_marker(*m);
      continue;
    }
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, cmd::SaveState>) {
            saved.push_back(t);
          } else if constexpr (std::is_same_v<T, cmd::RestoreState>) {
            // A restore without a matching save falls back to the identity instead of failing.
            if (saved.empty()) {
              t = Transform{};
            } else {
              t = saved.back();
              saved.pop_back();
            }
          } else if constexpr (std::is_same_v<T, cmd::Translate>) {
            // The shift runs along the current axes: after a scale by 2, a move by 10 shifts the
            // origin by 20.
            t.o = t.o + v.dx.to_f32() * t.x + v.dy.to_f32() * t.y;
          } else if constexpr (std::is_same_v<T, cmd::Scale>) {
            t.x = v.sx * t.x;
            t.y = v.sy * t.y;
          } else if constexpr (std::is_same_v<T, cmd::Rotate>) {
            const float cs = std::cos(v.angle);
            const float sn = std::sin(v.angle);
            // Both new axes are built from the old ones, so these copies must be taken before
            // either is overwritten. A quarter turn from the identity gives x = (0, 1) and y =
            // (-1, 0). The angle is in radians.
            const Vec2 x = t.x;
            const Vec2 y = t.y;
            t.x = cs * x + sn * y;
            t.y = cs * y - sn * x;
          } else if constexpr (std::is_same_v<T, cmd::ConcatMatrix>) {
            const Vec2 x = t.x;
            const Vec2 y = t.y;
            t.x = v.a * x + v.b * y;
            t.y = v.c * x + v.d * y;
            // The offset is measured along the axes as they were before this matrix, hence the
            // copies and not the fresh t.x and t.y.
            t.o = t.o + v.e.to_f32() * x + v.f.to_f32() * y;
          } else if constexpr (std::is_same_v<T, cmd::SetFontName>) {
            font_name = v.name;
          } else if constexpr (std::is_same_v<T, cmd::SetFontSize>) {
            font_size = v.size;
          } else if constexpr (std::is_same_v<T, cmd::MoveTo> || std::is_same_v<T, cmd::LineTo>) {
            // Transformed now, because the transform may change between building the path and
            // painting it.
            pending.push_back(t.apply(v.x.to_f32(), v.y.to_f32()));
          } else if constexpr (std::is_same_v<T, cmd::CurveTo>) {
            // A Bézier curve stays within the hull of its end and control points, so the box may
            // be larger than the curve but does not cut it.
            pending.push_back(t.apply(v.x1.to_f32(), v.y1.to_f32()));
            pending.push_back(t.apply(v.x2.to_f32(), v.y2.to_f32()));
            pending.push_back(t.apply(v.x.to_f32(), v.y.to_f32()));
          } else if constexpr (std::is_same_v<T, cmd::Fill> || std::is_same_v<T, cmd::FillEvenOdd> ||
                               std::is_same_v<T, cmd::Stroke> || std::is_same_v<T, cmd::FillStroke> ||
                               std::is_same_v<T, cmd::FillStrokeEvenOdd> || std::is_same_v<T, cmd::ShadingFill>) {
            // Line width is not added, so a stroked path is measured along its centre line.
            flush();
          } else if constexpr (std::is_same_v<T, cmd::DrawRect> || std::is_same_v<T, cmd::DrawImage> ||
                               std::is_same_v<T, cmd::DrawForm> || std::is_same_v<T, cmd::DrawFilteredForm>) {
            add_rect(e, t, v.x, v.y, v.width, v.height);
          } else if constexpr (std::is_same_v<T, cmd::DrawString> || std::is_same_v<T, cmd::DrawStringTransformed>) {
            // The width comes from the font set at this point in the list, and the height is the
            // font size, not the real glyph outlines.
            const Pt width = fonts.measure_text(font_name, font_size, v.text);
            add_rect(e, t, v.x, v.y, width, font_size);
          } else if constexpr (std::is_same_v<T, cmd::DrawGlyphRun>) {
            float px = v.x.to_f32();
            float py = v.y.to_f32();
            float lo_x = px, hi_x = px, lo_y = py, hi_y = py;
            for (const auto& [dx, dy] : v.advances) {
              px += dx.to_f32();
              py += dy.to_f32();
              lo_x = std::min(lo_x, px);
              hi_x = std::max(hi_x, px);
              lo_y = std::min(lo_y, py);
              hi_y = std::max(hi_y, py);
            }
            // Glyph outlines are not looked up; the pen's path is padded by the font size on every
            // side, at least 1. A run from (10, 20) with advances (5, 0) and (6, 0) at size 12
            // spans (-2, 8) to (33, 32).
            const float s = std::max(font_size.to_f32(), 1.0f);
            add_box(e, t, lo_x - s, lo_y - s, hi_x + s, hi_y + s);
          } else if constexpr (std::is_same_v<T, cmd::Meta>) {
            if (add_marker(v)) marker_mode = true;
          }
        },
        c.v);
  }
  // Kept apart from a box of zero size, so that write_jit_plan can fall back to the whole page.
  if (!e.any) return std::nullopt;
  return box_of(e.min_x, e.min_y, e.max_x - e.min_x, e.max_y - e.min_y);
}

std::string jit_plan_record(const JitPlan& plan, std::uint64_t overlay_pages, std::uint64_t background_pages) {
  std::string rec = "{\"type\":\"jit.plan\",\"doc_id\":";
  rec += std::to_string(plan.doc_id);
  rec += ",\"pages\":";
  rec += std::to_string(plan.pages.size());
  rec += ",\"paintables\":";
  rec += std::to_string(plan.paintables.size());
  rec += ",\"overlay_pages\":";
  rec += std::to_string(overlay_pages);
  rec += ",\"background_pages\":";
  rec += std::to_string(background_pages);
  rec += ",\"page_data\":";
  rec += plan.page_data ? "true" : "false";
  rec += ",\"page_bounds\":[";
  for (std::size_t i = 0; i < plan.pages.size(); ++i) {
    if (i > 0) rec += ',';
    const PagePlan& page = plan.pages[i];
    // A page without placements still takes its slot, so the array index stays the page index.
    if (page.placements.empty()) {
      rec += "null";
      continue;
    }
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool first = true;
    for (const PlanPlacement& p : page.placements) {
      const float bx = p.bbox.x.to_f32();
      const float by = p.bbox.y.to_f32();
      const float bx1 = bx + p.bbox.width.to_f32();
      const float by1 = by + p.bbox.height.to_f32();
      // The first box seeds the corners, later ones widen them. Boxes of 50 by 20 at (10, 10) and
      // 100 by 10 at (40, 5) join to 130 by 25 at (10, 5).
      if (first) {
        x0 = bx, y0 = by, x1 = bx1, y1 = by1;
        first = false;
      } else {
        x0 = std::min(x0, bx);
        y0 = std::min(y0, by);
        x1 = std::max(x1, bx1);
        y1 = std::max(y1, by1);
      }
    }
    append_box(rec, x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f));
  }
  rec += "]}";
  return rec;
}

std::string jit_docplan_record(const JitPlan& plan) {
  std::string rec = "{\"type\":\"jit.docplan\",\"doc_id\":";
  rec += std::to_string(plan.doc_id);
  rec += ",\"page_size\":{\"w\":";
  append_len(rec, plan.page_size.width.to_f32());
  rec += ",\"h\":";
  append_len(rec, plan.page_size.height.to_f32());
  rec += "},\"page_count\":";
  rec += std::to_string(plan.page_count);
  rec += ",\"font_use\":0,\"pages\":[";
  for (std::size_t i = 0; i < plan.pages.size(); ++i) {
    const PagePlan& page = plan.pages[i];
    if (i > 0) rec += ',';
    rec += "{\"n\":";
    rec += std::to_string(page.n);
    rec += ",\"page_count\":";
    rec += std::to_string(page.page_count);
    rec += ",\"placements\":[";
    for (std::size_t j = 0; j < page.placements.size(); ++j) {
      const PlanPlacement& p = page.placements[j];
      if (j > 0) rec += ',';
      rec += "{\"id\":";
      rec += std::to_string(p.id);
      rec += ",\"layer\":\"";
      rec += layer_name(p.layer);
      rec += "\",\"bbox\":";
      append_box(rec, p.bbox.x.to_f32(), p.bbox.y.to_f32(), p.bbox.width.to_f32(), p.bbox.height.to_f32());
      rec += '}';
    }
    rec += ']';
    // A page without data has no "data" key at all, whereas an empty map prints an empty object.
    if (page.data) {
      // std::map orders its string keys by unsigned bytes.
      rec += ",\"data\":{";
      bool first = true;
      for (const auto& [key, value] : *page.data) {
        if (!first) rec += ',';
        first = false;
        rec += '"';
        rec += diag::json_escape(key);
        rec += "\":";
        append_value(rec, value);
      }
      rec += '}';
    }
    rec += '}';
  }
  rec += "]}";
  return rec;
}

std::optional<JitPlan> write_jit_plan(std::uint64_t doc_id, const canvas::Document& document,
                                      const canvas::Document* background, const canvas::Document* overlay,
                                      std::optional<PageData> page_data, const diag::DiagLog& log,
                                      const font::FontRegistry& fonts) {
  const std::size_t n_pages = document.pages.size();
  assert((background == nullptr || background->pages.size() == n_pages) &&
         "a decoration layer has one page per page");
  assert((overlay == nullptr || overlay->pages.size() == n_pages) && "a decoration layer has one page per page");

  JitPlan plan;
  plan.pages.reserve(n_pages);
  const PlanBox whole_page{Pt(), Pt(), document.page_size.width, document.page_size.height};
  for (std::size_t i = 0; i < n_pages; ++i) {
    PagePlan page;
    // Page data may cover fewer pages than the document; the rest stay without. It is copied here
    // because the whole set is moved into the plan after the loop.
    if (page_data && i < page_data->pages.size()) page.data = page_data->pages[i];
    auto place = [&](const std::vector<Command>& commands, PlanLayer layer) {
      // An empty list uses up no id and gets no placement.
      if (commands.empty()) return;
      // Taken before the push, so the id equals the index the copy is about to get.
      const std::uint64_t id = plan.paintables.size();
      plan.paintables.push_back(commands);
      page.placements.push_back(
          PlanPlacement{id, layer, command_bounds(plan.paintables.back(), fonts).value_or(whole_page)});
    };
    place(document.pages[i].commands, PlanLayer::Content);
    if (background != nullptr && i < background->pages.size()) place(background->pages[i].commands, PlanLayer::Bg);
    if (overlay != nullptr && i < overlay->pages.size()) place(overlay->pages[i].commands, PlanLayer::Overlay);
    // Follows the enumerator values. A page whose content, background and overlay got ids 0, 1 and
    // 2 ends up listing 1, 0, 2.
    std::stable_sort(page.placements.begin(), page.placements.end(),
                     [](const PlanPlacement& a, const PlanPlacement& b) { return a.layer < b.layer; });
    page.n = i + 1;
    page.page_count = n_pages;
    plan.pages.push_back(std::move(page));
  }
  plan.page_data = std::move(page_data);
  plan.doc_id = doc_id;
  plan.page_size = document.page_size;
  plan.page_count = n_pages;

  // Comes last because the records read the id, page size and page count set just above. Without a
  // log neither string is built.
  if (log) {
    log.write_line(jit_plan_record(plan, overlay != nullptr ? overlay->pages.size() : 0,
                                   background != nullptr ? background->pages.size() : 0));
    log.write_line(jit_docplan_record(plan));
  }
  return plan;
}

}  // namespace qv::engine
