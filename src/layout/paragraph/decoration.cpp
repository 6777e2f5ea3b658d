/*
 * Turns the decoration settings of a text style into strokes on a canvas. Positions and
 * thicknesses start as fractions of the font size, give way to the primary font's metrics where it
 * has them, and are then adjusted by the style's own thickness, placement and offset. The lines
 * that are switched on are stroked one after another in the pattern the style asks for. Stroke
 * state stays on the canvas between strokes, so each pattern sets the cap, dash and width it needs
 * before drawing.
 */
#include "layout/paragraph/decoration.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "layout/paragraph/font_selection.h"

namespace qv::layout {
namespace {

using canvas::Canvas;
using canvas::Pt;
using style::Length;
using style::TextStyle;

// Least default and percentage thickness. The default of 5 % of the font size falls below it for
// text smaller than 10 pt.
constexpr Pt kHalfPt = Pt::from_milli(500);
constexpr Pt kOnePt = Pt::from_milli(1000);

Pt non_negative(Pt p) { return std::max(p, Pt()); }

// t × factor in single precision, onto the thousandth grid.
Pt scaled(Pt t, float factor) { return Pt::from_f32(factor * t.to_f32()); }

void set_solid_dash(Canvas& canvas) { canvas.set_dash({}, Pt()); }

// Each half-wave is one curve, bulging up and down in turn. At t = 1 pt the amplitude is 1.25 pt,
// the wavelength 6 pt, and each curve spans 3 pt with both control points 1.5 pt in. Thinner lines
// keep the 6 pt wavelength.
void draw_wavy(Canvas& canvas, Pt x, Pt y, Pt width, Pt t) {
  if (width <= Pt()) return;
  const Pt amplitude = std::max(scaled(t, 1.25f), kOnePt);
  const Pt wavelength = std::max(scaled(t, 6.0f), Pt::from_milli(6000));
  // Rounding to thousandths can make two halves differ slightly from the wavelength. The skipping
  // below therefore counts in waves of twice this value, or the drawn part would be out of phase.
  const Pt half = Pt::from_f32(0.5f * wavelength.to_f32());
  const Pt quarter = Pt::from_f32(0.5f * half.to_f32());
  canvas.set_line_cap(0);
  set_solid_dash(canvas);
  canvas.set_line_width(non_negative(t));

  // Only waves within one wavelength of the page can show. Whole waves
  // (two half-waves, so the phase is kept) before that margin are skipped
  // and the line stops after it: a long no-wrap line at a large size must
  // not turn a few input bytes into millions of curves.
  const std::int64_t wave = half.to_milli() * 2;  // one whole wave as drawn; at least 6 pt
  const std::int64_t margin = wavelength.to_milli();
  const std::int64_t page_end = canvas.page_size().width.to_milli() + margin;
  const std::int64_t total = width.to_milli();
  const std::int64_t x_milli = x.to_milli();
  std::int64_t offset = 0;
  // With x = -100 pt, width 500 pt and a 6 pt wave, lead is 94000, so 15 whole waves are skipped
  // and drawing starts at -10 pt.
  const std::int64_t lead = -margin - x_milli;  // how far x lies before the margin
  if (lead > 0 && wave > 0) {
    const std::int64_t keep_one = (total - 1) / wave;  // leave at least one half-wave
    offset = std::min(lead / wave, keep_one) * wave;
  }
  // Adding in 128 bits keeps a far-off x plus a large offset from overflowing.
  canvas.move_to(Pt::from_milli(__int128{x_milli} + offset), y);
  bool up = true;
  do {
    const Pt seg = std::min(half, Pt::from_milli(total - offset));
    const Pt x0 = Pt::from_milli(__int128{x_milli} + offset);
    const Pt x1 = x0.add(seg);
    // A last piece shorter than a quarter wave would otherwise have its control points outside its
    // own span.
    const Pt c = std::min(quarter, seg);
    const Pt peak = up ? y.sub(amplitude) : y.add(amplitude);
    canvas.curve_to(x0.add(c), peak, x1.sub(c), peak, x1, y);
    offset += seg.to_milli();
    up = !up;
    if (x1.to_milli() > page_end) break;
  } while (offset < total);
  canvas.stroke();
}

// The line geometry of one stretch of text.
struct DecorationGeometry {
  // Each y is the centre of a line and each t its thickness; y grows downwards.
  Pt over_y, over_t;
  Pt through_y, through_t;
  Pt under_y, under_t;
};

// Returns current when the style gives no length, so the caller must have put the font's or
// default thickness there first. Percentages have a floor of half a point, the other kinds a floor
// of zero.
Pt thickness_override(const style::DecorationThickness& dt, Pt fs, Pt root, Pt current) {
  if (!dt.is_length()) return current;
  const Length& l = dt.length;
  switch (l.kind) {
    case Length::Kind::Pt: return non_negative(l.mix.pt);
    case Length::Kind::Percent: return std::max(Pt::from_f32(l.mix.percent * fs.to_f32()), kHalfPt);
    case Length::Kind::Em: return non_negative(Pt::from_f32(l.mix.em * fs.to_f32()));
    case Length::Kind::Rem: return non_negative(Pt::from_f32(l.mix.rem * root.to_f32()));
    case Length::Kind::Calc: return non_negative(Length::resolve_calc(l.mix, fs, fs, root));
    default: return current;
  }
}

// Unlike a thickness the offset may be negative, which moves the underline up towards the text.
Pt underline_offset(const style::UnderlineOffset& uo, Pt fs, Pt root) {
  if (!uo.is_length()) return Pt();
  const Length& l = uo.length;
  switch (l.kind) {
    case Length::Kind::Pt: return l.mix.pt;
    case Length::Kind::Percent: return Pt::from_f32(l.mix.percent * fs.to_f32());
    case Length::Kind::Em: return Pt::from_f32(l.mix.em * fs.to_f32());
    case Length::Kind::Rem: return Pt::from_f32(l.mix.rem * root.to_f32());
    case Length::Kind::Calc: return Length::resolve_calc(l.mix, fs, fs, root);
    default: return Pt();
  }
}

// For 12 pt text without metrics the lines are 0.6 pt thick, and lie 10.8 pt above, 3.6 pt above
// and 1.2 pt below the baseline.
DecorationGeometry decoration_geometry(const TextStyle& style, const font::FontRegistry* registry, Pt y) {
  const Pt fs = style.font_size;
  const Pt baseline = y.add(fs);
  const Pt t = std::max(Pt::from_f32(0.05f * fs.to_f32()), kHalfPt);
  DecorationGeometry g{baseline.sub(fs.mul_div(9, 10)), t, baseline.sub(fs.mul_div(3, 10)), t,
                       baseline.add(fs.mul_div(1, 10)), t};
  if (registry != nullptr) {
    const RunFonts fonts = select_run_font(registry, style);
    const font::RegisteredFont* f = fonts.primary ? registry->get(*fonts.primary) : nullptr;
    if (f != nullptr) {
      const font::FontMetrics& m = f->metrics();
      if (m.underline) {
        if (m.underline->thickness > 0) g.under_t = fs.mul_div(m.underline->thickness, 1000);
        g.under_y = baseline.sub(fs.mul_div(m.underline->position, 1000));
      }
      if (m.strikeout) {
        if (m.strikeout->thickness > 0) g.through_t = fs.mul_div(m.strikeout->thickness, 1000);
        g.through_y = baseline.sub(fs.mul_div(m.strikeout->position, 1000));
      }
      const std::int16_t h = m.cap_height > 0 ? m.cap_height : m.ascender;
      if (h > 0) g.over_y = baseline.sub(fs.mul_div(h, 1000));
    }
  }
  // Replaces the metric position but keeps the thickness. It must come before the offset is added,
  // which then counts from here.
  if (style.text_underline_position.placement == style::TextUnderlinePosition::kUnder) {
    g.under_y = baseline.add(fs.mul_div(28, 100));
  }
  const Pt root = style.root_font_size;
  g.over_t = thickness_override(style.text_decoration_thickness, fs, root, g.over_t);
  g.through_t = thickness_override(style.text_decoration_thickness, fs, root, g.through_t);
  g.under_t = thickness_override(style.text_decoration_thickness, fs, root, g.under_t);
  g.under_y = g.under_y.add(underline_offset(style.text_underline_offset, fs, root));
  return g;
}

}  // namespace

void line_segment(Canvas& canvas, Pt x, Pt y, Pt width) {
  canvas.move_to(x, y);
  canvas.line_to(x.add(width), y);
  canvas.stroke();
}

void stroke_segment(Canvas& canvas, Pt x, Pt y, Pt width, Pt thickness) {
  canvas.set_line_cap(0);
  set_solid_dash(canvas);
  canvas.set_line_width(non_negative(thickness));
  line_segment(canvas, x, y, width);
}

void draw_text_decoration_line(Canvas& canvas, std::uint8_t style, Pt x, Pt y, Pt width, Pt thickness) {
  namespace tds = style::text_decoration_style;
  switch (style) {
    case tds::kDouble: {
      // The gap runs from y to the centre of each line, so a 1 pt double line has its centres 4 pt
      // apart with 3 pt clear between them.
      Pt gap = scaled(thickness, 2.0f);
      if (gap <= kOnePt) gap = kOnePt;
      stroke_segment(canvas, x, y.sub(gap), width, thickness);
      stroke_segment(canvas, x, y.add(gap), width, thickness);
      return;
    }
    case tds::kDotted: {
      canvas.set_line_cap(1);
      // The dash is almost a point; the round caps widen it to a dot about as wide as the line is
      // thick. The floor keeps the dash above zero even for a zero thickness.
      const Pt on = std::max(scaled(thickness, 0.01f), Pt::from_milli(10));
      const Pt off = scaled(thickness, 2.0f);
      canvas.set_dash({on, off}, Pt());
      canvas.set_line_width(non_negative(thickness));
      line_segment(canvas, x, y, width);
      set_solid_dash(canvas);
      canvas.set_line_cap(0);
      return;
    }
    case tds::kDashed: {
      canvas.set_line_cap(0);
      canvas.set_dash({scaled(thickness, 3.0f), scaled(thickness, 2.0f)}, Pt());
      canvas.set_line_width(non_negative(thickness));
      line_segment(canvas, x, y, width);
      set_solid_dash(canvas);
      return;
    }
    case tds::kWavy: draw_wavy(canvas, x, y, width, thickness); return;
    default: stroke_segment(canvas, x, y, width, thickness); return;
  }
}

void draw_text_decorations(Canvas& canvas, const TextStyle& style, const font::FontRegistry* registry, Pt x,
                           Pt y, Pt width) {
  const style::TextDecorationLine& lines = style.text_decoration;
  const bool under = lines.underline == 1;
  const bool over = lines.is_value() && lines.overline == 1;
  const bool through = lines.is_value() && lines.line_through == 1;
  if (width <= Pt() || !(under || over || through)) return;
  const DecorationGeometry g = decoration_geometry(style, registry, y);
  canvas::ScopedSave save(canvas);
  // Declared after the save, so it is destroyed first and the alpha scope ends inside the saved
  // state.
  const canvas::ScopedAlpha alpha(canvas, style.text_decoration_color.a);
  canvas.set_stroke_color(style.text_decoration_color.opaque());
  const std::uint8_t code = style.text_decoration_style;
  if (over) draw_text_decoration_line(canvas, code, x, g.over_y, width, g.over_t);
  if (through) draw_text_decoration_line(canvas, code, x, g.through_y, width, g.through_t);
  if (under) draw_text_decoration_line(canvas, code, x, g.under_y, width, g.under_t);
}

}  // namespace qv::layout
