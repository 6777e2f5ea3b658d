#include "style/values/token_serialize.h"

#include <charconv>
#include <cmath>

#include "canvas/geometry.h"
#include "css/serialize.h"
#include "css/units.h"
#include "style/values/length.h"

namespace qv::style {

namespace {

using css::LengthUnit;
using css::TokenKind;
using css::TokenListItem;
using css::TokenListItemKind;

constexpr float kPxToPt = 0.75f;

void append_token(std::string& out, const css::Token& t, bool quote_strings) {
  switch (t.kind) {
    case TokenKind::Ident:
      out += t.text;
      return;
    case TokenKind::HashUnrestricted:
    case TokenKind::HashId:
      out.push_back('#');
      out += t.text;
      return;
    case TokenKind::String:
      if (quote_strings) {
        out += css::serialize_string(t.text);
      } else {
        out += t.text;
      }
      return;
    case TokenKind::Delim:
      out += t.text;
      return;
    case TokenKind::Number:
      out += css::format_number(t.value);
      return;
    case TokenKind::Percentage:
      out += css::format_number(t.value * 100.0f);
      out.push_back('%');
      return;
    case TokenKind::Dimension:
      out += css::format_number(t.value);
      out += t.text;
      return;
    case TokenKind::Whitespace:
      out.push_back(' ');
      return;
    case TokenKind::Comma:
      out.push_back(',');
      return;
    default:
      // No value parser reads these kinds; the word keeps the position.
      out += "token";
      return;
  }
}

// A 0..1 channel as a byte: × 255, rounded half away from zero, clamped
// (NaN gives 0).
int channel_byte(float c) {
  const float v = std::round(c * 255.0f);
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255 : static_cast<int>(v);
}

void append_color(std::string& out, const css::ColorValue& color) {
  if (!color.srgba) {
    // currentcolor, system colours, light-dark(): no fixed value.
    out += "color";
    return;
  }
  auto clamp01 = [](float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };
  const auto& s = *color.srgba;
  const float a = clamp01(s[3]);
  if (a < 1.0f) {
    // A translucent colour keeps its alpha: the text is read again where a
    // var() or custom property meets it, and is painted with that alpha.
    out += "rgb(";
    for (int i = 0; i < 3; ++i) {
      out += std::to_string(channel_byte(clamp01(s[static_cast<std::size_t>(i)])));
      out.push_back(' ');
    }
    out += "/ ";
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::general, 3);
    out.append(buf, res.ptr);
    out.push_back(')');
    return;
  }
  static const char* kHex = "0123456789abcdef";
  out.push_back('#');
  for (int i = 0; i < 3; ++i) {
    const int byte = channel_byte(clamp01(s[static_cast<std::size_t>(i)]));
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 15]);
  }
}

void append_length(std::string& out, float value, LengthUnit unit) {
  if (auto px = css::absolute_length_to_px(value, unit)) {
    // Through the point grid, so that the text reads back as the Pt the
    // typed route would have stored.
    const float pt = canvas::Pt::from_f32(*px * kPxToPt).to_f32();
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, pt, std::chars_format::fixed, 3);
    out.append(buf, res.ptr);
    out += "pt";
    return;
  }
  // em, rem and the units the element finishes (its face's ex and ch, the
  // page's vw, vh, vmin, vmax) read back as written; a var() fallback in
  // them is as good as the plain value.
  if (unit == LengthUnit::Em || unit == LengthUnit::Rem || element_relative_length(value, unit).is_set()) {
    out += css::format_number(value);
    out += css::unit_name(unit);
    return;
  }
  // Units that need a container to mean anything.
  out += "length";
}

void append_item(std::string& out, const TokenListItem& item, bool quote_strings) {
  switch (item.kind) {
    case TokenListItemKind::Token:
      append_token(out, item.token, quote_strings);
      return;
    case TokenListItemKind::Color:
      append_color(out, *item.color);
      return;
    case TokenListItemKind::UnresolvedColor:
    case TokenListItemKind::Function:
      // An unresolved colour keeps its function text, so that the var() in
      // its alpha survives until the element's custom properties are known.
      out += item.name;
      out.push_back('(');
      append_serialized_tokens(out, item.args, quote_strings);
      out.push_back(')');
      return;
    case TokenListItemKind::Url:
      out += css::serialize_url(item.name);
      return;
    case TokenListItemKind::Var: {
      out += "var(";
      out += item.name;
      if (item.has_fallback) {
        const std::size_t before = out.size();
        out += ", ";
        const std::size_t start = out.size();
        append_serialized_tokens(out, item.args, quote_strings);
        // var(--a,) is the same reference as var(--a).
        if (out.size() == start) out.resize(before);
      }
      out.push_back(')');
      return;
    }
    case TokenListItemKind::Env:
      out += "env(";
      out += item.name;
      out.push_back(')');
      return;
    case TokenListItemKind::Length:
      append_length(out, item.value, item.length_unit);
      return;
    case TokenListItemKind::Angle:
      out += css::serialize_angle(item.value, item.angle_unit);
      return;
    case TokenListItemKind::Time:
      out += css::serialize_time(item.value, item.time_unit);
      return;
    case TokenListItemKind::Resolution:
      out += css::serialize_resolution(item.value, item.resolution_unit);
      return;
    case TokenListItemKind::DashedIdent:
      out += item.name;
      return;
    case TokenListItemKind::AnimationName:
      out += css::serialize_animation_name(item.name, item.name_is_string);
      return;
  }
}

}  // namespace

void append_serialized_tokens(std::string& out, std::span<const TokenListItem> items,
                              bool quote_strings) {
  for (const TokenListItem& item : items) append_item(out, item, quote_strings);
}

std::string serialize_tokens(std::span<const TokenListItem> items, bool quote_strings) {
  std::string out;
  append_serialized_tokens(out, items, quote_strings);
  return out;
}

}  // namespace qv::style
