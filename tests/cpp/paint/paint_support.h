/*
 * Turns recorded canvas commands into short strings, and plain numbers into Pt, for tests that
 * compare whole command lists. The describe overload for one command picks a word and formats its
 * operands with num for Pt values or fnum for floats; the overloads for a vector and a canvas
 * build on it. They keep one string per command in recording order, which lets tests index and
 * slice the result by command position.
 */
#pragma once
// Compact texts of recorded commands, lengths in points to the thousandth,
// so that expected sequences read as tables.

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "canvas/canvas.h"

namespace qv::paint::testing {

using canvas::Command;
using canvas::Pt;

// Works on whole thousandths, so no floating-point noise reaches the text. Division truncates
// towards zero, which drops the sign for values between -1 and 0; -500 would read "0.5" without
// the "-0" case.
inline std::string num(Pt p) {
  const long long m = p.to_milli();
  std::string s = std::to_string(m / 1000);
  if (m < 0 && m / 1000 == 0) s = "-0";
  // The fraction is padded to three digits before its zeros are trimmed, so 5 gives ".005" and 500
  // gives ".5". As it is not zero here, the trimming loop stops at a digit.
  long long frac = (m < 0 ? -m : m) % 1000;
  if (frac != 0) {
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%03lld", frac);
    std::string f = buf;
    while (f.back() == '0') f.pop_back();
    s += f;
  }
  return s;
}

// The format gives finite values a decimal point, which stops the trimming: "10.000" becomes "10."
// and then "10". Tiny negatives that round to "-0.000" come out as "0", so the sign of a zero
// can't make two texts differ.
inline std::string fnum(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(v));
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

inline std::string colour(const canvas::Color& c) { return fnum(c.r) + " " + fnum(c.g) + " " + fnum(c.b); }

inline std::string describe(const Command& c) {
  namespace cmd = canvas::cmd;
  // The comma expression uses v, which would otherwise be an unused variable, and returns the
  // literal.
  if (auto* v = c.get_if<cmd::SaveState>()) return (void)v, "save";
  if (auto* v = c.get_if<cmd::RestoreState>()) return (void)v, "restore";
  if (auto* v = c.get_if<cmd::SetFillColor>()) return "fill " + colour(v->color);
  if (auto* v = c.get_if<cmd::SetStrokeColor>()) return "stroke " + colour(v->color);
  if (auto* v = c.get_if<cmd::SetLineWidth>()) return "width " + num(v->width);
  if (auto* v = c.get_if<cmd::SetLineCap>()) return "cap " + std::to_string(v->cap);
  // An empty pattern gives the bare word "dash", which is how tests recognise a solid line.
  if (auto* v = c.get_if<cmd::SetDash>()) {
    std::string s = "dash";
    for (Pt p : v->pattern) s += " " + num(p);
    return s;
  }
  if (auto* v = c.get_if<cmd::SetOpacity>()) return "opacity " + fnum(v->fill) + " " + fnum(v->stroke);
  if (auto* v = c.get_if<cmd::ClipRect>()) {
    return "cliprect " + num(v->x) + " " + num(v->y) + " " + num(v->width) + " " + num(v->height);
  }
  if (auto* v = c.get_if<cmd::ClipPath>()) return v->evenodd ? "clip evenodd" : "clip";
  if (auto* v = c.get_if<cmd::MoveTo>()) return "M " + num(v->x) + " " + num(v->y);
  if (auto* v = c.get_if<cmd::LineTo>()) return "L " + num(v->x) + " " + num(v->y);
  if (auto* v = c.get_if<cmd::CurveTo>()) {
    return "C " + num(v->x1) + " " + num(v->y1) + " " + num(v->x2) + " " + num(v->y2) + " " + num(v->x) + " " +
           num(v->y);
  }
  if (c.is<cmd::ClosePath>()) return "Z";
  if (c.is<cmd::Fill>()) return "F";
  if (c.is<cmd::Stroke>()) return "S";
  if (auto* v = c.get_if<cmd::DrawRect>()) {
    return "rect " + num(v->x) + " " + num(v->y) + " " + num(v->width) + " " + num(v->height);
  }
  if (auto* v = c.get_if<cmd::DrawImage>()) {
    return "image " + num(v->x) + " " + num(v->y) + " " + num(v->width) + " " + num(v->height) + " " +
           v->resource_id.str();
  }
  if (auto* v = c.get_if<cmd::ShadingFill>()) {
    if (auto* a = std::get_if<canvas::shading::Axial>(&v->shading->v)) {
      return "axial " + fnum(a->x0) + " " + fnum(a->y0) + " " + fnum(a->x1) + " " + fnum(a->y1);
    }
    // std::get throws if the shading is neither axial nor radial, so a third kind stops the test
    // instead of being printed wrongly.
    auto& r = std::get<canvas::shading::Radial>(v->shading->v);
    return "radial " + fnum(r.x0) + " " + fnum(r.y0) + " " + fnum(r.r0) + " " + fnum(r.x1) + " " + fnum(r.y1) +
           " " + fnum(r.r1);
  }
  // Commands without a text of their own still take up an entry, so they show up in a comparison
  // and don't shift later indices.
  return "kind " + std::to_string(c.kind());
}

inline std::vector<std::string> describe(const std::vector<Command>& commands) {
  std::vector<std::string> out;
  for (const Command& c : commands) out.push_back(describe(c));
  return out;
}

inline std::vector<std::string> describe(const canvas::Canvas& c) { return describe(c.commands()); }

// The cast truncates towards zero, so half a unit is added away from zero first. Without it a
// product just under 3001 would turn 3.001 into 3000 thousandths.
inline Pt pt(double v) { return Pt::from_milli(static_cast<long long>(v * 1000.0 + (v < 0 ? -0.5 : 0.5))); }

inline canvas::Canvas page() { return canvas::Canvas(pt(400), pt(300)); }

using Lines = std::vector<std::string>;

}  // namespace qv::paint::testing
