/*
 * Reads the font shorthand and the five font longhands and writes them into a DeclaredStyle, each
 * as a typed value plus an optional raw text. The shorthand is split into tokens, the first token
 * readable as a size becomes the pivot, the tokens before it give style and weight, and the text
 * after it gives line height and family. A written value and its raw text exclude each other:
 * storing one clears the other. Text that can be neither read nor kept for later leaves the record
 * unchanged.
 */
#include "style/values/font_shorthand.h"

#include "style/values/color.h"
#include "style/values/font_family_tokens.h"
#include "style/values/font_size.h"
#include "style/values/font_values.h"
#include "style/values/length.h"
#include "style/values/value_text.h"
#include "util/utf8.h"

namespace qv::style {

namespace {

bool is_inheriting_wide_keyword(std::string_view t) {
  return t == "inherit" || t == "unset" || t == "revert" || t == "revert-layer";
}

// Variant and stretch words are accepted but have no effect on the result. Since normal is skipped
// too, it does not undo an earlier word: "bold normal" stays bold.
bool is_skipped_prefix_keyword(std::string_view t) {
  static constexpr std::string_view kSkipped[] = {
      "normal",        "small-caps",      "condensed",       "expanded",       "semi-condensed",
      "semi-expanded", "extra-condensed", "extra-expanded",  "ultra-condensed", "ultra-expanded",
  };
  for (const std::string_view k : kSkipped) {
    if (t == k) return true;
  }
  return false;
}

LineHeightValue line_height_of(std::string_view text) { return parse_line_height(ascii_lowercase(trim_value(text))); }

FontShorthand invalid_shorthand() { return FontShorthand{}; }

FontShorthand all_kinds(FontSizeValue::Kind size, LineHeightValue::Kind line_height,
                        FontWeightValue::Kind weight, FontFamilyValue family) {
  FontShorthand r;
  r.size.kind = size;
  r.line_height = LineHeightValue{};
  r.line_height.kind = line_height;
  // The style is a placeholder for the inherit case as well; apply_font_shorthand_text recognises
  // that case from the other four fields and clears the style itself.
  r.style = FontStyleValue::normal();
  r.weight = FontWeightValue{weight, 0};
  r.family = std::move(family);
  return r;
}

// The five raw texts of the font longhands.
void for_each_raw(DeclaredStyle& d, const auto& f) {
  f(d.font_size_raw);
  f(d.line_height_raw);
  f(d.font_family_raw);
  f(d.font_weight_raw);
  f(d.font_style_raw);
}

}  // namespace

bool is_system_font_keyword(std::string_view lowered) {
  return lowered == "caption" || lowered == "icon" || lowered == "menu" || lowered == "message-box" ||
         lowered == "small-caption" || lowered == "status-bar";
}

// Splits at white space outside quotes and parentheses, so "calc(1px + 2px)" stays one token. Each
// token records the byte offset just past it, which lets the caller cut the family out of the same
// text it passed in.
std::vector<FontShorthandToken> split_font_shorthand_tokens(std::string_view text) {
  std::vector<FontShorthandToken> out;
  std::size_t start = 0;
  bool in_token = false;
  char quote = 0;
  bool escaped = false;
  int depth = 0;
  for (std::size_t i = 0; i < text.size();) {
    const util::Utf8Char c = util::decode_utf8(text, i);
    // Looking at single bytes for quotes and parentheses works because no byte of a multi-byte
    // UTF-8 character is in the ASCII range. White space needs the decoded character, as it can be
    // longer than one byte.
    const char byte = text[i];
    if (!in_token) {
      if (util::is_unicode_white_space(c.code)) {
        i += c.length;
        continue;
      }
      // The first character is not consumed here but goes through the checks below, so a token
      // that opens with a quote or parenthesis is tracked from its start.
      in_token = true;
      start = i;
      quote = 0;
      escaped = false;
      depth = 0;
    }
    if (quote != 0) {
      // An escaped character inside quotes is passed over, so a backslash before a quotation mark
      // does not close the string.
      if (escaped) {
        escaped = false;
      } else if (byte == '\\') {
        escaped = true;
      } else if (byte == quote) {
        quote = 0;
      }
    } else if (byte == '"' || byte == '\'') {
      quote = byte;
    } else if (byte == '(') {
      ++depth;
    } else if (byte == ')') {
      // A stray closing parenthesis must not push the depth below zero, or later white space would
      // no longer split.
      if (depth > 0) --depth;
    } else if (depth == 0 && util::is_unicode_white_space(c.code)) {
      out.push_back(FontShorthandToken{std::string(text.substr(start, i - start)), i});
      in_token = false;
    }
    i += c.length;
  }
  // An unclosed quote or parenthesis runs to the end of the text as one token.
  if (in_token) out.push_back(FontShorthandToken{std::string(text.substr(start)), text.size()});
  return out;
}

// Every token must be a skipped keyword, a style or a weight; any other word refuses the whole
// prefix. When a style or weight occurs twice, the later one wins.
std::optional<std::pair<FontStyleValue, FontWeightValue>> parse_font_shorthand_prefix(
    const std::vector<FontShorthandToken>& tokens) {
  FontStyleValue style = FontStyleValue::normal();
  // A shorthand without a weight resets it, so "12px Arial" gives Initial rather than leaving the
  // weight not set.
  FontWeightValue weight{FontWeightValue::Kind::Initial, 0};
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string t = ascii_lowercase(tokens[i].text);
    if (is_skipped_prefix_keyword(t)) continue;
    // An angle is a token of its own, so "oblique 10deg" is tried as a pair and uses up both. If
    // the pair cannot be read, oblique is tried alone below and the next token gets its own turn.
    if (t == "oblique" && i + 1 < tokens.size()) {
      const FontStyleValue angled = parse_font_style("oblique " + ascii_lowercase(tokens[i + 1].text));
      if (angled.is_set()) {
        style = angled;
        ++i;
        continue;
      }
    }
    if (const FontStyleValue s = parse_font_style(t); s.is_set()) {
      style = s;
      continue;
    }
    const FontWeightValue w = parse_font_weight(t);
    if (!w.is_set()) return std::nullopt;
    weight = w;
  }
  return std::pair{style, weight};
}

FontSizeValue parse_font_shorthand_size(std::string_view token) {
  const std::string t = ascii_lowercase(trim_value(token));
  // A bare number is refused as a size, so that in "700 12px Arial" the 700 is left for the
  // weight.
  if (parse_decimal_number(t, false)) return FontSizeValue{};
  return parse_font_size(t);
}

FontShorthand parse_font_shorthand(std::string_view text) {
  using SK = FontSizeValue::Kind;
  using LK = LineHeightValue::Kind;
  using WK = FontWeightValue::Kind;
  const std::string_view trimmed = trim_value(text);
  if (trimmed.empty()) return invalid_shorthand();
  const std::string lowered = ascii_lowercase(trimmed);
  if (is_inheriting_wide_keyword(lowered)) {
    return all_kinds(SK::Inherit, LK::Inherit, WK::Inherit, FontFamilyValue::inherit());
  }
  // System font keywords are not looked up; they reset the fonts just as initial does.
  if (lowered == "initial" || is_system_font_keyword(lowered)) {
    return all_kinds(SK::Initial, LK::Initial, WK::Initial, FontFamilyValue::initial());
  }

  const std::vector<FontShorthandToken> tokens = split_font_shorthand_tokens(trimmed);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string& token = tokens[i].text;
    FontSizeValue size;
    LineHeightValue line_height = LineHeightValue::normal();
    // Family text begins after the size token, or further on once a separate line height has been
    // read.
    std::size_t family_start = tokens[i].end;
    // Size and line height in one token, as in "12px/1.5". If either half cannot be read, the
    // search moves on to the next token.
    if (const auto halves = split_color_args(token)) {
      size = parse_font_shorthand_size(halves->first);
      line_height = line_height_of(halves->second);
      if (!size.is_set() || !line_height.is_set()) continue;
    } else if (token.ends_with('/')) {
      size = parse_font_shorthand_size(std::string_view(token).substr(0, token.size() - 1));
      if (!size.is_set() || i + 1 >= tokens.size()) continue;
      line_height = line_height_of(tokens[i + 1].text);
      if (!line_height.is_set()) continue;
      family_start = tokens[i + 1].end;
    } else {
      size = parse_font_shorthand_size(token);
      if (!size.is_set()) continue;
      if (i + 1 < tokens.size()) {
        const std::string& next = tokens[i + 1].text;
        // The form "12px / 1.5". The size already stands as a token of its own, so a missing or
        // unreadable line height refuses the shorthand instead of continuing the search.
        if (next == "/") {
          if (i + 2 >= tokens.size()) return invalid_shorthand();
          line_height = line_height_of(tokens[i + 2].text);
          if (!line_height.is_set()) return invalid_shorthand();
          family_start = tokens[i + 2].end;
        } else if (next.starts_with('/')) {
          line_height = line_height_of(std::string_view(next).substr(1));
          if (!line_height.is_set()) return invalid_shorthand();
          family_start = tokens[i + 1].end;
        }
      }
    }

    // The first token that gives a size decides the whole shorthand.
    const std::vector<FontShorthandToken> prefix(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(i));
    const auto style_weight = parse_font_shorthand_prefix(prefix);
    if (!style_weight) return invalid_shorthand();
    // The family is cut from the original text, not from the tokens, so letter case, quotes and
    // commas survive. In "bold 12px/1.5 Arial, serif" the size token ends at offset 13, and the
    // rest gives Arial and Times-Roman. With nothing after the size the family is not set and the
    // shorthand is refused.
    FontFamilyValue family = parse_font_family_value(trim_value(trimmed.substr(family_start)));
    if (!family.is_set()) return invalid_shorthand();
    FontShorthand r;
    r.size = size;
    r.line_height = line_height;
    r.style = style_weight->first;
    r.weight = style_weight->second;
    r.family = std::move(family);
    return r;
  }
  return invalid_shorthand();
}

void apply_font_shorthand_text(DeclaredStyle& d, std::string_view text) {
  const std::string_view trimmed = trim_value(text);
  FontShorthand r = parse_font_shorthand(trimmed);
  if (!r.is_valid()) {
    // An unreadable text is worth keeping only if it holds var(); otherwise earlier declarations
    // stay as they are.
    if (!contains_var(trimmed)) return;
    // All five raw fields get the whole shorthand behind the marker, which tells it apart from a
    // longhand's own raw text. The typed values are cleared so that none from an earlier
    // declaration stands beside it.
    std::string marker(kFontShorthandMarker);
    marker.append(trimmed);
    d.font_style = FontStyleValue{};
    d.font_weight = FontWeightValue{};
    d.font_size = FontSizeValue{};
    d.line_height = LineHeightValue{};
    d.font_family = FontFamilyValue{};
    for_each_raw(d, [&](DeclaredStyle::OptText& raw) { raw = marker; });
    return;
  }
  // Raw texts from earlier declarations would otherwise remain next to the new values.
  for_each_raw(d, [](DeclaredStyle::OptText& raw) { raw.reset(); });
  // All four fields are compared because one alone proves little: an ordinary "12px Arial" also
  // carries an Initial weight. The tests come before the family is moved out of r.
  const bool all_inherit = r.size.kind == FontSizeValue::Kind::Inherit &&
                           r.weight.kind == FontWeightValue::Kind::Inherit &&
                           r.line_height.kind == LineHeightValue::Kind::Inherit &&
                           r.family.state == FontFamilyValue::State::Inherit;
  const bool all_initial = r.size.kind == FontSizeValue::Kind::Initial &&
                           r.weight.kind == FontWeightValue::Kind::Initial &&
                           r.line_height.kind == LineHeightValue::Kind::Initial &&
                           r.family.state == FontFamilyValue::State::Initial;
  d.font_size = r.size;
  d.line_height = r.line_height;
  d.font_weight = r.weight;
  d.font_family = std::move(r.family);
  if (all_inherit) {
    d.font_style = FontStyleValue{};  // not set: the inherited style stays
  } else if (all_initial) {
    d.font_style = FontStyleValue::normal();
  } else {
    d.font_style = r.style;
  }
}

namespace {

// The longhand pattern: a value read from the lower-cased text is written
// (raw text dropped); otherwise a text holding var() is kept as the raw text
// as written, with the value not set (so is a size only the element can
// fold, 2ex or min(1ex, 10px), when `element_sizes`); otherwise nothing
// changes.
template <class T, class Reader>
void apply_font_longhand(T& field, DeclaredStyle::OptText& raw, std::string_view text, Reader&& read,
                         bool element_sizes = false) {
  const std::string_view trimmed = trim_value(text);
  // The reader sees lower-cased text, but the raw text below keeps its case, since custom property
  // names are case-sensitive: var(--Big) is not var(--big).
  T value = read(ascii_lowercase(trimmed));
  if (value.is_set()) {
    field = std::move(value);
    raw.reset();
  } else if (contains_var(trimmed) || (element_sizes && font_length_waits_for_element(trimmed))) {
    field = T{};
    raw = std::string(trimmed);
  }
}

}  // namespace

void apply_font_size_text(DeclaredStyle& d, std::string_view text) {
  apply_font_longhand(
      d.font_size, d.font_size_raw, text, [](const std::string& t) { return parse_font_size(t); }, true);
}

void apply_line_height_text(DeclaredStyle& d, std::string_view text) {
  apply_font_longhand(
      d.line_height, d.line_height_raw, text, [](const std::string& t) { return parse_line_height(t); }, true);
}

void apply_font_weight_text(DeclaredStyle& d, std::string_view text) {
  apply_font_longhand(d.font_weight, d.font_weight_raw, text,
                      [](const std::string& t) { return parse_font_weight(t); });
}

// The wide keywords are handled before the shared helper because inherit is stored as a not-set
// style, which the helper would take for unreadable text and so leave the old value in place.
void apply_font_style_text(DeclaredStyle& d, std::string_view text) {
  const std::string lowered = ascii_lowercase(trim_value(text));
  if (is_inheriting_wide_keyword(lowered)) {
    d.font_style = FontStyleValue{};
    d.font_style_raw.reset();
    return;
  }
  if (lowered == "initial") {
    d.font_style = FontStyleValue::normal();
    d.font_style_raw.reset();
    return;
  }
  apply_font_longhand(d.font_style, d.font_style_raw, text,
                      [](const std::string& t) { return parse_font_style(t); });
}

void apply_font_family_text(DeclaredStyle& d, std::string_view text) {
  const std::string_view trimmed = trim_value(text);
  // A family list is never lower-cased: names keep their letter case.
  if (contains_var(trimmed)) {
    d.font_family = FontFamilyValue{};
    d.font_family_raw = std::string(trimmed);
    return;
  }
  FontFamilyValue value = parse_font_family_value(trimmed);
  // Reached with no usable name, for instance an empty text; the earlier family and its raw text
  // both stay.
  if (!value.is_set()) return;
  d.font_family = std::move(value);
  d.font_family_raw.reset();
}

}  // namespace qv::style
