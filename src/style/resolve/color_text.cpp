/*
 * Turns resolved values into CSS text: a colour goes channel by channel through clamping and
 * scaling, then through one float printer into a single string, while a shadow is handed whole to
 * append_text_shadow.
 */
#include "style/resolve/color_text.h"

#include <charconv>
#include <cmath>

#include "style/resolve/text_forms.h"

namespace qv::style {

namespace {

void append_shortest(std::string& out, float value) {
  // Fixed notation of a finite float takes fewer than 64 characters, even for the tiniest values,
  // so the error code of to_chars is not read.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  out.append(buf, r.ptr);
}

float channel_number(float c) {
  // NaN fails every comparison; it counts as 0 so the text stays readable.
  if (!(c > 0.0f)) return 0.0f;
  if (c > 1.0f) return 255.0f;
  return std::round(c * 255.0f);
}

}  // namespace

std::string rgb_css_text(const Rgba& color) {
  std::string out = "rgb(";
  append_shortest(out, channel_number(color.r));
  out += ' ';
  append_shortest(out, channel_number(color.g));
  out += ' ';
  append_shortest(out, channel_number(color.b));
  out += " / ";
  const float a = !(color.a > 0.0f) ? 0.0f : (color.a > 1.0f ? 1.0f : color.a);
  append_shortest(out, a);
  out += ')';
  return out;
}

std::string fmt_shadow_css(const ShadowSpec& shadow) {
  std::string out;
  append_text_shadow(out, shadow);
  return out;
}

}  // namespace qv::style
