// Compiling selector texts into CompiledSelectors, specificity, and the
// keyword scanners of the shape() reader.

#include <algorithm>
#include <charconv>
#include <limits>

#include "css/serialize.h"
#include "style/cascade/detail/text.h"
#include "style/cascade/selector.h"
#include "util/utf8.h"

namespace qv::style {

namespace {

using detail::ascii_iequals;
using detail::ascii_lowercase;

// Compilation state shared by the nested calls of one selector: a :not()
// nested too deep fails the whole selector, not just its own entry.
struct Compiler {
  // Interns the tag, id and class names that compound() finds, so that a compound also carries
  // name ids.
  NameTable& names;
  // Set by pseudo() and never reset, so a Compiler must serve one selector only. The functions
  // return nullopt both for bad text and for too much nesting; this flag tells the two apart.
  bool too_deep = false;

  // The calls recurse in a ring: complex() hands each compound's text to flush(), flush() to
  // compound(), compound() each pseudo to pseudo(), and pseudo() the arguments of :not() back to
  // complex(). `depth` is the number of :not()s around the text and grows only on that last step.
  std::optional<CompiledSelector> complex(std::string_view text, int depth);
  bool flush(std::string& buffer, std::vector<CompoundSelector>& compounds,
             std::vector<Combinator>& combinators, Combinator& pending, int depth);
  std::optional<CompoundSelector> compound(std::string_view text, int depth);
  std::optional<PseudoSelector> pseudo(std::string_view text, int depth);
};

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// The text with every /* ... */ comment removed; an unclosed one runs to the end.
std::string without_comments(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    // compare() clips its range at the end of the text, so a final lone "/" is simply unequal and
    // is copied.
    if (s.compare(i, 2, "/*") == 0) {
      const std::size_t end = s.find("*/", i + 2);
      if (end == std::string_view::npos) break;
      i = end + 2;
    } else {
      out.push_back(s[i++]);
    }
  }
  return out;
}

// Takes off the whole run of closing parentheses, not just the matching one: ":nth-child(2))" from
// inside a :not() becomes ":nth-child(2". That still parses, because the scanners accept an
// unclosed parenthesis and pseudo() strips its own argument again.
std::string_view strip_trailing_parens(std::string_view s) {
  while (!s.empty() && s.back() == ')') s.remove_suffix(1);
  return util::trim_unicode_white_space(s);
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_escape_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The length of the CSS escape that starts with the backslash at `i`: up to
// six hex digits and one white-space character after them (CR LF counting
// as one), or the one character after the backslash. Selector texts come
// from the serialiser, which writes the characters that would otherwise
// mean structure (":", ".", "#", "[", white space) as escapes.
std::size_t escape_length(std::string_view s, std::size_t i) {
  std::size_t j = i + 1;
  // A backslash that ends the text counts as an escape of length 1. decode_css_escapes relies on
  // this value to know that no character follows.
  if (j >= s.size()) return 1;
  if (is_hex_digit(s[j])) {
    const std::size_t end = std::min(s.size(), j + 6);
    while (j < end && is_hex_digit(s[j])) ++j;
    // The white space belongs to the escape, so it must not be left behind to act as a descendant
    // combinator: `\31 x` has an escape of length 4, followed by "x".
    if (j < s.size() && is_escape_white_space(s[j])) {
      j += (s[j] == '\r' && j + 1 < s.size() && s[j + 1] == '\n') ? 2 : 1;
    }
    return j - i;
  }
  // The escaped character counts with all its UTF-8 bytes, so callers that skip by this length
  // never land inside a sequence.
  return 1 + util::decode_utf8(s, j).length;
}

// The text with its CSS escapes resolved, as the tokenizer resolves them in
// identifiers and strings: a hex escape gives its code point (U+FFFD for 0,
// a surrogate or beyond U+10FFFF), any other escaped character itself, and
// an escaped line feed (a string's line continuation) nothing.
std::string decode_css_escapes(std::string_view s) {
  if (s.find('\\') == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] != '\\') {
      out.push_back(s[i++]);
      continue;
    }
    const std::size_t length = escape_length(s, i);
    // Has to come first: with a length of 1 there is no s[i + 1] for the later branches to read.
    if (length == 1) {
      util::append_utf8(out, 0xFFFD);
    } else if (is_hex_digit(s[i + 1])) {
      char32_t code = 0;
      for (std::size_t j = i + 1; j < i + length && is_hex_digit(s[j]); ++j) {
        const char c = s[j];
        // Setting bit 0x20 folds A-F onto a-f, so `\2E` gives 2 * 16 + 14 = 46, the full stop.
        // escape_length allows six digits at most, so the value stays within 24 bits.
        code = code * 16 + static_cast<char32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
      }
      if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) code = 0xFFFD;
      util::append_utf8(out, code);
    } else if (s[i + 1] != '\n' && s[i + 1] != '\r' && s[i + 1] != '\f') {
      out.append(s.substr(i + 1, length - 1));
    }
    i += length;
  }
  return out;
}

// Collects the text of one compound in `buffer` and flushes it at each combinator or white space
// outside brackets and parentheses. For "ul > li a" the space after "ul" flushes it and sets
// Descendant, ">" replaces that with Child, and the space after "li" stores Child and sets
// Descendant again. The result is the compounds ul, li, a with the combinators Child, Descendant.
std::optional<CompiledSelector> Compiler::complex(std::string_view text, int depth) {
  text = util::trim_unicode_white_space(text);
  if (text.empty()) return std::nullopt;
  std::string buffer;
  std::vector<CompoundSelector> compounds;
  std::vector<Combinator> combinators;
  Combinator pending = Combinator::None;
  int brackets = 0;
  int parens = 0;
  char32_t quote = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    if (text[pos] == '\\') {
      // Escaped characters are never structure, inside quotes or out.
      const std::size_t length = escape_length(text, pos);
      // The escape is copied undecoded, since compound() still has to tell an escaped "." or ":"
      // from a structural one.
      buffer.append(text.substr(pos, length));
      pos += length;
      continue;
    }
    const util::Utf8Char ch = util::decode_utf8(text, pos);
    const std::string_view bytes = text.substr(pos, ch.length);
    pos += ch.length;
    const char32_t c = ch.code;
    if (quote != 0) {
      buffer.append(bytes);
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      buffer.append(bytes);
      // A quote opens a string only inside brackets or parentheses; elsewhere it is plain text and
      // hides no combinators after it.
      if (brackets > 0 || parens > 0) quote = c;
    } else if (c == '(' || c == ')') {
      buffer.append(bytes);
      // The clamp keeps a stray ")" from making the depth negative, which would stop later
      // combinators from being seen at depth zero.
      parens = c == '(' ? parens + 1 : std::max(0, parens - 1);
    } else if (c == '[' || c == ']') {
      buffer.append(bytes);
      brackets = c == '[' ? brackets + 1 : std::max(0, brackets - 1);
    } else if (brackets > 0) {
      // This branch comes before the combinator test, so the "~" of `[a~=b]` and white space
      // inside brackets stay part of the compound.
      buffer.append(bytes);
    } else if (parens == 0 && (c == '>' || c == '+' || c == '~')) {
      if (!flush(buffer, compounds, combinators, pending, depth)) return std::nullopt;
      pending = c == '>' ? Combinator::Child
                : c == '+' ? Combinator::NextSibling
                           : Combinator::SubsequentSibling;
    } else if (parens > 0) {
      // Arguments stay whole, spaces and combinators included, so that `:not(a > b)` reaches
      // pseudo() as one text.
      buffer.append(bytes);
    } else if (util::is_unicode_white_space(c)) {
      // White space after a combinator finds the buffer blank and must leave `pending` alone;
      // otherwise the space after ">" in "a > b" would turn Child into Descendant.
      if (!util::trim_unicode_white_space(buffer).empty()) {
        if (!flush(buffer, compounds, combinators, pending, depth)) return std::nullopt;
        pending = Combinator::Descendant;
      }
    } else {
      buffer.append(bytes);
    }
  }
  // The last compound has no separator after it, so it is flushed here. Text holding nothing but
  // combinators gets this far with no compounds and is refused.
  if (!flush(buffer, compounds, combinators, pending, depth) || compounds.empty()) {
    return std::nullopt;
  }
  // There is one combinator fewer than compounds: combinators[i] joins compounds[i] and
  // compounds[i + 1]. The matcher indexes them on that basis.
  return CompiledSelector{std::move(compounds), std::move(combinators)};
}

// Parses the buffered text as one compound and appends it, with the combinator that joins it to
// the one before. A blank buffer is a success that changes nothing, `pending` included. On failure
// nothing is appended and the buffer keeps its text.
bool Compiler::flush(std::string& buffer, std::vector<CompoundSelector>& compounds,
                     std::vector<Combinator>& combinators, Combinator& pending, int depth) {
  // A view into `buffer`, which therefore may only be cleared once compound() is done with it.
  const std::string_view trimmed = util::trim_unicode_white_space(buffer);
  if (trimmed.empty()) return true;
  std::optional<CompoundSelector> parsed = compound(trimmed, depth);
  if (!parsed) return false;
  if (!compounds.empty()) {
    // Within complex() `pending` is already set when a second compound arrives; the None case
    // covers callers of compile_compound_selector that leave it unset.
    combinators.push_back(pending == Combinator::None ? Combinator::Descendant : pending);
    pending = Combinator::None;
  }
  compounds.push_back(std::move(*parsed));
  buffer.clear();
  return true;
}

// Accepts a plain positive number such as "3" or "+3". Zero, a minus sign or a value beyond 64
// bits gives nullopt, and pseudo() then tries the text as a formula, where "0" becomes a = 0, b =
// 0.
std::optional<std::uint64_t> parse_index(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v == 0) return std::nullopt;
  return v;
}

std::optional<PseudoSelector> Compiler::pseudo(std::string_view text, int depth) {
  PseudoSelector p;
  if (starts_with(text, "not(")) {
    // `depth` counts the :not()s already open, so the arguments of this one would sit at depth +
    // 1. The limit also bounds the recursion of every function that walks the compiled arguments.
    if (depth + 1 > kMaxNotDepth) {
      too_deep = true;
      return std::nullopt;
    }
    for (std::string_view piece : detail::split_top_level_commas(strip_trailing_parens(text.substr(4)))) {
      if (auto arg = complex(piece, depth + 1)) p.arguments.push_back(std::move(*arg));
      // Checked after each piece because complex() returns the same nullopt for a malformed piece,
      // which is merely skipped, as for excess nesting, which must end the whole selector.
      if (too_deep) return std::nullopt;
    }
    if (p.arguments.empty()) return std::nullopt;
    p.kind = PseudoKind::Not;
    return p;
  }
  struct Named {
    std::string_view name;
    PseudoKind kind;
  };
  static constexpr Named kNamed[] = {
      {"root", PseudoKind::Root},           {"after", PseudoKind::After},
      {"hover", PseudoKind::Hover},         {"marker", PseudoKind::Marker},
      {"before", PseudoKind::Before},       {"last-child", PseudoKind::LastChild},
      {"first-child", PseudoKind::FirstChild},
  };
  // The text comes without colons, so ":before" and "::before" both arrive here as "before".
  for (const Named& n : kNamed) {
    if (ascii_iequals(text, n.name)) {
      p.kind = n.kind;
      return p;
    }
  }
  // The type-position forms count only the siblings of the element's tag.
  static constexpr Named kOfType[] = {
      {"first-of-type", PseudoKind::FirstChild},
      {"last-of-type", PseudoKind::LastChild},
      {"only-of-type", PseudoKind::OnlyOfType},
  };
  // These reuse the child kinds: with of_type set, the matcher reads type_position and type_count
  // in place of position and sibling_count.
  for (const Named& n : kOfType) {
    if (ascii_iequals(text, n.name)) {
      p.kind = n.kind;
      p.of_type = true;
      return p;
    }
  }
  std::string_view rest;
  if (starts_with(text, "nth-child(")) {
    rest = text.substr(10);
  } else if (starts_with(text, "nth-of-type(")) {
    rest = text.substr(12);
    p.of_type = true;
  } else if (starts_with(text, "nth-last-of-type(")) {
    rest = text.substr(17);
    p.of_type = true;
    // The matcher then counts from the end as count - position + 1, so the fourth of five has
    // position 2.
    p.from_end = true;
  } else {
    // An unknown pseudo is kept in the compound rather than dropped, and the matcher answers false
    // for it, so a selector that requires it matches nothing.
    p.kind = PseudoKind::Unsupported;
    return p;
  }
  // A selector list serialised from tokens separates a dimension from a
  // following number with an empty comment (`2n/**/+1`); comments are no
  // part of the argument.
  const std::string uncommented = without_comments(strip_trailing_parens(rest));
  // A view into `uncommented`, which has to stay a named local for as long as `arg` is read.
  const std::string_view arg = util::trim_unicode_white_space(uncommented);
  // The forms are tried from the narrowest to the widest. parse_nth_formula would also take "3",
  // so parse_index must come before it for a plain position to become NthIndex with its 64-bit
  // range.
  if (ascii_iequals(arg, "odd")) {
    p.kind = PseudoKind::NthOdd;
  } else if (ascii_iequals(arg, "even")) {
    p.kind = PseudoKind::NthEven;
  } else if (const auto index = parse_index(arg)) {
    p.kind = PseudoKind::NthIndex;
    p.index = *index;
  } else if (const auto formula = parse_nth_formula(arg)) {
    p.kind = PseudoKind::NthFormula;
    p.a = formula->a;
    p.b = formula->b;
  } else {
    return std::nullopt;
  }
  return p;
}

bool is_quote(char c) { return c == '"' || c == '\''; }

// The value of an attribute test from the text after its operator: a
// quoted value whole (spaces kept, escapes resolved), else its first word.
// Nothing for an empty value, which then never matches.
std::optional<std::string> attribute_value(std::string_view text) {
  text = util::trim_unicode_white_space(text);
  if (text.empty()) return std::nullopt;
  std::string value;
  if (is_quote(text.front())) {
    const char quote = text.front();
    std::size_t end = 1;
    while (end < text.size() && text[end] != quote) end += text[end] == '\\' ? escape_length(text, end) : 1;
    // For `"a b" i` the loop stops at the closing quote, end = 4, and the three characters "a b"
    // are taken. The min covers an unclosed quote, where the value runs to the end of the text.
    value = decode_css_escapes(text.substr(1, std::min(end, text.size()) - 1));
  } else {
    std::size_t end = 0;
    while (end < text.size()) {
      if (text[end] == '\\') {
        end += escape_length(text, end);
        continue;
      }
      std::size_t length = 0;
      const util::Utf8Char c = util::decode_utf8(text, end);
      length = c.length;
      if (util::is_unicode_white_space(c.code)) break;
      end += length;
    }
    std::string_view v = text.substr(0, end);
    while (!v.empty() && v.front() == '"') v.remove_prefix(1);
    while (!v.empty() && v.back() == '"') v.remove_suffix(1);
    while (!v.empty() && v.front() == '\'') v.remove_prefix(1);
    while (!v.empty() && v.back() == '\'') v.remove_suffix(1);
    value = decode_css_escapes(v);
  }
  if (value.empty()) return std::nullopt;
  return value;
}

// Splits at the first operator outside quotes and escapes. For `data-x^="a=b"` the scan stops at
// "^=", giving Prefix, the name "data-x" and the value "a=b"; the "=" inside the quotes is never
// reached. Without an operator the test is for mere existence.
AttributeTest parse_attribute(std::string_view text) {
  static constexpr std::string_view kTwo[] = {"~=", "|=", "^=", "$=", "*="};
  static constexpr AttributeOperator kTwoOps[] = {
      AttributeOperator::Includes, AttributeOperator::DashMatch, AttributeOperator::Prefix,
      AttributeOperator::Suffix, AttributeOperator::Substring};
  AttributeTest test;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      // One less than the length, because the loop's own ++i supplies the last step.
      i += escape_length(text, i) - 1;
      continue;
    }
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (is_quote(c)) {
      quote = c;
      continue;
    }
    std::size_t op_length = 0;
    // The bound 5 is the length of both kTwo and kTwoOps, which pair up by index; an added
    // operator has to change all three.
    for (std::size_t k = 0; k < 5; ++k) {
      if (text.substr(i, 2) == kTwo[k]) {
        test.op = kTwoOps[k];
        op_length = 2;
        break;
      }
    }
    if (op_length == 0 && c == '=') {
      test.op = AttributeOperator::Equals;
      op_length = 1;
    }
    if (op_length == 0) continue;
    // The matcher compares names byte for byte, so the lower-casing here assumes that elements
    // carry lower-case attribute names. The value keeps its case.
    test.name = ascii_lowercase(decode_css_escapes(util::trim_unicode_white_space(text.substr(0, i))));
    // What follows the value (a case flag such as i) is not read.
    test.value = attribute_value(text.substr(i + op_length));
    return test;
  }
  test.op = AttributeOperator::Exists;
  test.name = ascii_lowercase(decode_css_escapes(text));
  return test;
}

// Works in stages: the colons split off the pseudos, the brackets are lifted out of what remains,
// and the rest is cut at "#" and "." into tag, id and classes. Escapes pass through each stage
// undecoded until the final names are made.
std::optional<CompoundSelector> Compiler::compound(std::string_view text, int depth) {
  text = util::trim_unicode_white_space(text);
  if (text.empty()) return std::nullopt;

  // Split at the colons outside brackets and parentheses. Structural
  // characters are ASCII, so a byte scan never cuts a UTF-8 sequence.
  std::string_view base;
  std::vector<std::string_view> pseudo_texts;
  bool have_base = false;
  const auto take = [&](std::string_view piece) {
    // The first piece is the base even when empty, as in ":hover". Later empty pieces, such as the
    // one between the two colons of "a::before", are dropped.
    if (!have_base) {
      base = piece;
      have_base = true;
    } else if (const std::string_view t = util::trim_unicode_white_space(piece); !t.empty()) {
      pseudo_texts.push_back(t);
    }
  };
  {
    bool in_bracket = false;
    char quote = 0;
    int parens = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '\\') {
        i += escape_length(text, i) - 1;
        continue;
      }
      // Inside brackets only the closing "]" outside quotes matters, so the colon in
      // `[href="a:b"]` does not start a pseudo.
      if (in_bracket) {
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (is_quote(c)) {
          quote = c;
        } else if (c == ']') {
          in_bracket = false;
        }
        continue;
      }
      if (c == '[') {
        in_bracket = true;
      } else if (c == '(') {
        ++parens;
      } else if (c == ')') {
        parens = std::max(0, parens - 1);
      } else if (c == ':' && parens == 0) {
        take(text.substr(start, i - start));
        start = i + 1;
      }
    }
    take(text.substr(start));
  }

  CompoundSelector out;
  // The base with its bracketed parts removed: `a[x].b` leaves "a.b" here and "x" in
  // attribute_texts.
  std::string simple;
  std::vector<std::string_view> attribute_texts;
  for (std::size_t i = 0; i < base.size();) {
    if (base[i] == '\\') {
      const std::size_t length = escape_length(base, i);
      simple.append(base.substr(i, length));
      i += length;
      continue;
    }
    if (base[i] != '[') {
      simple.push_back(base[i++]);
      continue;
    }
    std::size_t j = i + 1;
    char quote = 0;
    for (; j < base.size(); ++j) {
      const char c = base[j];
      if (c == '\\') {
        j += escape_length(base, j) - 1;
        continue;
      }
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (is_quote(c)) {
        quote = c;
      } else if (c == ']') {
        break;
      }
    }
    // With an unclosed bracket j equals base.size(), so the attribute takes the rest of the base
    // and the outer loop ends.
    const std::string_view attr = util::trim_unicode_white_space(base.substr(i + 1, j - i - 1));
    if (!attr.empty()) attribute_texts.push_back(attr);
    i = j + 1;
  }

  // Text before any "#" or "." is the tag. For "li#a.b.c" each separator first stores the finished
  // token under the old mode and then switches, giving tag li, id a and classes b and c.
  enum class Mode { Tag, Id, Class } mode = Mode::Tag;
  std::string token;
  const auto store = [&] {
    if (token.empty()) return;
    // Decoding waits until the token has been cut out, so `.a\.b` is the single class "a.b" and
    // not two classes.
    std::string name = ascii_lowercase(decode_css_escapes(token));
    token.clear();
    switch (mode) {
      case Mode::Tag: out.tag = std::move(name); break;
      case Mode::Id: out.id = std::move(name); break;
      case Mode::Class: out.classes.push_back(std::move(name)); break;
    }
  };
  for (std::size_t i = 0; i < simple.size();) {
    const char c = simple[i];
    if (c == '\\') {
      const std::size_t length = escape_length(simple, i);
      token.append(simple, i, length);
      i += length;
    } else if (c == '#' || c == '.') {
      store();
      mode = c == '#' ? Mode::Id : Mode::Class;
      ++i;
    } else {
      token.push_back(c);
      ++i;
    }
  }
  store();

  for (const std::string_view t : pseudo_texts) {
    std::optional<PseudoSelector> p = pseudo(t, depth);
    // Must precede the test of `p`: a nullopt from excess nesting fails the compound, while any
    // other nullopt only leaves that pseudo out.
    if (too_deep) return std::nullopt;
    if (p) out.pseudos.push_back(std::move(*p));
  }
  for (const std::string_view a : attribute_texts) out.attributes.push_back(parse_attribute(a));

  if (!out.tag && !out.id && out.classes.empty() && out.attributes.empty() && out.pseudos.empty())
    return std::nullopt;
  // "*" is not interned, so tag_name keeps its initial value; specificity_of leaves "*" out of the
  // count as well.
  if (out.tag && *out.tag != "*") out.tag_name = names.intern(*out.tag);
  if (out.id) out.id_name = names.intern(*out.id);
  // class_names runs parallel to `classes`; the matcher reads the ids, while specificity counts
  // the strings.
  for (const std::string& c : out.classes) out.class_names.push_back(names.intern(c));
  return out;
}

std::optional<std::int32_t> parse_i32(std::string_view s) {
  if (s.empty()) return std::nullopt;
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::int64_t v = 0;
  for (const char c : s) {
    v = v * 10 + (c - '0');
    // Testing after each digit keeps the 64-bit sum from overflowing on long input. The limit is
    // one above the maximum so that "-2147483648" passes; the unsigned form of that number is
    // refused after the sign is applied.
    if (v > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

// Returns how many words were passed over before the keyword and leaves the cursor just after it:
// in "a b of c", read from the start, "of" gives 2 and position 3. Without a match the cursor ends
// up past the last word, so a caller that wants to try something else must restore it.
template <class Cursor>
std::optional<std::size_t> find_keyword(Cursor& cursor, std::string_view keyword) {
  const std::size_t start = cursor.position;
  while (cursor.position < cursor.words.size()) {
    const std::string_view word = cursor.words[cursor.position++];
    if (ascii_iequals(word, keyword)) return cursor.position - 1 - start;
  }
  return std::nullopt;
}

// Adds two 16-bit counts, saturating: a wrapped sum would let a long
// selector lose to a short one.
std::uint16_t add16(std::uint16_t a, std::size_t b) {
  // `b` is clamped before the addition, so the sum itself cannot wrap; 65535 + 1 stays 65535.
  const std::size_t sum = std::size_t{a} + std::min<std::size_t>(b, 0xFFFF);
  return static_cast<std::uint16_t>(std::min<std::size_t>(sum, 0xFFFF));
}

// Counts one compound and recurses through selector_specificity for :not(). "li.a:not(#x)" gives
// one id, one class and one type.
Specificity specificity_of(const CompoundSelector& compound) {
  Specificity s;
  if (compound.id) s.ids = 1;
  s.classes = add16(0, compound.classes.size() + compound.attributes.size());
  if (compound.tag && *compound.tag != "*") s.types = 1;
  for (const PseudoSelector& p : compound.pseudos) {
    switch (p.kind) {
      case PseudoKind::Before:
      case PseudoKind::After:
      case PseudoKind::Marker:
        s.types = add16(s.types, 1);
        break;
      case PseudoKind::Not: {
        Specificity most;
        // :not() adds nothing of its own, only the counts of its most specific argument.
        for (const CompiledSelector& arg : p.arguments) most = std::max(most, selector_specificity(arg));
        s.ids = add16(s.ids, most.ids);
        s.classes = add16(s.classes, most.classes);
        s.types = add16(s.types, most.types);
        break;
      }
      default:
        // Every remaining kind counts as a class, Unsupported included.
        s.classes = add16(s.classes, 1);
        break;
    }
  }
  return s;
}

}  // namespace

std::optional<CompiledSelector> compile_selector(std::string_view text, NameTable& names) {
  Compiler compiler{names};
  std::optional<CompiledSelector> out = compiler.complex(text, 0);
  if (compiler.too_deep) return std::nullopt;
  return out;
}

// For callers that split a selector into compounds themselves: buffer, lists and `pending` are
// theirs and carry over from call to call. The text counts as outside any :not(), so nesting
// starts at zero.
bool compile_compound_selector(std::string& buffer, std::vector<CompoundSelector>& compounds,
                               std::vector<Combinator>& combinators, Combinator& pending,
                               NameTable& names) {
  Compiler compiler{names};
  return compiler.flush(buffer, compounds, combinators, pending, 0) && !compiler.too_deep;
}

// Combinators are not recognised here: a space or ">" outside brackets and parentheses would end
// up inside a name, so the text must be a single compound.
std::optional<CompoundSelector> parse_selector_text(std::string_view text, NameTable& names) {
  Compiler compiler{names};
  std::optional<CompoundSelector> out = compiler.compound(text, 0);
  if (compiler.too_deep) return std::nullopt;
  return out;
}

// Reads the a and b of an+b with spaces removed and case folded: "2N + 1" gives a = 2, b = 1, and
// "-n+3" gives a = -1, b = 3. Without an "n" the number is b and a is 0.
std::optional<NthFormula> parse_nth_formula(std::string_view text) {
  std::string s;
  for (const char c : text) {
    if (c != ' ') s.push_back(detail::ascii_lower(c));
  }
  if (s.empty()) return std::nullopt;
  const std::size_t n = s.find('n');
  if (n == std::string::npos) {
    if (s == "+" || s == "-") return std::nullopt;
    const auto b = parse_i32(s);
    if (!b) return std::nullopt;
    return NthFormula{0, *b};
  }
  const std::string_view before = std::string_view(s).substr(0, n);
  std::string_view after = std::string_view(s).substr(n);
  while (!after.empty() && after.front() == 'n') after.remove_prefix(1);
  NthFormula f;
  // A missing coefficient means 1, and a bare sign carries only its sign; parse_i32 would refuse
  // both.
  if (before.empty() || before == "+") {
    f.a = 1;
  } else if (before == "-") {
    f.a = -1;
  } else if (const auto a = parse_i32(before)) {
    f.a = *a;
  } else {
    return std::nullopt;
  }
  if (after.empty()) {
    f.b = 0;
  } else if (after == "+" || after == "-") {
    return std::nullopt;
  } else if (const auto b = parse_i32(after)) {
    f.b = *b;
  } else {
    return std::nullopt;
  }
  return f;
}

std::vector<CompiledSelector> compile_selector_list(css::ComponentSpan selectors,
                                                    NameTable& names) {
  std::vector<CompiledSelector> out;
  // The pieces below are views into this string, so it has to outlive the loop.
  const std::string text = css::serialize_selector_list(selectors);
  for (const std::string_view piece : detail::split_top_level_commas(text)) {
    // Each piece gets its own Compiler, so one nested too deep does not affect the others. Pieces
    // that fail are left out, so result indexes need not line up with the source list.
    if (auto s = compile_selector(piece, names)) out.push_back(std::move(*s));
  }
  return out;
}

std::uint64_t compound_specificity(const CompoundSelector& compound) {
  return specificity_of(compound).packed();
}

// Adds up the compounds with saturation; combinators count for nothing. "ul > li.a" has two types
// and one class.
Specificity selector_specificity(const CompiledSelector& selector) {
  Specificity sum;
  for (const CompoundSelector& c : selector.compounds) {
    const Specificity s = specificity_of(c);
    sum.ids = add16(sum.ids, s.ids);
    sum.classes = add16(sum.classes, s.classes);
    sum.types = add16(sum.types, s.types);
  }
  return sum;
}

namespace {

// Applies `test` to the selector and then, recursively, to the arguments of its pseudos, stopping
// at the first success. A test therefore looks only at the selector it is given.
template <class Test>
bool any_part(const CompiledSelector& selector, const Test& test) {
  if (test(selector)) return true;
  for (const CompoundSelector& c : selector.compounds) {
    for (const PseudoSelector& p : c.pseudos) {
      for (const CompiledSelector& arg : p.arguments) {
        if (any_part(arg, test)) return true;
      }
    }
  }
  return false;
}

}  // namespace

// Also true when the combinator appears only inside :not(), as in ":not(a + b)".
bool uses_sibling_combinators(const CompiledSelector& selector) {
  return any_part(selector, [](const CompiledSelector& s) {
    return std::any_of(s.combinators.begin(), s.combinators.end(), [](Combinator c) {
      return c == Combinator::NextSibling || c == Combinator::SubsequentSibling;
    });
  });
}

bool uses_positional_pseudos(const CompiledSelector& selector) {
  return any_part(selector, [](const CompiledSelector& s) {
    for (const CompoundSelector& c : s.compounds) {
      for (const PseudoSelector& p : c.pseudos) {
        // Lists the kinds whose answer depends on an element's place among its siblings. A new
        // kind of that sort must be added here, or it falls to the default and goes unreported.
        switch (p.kind) {
          case PseudoKind::FirstChild:
          case PseudoKind::LastChild:
          case PseudoKind::NthEven:
          case PseudoKind::NthOdd:
          case PseudoKind::NthIndex:
          case PseudoKind::NthFormula:
          case PseudoKind::OnlyOfType:
            return true;
          default:
            break;
        }
      }
    }
    return false;
  });
}

// The overloads exist because find_keyword is a local template; it needs only `words` and
// `position` from a cursor.
std::optional<std::size_t> find_keyword_with(WordCursor& cursor) { return find_keyword(cursor, "with"); }
std::optional<std::size_t> find_keyword_of(WordCursor& cursor) { return find_keyword(cursor, "of"); }
std::optional<std::size_t> find_keyword_with(WordViewCursor& cursor) {
  return find_keyword(cursor, "with");
}
std::optional<std::size_t> find_keyword_of(WordViewCursor& cursor) { return find_keyword(cursor, "of"); }

}  // namespace qv::style
