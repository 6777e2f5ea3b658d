/*
 * Reads a list-style-type value from parsed component values into a ListStyleType and writes it
 * back as CSS text. Text input is parsed into component values first and then goes through the
 * same reader as a span, so both entry points accept the same grammar. The reader picks the kind
 * from the single value it is given, and that kind decides which fields the serializer looks at.
 * An empty optional means the value is not valid or cannot be written.
 */
#include "css/values/list_style.h"

#include <algorithm>

#include "css/parser.h"
#include "css/serialize.h"
#include "css/values/detail/readers.h"

namespace qv::css::values {
namespace {

// The predefined counter styles, sorted, with four aliases among them.
constexpr std::string_view kPredefined[] = {
    "arabic-indic", "armenian", "bengali", "cambodian", "circle", "cjk-decimal",
    "cjk-earthly-branch", "cjk-heavenly-stem", "decimal", "decimal-leading-zero", "devanagari",
    "disc", "disclosure-closed", "disclosure-open", "ethiopic-numeric", "georgian", "gujarati",
    "gurmukhi", "hebrew", "hiragana", "hiragana-iroha", "japanese-formal", "japanese-informal",
    "kannada", "katakana", "katakana-iroha", "khmer", "korean-hangul-formal", "korean-hanja-formal",
    "korean-hanja-informal", "lao", "lower-alpha", "lower-armenian", "lower-greek", "lower-latin",
    "lower-roman", "malayalam", "mongolian", "myanmar", "oriya", "persian", "simp-chinese-formal",
    "simp-chinese-informal", "square", "tamil", "telugu", "thai", "tibetan", "trad-chinese-formal",
    "trad-chinese-informal", "upper-alpha", "upper-armenian", "upper-latin", "upper-roman"};

// Expects a lower-case word. These words may not name a custom counter style, so a match makes the
// reader fail instead of storing a Custom value.
bool reserved_counter_name(const std::string& lower) {
  return lower == "none" || lower == "inherit" || lower == "initial" || lower == "unset" ||
         lower == "revert" || lower == "revert-layer" || lower == "default";
}

}  // namespace

// Binary search needs kPredefined in byte order; a name added out of place could be missed and
// would then be read as Custom. The comparison is case-sensitive, so Disc is not found unless it
// is lowered first.
bool is_predefined_counter_style(std::string_view lower_name) {
  return std::binary_search(std::begin(kPredefined), std::end(kPredefined), lower_name);
}

std::optional<ListStyleType> read_list_style_type(ComponentSpan values) {
  detail::Cursor c(values);
  const ComponentValue* v = c.next();
  // Exactly one component value is allowed: empty input and "disc circle" both fail here.
  if (!v || !c.at_end()) return std::nullopt;
  ListStyleType out;
  if (v->kind() == TokenKind::String) {
    out.kind = ListStyleType::Kind::String;
    out.name = v->token.text;
    return out;
  }
  if (v->kind() == TokenKind::Ident) {
    std::string lower = ascii_lower(v->token.text);
    if (lower == "none") return out;
    if (reserved_counter_name(lower)) return std::nullopt;
    if (is_predefined_counter_style(lower)) {
      out.kind = ListStyleType::Kind::Predefined;
      out.name = lower;
    } else {
      // Author-defined counter style names are case-sensitive, so the original spelling is kept:
      // DISC is stored as disc, but MyStyle stays MyStyle.
      out.kind = ListStyleType::Kind::Custom;
      out.name = v->token.text;
    }
    return out;
  }
  if (v->is_function("symbols")) {
    detail::Cursor args(detail::children_of(*v));
    out.kind = ListStyleType::Kind::Symbols;
    static constexpr std::pair<std::string_view, SymbolsType> kTypes[] = {
        {"cyclic", SymbolsType::Cyclic}, {"numeric", SymbolsType::Numeric},
        {"alphabetic", SymbolsType::Alphabetic}, {"symbolic", SymbolsType::Symbolic},
        {"fixed", SymbolsType::Fixed}};
    // The type word is optional. type_written separates symbols(symbolic "*") from symbols("*"),
    // which end up with the same type because Symbolic is the default.
    for (auto [word, type] : kTypes) {
      if (args.consume_ident(word)) {
        out.symbols.type = type;
        out.symbols.type_written = true;
        break;
      }
    }
    // A string is stepped over here, while read_image is relied on to advance the cursor itself.
    // An image of none is refused as a symbol.
    while (!args.at_end()) {
      const ComponentValue* s = args.peek();
      Symbol sym;
      if (s->kind() == TokenKind::String) {
        sym.text = s->token.text;
        args.next();
      } else if (auto img = detail::read_image(args, 1); img && img->kind != Image::Kind::None) {
        sym.is_image = true;
        sym.image = std::move(*img);
      } else {
        return std::nullopt;
      }
      out.symbols.symbols.push_back(std::move(sym));
    }
    if (out.symbols.symbols.empty()) return std::nullopt;
    return out;
  }
  return std::nullopt;
}

std::optional<ListStyleType> parse_list_style_type_text(std::string_view text) {
  bool too_deep = false;
  ComponentValues values = parse_component_values(text, &too_deep);
  if (too_deep) return std::nullopt;
  return read_list_style_type(values);
}

std::optional<std::string> serialize_list_style_type(const ListStyleType& value) {
  switch (value.kind) {
    case ListStyleType::Kind::None: return std::string("none");
    case ListStyleType::Kind::Predefined: return value.name;
    case ListStyleType::Kind::Custom:
      if (value.name.empty()) return std::nullopt;
      return serialize_identifier(value.name);
    case ListStyleType::Kind::String: return serialize_string(value.name);
    case ListStyleType::Kind::Symbols: {
      // Indexed by the numeric value of SymbolsType, so the order must follow the enum: Fixed is 4
      // and gives "fixed".
      static constexpr std::string_view kTypes[] = {"cyclic", "numeric", "alphabetic", "symbolic", "fixed"};
      std::string out = "symbols(";
      bool first = true;
      if (value.symbols.type_written) {
        out += kTypes[static_cast<int>(value.symbols.type)];
        first = false;
      }
      for (const Symbol& s : value.symbols.symbols) {
        if (!first) out += ' ';
        first = false;
        if (s.is_image) {
          auto t = serialize_image(s.image);
          if (!t) return std::nullopt;
          out += *t;
        } else {
          out += serialize_string(s.text);
        }
      }
      return out + ")";
    }
  }
  return std::nullopt;
}

}  // namespace qv::css::values
