/*
 * Reads the shadow grammar that box-shadow and text-shadow share, and writes text-shadow
 * declarations into the record. The text is split at top-level commas, parse_entry turns each
 * piece into a ShadowSpec, and one refused piece refuses the whole list. The box argument, set by
 * the two public readers, decides whether a keyword and a fourth length are allowed. The writer
 * tries CSS-wide keywords first, then a list, and falls back to raw text for var().
 */
#include "style/values/shadow.h"

#include <cmath>
#include <string>

#include "style/values/color.h"
#include "style/values/length.h"
#include "style/values/text_decoration.h"
#include "style/values/value_text.h"
#include "style/values/writers.h"

namespace qv::style {

namespace {

bool near_zero(float x) { return std::fabs(x) <= 1e-6f; }  // NaN never is

// Shadows have no box to measure a percentage against, so percentages and keyword lengths are
// refused. A calc() passes when its percentage part comes to zero, as in 10% - 10% + 2px.
bool offset_kind_allowed(const Length& l) {
  using K = Length::Kind;
  switch (l.kind) {
    case K::Pt:
    case K::Em:
    case K::Rem:
      return true;
    case K::Calc:
      return near_zero(l.mix.percent);
    default:
      return false;
  }
}

// Judges the sign only where it is certain. calc(1em - 20px) depends on the font size, so it
// counts as not negative here, while a calc() left with nothing but a negative pt part is refused.
bool negative_blur(const Length& l) {
  using K = Length::Kind;
  switch (l.kind) {
    case K::Pt: return l.mix.pt.raw() < 0;
    case K::Em: return l.mix.em < 0.0f;
    case K::Rem: return l.mix.rem < 0.0f;
    case K::Calc:
      return near_zero(l.mix.percent) && near_zero(l.mix.em) && near_zero(l.mix.rem) && l.mix.pt.raw() < 0;
    default: return false;
  }
}

// Tokens are sorted by what they are, and the lengths keep their written order: "red 2px 4px" and
// "2px 4px red" give the same offsets.
std::optional<ShadowSpec> parse_entry(std::string_view piece, bool box) {
  std::vector<Length> lengths;
  std::optional<Rgba> color;
  std::optional<std::string> color_text;
  bool keyword = false;
  bool inset = false;
  for (const std::string& raw_token : split_top_level_whitespace(piece)) {
    const std::string_view token = trim_value(raw_token);
    if (token.empty()) continue;
    const bool is_inset = ascii_equals_ignoring_case(token, "inset");
    if (box && (is_inset || ascii_equals_ignoring_case(token, "outset"))) {
      // A second keyword is refused even when it repeats the first. outset leaves inset false, but
      // still uses up the one place.
      if (keyword) return std::nullopt;
      keyword = true;
      inset = is_inset;
      continue;
    }
    const Length l = parse_length(token);
    if (l.is_set()) {
      if (!offset_kind_allowed(l)) return std::nullopt;
      lengths.push_back(l);
      if (lengths.size() > 4) return std::nullopt;  // more than any entry takes
      continue;
    }
    const bool has_colour = color.has_value() || color_text.has_value();
    if (const auto c = parse_color(token)) {
      if (has_colour) return std::nullopt;
      color = c;
    } else if (ascii_equals_ignoring_case(token, "currentcolor")) {
      if (has_colour) return std::nullopt;
      color_text = "currentcolor";
    } else if (contains_var(token)) {
      if (has_colour) return std::nullopt;
      color_text = std::string(token);  // custom property names are case-sensitive
    } else {
      return std::nullopt;
    }
  }
  // The limit in the loop is the one for boxes; a text shadow with four lengths is turned away
  // here.
  const std::size_t max_lengths = box ? 4 : 3;
  if (lengths.size() < 2 || lengths.size() > max_lengths) return std::nullopt;
  ShadowSpec s;
  s.offset_x = lengths[0];
  s.offset_y = lengths[1];
  // With two lengths, blur and spread keep the defaults of ShadowSpec.
  if (lengths.size() > 2) s.blur_radius = lengths[2];
  if (lengths.size() > 3) s.spread = lengths[3];
  if (negative_blur(s.blur_radius)) return std::nullopt;
  // A parsed colour leaves color_text empty. That is what tells a written black from the
  // placeholder black below.
  if (color) {
    s.color = Color{color->r, color->g, color->b};
    s.alpha = color->a;
  } else {
    s.color = Color{0.0f, 0.0f, 0.0f};
    s.alpha = 1.0f;
    s.color_text = color_text ? std::move(color_text) : std::optional<std::string>("currentcolor");
  }
  s.inset = inset;
  return s;
}

std::optional<ShadowList> parse_shadow_list(std::string_view text, bool box) {
  const std::string_view trimmed = trim_value(text);
  // An empty list means "no shadows" and is a valid result, unlike nullopt. The word counts only
  // when it stands alone: in "none, 1px 1px" the first piece is refused as an entry.
  if (ascii_equals_ignoring_case(trimmed, "none")) return ShadowList{};
  const std::vector<std::string> pieces = split_top_level_commas(trimmed);
  if (pieces.empty()) return std::nullopt;
  ShadowList out;
  out.reserve(pieces.size());
  for (const std::string& piece : pieces) {
    auto entry = parse_entry(piece, box);
    if (!entry) return std::nullopt;
    out.push_back(std::move(*entry));
  }
  return out;
}

}  // namespace

std::optional<ShadowList> parse_box_shadow_list(std::string_view text) { return parse_shadow_list(text, true); }

std::optional<ShadowList> parse_text_shadow_list(std::string_view text) { return parse_shadow_list(text, false); }

void apply_text_shadow_text(DeclaredStyle& d, std::string_view text) {
  const std::string_view trimmed = trim_value(text);
  const std::string lowered = ascii_lowercase(trimmed);
  if (const auto k = css_wide_keyword(lowered)) {
    std::uint8_t flag = 0;
    switch (*k) {
      case CssWideKeyword::Initial: d.text_shadow = TextShadowValue::initial(); break;
      case CssWideKeyword::RevertLayer:
        d.text_shadow = TextShadowValue{};
        flag = 1;
        break;
      // inherit, unset and revert end here; text-shadow is an inherited property, so unset means
      // inherit.
      default: d.text_shadow = TextShadowValue::inherit();
    }
    // Drops raw var() text from an earlier declaration, which would otherwise outlive the keyword.
    d.text_shadow_raw.reset();
    d.revert_flags[revert_flag::kTextShadow] = flag;
    return;
  }
  if (auto list = parse_text_shadow_list(trimmed)) {
    set_text_shadow(d, std::move(*list));
    return;
  }
  // Reached when the list reader refused the text. "1px 1px var(--c)" is already stored as a list
  // above, whereas "var(--s)" alone has no lengths and is kept raw.
  if (contains_var(lowered)) set_text_shadow_text(d, std::string(trimmed));
}

}  // namespace qv::style
