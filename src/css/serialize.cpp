/*
 * Writes parsed CSS back out as text, from single tokens up to whole stylesheets. Rule
 * serialization walks the rule tree recursively, and its preludes, conditions and declarations end
 * in the token writers, which escape names, strings and URLs by their context. Between adjacent
 * component values a separator check compares the two touching edges and puts in an empty comment
 * where the plain texts would merge into other tokens. The append helpers add to a string owned by
 * the caller, and nothing mutable is kept between calls.
 */
#include "css/serialize.h"

#include <cfloat>
#include <charconv>
#include <cmath>

#include "css/detail/utf8.h"

namespace qv::css {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Concatenation through one buffer (chains of operator+ on temporaries also
// trip a false -Wrestrict warning of g++ 12).
void append_all(std::string& out, std::initializer_list<std::string_view> parts) {
  for (std::string_view p : parts) out.append(p.data(), p.size());
}
// The parts are views, so temporary strings passed in a call stay valid only until the end of that
// full expression. That is enough here because the bytes are copied into `out` before returning.
std::string concat(std::initializer_list<std::string_view> parts) {
  std::string out;
  append_all(out, parts);
  return out;
}
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Bytes from 0x80 up count as name characters, so the multi-byte sequences of UTF-8 pass through
// unescaped although callers go byte by byte. The cast is needed because plain char may be signed,
// which would make those bytes negative.
bool is_name_char(char c) {
  return is_letter(c) || is_digit(c) || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Writes one or two hex digits and a closing space: a line feed becomes `\a ` and the digit 1
// becomes `\31 `. The space belongs to the escape and ends it; without it a following hex digit,
// as in `\31 0`, would be read as part of the code point.
void append_hex_escape(std::string& out, unsigned char c) {
  static const char* kHex = "0123456789abcdef";
  out.push_back('\\');
  if (c >= 16) out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 15]);
  out.push_back(' ');
}

bool is_control(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 0x01 && u <= 0x1F) || u == 0x7F;
}

// The name code points of an identifier or hash, escaping the others.
void append_name(std::string& out, std::string_view name) {
  for (char c : name) {
    if (is_control(c)) {
      append_hex_escape(out, static_cast<unsigned char>(c));
    } else if (is_name_char(c)) {
      out.push_back(c);
    } else {
      out.push_back('\\');
      out.push_back(c);
    }
  }
}

// Adds the rules for the start of an identifier to those of append_name, which lets digits through
// anywhere. A digit in first place, or right after one leading hyphen, is hex-escaped since the
// text would otherwise read as a number: `1a` becomes `\31 a` and `-1a` becomes `-\31 a`. An empty
// name writes nothing.
void append_identifier(std::string& out, std::string_view name) {
  if (name.empty()) return;
  // A hyphen alone is a delimiter and not an identifier, so it has to be escaped to stay a name.
  if (name == "-") {
    out += "\\-";
    return;
  }
  std::size_t i = 0;
  if (name[0] == '-') {
    out.push_back('-');
    i = 1;
  }
  if (i < name.size() && is_digit(name[i])) {
    append_hex_escape(out, static_cast<unsigned char>(name[i]));
    ++i;
  }
  append_name(out, name.substr(i));
}

// The output is always double-quoted, so single quotes need no escape. Control characters go out
// as hex escapes because a raw line feed would end the string early and make it a bad string.
void append_string(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    if (is_control(c)) {
      append_hex_escape(out, static_cast<unsigned char>(c));
    } else if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

// Without quotes around it, a URL ends at whitespace or `)`, and quotes or `(` make it a bad URL.
// These are therefore escaped, a space as `\20 `; control characters take the same hex form, since
// a backslash before a line feed is no valid escape.
void append_unquoted_url(std::string& out, std::string_view url) {
  for (char c : url) {
    if (is_control(c) || c == ' ') {
      append_hex_escape(out, static_cast<unsigned char>(c));
    } else if (c == '"' || c == '\'' || c == '(' || c == ')' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else {
      out.push_back(c);
    }
  }
}

// The numeric part of a number or dimension token: keeps the integer mark
// (a non-integer whole value gets ".0") and a written "+".
std::string token_number(const Token& t) {
  std::string out = format_number(t.value);
  // format_number drops the difference between 1 and 1.0, so a whole value without the integer
  // mark gets it back here: 1 flagged as non-integer is written `1.0`.
  if (!t.is_integer && out.find('.') == std::string::npos) out += ".0";
  // signbit also catches negative zero, which format_number already writes as `-0`; a plus in
  // front of that would give `+-0`.
  if (t.has_sign && !std::signbit(t.value)) out.insert(out.begin(), '+');
  return out;
}

// A unit written after a number must not read back as an exponent.
void append_unit(std::string& out, std::string_view unit) {
  // With value 1 and unit `e3`, plain text would be `1e3`, a number equal to 1000. Escaping the
  // first letter gives `1\65 3`, which keeps the unit. Only the second character is checked, so
  // `e-x` is escaped as well; that is harmless, as the escape resolves to the same letter.
  if (!unit.empty() && (unit[0] == 'e' || unit[0] == 'E') && unit.size() > 1 &&
      (is_digit(unit[1]) || unit[1] == '+' || unit[1] == '-')) {
    append_hex_escape(out, static_cast<unsigned char>(unit[0]));
    // The rest no longer stands at the start of a name, so a digit in it needs no escape and
    // append_name is enough.
    append_name(out, unit.substr(1));
    return;
  }
  append_identifier(out, unit);
}

// What the first character of an item looks like to the separator rule.
struct Edge {
  TokenKind kind;
  char32_t delim;
};

Edge first_edge(const ComponentValue& v) { return {v.token.kind, v.token.delim}; }
// A function or block is one item here but ends in its closing bracket, so that bracket is what
// touches the next item. `f(x)` followed by an identifier is thus judged by `)` and needs no
// separator.
Edge last_edge(const ComponentValue& v) {
  if (v.is_function() || v.is_block()) return {closing_kind(v.token.kind), 0};
  return {v.token.kind, v.token.delim};
}

bool in(TokenKind k, std::initializer_list<TokenKind> list) {
  for (TokenKind x : list) {
    if (x == k) return true;
  }
  return false;
}

// Whether two adjacent items would merge into other tokens when written
// next to each other; an empty comment keeps them apart.
bool needs_separator(Edge a, Edge b) {
  using K = TokenKind;
  bool b_delim_minus = b.kind == K::Delim && b.delim == '-';
  // Tells whether `b` begins with text that could continue a name or number ending in `a`. The
  // flags add cases that matter only after some left sides: a lone minus, `-->` because it starts
  // with two hyphens, and an opening parenthesis.
  auto identish = [&](bool with_minus, bool with_cdc, bool with_paren) {
    if (in(b.kind, {K::Ident, K::Function, K::Url, K::BadUrl, K::Number, K::Percentage,
                    K::Dimension}))
      return true;
    if (with_minus && b_delim_minus) return true;
    if (with_cdc && b.kind == K::Cdc) return true;
    if (with_paren && b.kind == K::ParenthesisBlock) return true;
    return false;
  };
  switch (a.kind) {
    // Only an identifier cares about a following parenthesis: `a` directly before `(` would turn
    // into the function `a(`.
    case K::Ident:
      return identish(true, true, true);
    case K::AtKeyword:
    case K::HashId:
    case K::HashUnrestricted:
    case K::Dimension:
      return identish(true, true, false);
    // A minus after a number stays a token of its own, but `-->` would give the number the unit
    // `--`, and a `%` delimiter would turn 5 into the percentage `5%`.
    case K::Number:
      return identish(false, true, false) || (b.kind == K::Delim && b.delim == '%');
    case K::Delim:
      switch (a.delim) {
        case '#':
          return identish(true, false, false);
        case '-':
          return identish(true, true, false);
        // Only something that can start a name turns `@` into an at-keyword, so numbers are left
        // out of this list.
        case '@':
          return in(b.kind, {K::Ident, K::Function, K::Url, K::BadUrl}) || b_delim_minus;
        // A point or plus before a number would be taken into it: `.` and `5` would read back as
        // 0.5.
        case '.':
        case '+':
          return in(b.kind, {K::Number, K::Percentage, K::Dimension});
        // Both `/` before `*` and `/` before `*=` would open a comment and swallow the text after
        // it.
        case '/':
          return (b.kind == K::Delim && b.delim == '*') || b.kind == K::SubstringMatch;
        // `<` and `!` next to each other could become the start of `<!--` if two hyphens follow.
        case '<':
          return b.kind == K::Delim && b.delim == '!';
        // Each of these delimiters forms a two-character match token with `=`, except `*`, `|` and
        // the others only when nothing stands between them.
        case '~':
        case '|':
        case '^':
        case '$':
        case '*':
          return b.kind == K::Delim && b.delim == '=';
        default:
          return false;
      }
    // Kinds such as strings, percentages and closed blocks end in a character that finishes the
    // token, so no separator is needed after them.
    default:
      return false;
  }
}

// Writes just the token itself. For a function or block that is the opening part, such as `f(` or
// `{`; append_value adds the contents and the closing bracket.
void append_token(std::string& out, const Token& t) {
  switch (t.kind) {
    case TokenKind::Ident:
      append_identifier(out, t.text);
      break;
    case TokenKind::AtKeyword:
      out.push_back('@');
      append_identifier(out, t.text);
      break;
    case TokenKind::HashId:
      out.push_back('#');
      append_identifier(out, t.text);
      break;
    // This hash need not be a valid identifier, so its name goes through append_name without the
    // start rules: `#123` stays as it is instead of becoming `#\31 23`.
    case TokenKind::HashUnrestricted:
      out.push_back('#');
      append_name(out, t.text);
      break;
    case TokenKind::String:
      append_string(out, t.text);
      break;
    case TokenKind::Url:
      out += "url(";
      append_unquoted_url(out, t.text);
      out.push_back(')');
      break;
    case TokenKind::Delim:
      // A backslash before most characters would start an escape and take the next character with
      // it. Before a line feed it cannot, so the delimiter survives; append_values and collapsed
      // then account for the extra line break.
      if (t.delim == '\\') {
        out += "\\\n";
      } else {
        detail::append_utf8(out, t.delim);
      }
      break;
    case TokenKind::Number:
      out += token_number(t);
      break;
    case TokenKind::Percentage:
      // Percentages are held as fractions, so 0.5 is written as `50%`. Unlike token_number, this
      // path restores neither a written plus nor the integer mark.
      out += format_number(t.value * 100.0f);
      out.push_back('%');
      break;
    case TokenKind::Dimension:
      out += token_number(t);
      append_unit(out, t.text);
      break;
    case TokenKind::Whitespace:
      // A whitespace token without text of its own still has to separate its neighbours, so it is
      // written as one space.
      out += t.text.empty() ? std::string_view(" ") : t.text.view();
      break;
    case TokenKind::Comment:
      out += "/*";
      out += t.text;
      out += "*/";
      break;
    case TokenKind::Colon: out.push_back(':'); break;
    case TokenKind::Semicolon: out.push_back(';'); break;
    case TokenKind::Comma: out.push_back(','); break;
    case TokenKind::IncludeMatch: out += "~="; break;
    case TokenKind::DashMatch: out += "|="; break;
    case TokenKind::PrefixMatch: out += "^="; break;
    case TokenKind::SuffixMatch: out += "$="; break;
    case TokenKind::SubstringMatch: out += "*="; break;
    case TokenKind::Cdo: out += "<!--"; break;
    case TokenKind::Cdc: out += "-->"; break;
    case TokenKind::Function:
      append_identifier(out, t.text);
      out.push_back('(');
      break;
    case TokenKind::ParenthesisBlock: out.push_back('('); break;
    case TokenKind::SquareBracketBlock: out.push_back('['); break;
    case TokenKind::CurlyBracketBlock: out.push_back('{'); break;
    case TokenKind::BadUrl:
      out += "url(";
      out += t.text;
      out.push_back(')');
      break;
    case TokenKind::BadString:
      // The string without its closing quote, ended by a line break again.
      append_string(out, t.text);
      // append_string has just written a closing quote as the last character; overwriting it with
      // a line feed leaves the string unterminated, as a bad string must be.
      out.back() = '\n';
      break;
    case TokenKind::CloseParenthesis: out.push_back(')'); break;
    case TokenKind::CloseSquareBracket: out.push_back(']'); break;
    case TokenKind::CloseCurlyBracket: out.push_back('}'); break;
  }
}

// Declared ahead because append_value and append_values call each other, going one level deeper
// for each nested function or block.
void append_values(std::string& out, ComponentSpan values);

bool ends_with_line_break(const ComponentValue& v) {
  return v.kind() == TokenKind::BadString || v.token.is_delim('\\');
}

void append_value(std::string& out, const ComponentValue& v) {
  append_token(out, v.token);
  if (v.is_function() || v.is_block()) {
    append_values(out, v.children);
    // Only the kind matters for a closing token, so the other fields keep their defaults.
    Token close;
    close.kind = closing_kind(v.token.kind);
    append_token(out, close);
  }
}

void append_values(std::string& out, ComponentSpan values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) {
      if (needs_separator(last_edge(values[i - 1]), first_edge(values[i]))) out += "/**/";
      // A bad string and a lone backslash are written with the line break
      // that follows them, which is also the start of the whitespace after.
      if (ends_with_line_break(values[i - 1]) && values[i].is_whitespace() &&
          !values[i].token.text.empty() && values[i].token.text[0] == '\n') {
        // The first line feed of this whitespace is already in the output, so only the rest is
        // copied. Writing all of it would add one more line break on each round of parsing and
        // serializing.
        out.append(values[i].token.text, 1, std::string::npos);
        continue;
      }
    }
    append_value(out, values[i]);
  }
}

// The values with whitespace runs written as one space (and none at the
// ends); functions and blocks keep their contents as written.
std::string collapsed(ComponentSpan values) {
  ComponentSpan trimmed = trim_whitespace(values);
  std::string out;
  bool pending_space = false;
  const ComponentValue* prev = nullptr;
  for (const ComponentValue& v : trimmed) {
    if (v.is_whitespace() || v.kind() == TokenKind::Comment) {
      pending_space = true;
      continue;
    }
    if (pending_space) {
      // After a bad string its own line break already separates.
      if (!(prev && ends_with_line_break(*prev))) out.push_back(' ');
      pending_space = false;
    } else if (prev && needs_separator(last_edge(*prev), first_edge(v))) {
      out += "/**/";
    }
    append_value(out, v);
    prev = &v;
  }
  return out;
}

std::string_view operator_text(RangeOperator op) {
  switch (op) {
    case RangeOperator::Equal: return "=";
    case RangeOperator::Greater: return ">";
    case RangeOperator::GreaterEqual: return ">=";
    case RangeOperator::Less: return "<";
    case RangeOperator::LessEqual: return "<=";
  }
  return "=";
}

std::string feature_name_text(const FeatureName& name) { return serialize_identifier(name.text); }

std::string parenthesised(const std::string& inner) { return concat({"(", inner, ")"}); }

// Puts parentheses around conditions built from others, so that `and`, `or` and `not` never mix at
// one level: an Or inside an And gives `((a) or (b)) and (c)`. The other kinds are written as they
// are, since a feature brings its own parentheses.
std::string wrapped_condition(const QueryCondition& c) {
  if (c.kind == ConditionKind::And || c.kind == ConditionKind::Or || c.kind == ConditionKind::Not) {
    return parenthesised(serialize_query_condition(c));
  }
  return serialize_query_condition(c);
}

// The counterpart of wrapped_condition for @supports; declarations and `selector(...)` already
// carry their own parentheses.
std::string wrapped_supports(const SupportsCondition& c) {
  if (c.kind == SupportsKind::And || c.kind == SupportsKind::Or || c.kind == SupportsKind::Not) {
    return parenthesised(serialize_supports_condition(c));
  }
  return serialize_supports_condition(c);
}

// Declared ahead because rules nest: append_rule reaches this through the block writers, so the
// recursion is as deep as the rule tree.
void append_rules(std::string& out, const RuleList& rules, bool separate);

// Writes declarations first and nested rules after them, wherever the declarations stood in the
// source. `rules` is null for kinds that cannot nest rules. Each part brings its own leading
// space, so an empty block comes out as `{ }`.
void append_block_body(std::string& out, const DeclarationBlock& block, const RuleList* rules) {
  out += "{";
  std::string decls = serialize_declaration_block(block);
  if (!decls.empty()) {
    out.push_back(' ');
    out += decls;
  }
  if (rules && !rules->empty()) {
    out.push_back(' ');
    append_rules(out, *rules, false);
  }
  out += " }";
}

void append_rule_block(std::string& out, const RuleList& rules) {
  out += "{";
  if (!rules.empty()) {
    out.push_back(' ');
    append_rules(out, rules, false);
  }
  out += " }";
}

void append_rule(std::string& out, const Rule& rule) {
  switch (rule.kind()) {
    case RuleKind::Style: {
      const auto& r = *rule.as<StyleRule>();
      out += serialize_selector_list(r.selectors);
      out.push_back(' ');
      append_block_body(out, r.declarations, &r.rules);
      break;
    }
    case RuleKind::Media: {
      const auto& r = *rule.as<MediaRule>();
      out += "@media";
      std::string q = serialize_media_query_list(r.queries);
      if (!q.empty()) append_all(out, {" ", q});
      out.push_back(' ');
      append_rule_block(out, r.rules);
      break;
    }
    case RuleKind::Supports: {
      const auto& r = *rule.as<SupportsRule>();
      append_all(out, {"@supports ", serialize_supports_condition(r.condition), " "});
      append_rule_block(out, r.rules);
      break;
    }
    case RuleKind::LayerStatement: {
      const auto& r = *rule.as<LayerStatementRule>();
      out += "@layer ";
      for (std::size_t i = 0; i < r.names.size(); ++i) {
        if (i > 0) out += ", ";
        // serialize_layer_name gives no value for a name that cannot be written; such a name
        // leaves an empty place in the list here.
        out += serialize_layer_name(r.names[i]).value_or("");
      }
      out += ";";
      break;
    }
    case RuleKind::LayerBlock: {
      const auto& r = *rule.as<LayerBlockRule>();
      out += "@layer ";
      // An anonymous layer has no name, and the result is `@layer { }`.
      if (r.name) out += serialize_layer_name(*r.name).value_or("") + " ";
      append_rule_block(out, r.rules);
      break;
    }
    case RuleKind::Container: {
      const auto& r = *rule.as<ContainerRule>();
      out += "@container ";
      if (r.name) out += serialize_identifier(*r.name) + " ";
      if (r.condition) out += serialize_query_condition(*r.condition) + " ";
      append_rule_block(out, r.rules);
      break;
    }
    case RuleKind::Scope: {
      const auto& r = *rule.as<ScopeRule>();
      out += "@scope ";
      // The stored lists are only the contents of the parentheses, so these are added here. Either
      // part may be missing, and each one ends with the space that the next part or the block
      // needs.
      if (r.start) append_all(out, {"(", serialize_selector_list(*r.start), ") "});
      if (r.end) append_all(out, {"to (", serialize_selector_list(*r.end), ") "});
      append_rule_block(out, r.rules);
      break;
    }
    case RuleKind::Property: {
      const auto& r = *rule.as<PropertyRule>();
      // The syntax is stored without quotes and is quoted again here, while the initial value is
      // optional and gets its descriptor only when present.
      append_all(out, {"@property ", serialize_identifier(r.name), " { syntax: ",
                       serialize_property_syntax(r.syntax), "; inherits: ",
                       r.inherits ? "true" : "false", ";"});
      if (r.initial_value) {
        append_all(out, {" initial-value: ", serialize_component_values(*r.initial_value), ";"});
      }
      out += " }";
      break;
    }
    case RuleKind::CounterStyle: {
      const auto& r = *rule.as<CounterStyleRule>();
      append_all(out, {"@counter-style ", serialize_identifier(r.name), " "});
      append_block_body(out, r.declarations, nullptr);
      break;
    }
    case RuleKind::Page: {
      const auto& r = *rule.as<PageRule>();
      out += "@page";
      std::string sel = serialize_page_selectors(r.selectors);
      if (!sel.empty()) append_all(out, {" ", sel});
      out += " {";
      std::string decls = serialize_declaration_block(r.declarations);
      if (!decls.empty()) append_all(out, {" ", decls});
      // Margin rules are kept apart from the declarations, so they come after all of them inside
      // the page block.
      for (const PageMarginRule& m : r.margin_rules) {
        out += " @";
        out += page_margin_box_name(m.box);
        out.push_back(' ');
        append_block_body(out, m.declarations, nullptr);
      }
      out += " }";
      break;
    }
    case RuleKind::Keyframes: {
      const auto& r = *rule.as<KeyframesRule>();
      append_all(out, {"@", r.vendor_prefix, "keyframes "});
      // A name written as a string stays a string, so a quoted name is not turned into an
      // identifier.
      out += r.name_is_string ? serialize_string(r.name) : serialize_identifier(r.name);
      out += " {";
      for (const Keyframe& k : r.keyframes) {
        out.push_back(' ');
        for (std::size_t i = 0; i < k.selectors.size(); ++i) {
          if (i > 0) out += ", ";
          // Selectors are stored as fractions, so `from` is written as `0%` and 0.5 as `50%`; the
          // keywords do not come back.
          out += format_number(k.selectors[i] * 100.0f) + "%";
        }
        out.push_back(' ');
        append_block_body(out, k.declarations, nullptr);
      }
      out += " }";
      break;
    }
    case RuleKind::StartingStyle:
      out += "@starting-style ";
      append_rule_block(out, rule.as<StartingStyleRule>()->rules);
      break;
    case RuleKind::ViewTransition:
      out += "@view-transition ";
      append_block_body(out, rule.as<ViewTransitionRule>()->declarations, nullptr);
      break;
    case RuleKind::Unknown: {
      const auto& r = *rule.as<UnknownAtRule>();
      out += "@";
      append_identifier(out, r.name);
      std::string prelude = collapsed(r.prelude);
      if (!prelude.empty()) append_all(out, {" ", prelude});
      // A missing block and an empty one differ: without a block the rule ends in `;`, while an
      // empty block gives `{}`. The contents are written with their own whitespace, so no padding
      // is added inside the braces.
      if (r.block) {
        out += " {";
        append_values(out, *r.block);
        out += "}";
      } else {
        out += ";";
      }
      break;
    }
  }
}

// `separate` puts each rule on its own line and is used for the top level; nested rules follow
// each other with a space.
void append_rules(std::string& out, const RuleList& rules, bool separate) {
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (i > 0) out += separate ? "\n" : " ";
    append_rule(out, rules[i]);
  }
}

}  // namespace

// Gives the shortest decimal text that reads back as the same float, without an exponent. CSS has
// no plain number for non-finite values, so NaN becomes 0 and an infinity the largest finite float
// of its sign.
std::string format_number(float value) {
  if (!std::isfinite(value)) value = std::isnan(value) ? 0.0f : (value > 0 ? FLT_MAX : -FLT_MAX);
  // The shortest round-trip digits come from the scientific form; they are
  // then written out in plain decimal notation.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::string out;
  std::size_t i = 0;
  if (sci[0] == '-') {
    out.push_back('-');
    i = 1;
  }
  std::size_t e = sci.find('e');
  std::string digits;
  for (std::size_t k = i; k < e; ++k) {
    if (sci[k] != '.') digits.push_back(sci[k]);
  }
  int exponent = 0;
  // from_chars accepts a minus but no plus, so a `+` after the `e` is skipped while a `-` is left
  // for it to read.
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  // digits = d0 d1 d2 ...; the value is d0.d1d2... x 10^exponent.
  int point = exponent + 1;  // digits before the decimal point
  int n = static_cast<int>(digits.size());
  // The three cases place the point in the digits. 0.05 is `5e-02`: point is -1, giving `0.`, one
  // zero and `5`. 1500 is `1.5e+03`: point is 4 with 2 digits, so two zeros follow `15`. 12.5 is
  // `1.25e+01`: point is 2, which splits `125` after `12`.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= n) {
    out += digits;
    out.append(static_cast<std::size_t>(point - n), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(point), std::string::npos);
  }
  return out;
}

// Drops the zero before the point: 0.5 becomes `.5` and -0.5 becomes `-.5`. A plain `0` is too
// short for either test and is kept, as the number would otherwise vanish.
std::string format_dimension_number(float value) {
  std::string s = format_number(value);
  if (s.size() >= 2 && s[0] == '0' && s[1] == '.') return s.substr(1);
  if (s.size() >= 3 && s[0] == '-' && s[1] == '0' && s[2] == '.') return s.erase(1, 1);
  return s;
}

std::string serialize_dimension(float value, std::string_view unit) {
  std::string out = format_dimension_number(value);
  append_unit(out, unit);
  return out;
}

std::string serialize_identifier(std::string_view name) {
  std::string out;
  append_identifier(out, name);
  return out;
}

std::string serialize_string(std::string_view text) {
  std::string out;
  append_string(out, text);
  return out;
}

std::string serialize_token(const Token& token) {
  std::string out;
  append_token(out, token);
  return out;
}

std::string serialize_component_values(ComponentSpan values) {
  std::string out;
  append_values(out, values);
  return out;
}

// Splits at the commas of the top level only; a comma inside `:is(a, b)` is a child of that
// function and is not seen by this loop. The loop runs one step past the end to flush the last
// selector: for `a,b` the pieces are (0, 1) and (2, 1).
std::string serialize_selector_list(ComponentSpan selectors) {
  std::string out;
  std::size_t start = 0;
  bool first = true;
  for (std::size_t i = 0; i <= selectors.size(); ++i) {
    if (i == selectors.size() || selectors[i].kind() == TokenKind::Comma) {
      if (!first) out += ", ";
      out += collapsed(selectors.subspan(start, i - start));
      first = false;
      start = i + 1;
    }
  }
  return out;
}

// Returns no value when the name has no parts or one of them is empty, as neither can be written
// as a valid dotted name.
std::optional<std::string> serialize_layer_name(const LayerName& name) {
  if (name.parts.empty()) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < name.parts.size(); ++i) {
    if (name.parts[i].empty()) return std::nullopt;
    if (i > 0) out.push_back('.');
    append_identifier(out, name.parts[i]);
  }
  return out;
}

std::string serialize_declaration(const Declaration& d) {
  std::string out = serialize_identifier(d.name);
  out += ": ";
  out += serialize_component_values(d.value);
  if (d.important) out += " !important";
  return out;
}

std::string serialize_declaration_block(const DeclarationBlock& block) {
  std::string out;
  // Normal declarations come before important ones, so the source order between the two groups is
  // not restored: `a: 1 !important; b: 2` gives `b: 2; a: 1 !important;`. Order inside each group
  // is kept.
  for (const auto* list : {&block.normal, &block.important}) {
    for (const Declaration& d : *list) {
      if (!out.empty()) out.push_back(' ');
      out += serialize_declaration(d);
      out.push_back(';');
    }
  }
  return out;
}

// Picks the field that belongs to the kind; the others are ignored. A ratio joins two numbers, as
// in `16/9`, and a boolean is written as the digit 1 or 0.
std::string serialize_feature_value(const FeatureValue& v) {
  switch (v.kind) {
    case FeatureValueKind::Length:
      return format_number(v.number) + std::string(unit_name(v.length_unit));
    case FeatureValueKind::Number:
      return format_number(v.number);
    case FeatureValueKind::Integer:
      return std::to_string(v.integer);
    case FeatureValueKind::Boolean:
      return v.boolean ? "1" : "0";
    case FeatureValueKind::Resolution:
      return format_number(v.number) + std::string(unit_name(v.resolution_unit));
    case FeatureValueKind::Ratio:
      return concat({format_number(v.number), "/", format_number(v.denominator)});
    case FeatureValueKind::Ident:
      return serialize_identifier(v.text);
    case FeatureValueKind::Env:
      return concat({"env(", serialize_identifier(v.text), ")"});
  }
  return {};
}

std::string serialize_query_condition(const QueryCondition& c) {
  switch (c.kind) {
    case ConditionKind::Feature: {
      const QueryFeature& f = c.feature;
      std::string name = feature_name_text(f.name);
      switch (f.form) {
        case FeatureForm::Plain:
          return concat({"(", name, ": ", serialize_feature_value(f.value), ")"});
        case FeatureForm::Boolean:
          return concat({"(", name, ")"});
        case FeatureForm::Range:
          return concat({"(", name, " ", operator_text(f.op), " ", serialize_feature_value(f.value), ")"});
        // An interval has the name in the middle, so `op` stands between the first value and the
        // name and `end_op` before the second: `(400px <= width <= 700px)`.
        case FeatureForm::Interval:
          return concat({"(", serialize_feature_value(f.value), " ", operator_text(f.op), " ", name,
                         " ", operator_text(f.end_op), " ", serialize_feature_value(f.end_value),
                         ")"});
      }
      return {};
    }
    case ConditionKind::Not:
      // Only the first child is used, and the empty check comes first because indexing an empty
      // list would be undefined.
      return c.children.empty() ? std::string("not ()") : concat({"not ", wrapped_condition(c.children[0])});
    case ConditionKind::And:
    case ConditionKind::Or: {
      std::string out;
      for (std::size_t i = 0; i < c.children.size(); ++i) {
        if (i > 0) out += c.kind == ConditionKind::And ? " and " : " or ";
        out += wrapped_condition(c.children[i]);
      }
      return out;
    }
    case ConditionKind::Style:
      return concat({"style(", collapsed(c.raw), ")"});
    case ConditionKind::Unparsed:
      return serialize_component_values(c.raw);
  }
  return {};
}

std::string serialize_media_query(const MediaQuery& q) {
  std::string out;
  if (q.qualifier == MediaQualifier::Only) out += "only ";
  if (q.qualifier == MediaQualifier::Not) out += "not ";
  // The type may be left out only for a plain `all` with a condition, which gives just `(width >
  // 400px)`. A qualifier needs a type after it, and without a condition the query would otherwise
  // be empty.
  bool write_type = q.type != MediaType::All || q.qualifier != MediaQualifier::None || !q.condition;
  if (write_type) out += serialize_identifier(q.type_name);
  if (q.condition) {
    if (write_type) out += " and ";
    // After a type the condition follows `and`, so an Or must be wrapped, as in `screen and ((a)
    // or (b))`. Standing alone it needs no outer parentheses.
    out += write_type ? wrapped_condition(*q.condition) : serialize_query_condition(*q.condition);
  }
  return out;
}

std::string serialize_media_query_list(const MediaQueryList& queries) {
  std::string out;
  for (std::size_t i = 0; i < queries.size(); ++i) {
    if (i > 0) out += ", ";
    out += serialize_media_query(queries[i]);
  }
  return out;
}

// Mirrors serialize_query_condition for @supports. Unknown conditions are written from their raw
// values unchanged, while a selector test has its whitespace collapsed.
std::string serialize_supports_condition(const SupportsCondition& c) {
  switch (c.kind) {
    case SupportsKind::Not:
      return c.children.empty() ? std::string("not ()") : concat({"not ", wrapped_supports(c.children[0])});
    case SupportsKind::And:
    case SupportsKind::Or: {
      std::string out;
      for (std::size_t i = 0; i < c.children.size(); ++i) {
        if (i > 0) out += c.kind == SupportsKind::And ? " and " : " or ";
        out += wrapped_supports(c.children[i]);
      }
      return out;
    }
    case SupportsKind::Declaration:
      return concat({"(", serialize_identifier(c.property), ": ", serialize_component_values(c.value), ")"});
    case SupportsKind::Selector:
      return concat({"selector(", collapsed(c.raw), ")"});
    case SupportsKind::Unknown:
      return serialize_component_values(c.raw);
  }
  return {};
}

// The name and its pseudo-classes are joined without spaces, as in `chapter:first`. An empty list
// gives an empty string, which append_rule uses to write `@page` without a prelude.
std::string serialize_page_selectors(const std::vector<PageSelector>& selectors) {
  std::string out;
  for (std::size_t i = 0; i < selectors.size(); ++i) {
    if (i > 0) out += ", ";
    if (selectors[i].name) out += serialize_identifier(*selectors[i].name);
    for (PagePseudoClass p : selectors[i].pseudo_classes) {
      switch (p) {
        case PagePseudoClass::First: out += ":first"; break;
        case PagePseudoClass::Left: out += ":left"; break;
        case PagePseudoClass::Right: out += ":right"; break;
        case PagePseudoClass::Blank: out += ":blank"; break;
      }
    }
  }
  return out;
}

std::string_view page_margin_box_name(PageMarginBox box) {
  switch (box) {
    case PageMarginBox::TopLeftCorner: return "top-left-corner";
    case PageMarginBox::TopLeft: return "top-left";
    case PageMarginBox::TopCenter: return "top-center";
    case PageMarginBox::TopRight: return "top-right";
    case PageMarginBox::TopRightCorner: return "top-right-corner";
    case PageMarginBox::RightTop: return "right-top";
    case PageMarginBox::RightMiddle: return "right-middle";
    case PageMarginBox::RightBottom: return "right-bottom";
    case PageMarginBox::BottomRightCorner: return "bottom-right-corner";
    case PageMarginBox::BottomRight: return "bottom-right";
    case PageMarginBox::BottomCenter: return "bottom-center";
    case PageMarginBox::BottomLeft: return "bottom-left";
    case PageMarginBox::BottomLeftCorner: return "bottom-left-corner";
    case PageMarginBox::LeftBottom: return "left-bottom";
    case PageMarginBox::LeftMiddle: return "left-middle";
    case PageMarginBox::LeftTop: return "left-top";
  }
  return "top-center";
}

std::string serialize_property_syntax(std::string_view syntax) { return serialize_string(syntax); }

std::string serialize_rule(const Rule& rule) {
  std::string out;
  append_rule(out, rule);
  return out;
}

// Rules are separated by line feeds, with none after the last. Only the rule list is read, so a
// refused sheet, which kept no rules, gives an empty string.
std::string serialize_stylesheet(const Stylesheet& sheet) {
  std::string out;
  append_rules(out, sheet.rules, true);
  return out;
}

}  // namespace qv::css
