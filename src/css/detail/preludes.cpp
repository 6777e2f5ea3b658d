/*
 * Turns the preludes of several at-rules (layers, scopes, pages, registered properties, counter
 * styles, keyframes) into typed values, or reports that they do not fit. The parsers share no
 * state: each reads a span of component values and signals failure through an empty optional or
 * false. List-shaped preludes go through split_commas first and each piece is trimmed, so an empty
 * piece is seen by the caller and can be rejected there. One bad piece rejects the whole prelude
 * instead of being skipped. make_property_rule also reads the rule's declaration block, since its
 * descriptors decide whether the rule is valid.
 */
#include "css/detail/preludes.h"

#include <array>

namespace qv::css::detail {

namespace {

// Splits at top-level commas only, because commas inside a block or function belong to that
// component's children. The pieces are views into the input. Empty pieces are kept: "a,,b" gives
// three pieces and an empty input gives one empty piece.
std::vector<ComponentSpan> split_commas(ComponentSpan values) {
  std::vector<ComponentSpan> out;
  std::size_t start = 0;
  // Runs one step past the end so that the last piece, which has no comma after it, is pushed by
  // the same branch.
  for (std::size_t i = 0; i <= values.size(); ++i) {
    if (i == values.size() || values[i].kind() == TokenKind::Comma) {
      out.push_back(values.subspan(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

// Adds "default" to the CSS-wide keywords. Layer names test only the keywords, so a layer may be
// called "default" while an unquoted keyframes name may not.
bool is_reserved_custom_ident(std::string_view ident) {
  return is_css_wide_keyword(ident) || ascii_iequals(ident, "default");
}

}  // namespace

// Compares without regard to ASCII case, so "Inherit" counts as well.
bool is_css_wide_keyword(std::string_view ident) {
  for (std::string_view k : {"initial", "inherit", "unset", "revert", "revert-layer"}) {
    if (ascii_iequals(ident, k)) return true;
  }
  return false;
}

// Reads a comma-separated list of dotted names: "base.reset, theme" gives the parts {base, reset}
// and {theme}. An empty prelude is absent, not an empty list, because its single piece is empty.
std::optional<std::vector<LayerName>> parse_layer_names(ComponentSpan prelude) {
  std::vector<LayerName> names;
  for (ComponentSpan piece : split_commas(prelude)) {
    ComponentSpan t = trim_whitespace(piece);
    if (t.empty()) return std::nullopt;
    LayerName name;
    for (std::size_t i = 0; i < t.size(); ++i) {
      // Even positions must hold an identifier and odd ones a ".". Whitespace is a component of
      // its own, so "a . b" fails at index 1.
      bool want_ident = i % 2 == 0;
      if (want_ident) {
        if (t[i].kind() != TokenKind::Ident || is_css_wide_keyword(t[i].token.text)) {
          return std::nullopt;
        }
        name.parts.push_back(t[i].token.text);
      } else if (!t[i].token.is_delim('.')) {
        return std::nullopt;
      }
    }
    if (t.size() % 2 == 0) return std::nullopt;  // a trailing "."
    names.push_back(std::move(name));
  }
  if (names.empty()) return std::nullopt;
  return names;
}

// Both selector blocks are optional, so an empty prelude yields a rule with neither start nor end.
// A block that is present must not be empty: "()" fails the whole prelude.
std::optional<ScopeRule> parse_scope_prelude(ComponentSpan prelude) {
  ScopeRule rule;
  std::size_t i = 0;
  auto skip_ws = [&]() {
    while (i < prelude.size() && prelude[i].is_whitespace()) ++i;
  };
  // Reads the block at i, steps past it and returns an owned copy of its trimmed contents. An
  // absent result means there is no block here or it is empty; callers treat both as failure.
  auto selector_block = [&]() -> std::optional<ComponentValues> {
    if (i >= prelude.size() || prelude[i].kind() != TokenKind::ParenthesisBlock) {
      return std::nullopt;
    }
    ComponentSpan inner = trim_whitespace(prelude[i].children);
    ++i;
    if (inner.empty()) return std::nullopt;
    return ComponentValues(inner.begin(), inner.end());
  };
  skip_ws();
  // Looks for the block before calling selector_block, so that a missing start stays legal while
  // an empty one is an error.
  if (i < prelude.size() && prelude[i].kind() == TokenKind::ParenthesisBlock) {
    rule.start = selector_block();
    if (!rule.start) return std::nullopt;
    skip_ws();
  }
  if (i < prelude.size() && prelude[i].token.is_ident("to")) {
    ++i;
    skip_ws();
    rule.end = selector_block();
    if (!rule.end) return std::nullopt;
    skip_ws();
  }
  // Anything left over is an error, such as the second block in "(.a) (.b)", which lacks the "to".
  if (i != prelude.size()) return std::nullopt;
  return rule;
}

// Each piece is an optional name followed by any number of pseudo-classes, with no whitespace
// between them. Repeated pseudo-classes are kept in the order written.
std::optional<std::vector<PageSelector>> parse_page_selectors(ComponentSpan prelude) {
  std::vector<PageSelector> out;
  // An empty prelude is a valid empty list. Without this return, split_commas would supply one
  // empty piece and the loop would reject it.
  if (trim_whitespace(prelude).empty()) return out;
  for (ComponentSpan piece : split_commas(prelude)) {
    ComponentSpan t = trim_whitespace(piece);
    if (t.empty()) return std::nullopt;
    PageSelector sel;
    std::size_t i = 0;
    if (t[0].kind() == TokenKind::Ident) {
      sel.name = t[0].token.text;
      i = 1;
    }
    // Consumes a colon and a name per turn: for "toc:first:left" i goes 1, 3, 5 and stops at the
    // size, 5. A lone trailing colon fails the bounds test.
    while (i < t.size()) {
      if (t[i].kind() != TokenKind::Colon || i + 1 >= t.size() ||
          t[i + 1].kind() != TokenKind::Ident) {
        return std::nullopt;
      }
      std::string_view p = t[i + 1].token.text;
      if (ascii_iequals(p, "first")) {
        sel.pseudo_classes.push_back(PagePseudoClass::First);
      } else if (ascii_iequals(p, "left")) {
        sel.pseudo_classes.push_back(PagePseudoClass::Left);
      } else if (ascii_iequals(p, "right")) {
        sel.pseudo_classes.push_back(PagePseudoClass::Right);
      } else if (ascii_iequals(p, "blank")) {
        sel.pseudo_classes.push_back(PagePseudoClass::Blank);
      } else {
        return std::nullopt;
      }
      i += 2;
    }
    out.push_back(std::move(sel));
  }
  return out;
}

// The comparison is exact, so the caller must pass the name in lower case.
std::optional<PageMarginBox> page_margin_box_from_name(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, PageMarginBox>, 16> kBoxes{{
      {"top-left-corner", PageMarginBox::TopLeftCorner},
      {"top-left", PageMarginBox::TopLeft},
      {"top-center", PageMarginBox::TopCenter},
      {"top-right", PageMarginBox::TopRight},
      {"top-right-corner", PageMarginBox::TopRightCorner},
      {"right-top", PageMarginBox::RightTop},
      {"right-middle", PageMarginBox::RightMiddle},
      {"right-bottom", PageMarginBox::RightBottom},
      {"bottom-right-corner", PageMarginBox::BottomRightCorner},
      {"bottom-right", PageMarginBox::BottomRight},
      {"bottom-center", PageMarginBox::BottomCenter},
      {"bottom-left", PageMarginBox::BottomLeft},
      {"bottom-left-corner", PageMarginBox::BottomLeftCorner},
      {"left-bottom", PageMarginBox::LeftBottom},
      {"left-middle", PageMarginBox::LeftMiddle},
      {"left-top", PageMarginBox::LeftTop},
  }};
  for (const auto& [n, box] : kBoxes) {
    if (n == name) return box;
  }
  return std::nullopt;
}

// Returns a pointer into the storage behind the prelude, valid only as long as those component
// values live, or null unless exactly one identifier remains after trimming.
const Token* single_ident(ComponentSpan prelude) {
  ComponentSpan t = trim_whitespace(prelude);
  if (t.size() != 1 || t[0].kind() != TokenKind::Ident) return nullptr;
  return &t[0].token;
}

// Accepts either a lone "*" or components separated by "|", each a known type in angle brackets or
// a plain identifier, optionally followed by "+" or "#". For "<length># | auto" the first turn
// reads the type and its "#", stops at "|", and the second turn reads "auto" up to the end.
bool is_valid_property_syntax(std::string_view s) {
  std::size_t i = 0;
  auto skip_ws = [&]() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
  };
  skip_ws();
  if (i < s.size() && s[i] == '*') {
    ++i;
    skip_ws();
    return i == s.size();
  }
  // Bytes from 0x80 up belong to non-ASCII characters and count as name characters. The cast
  // matters because char may be signed, which would make them negative.
  auto name_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
  };
  static constexpr std::array<std::string_view, 15> kTypes{
      "angle",  "color",      "custom-ident",       "image",         "integer",
      "length", "length-percentage", "number",      "percentage",    "resolution",
      "string", "time",       "url",                "transform-function", "transform-list"};
  bool any = false;
  while (true) {
    skip_ws();
    // Reached with nothing left for an empty string or after a trailing "|"; both are invalid.
    if (i >= s.size()) return false;
    bool transform_list = false;
    if (s[i] == '<') {
      std::size_t end = s.find('>', i);
      if (end == std::string_view::npos) return false;
      std::string_view type = s.substr(i + 1, end - i - 1);
      bool known = false;
      for (std::string_view t : kTypes) known = known || t == type;
      if (!known) return false;
      // Remembered because "transform-list" is already a list and takes no multiplier.
      transform_list = type == "transform-list";
      i = end + 1;
    } else {
      std::size_t start = i;
      while (i < s.size() && name_char(s[i])) ++i;
      if (i == start) return false;
      std::string_view ident = s.substr(start, i - start);
      if (is_reserved_custom_ident(ident) || (ident[0] >= '0' && ident[0] <= '9')) return false;
    }
    // The multiplier must touch its component: in "<length> +" the space is skipped later and the
    // "+" is then rejected for not being "|".
    if (i < s.size() && (s[i] == '+' || s[i] == '#')) {
      if (transform_list) return false;
      ++i;
    }
    any = true;
    skip_ws();
    if (i == s.size()) return any;
    if (s[i] != '|') return false;
    ++i;
  }
}

// Needs a custom property name, a valid syntax and an inherits value. Descriptors with other names
// are ignored. A later duplicate overwrites an earlier one, but a malformed syntax or inherits
// rejects the rule even if a good one follows.
std::optional<PropertyRule> make_property_rule(ComponentSpan prelude, const DeclarationBlock& block) {
  const Token* name = single_ident(prelude);
  // Three characters is the minimum because "--" alone names no property.
  if (!name || name->text.size() < 3 || name->text.compare(0, 2, "--") != 0) return std::nullopt;
  PropertyRule rule;
  rule.name = name->text;
  bool have_syntax = false;
  bool have_inherits = false;
  // Descriptors marked !important are not descriptors at all.
  for (const Declaration& d : block.normal) {
    if (ascii_iequals(d.name, "syntax")) {
      if (d.value.size() != 1 || d.value[0].kind() != TokenKind::String) return std::nullopt;
      if (!is_valid_property_syntax(d.value[0].token.text)) return std::nullopt;
      rule.syntax = d.value[0].token.text;
      have_syntax = true;
    } else if (ascii_iequals(d.name, "inherits")) {
      if (d.value.size() != 1) return std::nullopt;
      if (d.value[0].token.is_ident("true")) {
        rule.inherits = true;
      } else if (d.value[0].token.is_ident("false")) {
        rule.inherits = false;
      } else {
        return std::nullopt;
      }
      have_inherits = true;
    } else if (ascii_iequals(d.name, "initial-value")) {
      rule.initial_value = d.value.to_vector();
    }
  }
  if (!have_syntax || !have_inherits) return std::nullopt;
  // The syntax is stored as written, so leading blanks are skipped before looking for "*". The
  // string has already been validated, hence a leading "*" means it is the whole syntax.
  std::string_view syntax = rule.syntax;
  while (!syntax.empty() && (syntax.front() == ' ' || syntax.front() == '\t' || syntax.front() == '\n')) {
    syntax.remove_prefix(1);
  }
  bool universal = !syntax.empty() && syntax.front() == '*';
  // Only the universal syntax may go without an initial value; any other needs one that is present
  // and not empty.
  if (!universal && (!rule.initial_value || rule.initial_value->empty())) return std::nullopt;
  return rule;
}

// Returns the name as written, although the excluded names are matched without regard to case.
std::optional<std::string> parse_counter_style_name(ComponentSpan prelude) {
  const Token* name = single_ident(prelude);
  if (!name) return std::nullopt;
  if (is_css_wide_keyword(name->text) || ascii_iequals(name->text, "none") ||
      ascii_iequals(name->text, "default")) {
    return std::nullopt;
  }
  // These predefined styles cannot be redefined by an author's rule; other predefined names such
  // as "lower-roman" pass.
  for (std::string_view fixed :
       {"decimal", "disc", "square", "circle", "disclosure-open", "disclosure-closed"}) {
    if (ascii_iequals(name->text, fixed)) return std::nullopt;
  }
  return name->text;
}

// Writes name and is_string only on success, so on false the caller's variables keep their old
// values.
bool parse_keyframes_name(ComponentSpan prelude, std::string& name, bool& is_string) {
  ComponentSpan t = trim_whitespace(prelude);
  if (t.size() != 1) return false;
  // A quoted name skips the reserved-word tests: the string "none" is accepted while the
  // identifier none is not. is_string lets the caller keep the two apart.
  if (t[0].kind() == TokenKind::String) {
    name = t[0].token.text;
    is_string = true;
    return true;
  }
  if (t[0].kind() != TokenKind::Ident) return false;
  if (is_reserved_custom_ident(t[0].token.text) || ascii_iequals(t[0].token.text, "none")) {
    return false;
  }
  name = t[0].token.text;
  is_string = false;
  return true;
}

// Gives offsets as fractions from 0 to 1, so "from, 50%, to" becomes 0, 0.5, 1. Order and
// duplicates are kept, and one out-of-range percentage rejects the list.
std::optional<std::vector<float>> parse_keyframe_selectors(ComponentSpan prelude) {
  std::vector<float> out;
  for (ComponentSpan piece : split_commas(prelude)) {
    ComponentSpan t = trim_whitespace(piece);
    if (t.size() != 1) return std::nullopt;
    const Token& tok = t[0].token;
    if (tok.is_ident("from")) {
      out.push_back(0.0f);
    } else if (tok.is_ident("to")) {
      out.push_back(1.0f);
    } else if (tok.kind == TokenKind::Percentage && tok.value >= 0.0f && tok.value <= 1.0f) {
      out.push_back(tok.value);
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// A cheap filter on top-level components, not a selector parser: true means only that nothing here
// rules the list out. The contents of blocks and functions are not inspected.
bool is_plausible_selector_list(ComponentSpan prelude) {
  if (prelude.empty()) return false;
  // Every comma-separated piece holds something besides whitespace.
  bool piece_has_content = false;
  for (const ComponentValue& v : prelude) {
    if (v.kind() == TokenKind::Comma) {
      if (!piece_has_content) return false;
      piece_has_content = false;
    } else if (v.kind() != TokenKind::Whitespace && v.kind() != TokenKind::Comment) {
      piece_has_content = true;
    }
  }
  // Tests the last piece, which no comma closes. It catches "a," and a prelude of whitespace
  // alone.
  if (!piece_has_content) return false;
  for (std::size_t i = 0; i < prelude.size(); ++i) {
    const ComponentValue& v = prelude[i];
    // A colon starts a pseudo-class or pseudo-element: a name or a function
    // follows at once ("a:" or "a: b" is no selector).
    if (v.kind() == TokenKind::Colon) {
      // Steps over a second colon so "::before" passes. The loop later visits that second colon by
      // itself, and it passes too because the name follows it. In ":::a" a third colon stands
      // where the name should be, so it fails.
      std::size_t j = i + 1;
      if (j < prelude.size() && prelude[j].kind() == TokenKind::Colon) ++j;
      if (j >= prelude.size() || (prelude[j].kind() != TokenKind::Ident && !prelude[j].is_function())) {
        return false;
      }
    }
    switch (v.kind()) {
      case TokenKind::BadString:
      case TokenKind::BadUrl:
      case TokenKind::Semicolon:
      case TokenKind::AtKeyword:
      case TokenKind::Cdo:
      case TokenKind::Cdc:
      case TokenKind::Url:
      case TokenKind::CurlyBracketBlock:
      case TokenKind::CloseParenthesis:
      case TokenKind::CloseSquareBracket:
      case TokenKind::CloseCurlyBracket:
        return false;
      case TokenKind::Delim:
        // Other delimiters pass, since combinators and the universal selector (">", "+", "~", "*")
        // arrive as delimiters too.
        if (v.token.delim == '!' || v.token.delim == '@' || v.token.delim == '\\') return false;
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace qv::css::detail
