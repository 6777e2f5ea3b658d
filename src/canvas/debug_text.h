#pragma once
// Debug text of the draw-command model: one line, no indentation, fixed byte
// for byte. Equal values give equal texts and values that differ (on the
// thousandth grid for Pt) give different texts, so the text of a whole
// Document can be hashed to compare layout passes.
//
// Shapes: a unit variant is its name (SaveState); an unnamed-field variant is
// Name(a, b); a named-field one is Name { f: a, g: b }; lists are [a, b];
// optionals None / Some(x); texts are double-quoted with escapes.

#include <string>
#include <string_view>

#include "canvas/command.h"

namespace qv::canvas {

// Pt(12.0), Pt(595.276), Pt(-0.5): grid values print their thousandths with
// trailing zeros dropped; other raw values print up to ten fraction digits.
std::string debug_text(Pt p);
std::string debug_text(Size s);
std::string debug_text(Color c);
std::string debug_text(BlendMode m);
std::string debug_text(const ShadingStop& s);
std::string debug_text(const Shading& s);
std::string debug_text(const FilterDropShadowSpec& s);
std::string debug_text(const PaintFilterSpec& f);
std::string debug_text(const BackgroundPaint& b);
std::string debug_text(const Command& c);
std::string debug_text(const Page& p);
std::string debug_text(const Document& d);

// Appending forms, for building one large text without intermediate copies.
void append_debug_text(std::string& out, const Command& c);
void append_debug_text(std::string& out, const Document& d);

// Shortest decimal that reads back to the same float, always with a fraction
// digit (1.0, -2.25); exponent form at 1e16 and above and below 1e-4 (1e16,
// 1.5e-5); "NaN", "inf", "-inf", -0.0.
std::string debug_float(float f);

// The text between double quotes. Escaped: \\ \" \t \r \n \0; other control,
// format, separator (except the blank), private-use and unassigned code
// points, and a grapheme extender at the start, as \u{hex}. Bytes that are
// not valid UTF-8 are written as \xHH so that distinct texts stay distinct.
std::string debug_quoted(std::string_view text);

// The name of the mode, e.g. "Multiply"; empty for a byte outside the
// enumeration (whose debug text is then BlendMode(n)).
std::string_view blend_mode_name(BlendMode m);

}  // namespace qv::canvas
