#pragma once
// The two CSS texts of a resolved colour: the one a substituted var()
// reference is replaced by (so that the text can be read again), and the
// one of a shadow in the computed-style dump.

#include <string>

#include "style/record/values.h"

namespace qv::style {

// "rgb(R G B / A)": channels max(0, c), 255 above 1, else c × 255 rounded
// half away from zero; alpha max(0, a), at most 1; each printed as the
// shortest decimal that reads back as the same float, never with an
// exponent: rgb(255 128 0 / 1), rgb(0 0 0 / 0.5).
std::string rgb_css_text(const Rgba& color);

// "x y blur colour": the three lengths as Length::fmt_css writes them and
// the colour as "#rrggbb" when the alpha is 0.999 or more, else
// "rgba(r, g, b, a.aaa)". The spread takes no part.
std::string fmt_shadow_css(const ShadowSpec& shadow);

}  // namespace qv::style
