/*
 * Gathers the page size and margins that @page rules set into one record of optional fields. The
 * walk goes through the rules in source order, enters @media rules that match the page, and hands
 * each declaration of an applicable @page rule to the descriptor code. There the declaration's
 * typed, unparsed or custom form decides the path; the last two turn tokens back into text and use
 * the text parsers. All steps write to the same record, so order decides which value remains.
 */
#include "style/cascade/page_rules.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "css/parser.h"
#include "css/token.h"
#include "css/values/declaration.h"
#include "css/values/property.h"
#include "css/values/value.h"
#include "style/cascade/media_query.h"
#include "style/values/length.h"
#include "style/values/token_serialize.h"
#include "style/values/value_text.h"
#include "util/utf8.h"

namespace qv::style {

namespace {

using canvas::Pt;
using canvas::Size;
using css::values::PropertyId;

enum class Side : std::uint8_t { Top, Right, Bottom, Left };

// Returns a reference into the record, so assigning to the result sets that margin or, with an
// empty optional, clears it.
std::optional<Pt>& field(PageCssOverrides& o, Side side) {
  switch (side) {
    case Side::Top: return o.margin_top;
    case Side::Right: return o.margin_right;
    case Side::Bottom: return o.margin_bottom;
    case Side::Left: break;
  }
  return o.margin_left;
}

std::optional<Side> margin_side(PropertyId id) {
  switch (id) {
    case PropertyId::MarginTop: return Side::Top;
    case PropertyId::MarginRight: return Side::Right;
    case PropertyId::MarginBottom: return Side::Bottom;
    case PropertyId::MarginLeft: return Side::Left;
    default: break;
  }
  return std::nullopt;
}

// The counterpart for declarations known only by name; the name must already be lower case.
std::optional<Side> margin_side(std::string_view lower_name) {
  if (lower_name == "margin-top") return Side::Top;
  if (lower_name == "margin-right") return Side::Right;
  if (lower_name == "margin-bottom") return Side::Bottom;
  if (lower_name == "margin-left") return Side::Left;
  return std::nullopt;
}

// Only a length of kind Pt is a finished number of points; anything that depends on a font, a box
// or a keyword is refused.
std::optional<Pt> absolute_points(const Length& length) {
  if (length.kind != Length::Kind::Pt) return std::nullopt;
  return length.mix.pt;
}

std::optional<Pt> amount_points(const css::values::Amount& amount) {
  if (amount.kind != css::values::Amount::Kind::Length) return std::nullopt;
  return absolute_points(length_from_css(amount.length));
}

// Fills the four sides from one to four values in CSS box order.
template <typename T, typename Read>
void apply_box(const std::vector<T>& values, PageCssOverrides& o, Read read) {
  if (values.empty()) return;
  const std::array<T, 4> sides = css::values::box_sides(values);
  // All four sides are written, also with empty results: `10pt auto` sets top and bottom to 10pt
  // and clears right and left, whatever an earlier rule had put there.
  o.margin_top = read(sides[0]);
  o.margin_right = read(sides[1]);
  o.margin_bottom = read(sides[2]);
  o.margin_left = read(sides[3]);
}

void apply_typed(const css::values::TypedDeclaration& d, PageCssOverrides& o) {
  if (const std::optional<Side> side = margin_side(d.id)) {
    // A value that is not an amount gives a null pointer and so clears the side, instead of
    // keeping the earlier margin.
    const auto* amount = std::get_if<css::values::Amount>(&d.value);
    field(o, *side) = amount ? amount_points(*amount) : std::nullopt;
    return;
  }
  if (d.id != PropertyId::Margin) return;
  if (const auto* amounts = std::get_if<css::values::Amounts>(&d.value)) {
    apply_box(amounts->values, o, amount_points);
  } else if (const auto* amount = std::get_if<css::values::Amount>(&d.value)) {
    const std::optional<Pt> p = amount_points(*amount);
    o.margin_top = o.margin_right = o.margin_bottom = o.margin_left = p;
  } else {
    o.margin_top = o.margin_right = o.margin_bottom = o.margin_left = std::nullopt;
  }
}

void apply_unparsed(const css::values::UnparsedDeclaration& d, PageCssOverrides& o) {
  const std::optional<Side> side = margin_side(d.id);
  // Other properties leave before the tokens are serialized, since their text would not be used.
  if (!side && d.id != PropertyId::Margin) return;
  const std::string text = serialize_tokens(d.tokens, false);
  if (side) {
    field(o, *side) = parse_page_margin(text);
  } else {
    parse_page_margin_shorthand(text, o);
  }
}

void apply_custom(const css::values::CustomDeclaration& d, PageCssOverrides& o, std::optional<Size> base) {
  const std::string name = css::ascii_lower(d.name);
  const std::optional<Side> side = margin_side(name);
  // This is the path on which `size` is handled, and the only one that needs the base page.
  if (!side && name != "margin" && name != "size") return;
  const std::string text = serialize_tokens(d.tokens, false);
  if (side) {
    field(o, *side) = parse_page_margin(text);
  } else if (name == "margin") {
    parse_page_margin_shorthand(text, o);
  } else if (std::optional<Size> size = parse_page_size(text, base)) {
    o.size = size;
  }
}

// A rule without selectors, or with one naming no page and no pseudo-class.
bool page_rule_applies(const css::PageRule& rule) {
  if (rule.selectors.empty()) return true;
  // One plain selector in the list is enough, even beside others that name a page or a
  // pseudo-class.
  for (const css::PageSelector& s : rule.selectors) {
    if (!s.name && s.pseudo_classes.empty()) return true;
  }
  return false;
}

void walk(const css::RuleList& rules, PageCssOverrides& o, Pt width, Pt height,
          bool prefer_print, const diag::DiagLog& log, int depth) {
  if (depth > css::kMaxNestingDepth) return;
  for (const css::Rule& rule : rules) {
    if (const auto* media = rule.as<css::MediaRule>()) {
      // The print preference is passed down unchanged, so nested @media rules are judged by the
      // same preference as the outer ones.
      if (media_query_list_matches(media->queries, width, height, prefer_print, log)) {
        walk(media->rules, o, width, height, prefer_print, log, depth + 1);
      }
    } else if (const auto* page = rule.as<css::PageRule>()) {
      if (!page_rule_applies(*page)) continue;
      // A lone orientation turns the pipeline's page (A4 without one).
      std::optional<Size> base;
      // Without two positive sides there is no page to turn, and the base stays absent.
      if (width > Pt() && height > Pt()) base = Size{width, height};
      // Important declarations are applied second, so within one rule they win over normal ones:
      // `margin-top: 10pt !important; margin-top: 20pt` leaves 10pt. A later @page rule still
      // replaces that with a normal declaration.
      for (const css::Declaration& d : page->declarations.normal) apply_page_descriptor(d, o, base);
      for (const css::Declaration& d : page->declarations.important) apply_page_descriptor(d, o, base);
    }
  }
}

struct NamedSize {
  std::string_view name;
  Size size;
};

// Built on first use and then shared. The a4 entry must stay at index 1, because parse_page_size
// takes its fallback from there. Every entry is upright, with the width as the shorter side.
const std::array<NamedSize, 7>& named_sizes() {
  static const std::array<NamedSize, 7> sizes{{
      {"a5", Size{Pt::from_raw(0x1A3872B020C), Pt::from_raw(0x25346A7EF9E)}},
      {"a4", Size{Pt::from_raw(0x25346A7EF9E), Pt::from_raw(0x349E3D70A3D)}},
      {"a3", Size::from_mm(297.0f, 420.0f)},
      {"letter", Size::from_inches(8.5f, 11.0f)},
      {"legal", Size::from_inches(8.5f, 14.0f)},
      {"ledger", Size::from_inches(11.0f, 17.0f)},
      {"tabloid", Size::from_inches(11.0f, 17.0f)},
  }};
  return sizes;
}

}  // namespace

PageCssOverrides collect_page_rules(std::string_view css, const diag::DiagLog& log,
                                    std::optional<Size> page_size) {
  // Blank text returns before the parser is run.
  if (util::trim_unicode_white_space(css).empty()) return {};
  return collect_page_rules(css::parse_stylesheet(css), log, page_size);
}

PageCssOverrides collect_page_rules(const css::Stylesheet& sheet, const diag::DiagLog& log,
                                    std::optional<Size> page_size) {
  PageCssOverrides out;
  const Size page = page_size.value_or(Size{});
  // The scan for print covers the whole sheet before the walk starts, so an `@media print` at the
  // end already affects an `@media screen` above it.
  collect_page_rules_in(sheet.rules, out, page.width, page.height,
                        stylesheet_has_print_media(sheet.rules), log);
  return out;
}

void collect_page_rules_in(const css::RuleList& rules, PageCssOverrides& overrides, Pt width,
                           Pt height, bool prefer_print, const diag::DiagLog& log) {
  walk(rules, overrides, width, height, prefer_print, log, 0);
}

void apply_page_descriptor(const css::Declaration& declaration, PageCssOverrides& overrides,
                           std::optional<Size> base) {
  // The pointers taken below look into this local value, so it has to outlive the branches.
  const css::values::TypedDeclarationForm typed = css::values::type_declaration(declaration);
  if (const auto* d = std::get_if<css::values::TypedDeclaration>(&typed)) {
    apply_typed(*d, overrides);
  } else if (const auto* u = std::get_if<css::values::UnparsedDeclaration>(&typed)) {
    apply_unparsed(*u, overrides);
  } else if (const auto* c = std::get_if<css::values::CustomDeclaration>(&typed)) {
    apply_custom(*c, overrides, base);
  }
}

std::optional<Pt> parse_page_margin(std::string_view text) {
  return absolute_points(parse_length(text));
}

void parse_page_margin_shorthand(std::string_view text, PageCssOverrides& overrides) {
  // Split outside parentheses, so that a calc() stays one piece.
  const std::vector<std::string> pieces = split_top_level_whitespace(text);
  apply_box(pieces, overrides, [](const std::string& piece) { return parse_page_margin(piece); });
}

std::optional<Size> parse_page_size(std::string_view text, std::optional<Size> base) {
  // The pieces kept below are views into this copy, so it must not be changed or destroyed while
  // they are in use.
  std::string spaced(text);
  for (char& c : spaced) {
    // Each replacement swaps one ASCII byte for another, so multi-byte characters stay intact.
    // `210mm,297mm` thus splits into two pieces.
    if (c == ',' || c == '\n' || c == '\r') c = ' ';
  }
  enum class Orientation : std::uint8_t { None, Portrait, Landscape };
  Orientation orientation = Orientation::None;
  std::vector<std::string_view> kept;
  std::string_view rest = spaced;
  while (true) {
    rest = util::trim_unicode_white_space_front(rest);
    if (rest.empty()) break;
    std::size_t end = 0;
    while (end < rest.size()) {
      // Steps by whole characters, because white space outside ASCII takes several bytes.
      const util::Utf8Char c = util::decode_utf8(rest, end);
      if (util::is_unicode_white_space(c.code)) break;
      end += c.length;
    }
    const std::string_view piece = rest.substr(0, end);
    rest.remove_prefix(end);
    if (css::ascii_iequals(piece, "portrait")) {
      // Orientation words are taken out wherever they stand, and the last one wins if there are
      // several.
      orientation = Orientation::Portrait;
    } else if (css::ascii_iequals(piece, "landscape")) {
      orientation = Orientation::Landscape;
    } else {
      kept.push_back(piece);
    }
  }

  Size size;
  if (kept.size() == 2) {
    const std::optional<Pt> w = parse_page_margin(kept[0]);
    const std::optional<Pt> h = parse_page_margin(kept[1]);
    if (!w || !h) return std::nullopt;
    size = Size{*w, *h};
  } else if (kept.size() == 1) {
    const NamedSize* found = nullptr;
    for (const NamedSize& named : named_sizes()) {
      if (css::ascii_iequals(kept[0], named.name)) found = &named;
    }
    if (!found) return std::nullopt;
    size = found->size;
  } else if (kept.empty() && orientation != Orientation::None) {
    // Reached only with an orientation and nothing else; an empty text falls to the branch below.
    size = base.value_or(named_sizes()[1].size);
  } else {
    return std::nullopt;
  }

  // Swaps only when the sides contradict the orientation: `a4 landscape` turns 595 by 842pt into
  // 842 by 595pt, while `a4 portrait` and square pages stay as they are. Explicit lengths are
  // turned in the same way.
  if (orientation == Orientation::Portrait && size.height < size.width) {
    std::swap(size.width, size.height);
  } else if (orientation == Orientation::Landscape && size.width < size.height) {
    std::swap(size.width, size.height);
  }
  return size;
}

}  // namespace qv::style
