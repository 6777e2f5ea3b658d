/*
 * Turns SVG path text into move, line, cubic and close segments. parse_svg_path_data takes a
 * command letter and hands it to run_command, which pulls parameter sets through Reader, pushes
 * segments into Builder and moves Pen along. Pen outlives each command: relative coordinates,
 * smooth curves and closing all depend on what the one before left there, so a case must compute
 * its points before it updates the pen. Arcs go through arc_to_cubics, which finds the ellipse's
 * centre and cuts the sweep into pieces.
 */
#include "svg/path_data.h"

#include <cmath>
#include <optional>

#include "svg/detail/number.h"

namespace qv::svg {

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

constexpr float kTwoThirds = 0.6666667f;

// Cursor over borrowed text, which must outlive it. A token ends at the first character that
// cannot continue it, so numbers need no separator: "10-5" reads as 10 and -5, "1.5.5" as 1.5 and
// .5.
struct Reader {
  std::string_view text;
  std::size_t at = 0;

  void skip_separators() {
    while (at < text.size() && is_separator(text[at])) ++at;
  }

  std::optional<float> number() {
    skip_separators();
    if (at >= text.size()) return std::nullopt;
    const std::size_t start = at;
    if (text[at] == '+' || text[at] == '-') ++at;
    bool digits = false;
    while (at < text.size() && is_digit(text[at])) ++at, digits = true;
    if (at < text.size() && text[at] == '.') {
      ++at;
      while (at < text.size() && is_digit(text[at])) ++at, digits = true;
    }
    if (!digits) {
      // A lone sign or dot is handed back, so the main loop sees no progress and stops instead of
      // skipping it.
      at = start;
      return std::nullopt;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
      ++at;
      if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
      while (at < text.size() && is_digit(text[at])) ++at;
    }
    return detail::parse_float(text.substr(start, at - start));
  }

  // An arc flag: a lone 0 or 1 character, or any number (set above 0.5).
  std::optional<bool> flag() {
    skip_separators();
    // Taking a single character lets packed flags work: in "0110" the two flags are 0 and 1, and
    // 10 is left as the end point's x.
    if (at < text.size() && (text[at] == '0' || text[at] == '1')) return text[at++] == '1';
    auto v = number();
    if (!v) return std::nullopt;
    return std::fabs(*v) > 0.5f;
  }
};

// State carried between commands. It starts at the origin, so a leading "m 5 5" lands on (5, 5).
// The control points count only while their flag is set: curve for S, quad for T.
struct Pen {
  float x = 0, y = 0;             // current point
  float sx = 0, sy = 0;           // subpath start
  float cx = 0, cy = 0;           // last cubic control point
  float qx = 0, qy = 0;           // last quadratic control point
  bool curve = false, quad = false;
  void clear_flags() { curve = quad = false; }
};

class Builder {
 public:
  explicit Builder(std::size_t max) : max_(max) {}

  // Callers test this before each push; push itself does not refuse a segment when the limit is
  // already reached.
  bool full() const { return out_.size() >= max_; }

  void push(const SvgPathSegment& s) {
    // Data that draws before any move gets one at the origin, so the
    // content always has a current point.
    if (out_.empty() && s.kind != SvgSegmentKind::MoveTo) {
      out_.push_back(SvgPathSegment::move_to(0, 0));
      // The inserted move counts towards the limit: with a maximum of 1, "L 5 5" yields just the
      // move to (0, 0).
      if (full()) return;
    }
    out_.push_back(s);
  }

  std::vector<SvgPathSegment> take() && { return std::move(out_); }

 private:
  std::vector<SvgPathSegment> out_;
  std::size_t max_;
};

// Reads n numbers; false (the ones read stay consumed) when one is missing.
template <std::size_t N>
bool read_set(Reader& r, std::array<float, N>& v) {
  for (std::size_t i = 0; i < N; ++i) {
    auto n = r.number();
    if (!n) return false;
    v[i] = *n;
  }
  return true;
}

void quad_curve(Builder& b, Pen& pen, float qx, float qy, float x, float y) {
  // Raises the quadratic to an equal cubic, whose controls lie two thirds of the way from each end
  // to the quadratic control. From (0, 0) via (3, 3) to (6, 0) they are (2, 2) and (4, 2). pen.x
  // and pen.y must still hold the start here.
  const float c1x = pen.x + kTwoThirds * (qx - pen.x);
  const float c1y = pen.y + kTwoThirds * (qy - pen.y);
  const float c2x = x + kTwoThirds * (qx - x);
  const float c2y = y + kTwoThirds * (qy - y);
  b.push(SvgPathSegment::curve_to(c1x, c1y, c2x, c2y, x, y));
  // Both kinds of control point are kept, since T reflects the quadratic one and S the cubic one.
  pen.qx = qx, pen.qy = qy;
  pen.cx = c2x, pen.cy = c2y;
  pen.curve = pen.quad = true;
  pen.x = x, pen.y = y;
}

// One run of a command from the cursor: parameter sets until one is
// incomplete (or the command takes none).
void run_command(char cmd, bool letter_read, Reader& r, Builder& b, Pen& pen) {
  const bool rel = cmd >= 'a';
  const char up = rel ? static_cast<char>(cmd - 'a' + 'A') : cmd;
  switch (up) {
    case 'M': {
      bool first = true;
      std::array<float, 2> v{};
      while (!b.full() && read_set(r, v)) {
        // Each pair is relative to the point before it, and pairs after the first are lines: "m 10
        // 10 5 0" moves to (10, 10), then draws to (15, 10).
        const float x = rel ? pen.x + v[0] : v[0];
        const float y = rel ? pen.y + v[1] : v[1];
        if (first) {
          b.push(SvgPathSegment::move_to(x, y));
          pen.sx = x, pen.sy = y;
        } else {
          b.push(SvgPathSegment::line_to(x, y));
        }
        pen.x = x, pen.y = y;
        first = false;
      }
      if (!first) pen.clear_flags();
      return;
    }
    case 'L':
    case 'H':
    case 'V': {
      while (!b.full()) {
        // Starting from the current point leaves H its y and V its x.
        float x = pen.x, y = pen.y;
        if (up == 'L') {
          std::array<float, 2> v{};
          if (!read_set(r, v)) break;
          x = rel ? pen.x + v[0] : v[0];
          y = rel ? pen.y + v[1] : v[1];
        } else {
          std::array<float, 1> v{};
          if (!read_set(r, v)) break;
          if (up == 'H') x = rel ? pen.x + v[0] : v[0];
          else y = rel ? pen.y + v[0] : v[0];
        }
        b.push(SvgPathSegment::line_to(x, y));
        pen.x = x, pen.y = y;
      }
      pen.clear_flags();
      return;
    }
    case 'C':
    case 'S': {
      while (!b.full()) {
        float x1, y1, x2, y2, x, y;
        if (up == 'C') {
          std::array<float, 6> v{};
          if (!read_set(r, v)) break;
          // The offset is taken once per set: both controls and the end are relative to the
          // curve's start, not to each other.
          const float dx = rel ? pen.x : 0.0f, dy = rel ? pen.y : 0.0f;
          x1 = dx + v[0], y1 = dy + v[1], x2 = dx + v[2], y2 = dy + v[3], x = dx + v[4], y = dy + v[5];
        } else {
          std::array<float, 4> v{};
          if (!read_set(r, v)) break;
          const float dx = rel ? pen.x : 0.0f, dy = rel ? pen.y : 0.0f;
          if (pen.curve) {
            // Mirrors the last control through the current point to keep the tangent: at (10, 0)
            // with control (8, 4) it gives (12, -4).
            x1 = 2.0f * pen.x - pen.cx, y1 = 2.0f * pen.y - pen.cy;
          } else {
            x1 = pen.x, y1 = pen.y;
          }
          x2 = dx + v[0], y2 = dy + v[1], x = dx + v[2], y = dy + v[3];
        }
        b.push(SvgPathSegment::curve_to(x1, y1, x2, y2, x, y));
        pen.cx = x2, pen.cy = y2;
        pen.curve = true, pen.quad = false;
        pen.x = x, pen.y = y;
      }
      return;
    }
    case 'Q':
    case 'T': {
      while (!b.full()) {
        float qx, qy, x, y;
        const float dx = rel ? pen.x : 0.0f, dy = rel ? pen.y : 0.0f;
        if (up == 'Q') {
          std::array<float, 4> v{};
          if (!read_set(r, v)) break;
          qx = dx + v[0], qy = dy + v[1], x = dx + v[2], y = dy + v[3];
        } else {
          std::array<float, 2> v{};
          if (!read_set(r, v)) break;
          if (pen.quad) {
            qx = 2.0f * pen.x - pen.qx, qy = 2.0f * pen.y - pen.qy;
          } else {
            // With nothing to reflect, the control is the current point and the curve is straight.
            // It still sets quad, so a following T reflects this point.
            qx = pen.x, qy = pen.y;
          }
          x = dx + v[0], y = dy + v[1];
        }
        quad_curve(b, pen, qx, qy, x, y);
      }
      return;
    }
    case 'A': {
      while (!b.full()) {
        // All seven parameters are read before the set is judged.
        auto rx = r.number();
        // Each read depends on the one before, so a missing parameter stops the chain and the
        // partial arc draws nothing.
        auto ry = rx ? r.number() : std::nullopt;
        auto rot = ry ? r.number() : std::nullopt;
        auto large = rot ? r.flag() : std::nullopt;
        auto sweep = large ? r.flag() : std::nullopt;
        auto ex = sweep ? r.number() : std::nullopt;
        auto ey = ex ? r.number() : std::nullopt;
        if (!ey) break;
        const float x = rel ? pen.x + *ex : *ex;
        const float y = rel ? pen.y + *ey : *ey;
        bool curved = false;
        for (const SvgPathSegment& s : arc_to_cubics(pen.x, pen.y, *rx, *ry, *rot, *large, *sweep, x, y)) {
          // One arc can give several segments, so the limit is tested for each.
          if (b.full()) break;
          b.push(s);
          if (s.kind == SvgSegmentKind::CurveTo) {
            curved = true;
            pen.cx = s.p[2], pen.cy = s.p[3];
          }
        }
        // An arc that collapsed to a line leaves no control point for S to reflect.
        pen.curve = curved;
        pen.quad = false;
        // The pen takes the written end point, not the computed one, so rounding in the arc does
        // not drift into later relative commands.
        pen.x = x, pen.y = y;
      }
      return;
    }
    case 'Z':
      // Z takes no parameters: it closes once per letter, and a number after
      // it ends the data.
      if (letter_read) {
        b.push(SvgPathSegment::close_path());
        // Drawing that follows without a new move starts from the subpath's start.
        pen.x = pen.sx, pen.y = pen.sy;
        pen.clear_flags();
      }
      return;
    default:
      return;  // not a command
  }
}

}  // namespace

std::vector<SvgPathSegment> parse_svg_path_data(std::string_view d, std::size_t max_segments) {
  Builder b(max_segments);
  if (max_segments == 0) return {};
  Reader r{d};
  Pen pen;
  // Kept across rounds so that numbers without a letter repeat the last command; while it is 0, a
  // leading number ends the data.
  char cmd = 0;
  while (!b.full()) {
    r.skip_separators();
    if (r.at >= d.size()) break;
    bool letter_read = false;
    if (is_letter(d[r.at])) {
      cmd = d[r.at++];
      letter_read = true;
    }
    // Measured after the letter, because a letter is progress in itself. Without one, a round that
    // consumes nothing would repeat forever.
    const std::size_t before = r.at;
    if (cmd != 0) run_command(cmd, letter_read, r, b, pen);
    if (!letter_read && r.at == before) break;
  }
  return std::move(b).take();
}

std::vector<SvgPathSegment> arc_to_cubics(float x0, float y0, float rx, float ry, float rotation_deg,
                                          bool large_arc, bool sweep, float x, float y) {
  const std::vector<SvgPathSegment> line{SvgPathSegment::line_to(x, y)};
  if (rx == 0.0f || ry == 0.0f || (x == x0 && y == y0)) return line;
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  const float phi = rotation_deg * 0.017453292f;
  const float s = std::sin(phi), c = std::cos(phi);
  const float dx = (x0 - x) / 2.0f, dy = (y0 - y) / 2.0f;
  // Half the chord, turned into the ellipse's own axes with the chord's midpoint as origin.
  const float x1p = c * dx + s * dy;
  const float y1p = -s * dx + c * dy;
  const float lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
  // Above 1 the radii are too short to reach both ends, so they grow in proportion. From (0, 0) to
  // (4, 0) with radii 1, lambda is 4 and both become 2.
  if (lambda > 1.0f) {
    const float k = std::sqrt(lambda);
    rx *= k;
    ry *= k;
  }
  const float rx2 = rx * rx, ry2 = ry * ry;
  const float num = rx2 * ry2 - rx2 * (y1p * y1p) - ry2 * (x1p * x1p);
  const float den = rx2 * (y1p * y1p) + ry2 * (x1p * x1p);
  float coef = 0.0f;
  if (den != 0.0f) {
    // After that scaling the numerator is about zero and may round below it; the clamp keeps the
    // root from being NaN.
    coef = std::sqrt(std::fmax(num / den, 0.0f));
    // Two centres fit the ends and radii; the flags choose between them through this sign.
    if (large_arc == sweep) coef = -coef;
  }
  const float cxp = coef * rx * y1p / ry;
  const float cyp = -coef * ry * x1p / rx;
  const float cx = c * cxp - s * cyp + (x0 + x) / 2.0f;
  const float cy = s * cxp + c * cyp + (y0 + y) / 2.0f;
  // Start and end as seen from the centre, scaled to a unit circle so that plain angles apply.
  const float ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
  const float vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
  float theta = std::atan2(uy, ux);
  float delta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  // atan2 gives the short way round, and a full turn is added when its direction disagrees with
  // sweep. From (1, 0) to (0, 1) with radius 1 and both flags set, the centre is (1, 1) and -pi/2
  // becomes 3 pi/2.
  if (sweep && delta < 0.0f) delta += 6.2831855f;
  if (!sweep && delta > 0.0f) delta -= 6.2831855f;
  // Radii or points at the edge of the float range overflow above; such an
  // arc has no usable geometry (and a NaN sweep has no segment count).
  if (!std::isfinite(theta) || !std::isfinite(delta) || !std::isfinite(cx) || !std::isfinite(cy) ||
      !std::isfinite(rx) || !std::isfinite(ry)) {
    return line;
  }
  const float turns = std::ceil(std::fabs(delta) / 1.5707964f);
  const int n = turns < 1.0f ? 1 : static_cast<int>(turns);  // |delta| <= 2 pi: at most 5
  const float step = delta / static_cast<float>(n);
  std::vector<SvgPathSegment> out;
  out.reserve(static_cast<std::size_t>(n));
  // Maps a unit-circle point to the drawing: scale by the radii, rotate, then shift to the centre.
  const auto place = [&](float px, float py, float& ox, float& oy) {
    ox = cx + c * rx * px - s * ry * py;
    oy = cy + s * rx * px + c * ry * py;
  };
  for (int i = 0; i < n; ++i) {
    const float a = theta, b = theta + step;
    // Control distance along the tangent for a unit arc, about 0.5523 for a quarter turn. It is
    // negative when the step is, so the controls still point along the travel.
    const float k = 1.3333334f * std::tan((b - a) * 0.25f);
    const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    SvgPathSegment seg;
    seg.kind = SvgSegmentKind::CurveTo;
    place(ca - k * sa, sa + k * ca, seg.p[0], seg.p[1]);
    place(cb + k * sb, sb - k * cb, seg.p[2], seg.p[3]);
    place(cb, sb, seg.p[4], seg.p[5]);
    for (float v : seg.p) {
      // One overflowing coordinate drops the whole arc, including the pieces already built.
      if (!std::isfinite(v)) return line;
    }
    out.push_back(seg);
    theta = b;
  }
  return out;
}

}  // namespace qv::svg
