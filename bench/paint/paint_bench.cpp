// 1,000 decorated boxes (rounded border, blurred outer shadow, inset shadow,
// linear gradient) painted and written as a PDF, against the same shapes
// drawn by cairo onto a PDF surface.

#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <string>

#include "canvas/canvas.h"
#include "paint/background.h"
#include "paint/box_path.h"
#include "paint/rounded_border.h"
#include "paint/shadow.h"
#include "pdf/document.h"

namespace {

using qv::canvas::Color;
using qv::canvas::Pt;

// Both benchmarks draw this many boxes. With a page break after every 200, that makes five pages
// in each PDF.
constexpr int kBoxes = 1000;
constexpr int kColumns = 10;

Pt pt(double v) { return Pt::from_f32(static_cast<float>(v)); }

// Lays the boxes out in a grid of 10 columns by 20 rows that starts again after 200 boxes, the
// same count at which both callers break the page. For i = 217 the column is 7 and the row is 21 %
// 20 = 1, so x = 405 and y = 58.
void box_at(int i, double& x, double& y) {
  x = 20.0 + (i % kColumns) * 55.0;
  y = 20.0 + ((i / kColumns) % 20) * 38.0;
}

qv::canvas::Document paint_boxes() {
  qv::canvas::Canvas c(pt(595), pt(842));
  qv::style::ShadowSpec outer;
  outer.offset_x = qv::style::Length::points(pt(3));
  outer.offset_y = qv::style::Length::points(pt(3));
  outer.blur_radius = qv::style::Length::points(pt(12));
  outer.alpha = 0.4f;
  const qv::canvas::BackgroundPaint gradient =
      qv::canvas::background::LinearGradient{90, {{0, Color{1, 0, 0}}, {1, Color{0, 0, 1}}}};
  for (int i = 0; i < kBoxes; ++i) {
    // The i > 0 test keeps the document from opening with an empty page.
    if (i > 0 && i % 200 == 0) c.show_page();
    double xd, yd;
    box_at(i, xd, yd);
    const Pt x = pt(xd), y = pt(yd), w = pt(45), h = pt(28);
    // Painting goes from back to front: outer shadow, gradient, inset shadow, border. Another
    // order would let a later layer cover an earlier one.
    qv::paint::paint_box_shadow(c, std::nullopt, pt(12), pt(12), x, y, w, h, pt(4), outer);
    qv::paint::paint_background(c, x, y, w, h, gradient);
    {
      // The block limits the rounded clip to the inset shadow. Without it the clip would still
      // apply to the border and to the boxes that follow.
      qv::canvas::ScopedSave save(c);
      qv::paint::clip_rounded_rect(c, x, y, w, h, pt(4));
      qv::paint::paint_inset_box_shadow(c, x, y, w, h, Pt(), Pt(), pt(2), pt(4), 0.5f, Color{});
    }
    qv::paint::stroke_rounded_border_line(c, x, y, w, h, pt(2), Color{0.1f, 0.2f, 0.3f}, 0,
                                          qv::paint::CornerRadii::uniform(pt(4)));
  }
  return std::move(c).finish();
}

// Times painting and writing together, since paint_boxes runs inside the loop. The command count
// restarts on each pass, so the counter describes one document, not the sum of all iterations.
void BM_PaintAndWrite(benchmark::State& state) {
  std::size_t bytes = 0, commands = 0;
  for (auto _ : state) {
    auto doc = paint_boxes();
    commands = 0;
    for (const auto& p : doc.pages) commands += p.commands.size();
    auto out = qv::pdf::write_pdf(doc, nullptr, {});
    // A failed write shows up as a bytes counter of 0.
    bytes = out ? out->size() : 0;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["commands"] = static_cast<double>(commands);
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PaintAndWrite)->Unit(benchmark::kMillisecond);

// Adds the rectangle as four corner arcs; cairo_arc draws the straight side from the current point
// to the start of each arc. Beginning with a new sub-path avoids a stray line from whatever the
// path already holds, which the shadow clip relies on.
void rounded(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Stands in for a file: cairo hands over each chunk of the PDF and only its length is added up.
// The closure must point to a std::size_t.
cairo_status_t count_bytes(void* closure, const unsigned char*, unsigned int length) {
  *static_cast<std::size_t*>(closure) += length;
  return CAIRO_STATUS_SUCCESS;
}

void BM_Cairo(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    cairo_surface_t* s = cairo_pdf_surface_create_for_stream(count_bytes, &bytes, 595, 842);
    cairo_t* cr = cairo_create(s);
    for (int i = 0; i < kBoxes; ++i) {
      if (i > 0 && i % 200 == 0) cairo_show_page(cr);
      double x, y;
      box_at(i, x, y);
      const double w = 45, h = 28;
      // Blurred shadow: 8 nested translucent copies outside the box.
      cairo_save(cr);
      // Together with the rounded box and the even-odd rule, this rectangle clips to the area
      // outside the box. The 30-unit margin is enough, as the widest shadow copy reaches 3 + 12 =
      // 15 past the right and bottom edges.
      cairo_rectangle(cr, x - 30, y - 30, w + 60, h + 60);
      rounded(cr, x, y, w, h, 4);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      cairo_clip(cr);
      for (int k = 8; k >= 1; --k) {
        // The copies grow by e = 1.5 up to 12 units on each side. Where all eight overlap, the
        // layers of 0.05 add up to 1 - 0.95^8, about 0.34 opacity.
        const double e = 12.0 * k / 8;
        cairo_set_source_rgba(cr, 0, 0, 0, 0.05);
        rounded(cr, x + 3 - e, y + 3 - e, w + 2 * e, h + 2 * e, 4 + e);
        cairo_fill(cr);
      }
      cairo_restore(cr);
      cairo_pattern_t* g = cairo_pattern_create_linear(x, y + h / 2, x + w, y + h / 2);
      cairo_pattern_add_color_stop_rgb(g, 0, 1, 0, 0);
      cairo_pattern_add_color_stop_rgb(g, 1, 0, 0, 1);
      cairo_set_source(cr, g);
      cairo_rectangle(cr, x, y, w, h);
      cairo_fill(cr);
      // Drops only this function's reference; the context holds its own until another source is
      // set.
      cairo_pattern_destroy(g);
      cairo_save(cr);
      rounded(cr, x, y, w, h, 4);
      cairo_clip(cr);
      for (int k = 0; k < 6; ++k) {
        // The opacity falls off as a Gaussian, from 0.5 at k = 0 to about 0.02 at k = 5.
        cairo_set_source_rgba(cr, 0, 0, 0, 0.5 * std::exp(-0.5 * k * k / 4.0));
        const double a = 2 + k * 4.0 / 6, b = 2 + (k + 1) * 4.0 / 6;
        cairo_rectangle(cr, x, y, w, h);
        // The even-odd rule turns the two rectangles into a frame from the box edge to depth b,
        // which goes from about 2.67 to 6. The frames overlap at the edge, so the shadow is
        // darkest there.
        cairo_rectangle(cr, x + b, y + b, w - 2 * b, h - 2 * b);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
        (void)a;
      }
      cairo_restore(cr);
      cairo_set_source_rgb(cr, 0.1, 0.2, 0.3);
      cairo_set_line_width(cr, 2);
      // A stroke is centred on its path, so a 2-unit line inset by 1 has its outer side exactly on
      // the box, and radius 3 gives an outer radius of 4.
      rounded(cr, x + 1, y + 1, w - 2, h - 2, 3);
      cairo_stroke(cr);
    }
    cairo_destroy(cr);
    // Finishing flushes the rest of the PDF through count_bytes, so bytes is complete only after
    // this call.
    cairo_surface_finish(s);
    cairo_surface_destroy(s);
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Cairo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
