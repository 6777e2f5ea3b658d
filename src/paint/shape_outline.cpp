/*
 * Writes clip shapes as move, line, curve and close commands on the canvas. push_polygon_path and
 * push_shape_path resolve their lengths against the box size and add its corner, while
 * push_path_data only shifts finished coordinates. push_shape_path keeps the current point, the
 * subpath start and the last control point between commands, because relative ends, closes and
 * smooth curves depend on what came before. Every curve leaves as a cubic: quadratics are
 * converted with two_thirds_toward, and arcs are split by svg::arc_to_cubics.
 */
#include "paint/shape_outline.h"

#include <cmath>
#include <type_traits>
#include <variant>

#include "svg/path_data.h"

namespace qv::paint {

using style::ClipPathSegment;
using style::CoordMode;
using style::Length;
using style::ShapeCommand;

namespace {

// Distance of the control points from a quarter's ends, as a share of the radius; with it one
// cubic stays very close to a quarter ellipse. Radius 100 gives 55.2.
constexpr float kQuarterEllipse = 0.5522848f;
// A quadratic curve equals the cubic whose control points lie this far from each end towards the
// quadratic's own: end 0 and control 30 give 20.
constexpr float kTwoThirds = 0.6666667f;

// p + (q − p) · 2/3, per coordinate.
BoxPoint two_thirds_toward(BoxPoint p, BoxPoint q) {
  return {p.x.add(q.x.sub(p.x).mul_f32(kTwoThirds)), p.y.add(q.y.sub(p.y).mul_f32(kTwoThirds))};
}

}  // namespace

void push_ellipse_path(Canvas& canvas, Pt cx, Pt cy, Pt rx, Pt ry) {
  const Pt kx = rx.mul_f32(kQuarterEllipse);
  const Pt ky = ry.mul_f32(kQuarterEllipse);
  // Radii are not checked here: a zero radius still appends a whole path, flattened to a line or a
  // point.
  canvas.move_to(cx.add(rx), cy);
  canvas.curve_to(cx.add(rx), cy.add(ky), cx.add(kx), cy.add(ry), cx, cy.add(ry));
  canvas.curve_to(cx.sub(kx), cy.add(ry), cx.sub(rx), cy.add(ky), cx.sub(rx), cy);
  canvas.curve_to(cx.sub(rx), cy.sub(ky), cx.sub(kx), cy.sub(ry), cx, cy.sub(ry));
  canvas.curve_to(cx.add(kx), cy.sub(ry), cx.add(rx), cy.sub(ky), cx.add(rx), cy);
  canvas.close_path();
}

bool push_polygon_path(Pt fs, Pt rfs, Canvas& canvas, std::span<const std::pair<Length, Length>> points, Pt box_x,
                       Pt box_y, Pt box_width, Pt box_height) {
  if (points.empty()) return false;
  bool first = true;
  for (const auto& [px, py] : points) {
    const Pt x = box_x.add(px.resolve(box_width, fs, rfs));
    const Pt y = box_y.add(py.resolve(box_height, fs, rfs));
    if (first) {
      canvas.move_to(x, y);
      first = false;
    } else {
      canvas.line_to(x, y);
    }
  }
  // A single point gives just a move and a close, and still counts as a path.
  canvas.close_path();
  return true;
}

bool push_path_data(Canvas& canvas, std::span<const ClipPathSegment> segments, Pt box_x, Pt box_y) {
  if (segments.empty()) return false;
  // A path must have a current point before it draws.
  if (segments.front().kind != ClipPathSegment::Kind::MoveTo) canvas.move_to(box_x, box_y);
  for (const ClipPathSegment& s : segments) {
    const auto& c = s.coords;
    switch (s.kind) {
      case ClipPathSegment::Kind::MoveTo:
        canvas.move_to(box_x.add(c[0]), box_y.add(c[1]));
        break;
      case ClipPathSegment::Kind::LineTo:
        canvas.line_to(box_x.add(c[0]), box_y.add(c[1]));
        break;
      case ClipPathSegment::Kind::CurveTo:
        canvas.curve_to(box_x.add(c[0]), box_y.add(c[1]), box_x.add(c[2]), box_y.add(c[3]), box_x.add(c[4]),
                        box_y.add(c[5]));
        break;
      case ClipPathSegment::Kind::ClosePath:
        canvas.close_path();
        break;
    }
  }
  return true;
}

BoxPoint resolve_control_point(const Length& x, const Length& y, style::ControlPoint::Anchor anchor,
                               BoxPoint start, BoxPoint end, Pt box_width, Pt box_height, Pt fs, Pt rfs) {
  // The result stays relative to the box corner, which the caller adds later. With start (10, 20),
  // end (50, 20) and lengths (5, 0), the anchors give (15, 20), (55, 20) and, for the origin, (5,
  // 0).
  BoxPoint p{x.resolve(box_width, fs, rfs), y.resolve(box_height, fs, rfs)};
  if (anchor == style::ControlPoint::Anchor::Start) return {start.x.add(p.x), start.y.add(p.y)};
  if (anchor == style::ControlPoint::Anchor::End) return {end.x.add(p.x), end.y.add(p.y)};
  return p;
}

bool push_shape_path(const style::ClipPathShape::Shape& shape, Pt fs, Pt rfs, Canvas& canvas, Pt box_x, Pt box_y,
                     Pt box_width, Pt box_height) {
  if (shape.commands.empty()) return false;
  const auto rx_of = [&](const Length& l) { return l.resolve(box_width, fs, rfs); };
  const auto ry_of = [&](const Length& l) { return l.resolve(box_height, fs, rfs); };
  // These lambdas add the box corner on output; cur, subpath_start and last_control stay without
  // it, or relative commands would add it twice.
  const auto move = [&](BoxPoint p) { canvas.move_to(box_x.add(p.x), box_y.add(p.y)); };
  const auto line = [&](BoxPoint p) { canvas.line_to(box_x.add(p.x), box_y.add(p.y)); };
  const auto curve = [&](BoxPoint a, BoxPoint b, BoxPoint p) {
    canvas.curve_to(box_x.add(a.x), box_y.add(a.y), box_x.add(b.x), box_y.add(b.y), box_x.add(p.x),
                    box_y.add(p.y));
  };
  BoxPoint cur{rx_of(shape.start_x), ry_of(shape.start_y)};
  BoxPoint subpath_start = cur;
  bool has_control = false;
  BoxPoint last_control;
  move(cur);
  const auto end_point = [&](const Length& x, const Length& y, CoordMode mode) {
    BoxPoint p{rx_of(x), ry_of(y)};
    // Relative ends count from cur, so this must run before cur is changed.
    if (mode == CoordMode::By) p = {cur.x.add(p.x), cur.y.add(p.y)};
    return p;
  };
  for (const ShapeCommand& command : shape.commands) {
    // The last branch takes whatever is not named above it, so a new command type would close the
    // path until it gets a branch of its own.
    std::visit(
        [&](const auto& c) {
          using T = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<T, ShapeCommand::Move>) {
            cur = end_point(c.x, c.y, c.mode);
            subpath_start = cur;
            move(cur);
            has_control = false;
          } else if constexpr (std::is_same_v<T, ShapeCommand::Line>) {
            cur = end_point(c.x, c.y, c.mode);
            line(cur);
            has_control = false;
          } else if constexpr (std::is_same_v<T, ShapeCommand::HLine>) {
            const Pt x = rx_of(c.x);
            cur.x = c.mode == CoordMode::By ? cur.x.add(x) : x;
            line(cur);
            has_control = false;
          } else if constexpr (std::is_same_v<T, ShapeCommand::VLine>) {
            const Pt y = ry_of(c.y);
            cur.y = c.mode == CoordMode::By ? cur.y.add(y) : y;
            line(cur);
            has_control = false;
          } else if constexpr (std::is_same_v<T, ShapeCommand::Curve>) {
            const BoxPoint p0 = cur;
            // The end is resolved before the control points, since they may be anchored to it.
            const BoxPoint p = end_point(c.x, c.y, c.mode);
            const BoxPoint c1 = resolve_control_point(c.control1.x, c.control1.y, c.control1.anchor, p0, p,
                                                      box_width, box_height, fs, rfs);
            if (!c.control2.is_present()) {
              curve(two_thirds_toward(p0, c1), two_thirds_toward(p, c1), p);
              // The quadratic's own control point is kept, not a two-thirds one, because Smooth
              // mirrors it.
              last_control = c1;
            } else {
              const BoxPoint c2 = resolve_control_point(c.control2.x, c.control2.y, c.control2.anchor, p0, p,
                                                        box_width, box_height, fs, rfs);
              curve(c1, c2, p);
              last_control = c2;
            }
            cur = p;
            has_control = true;
          } else if constexpr (std::is_same_v<T, ShapeCommand::Smooth>) {
            const BoxPoint p0 = cur;
            const BoxPoint p = end_point(c.x, c.y, c.mode);
            // The last control point mirrored in the current point: (40, 10) seen from (50, 20)
            // becomes (60, 30). Without a curve just before, the current point itself serves.
            const BoxPoint r = has_control ? BoxPoint{p0.x.add(p0.x.sub(last_control.x)),
                                                      p0.y.add(p0.y.sub(last_control.y))}
                                           : p0;
            if (!c.control.is_present()) {
              curve(two_thirds_toward(p0, r), two_thirds_toward(p, r), p);
              last_control = r;
            } else {
              const BoxPoint cp = resolve_control_point(c.control.x, c.control.y, c.control.anchor, p0, p,
                                                        box_width, box_height, fs, rfs);
              curve(r, cp, p);
              last_control = cp;
            }
            cur = p;
            has_control = true;
          } else if constexpr (std::is_same_v<T, ShapeCommand::Arc>) {
            const BoxPoint p0 = cur;
            const BoxPoint p = end_point(c.x, c.y, c.mode);
            // The horizontal radius resolves against the width and the vertical one against the
            // height, and a minus sign is dropped.
            const float rx = std::fabs(rx_of(c.radius_x).to_f32());
            const float ry = std::fabs(ry_of(c.radius_y).to_f32());
            const auto pieces = svg::arc_to_cubics(p0.x.to_f32(), p0.y.to_f32(), rx, ry, c.rotation, c.large,
                                                   c.clockwise, p.x.to_f32(), p.y.to_f32());
            const auto at = [&](float fx, float fy) { return BoxPoint{Pt::from_f32(fx), Pt::from_f32(fy)}; };
            for (const svg::SvgPathSegment& s : pieces) {
              switch (s.kind) {
                // The path already stands at p0; another move would start a new subpath and break
                // the outline apart.
                case svg::SvgSegmentKind::MoveTo:
                  break;
                case svg::SvgSegmentKind::LineTo:
                  line(at(s.p[0], s.p[1]));
                  break;
                case svg::SvgSegmentKind::CurveTo:
                  curve(at(s.p[0], s.p[1]), at(s.p[2], s.p[3]), at(s.p[4], s.p[5]));
                  break;
                case svg::SvgSegmentKind::ClosePath:
                  canvas.close_path();
                  break;
              }
            }
            // The resolved end is kept, not the last piece's, so float rounding does not carry
            // into later commands.
            cur = p;
            has_control = false;
          } else {
            canvas.close_path();
            // Closing moves the current point back, so a following relative line of (10, 0) ends
            // 10 to the right of the subpath start.
            cur = subpath_start;
            has_control = false;
          }
        },
        command.v);
  }
  return true;
}

}  // namespace qv::paint
