/*
 * Parses the conditions of media, container and supports rules from component values into trees. A
 * Cursor walks one level of values, and nested blocks are parsed by recursion with a new Cursor
 * over their children. The media and container grammars share parse_condition, parse_in_parens and
 * parse_feature, with QueryKind choosing the feature table; supports conditions have a parallel
 * pair of functions. An empty optional means a syntax error at that level, whereas a well-formed
 * block or function that is not understood is kept raw in the tree, so the rest of the condition
 * survives. Callers must check done() after a parse, since the parsers stop at the first value
 * they cannot join on.
 */
#include "css/condition.h"

#include <array>
#include <utility>

namespace qv::css {

namespace {

// A view of component values with whitespace skipping.
class Cursor {
 public:
  // Holds a view only, so the component values must outlive the cursor and the pointers it
  // returns.
  explicit Cursor(ComponentSpan values) : v_(values) {}

  void skip_ws() {
    while (i_ < v_.size() && v_[i_].is_whitespace()) ++i_;
  }
  // Moves past whitespace as a side effect, so trailing blanks do not count as leftover input.
  bool done() {
    skip_ws();
    return i_ >= v_.size();
  }
  const ComponentValue* peek() {
    skip_ws();
    return i_ < v_.size() ? &v_[i_] : nullptr;
  }
  // The next value without skipping whitespace first.
  const ComponentValue* peek_raw() const { return i_ < v_.size() ? &v_[i_] : nullptr; }
  // Returns null at the end without moving, so it can be called again there.
  const ComponentValue* next() {
    const ComponentValue* p = peek();
    if (p) ++i_;
    return p;
  }
  // position and reset let a caller look ahead and back out, including over whitespace that peek
  // has skipped.
  std::size_t position() const { return i_; }
  void reset(std::size_t i) { i_ = i; }
  // Whitespace at the front is not skipped here; the caller trims it.
  ComponentSpan rest() const { return v_.subspan(i_); }

 private:
  ComponentSpan v_;
  std::size_t i_ = 0;
};

// The type a feature's value is expected to have. It steers coerce, which converts for Length,
// Ratio, Boolean and Number and leaves values as read for the others.
enum class ValueType : std::uint8_t { Length, Ratio, Integer, Boolean, Number, Resolution, Ident, Any };

// One row of a feature table. Names are compared exactly with a lowercased name, so they must be
// written in lower case.
struct FeatureInfo {
  std::string_view name;
  ValueType type;
  bool range;  // takes min- and max- prefixes
};

// The array size must match the number of rows: too small does not compile, and too large leaves
// blank rows whose empty name would match an empty lookup.
constexpr std::array<FeatureInfo, 42> kMediaFeatures{{
    {"width", ValueType::Length, true},
    {"height", ValueType::Length, true},
    {"aspect-ratio", ValueType::Ratio, true},
    {"orientation", ValueType::Ident, false},
    {"resolution", ValueType::Resolution, true},
    {"scan", ValueType::Ident, false},
    {"grid", ValueType::Boolean, false},
    {"update", ValueType::Ident, false},
    {"overflow-block", ValueType::Ident, false},
    {"overflow-inline", ValueType::Ident, false},
    {"color", ValueType::Integer, true},
    {"color-index", ValueType::Integer, true},
    {"monochrome", ValueType::Integer, true},
    {"color-gamut", ValueType::Ident, false},
    {"pointer", ValueType::Ident, false},
    {"hover", ValueType::Ident, false},
    {"any-pointer", ValueType::Ident, false},
    {"any-hover", ValueType::Ident, false},
    {"device-width", ValueType::Length, true},
    {"device-height", ValueType::Length, true},
    {"device-aspect-ratio", ValueType::Ratio, true},
    {"display-mode", ValueType::Ident, false},
    {"dynamic-range", ValueType::Ident, false},
    {"video-dynamic-range", ValueType::Ident, false},
    {"video-color-gamut", ValueType::Ident, false},
    {"environment-blending", ValueType::Ident, false},
    {"forced-colors", ValueType::Ident, false},
    {"inverted-colors", ValueType::Ident, false},
    {"prefers-color-scheme", ValueType::Ident, false},
    {"prefers-contrast", ValueType::Ident, false},
    {"prefers-reduced-motion", ValueType::Ident, false},
    {"prefers-reduced-transparency", ValueType::Ident, false},
    {"prefers-reduced-data", ValueType::Ident, false},
    {"scripting", ValueType::Ident, false},
    {"nav-controls", ValueType::Ident, false},
    {"horizontal-viewport-segments", ValueType::Integer, true},
    {"vertical-viewport-segments", ValueType::Integer, true},
    {"-webkit-device-pixel-ratio", ValueType::Number, true},
    {"-moz-device-pixel-ratio", ValueType::Number, true},
    {"video-width", ValueType::Length, true},
    {"video-height", ValueType::Length, true},
    {"video-resolution", ValueType::Resolution, true},
}};

// Kept apart from the media table because a name may be known to one kind of query alone, such as
// inline-size here.
constexpr std::array<FeatureInfo, 6> kContainerFeatures{{
    {"width", ValueType::Length, true},
    {"height", ValueType::Length, true},
    {"inline-size", ValueType::Length, true},
    {"block-size", ValueType::Length, true},
    {"aspect-ratio", ValueType::Ratio, true},
    {"orientation", ValueType::Ident, false},
}};

enum class QueryKind : std::uint8_t { Media, Container };

// Expects a lowercase name. The result points into a constant table, so it stays valid for the
// whole run; null means the name is not known for this kind.
const FeatureInfo* find_feature(QueryKind kind, std::string_view lower) {
  if (kind == QueryKind::Media) {
    for (const FeatureInfo& f : kMediaFeatures) {
      if (f.name == lower) return &f;
    }
  } else {
    for (const FeatureInfo& f : kContainerFeatures) {
      if (f.name == lower) return &f;
    }
  }
  return nullptr;
}

// Reads a feature value at the cursor: a number, a ratio n / d, a
// dimension, an identifier or env(name).
std::optional<FeatureValue> read_value(Cursor& c) {
  const ComponentValue* v = c.next();
  if (!v) return std::nullopt;
  FeatureValue out;
  const Token& t = v->token;
  switch (t.kind) {
    case TokenKind::Number: {
      // Remembered so that the search for a slash can be undone, whitespace included, when the
      // number turns out to stand alone.
      std::size_t mark = c.position();
      const ComponentValue* slash = c.peek();
      if (slash && slash->token.is_delim('/')) {
        c.next();
        const ComponentValue* den = c.next();
        // A slash commits to a ratio: 16/9 gives number 16 and denominator 9, while 16/ fails as a
        // whole. The size of the denominator is not checked, so 0 gets through.
        if (!den || den->kind() != TokenKind::Number) return std::nullopt;
        out.kind = FeatureValueKind::Ratio;
        out.number = t.value;
        out.denominator = den->token.value;
        return out;
      }
      c.reset(mark);
      // Integers fill both integer and number, because coerce tests and reuses number whichever
      // kind was read.
      if (t.is_integer) {
        out.kind = FeatureValueKind::Integer;
        out.integer = t.int_value;
      } else {
        out.kind = FeatureValueKind::Number;
      }
      out.number = t.value;
      return out;
    }
    case TokenKind::Dimension:
      // Length units are tried first, then resolution units; a dimension with a unit of neither
      // sort fails the value.
      if (auto u = length_unit_from_name(t.text)) {
        out.kind = FeatureValueKind::Length;
        out.number = t.value;
        out.length_unit = *u;
        return out;
      }
      if (auto u = resolution_unit_from_name(t.text)) {
        out.kind = FeatureValueKind::Resolution;
        out.number = t.value;
        out.resolution_unit = *u;
        return out;
      }
      return std::nullopt;
    case TokenKind::Ident:
      out.kind = FeatureValueKind::Ident;
      out.text = t.text;
      return out;
    case TokenKind::Function:
      if (v->is_function("env")) {
        // Takes the leading identifier as the name and does not look at further arguments.
        Cursor args(v->children);
        const ComponentValue* name = args.next();
        if (!name || name->kind() != TokenKind::Ident) return std::nullopt;
        out.kind = FeatureValueKind::Env;
        out.text = name->token.text;
        return out;
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// Brings a value into the kind its feature is read with, where the
// conversion is lossless: 0 as a length, n as the ratio n/1, 0 and 1 as
// booleans, integers as numbers.
void coerce(FeatureValue& v, ValueType type) {
  // Kinds that do not fit the feature's type are left alone, not rejected, so a mismatch such as a
  // plain 5 for width is still in the result for its consumer to judge.
  bool numeric = v.kind == FeatureValueKind::Integer || v.kind == FeatureValueKind::Number;
  switch (type) {
    case ValueType::Length:
      // Zero is the one number that needs no unit: width: 0 becomes 0px.
      if (numeric && v.number == 0.0f) {
        v.kind = FeatureValueKind::Length;
        v.length_unit = LengthUnit::Px;
        v.number = 0.0f;
      }
      break;
    case ValueType::Ratio:
      // number already holds the value for both numeric kinds, so 2 becomes 2/1 by setting the
      // denominator alone.
      if (numeric) {
        v.kind = FeatureValueKind::Ratio;
        v.denominator = 1.0f;
      }
      break;
    case ValueType::Boolean:
      // Other integers, such as 2, stay integers.
      if (v.kind == FeatureValueKind::Integer && (v.integer == 0 || v.integer == 1)) {
        v.kind = FeatureValueKind::Boolean;
        v.boolean = v.integer == 1;
      }
      break;
    case ValueType::Number:
      if (v.kind == FeatureValueKind::Integer) v.kind = FeatureValueKind::Number;
      break;
    default:
      break;
  }
}

// Consumes =, <, >, <= or >=. On failure the cursor may have moved, which is harmless to callers
// because they give up on the whole feature.
std::optional<RangeOperator> read_operator(Cursor& c) {
  const ComponentValue* v = c.next();
  if (!v || v->kind() != TokenKind::Delim) return std::nullopt;
  char32_t d = v->token.delim;
  if (d == '=') return RangeOperator::Equal;
  if (d != '<' && d != '>') return std::nullopt;
  // "<=" and ">=" are two delims with nothing between them.
  const ComponentValue* eq = c.peek_raw();
  // peek_raw matters here: in "< =" the blank keeps the two apart, so the operator is < and the
  // stray = then fails as a value.
  bool with_eq = eq && eq->token.is_delim('=');
  if (with_eq) c.next();
  if (d == '<') return with_eq ? RangeOperator::LessEqual : RangeOperator::Less;
  return with_eq ? RangeOperator::GreaterEqual : RangeOperator::Greater;
}

// Mirrors an operator for swapped sides: 400px <= width becomes width >= 400px. Equal is its own
// mirror.
RangeOperator flip(RangeOperator op) {
  switch (op) {
    case RangeOperator::Greater: return RangeOperator::Less;
    case RangeOperator::GreaterEqual: return RangeOperator::LessEqual;
    case RangeOperator::Less: return RangeOperator::Greater;
    case RangeOperator::LessEqual: return RangeOperator::GreaterEqual;
    default: return op;
  }
}

// is_less and is_greater are both false for Equal, which is how parse_feature keeps it out of
// intervals.
bool is_less(RangeOperator op) { return op == RangeOperator::Less || op == RangeOperator::LessEqual; }
bool is_greater(RangeOperator op) {
  return op == RangeOperator::Greater || op == RangeOperator::GreaterEqual;
}

// What a written feature name resolves to. info stays null for custom and unknown names, whose
// values are therefore not coerced; prefix_op is set just for features that take a range.
struct NameLookup {
  FeatureName name;
  const FeatureInfo* info = nullptr;
  // min- or max- prefix that was removed: the operator it stands for.
  std::optional<RangeOperator> prefix_op;
};

NameLookup lookup_name(QueryKind kind, const std::string& written) {
  NameLookup out;
  // Custom names keep their case and skip the tables.
  if (written.size() >= 2 && written[0] == '-' && written[1] == '-') {
    out.name = {FeatureNameKind::Custom, written};
    return out;
  }
  std::string lower = ascii_lower(written);
  // The name as a whole is tried before any prefix is stripped.
  if (const FeatureInfo* f = find_feature(kind, lower)) {
    out.name = {FeatureNameKind::Standard, lower};
    out.info = f;
    return out;
  }
  // The min- or max- prefix may follow the vendor part: -webkit-min-device-pixel-ratio is looked
  // up as -webkit-device-pixel-ratio with >=. With the empty vendor the rest is looked up whole,
  // so min--moz-device-pixel-ratio is found too.
  for (std::string_view vendor : {"", "-webkit-"}) {
    for (auto [prefix, op] : {std::pair<std::string_view, RangeOperator>{"min-", RangeOperator::GreaterEqual},
                              std::pair<std::string_view, RangeOperator>{"max-", RangeOperator::LessEqual}}) {
      std::string full = std::string(vendor) + std::string(prefix);
      // Strictly longer, so that something is left to look up after the prefix.
      if (lower.size() > full.size() && lower.compare(0, full.size(), full) == 0) {
        std::string base = std::string(vendor) + lower.substr(full.size());
        const FeatureInfo* f = find_feature(kind, base);
        // A prefix on a feature without a range, as in min-orientation, is not accepted, and the
        // name ends up as Unknown.
        if (f && f->range) {
          out.name = {FeatureNameKind::Standard, base};
          out.info = f;
          out.prefix_op = op;
          return out;
        }
      }
    }
  }
  // An unknown name is not a syntax error: it is kept as written and the feature still parses.
  out.name = {FeatureNameKind::Unknown, written};
  return out;
}

void coerce_for(const NameLookup& n, FeatureValue& v) {
  if (n.info) coerce(v, n.info->type);
}

// The contents of "( ... )" as a media or size feature.
std::optional<QueryFeature> parse_feature(QueryKind kind, ComponentSpan contents) {
  Cursor c(contents);
  const ComponentValue* first = c.peek();
  if (!first) return std::nullopt;
  QueryFeature f;
  // A leading identifier is taken as the feature's name, so the form with the value first is tried
  // just for numbers, dimensions and functions.
  if (first->kind() == TokenKind::Ident) {
    c.next();
    NameLookup n = lookup_name(kind, first->token.text);
    f.name = n.name;
    if (c.done()) {
      // A prefixed name needs a value to compare with, so (min-width) alone fails.
      if (n.prefix_op) return std::nullopt;
      f.form = FeatureForm::Boolean;
      return f;
    }
    // Not null, because done() has just returned false.
    const ComponentValue* sep = c.peek();
    if (sep->kind() == TokenKind::Colon) {
      c.next();
      auto value = read_value(c);
      if (!value || !c.done()) return std::nullopt;
      coerce_for(n, *value);
      f.value = std::move(*value);
      // min-width: 600px is stored as the range width >= 600px, the same as if it had been written
      // with an operator.
      if (n.prefix_op) {
        f.form = FeatureForm::Range;
        f.op = *n.prefix_op;
      } else {
        f.form = FeatureForm::Plain;
      }
      return f;
    }
    // A prefix already stands for an operator, so min-width > 600px is refused.
    if (n.prefix_op) return std::nullopt;
    auto op = read_operator(c);
    if (!op) return std::nullopt;
    auto value = read_value(c);
    if (!value || !c.done()) return std::nullopt;
    coerce_for(n, *value);
    f.form = FeatureForm::Range;
    f.op = *op;
    f.value = std::move(*value);
    return f;
  }
  // value op name [op value]
  auto value = read_value(c);
  if (!value) return std::nullopt;
  auto op = read_operator(c);
  if (!op) return std::nullopt;
  const ComponentValue* name = c.next();
  if (!name || name->kind() != TokenKind::Ident) return std::nullopt;
  NameLookup n = lookup_name(kind, name->token.text);
  if (n.prefix_op) return std::nullopt;
  f.name = n.name;
  coerce_for(n, *value);
  if (c.done()) {
    f.form = FeatureForm::Range;
    // A Range is stored with the name on the left, so the operator turns around when the value
    // came first: 600px > width is kept as width < 600px.
    f.op = flip(*op);
    f.value = std::move(*value);
    return f;
  }
  auto end_op = read_operator(c);
  if (!end_op) return std::nullopt;
  auto end_value = read_value(c);
  if (!end_value || !c.done()) return std::nullopt;
  // Both comparisons must point the same way: 400px <= width < 700px passes, while 400px < width >
  // 300px and anything with = fail.
  bool same_direction = (is_less(*op) && is_less(*end_op)) || (is_greater(*op) && is_greater(*end_op));
  if (!same_direction) return std::nullopt;
  coerce_for(n, *end_value);
  f.form = FeatureForm::Interval;
  f.value = std::move(*value);
  // Unlike in a Range, the operator stays as written here, so it reads value op name; end_op reads
  // name end_op end_value.
  f.op = *op;
  f.end_value = std::move(*end_value);
  f.end_op = *end_op;
  return f;
}

// Declared ahead because parse_in_parens and parse_condition call each other.
std::optional<QueryCondition> parse_condition(QueryKind kind, Cursor& c, bool allow_or);

// Wraps a value that is well formed but not understood, so that the conditions around it still
// parse.
QueryCondition unparsed(const ComponentValue& v) {
  QueryCondition out;
  out.kind = ConditionKind::Unparsed;
  out.raw.push_back(v);
  return out;
}

// Parses one operand: a parenthesised block or a function. Anything else, such as a bare
// identifier, is a syntax error and gives nothing.
std::optional<QueryCondition> parse_in_parens(QueryKind kind, const ComponentValue& v) {
  if (v.kind() == TokenKind::ParenthesisBlock) {
    {
      // A nested condition is tried first and must use up the block. In (env(x) < width) the
      // function alone would pass as an unparsed condition, but the leftover < sends the block on
      // to parse_feature.
      Cursor inner(v.children);
      auto cond = parse_condition(kind, inner, true);
      if (cond && inner.done()) return cond;
    }
    if (auto feature = parse_feature(kind, v.children)) {
      QueryCondition out;
      out.kind = ConditionKind::Feature;
      out.feature = std::move(*feature);
      return out;
    }
    return unparsed(v);
  }
  if (v.is_function()) {
    // The contents of style() are stored trimmed but not parsed; in a media query the same
    // function is kept as unparsed.
    if (kind == QueryKind::Container && v.is_function("style")) {
      QueryCondition out;
      out.kind = ConditionKind::Style;
      ComponentSpan t = trim_whitespace(v.children);
      out.raw.assign(t.begin(), t.end());
      return out;
    }
    return unparsed(v);
  }
  return std::nullopt;
}

// Reads "not x", a single operand, or a chain joined by one keyword. It stops without failing at a
// word it cannot join on, which the caller finds through done().
std::optional<QueryCondition> parse_condition(QueryKind kind, Cursor& c, bool allow_or) {
  const ComponentValue* first = c.peek();
  if (!first) return std::nullopt;
  // Takes exactly one operand and returns, so in "not (a) and (b)" the rest is left over and the
  // caller rejects it.
  if (first->token.is_ident("not")) {
    c.next();
    const ComponentValue* operand = c.next();
    if (!operand) return std::nullopt;
    auto inner = parse_in_parens(kind, *operand);
    if (!inner) return std::nullopt;
    QueryCondition out;
    out.kind = ConditionKind::Not;
    out.children.push_back(std::move(*inner));
    return out;
  }
  c.next();
  auto head = parse_in_parens(kind, *first);
  if (!head) return std::nullopt;
  std::optional<ConditionKind> joiner;
  QueryCondition list;
  list.children.push_back(std::move(*head));
  while (true) {
    // Taken before peek skips whitespace, so a reset gives back all that was not used.
    std::size_t mark = c.position();
    const ComponentValue* word = c.peek();
    if (!word) break;
    ConditionKind k;
    if (word->token.is_ident("and")) {
      // Where or is not allowed it counts as leftover input. allow_or holds for this level alone;
      // operands in parentheses are parsed with or allowed.
      k = ConditionKind::And;
    } else if (word->token.is_ident("or") && allow_or) {
      k = ConditionKind::Or;
    } else {
      c.reset(mark);
      break;
    }
    // Mixing and with or on one level is an error; parentheses are needed to set the order.
    if (joiner && *joiner != k) return std::nullopt;
    joiner = k;
    c.next();
    const ComponentValue* operand = c.next();
    if (!operand) return std::nullopt;
    auto next = parse_in_parens(kind, *operand);
    if (!next) return std::nullopt;
    list.children.push_back(std::move(*next));
  }
  // A single operand is returned bare, without a list node around it.
  if (!joiner) return std::move(list.children.front());
  list.kind = *joiner;
  return list;
}

// Words that cannot name a media type; the caller lowercases first.
bool is_reserved_media_type(std::string_view lower) {
  return lower == "only" || lower == "not" || lower == "and" || lower == "or" || lower == "layer";
}

// Parses one query between commas: either an optional qualifier and a media type with an optional
// "and" condition, or a condition alone. An empty piece fails.
std::optional<MediaQuery> parse_media_query(ComponentSpan piece) {
  Cursor c(piece);
  const ComponentValue* first = c.peek();
  if (!first) return std::nullopt;
  MediaQuery q;
  std::size_t start = c.position();
  if (first->kind() == TokenKind::Ident) {
    std::string word = ascii_lower(first->token.text);
    c.next();
    const ComponentValue* type = nullptr;
    if (word == "not" || word == "only") {
      const ComponentValue* second = c.peek();
      // An identifier after not or only makes that word a qualifier, as in "not print". Before a
      // parenthesis, only is an error, and not is handed back to be read as part of a condition.
      if (second && second->kind() == TokenKind::Ident) {
        q.qualifier = word == "not" ? MediaQualifier::Not : MediaQualifier::Only;
        type = c.next();
      } else if (word == "only") {
        return std::nullopt;
      } else {
        c.reset(start);  // "not (...)" is a condition
      }
    } else {
      type = first;
    }
    if (type) {
      std::string name = ascii_lower(type->token.text);
      if (is_reserved_media_type(name)) return std::nullopt;
      // The lowercased name is stored as well, since types apart from all, print and screen share
      // MediaType::Other.
      q.type_name = name;
      q.type = name == "all" ? MediaType::All
               : name == "print" ? MediaType::Print
               : name == "screen" ? MediaType::Screen
                                  : MediaType::Other;
      if (c.done()) return q;
      // Not null, because done() was false just before.
      const ComponentValue* and_word = c.next();
      if (!and_word->token.is_ident("and")) return std::nullopt;
      // After a media type or is not allowed on the top level: "screen and (a) or (b)" leaves the
      // or unread and fails, while "screen and ((a) or (b))" parses.
      auto cond = parse_condition(QueryKind::Media, c, false);
      if (!cond || !c.done()) return std::nullopt;
      q.condition = std::move(*cond);
      return q;
    }
  }
  auto cond = parse_condition(QueryKind::Media, c, true);
  if (!cond || !c.done()) return std::nullopt;
  q.condition = std::move(*cond);
  return q;
}

std::optional<SupportsCondition> parse_supports(Cursor& c);

// The supports counterpart of parse_in_parens. A block is tried as a nested condition, then as a
// declaration, and is otherwise kept raw as Unknown; bare tokens give nothing.
std::optional<SupportsCondition> parse_supports_in_parens(const ComponentValue& v) {
  SupportsCondition out;
  if (v.kind() == TokenKind::ParenthesisBlock) {
    {
      Cursor inner(v.children);
      auto cond = parse_supports(inner);
      if (cond && inner.done()) return cond;
    }
    // ( <declaration> )
    Cursor inner(v.children);
    // Reads from a new cursor over the same children, because the attempt above may have moved its
    // own.
    const ComponentValue* name = inner.next();
    const ComponentValue* colon = inner.next();
    if (name && name->kind() == TokenKind::Ident && colon && colon->kind() == TokenKind::Colon) {
      ComponentSpan value = trim_whitespace(inner.rest());
      // A trailing !important is allowed and carries no meaning here.
      std::size_t n = value.size();
      // The ! and the word are separate values, perhaps with blanks between. In "red !important"
      // the four values are red, a blank, ! and important; b ends at 3, so first(2) keeps red and
      // the blank, and trimming leaves red.
      if (n >= 2 && value[n - 1].token.is_ident("important")) {
        std::size_t b = n - 1;
        while (b > 0 && value[b - 1].is_whitespace()) --b;
        if (b > 0 && value[b - 1].token.is_delim('!')) value = trim_whitespace(value.first(b - 1));
      }
      // Tokens that cannot stand in a declaration's value turn the block into Unknown instead of
      // failing the condition. Just the top level of the value is examined, not the insides of
      // nested blocks.
      bool broken = false;
      for (const ComponentValue& x : value) {
        if (x.kind() == TokenKind::BadString || x.kind() == TokenKind::BadUrl ||
            x.token.is_delim('!') || x.kind() == TokenKind::Semicolon) {
          broken = true;
        }
      }
      if (!value.empty() && !broken) {
        out.kind = SupportsKind::Declaration;
        out.property = name->token.text;
        out.value.assign(value.begin(), value.end());
        return out;
      }
    }
    out.kind = SupportsKind::Unknown;
    out.raw.push_back(v);
    return out;
  }
  // The selector is stored as raw values and not checked here.
  if (v.is_function("selector")) {
    out.kind = SupportsKind::Selector;
    ComponentSpan t = trim_whitespace(v.children);
    out.raw.assign(t.begin(), t.end());
    return out;
  }
  if (v.is_function()) {
    out.kind = SupportsKind::Unknown;
    out.raw.push_back(v);
    return out;
  }
  return std::nullopt;
}

// Follows the same scheme as parse_condition, but with or allowed on each level, and likewise
// leaves unread input for the caller to check.
std::optional<SupportsCondition> parse_supports(Cursor& c) {
  const ComponentValue* first = c.peek();
  if (!first) return std::nullopt;
  if (first->token.is_ident("not")) {
    c.next();
    const ComponentValue* operand = c.next();
    if (!operand) return std::nullopt;
    auto inner = parse_supports_in_parens(*operand);
    if (!inner) return std::nullopt;
    SupportsCondition out;
    out.kind = SupportsKind::Not;
    out.children.push_back(std::move(*inner));
    return out;
  }
  c.next();
  auto head = parse_supports_in_parens(*first);
  if (!head) return std::nullopt;
  std::optional<SupportsKind> joiner;
  SupportsCondition list;
  list.children.push_back(std::move(*head));
  while (true) {
    std::size_t mark = c.position();
    const ComponentValue* word = c.peek();
    if (!word) break;
    SupportsKind k;
    if (word->token.is_ident("and")) {
      k = SupportsKind::And;
    } else if (word->token.is_ident("or")) {
      k = SupportsKind::Or;
    } else {
      c.reset(mark);
      break;
    }
    // As in media conditions, one level holds either and or or, not both.
    if (joiner && *joiner != k) return std::nullopt;
    joiner = k;
    c.next();
    const ComponentValue* operand = c.next();
    if (!operand) return std::nullopt;
    auto next = parse_supports_in_parens(*operand);
    if (!next) return std::nullopt;
    list.children.push_back(std::move(*next));
  }
  if (!joiner) return std::move(list.children.front());
  list.kind = *joiner;
  return list;
}

// Compares without regard to case. Used to keep these keywords from being taken as container
// names.
bool is_css_wide(std::string_view ident) {
  for (std::string_view k : {"initial", "inherit", "unset", "revert", "revert-layer", "default"}) {
    if (ascii_iequals(ident, k)) return true;
  }
  return false;
}

}  // namespace

// The name must already be in lower case; min- and max- forms are not recognised, as the table
// holds base names.
bool is_standard_media_feature(std::string_view lower_name) {
  return find_feature(QueryKind::Media, lower_name) != nullptr;
}

bool is_container_size_feature(std::string_view lower_name) {
  return find_feature(QueryKind::Container, lower_name) != nullptr;
}

// An empty or blank prelude gives an empty list. Otherwise there is one entry for each piece
// between commas, in the order written.
MediaQueryList parse_media_query_list(ComponentSpan prelude) {
  MediaQueryList out;
  if (trim_whitespace(prelude).empty()) return out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= prelude.size(); ++i) {
    // The end of the prelude acts as a last comma, which closes the final piece. Commas inside
    // blocks and functions are in their children and do not split.
    if (i == prelude.size() || prelude[i].kind() == TokenKind::Comma) {
      auto q = parse_media_query(prelude.subspan(start, i - start));
      if (q) {
        out.push_back(std::move(*q));
      } else {
        // A piece that fails to parse is replaced, not dropped, so one bad query leaves its
        // neighbours in force. In "screen, , print" the empty middle piece gets this default query
        // with the Not qualifier.
        MediaQuery never;
        never.qualifier = MediaQualifier::Not;
        out.push_back(std::move(never));
      }
      start = i + 1;
    }
  }
  return out;
}

std::optional<ContainerPrelude> parse_container_prelude(ComponentSpan prelude) {
  Cursor c(prelude);
  ContainerPrelude out;
  const ComponentValue* first = c.peek();
  if (!first) return std::nullopt;
  // A leading identifier is the container's name, except for not, which starts a condition.
  if (first->kind() == TokenKind::Ident && !first->token.is_ident("not")) {
    std::string_view name = first->token.text;
    // Keywords that would be ambiguous as names make the whole prelude invalid.
    if (ascii_iequals(name, "none") || ascii_iequals(name, "and") || ascii_iequals(name, "or") ||
        is_css_wide(name)) {
      return std::nullopt;
    }
    out.name = name;
    c.next();
    // A name without a condition is accepted.
    if (c.done()) return out;
  }
  auto cond = parse_condition(QueryKind::Container, c, true);
  if (!cond || !c.done()) return std::nullopt;
  out.condition = std::move(*cond);
  return out;
}

std::optional<SupportsCondition> parse_supports_condition(ComponentSpan prelude) {
  Cursor c(prelude);
  auto cond = parse_supports(c);
  // Input left after the condition, such as a stray word, makes the whole prelude invalid, as does
  // an empty prelude.
  if (!cond || !c.done()) return std::nullopt;
  return cond;
}

}  // namespace qv::css
