/*
 * Reads transform lists and gradient coordinates, and applies style sheets to elements.
 * collect_svg_css_rules flattens sheets into one SvgCssRule per selector; svg_matching_rules then
 * returns indices into that list, and sort_svg_cascade_order puts them in order of rising
 * priority. The indices hold only while the rule list is unchanged. svg_rule_stop_color reads one
 * colour out of a rule's declaration text.
 */
#include "svg/style_rules.h"

#include <algorithm>
#include <cmath>

#include "css/serialize.h"
#include "svg/detail/number.h"
#include "svg/shapes.h"
#include "svg/values.h"

namespace qv::svg {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// ASCII only: a selector name with an escape or another character makes read_compound refuse the
// whole selector.
bool is_name_char(char c) { return is_alpha(c) || (c >= '0' && c <= '9') || c == '-' || c == '_'; }

SvgTransform translation(float x, float y) { return {1, 0, 0, 1, x, y}; }

// Missing optional arguments get defaults: translate's y is 0 and scale's y repeats x. An unknown
// name or too few arguments gives the identity, so the other functions in the list still take
// effect.
SvgTransform function_matrix(std::string_view name, const std::vector<float>& n) {
  if (name == "translate") {
    if (n.empty()) return kIdentityTransform;
    return translation(n[0], n.size() > 1 ? n[1] : 0.0f);
  }
  if (name == "scale") {
    if (n.empty()) return kIdentityTransform;
    return {n[0], 0, 0, n.size() > 1 ? n[1] : n[0], 0, 0};
  }
  if (name == "rotate") {
    const float rad = (n.empty() ? 0.0f : n[0]) * 0.017453292f;
    const float c = std::cos(rad), s = std::sin(rad);
    // For 90 degrees this is about {0, 1, -1, 0, 0, 0}, which sends (1, 0) to (0, 1).
    const SvgTransform r{c, s, -s, c, 0, 0};
    if (n.size() >= 3) {
      // Rotation about a pivot: the shift to the pivot is passed first and its inverse last. This
      // relies on the same argument order of affine_concat as the accumulation in
      // parse_svg_transform.
      return font::affine_concat(font::affine_concat(translation(n[1], n[2]), r), translation(-n[1], -n[2]));
    }
    return r;
  }
  if (name == "matrix") {
    if (n.size() < 6) return kIdentityTransform;
    return {n[0], n[1], n[2], n[3], n[4], n[5]};
  }
  return kIdentityTransform;
}

// Accepts an optional tag or *, then any run of #id and .class parts: rect#a.b.c gives tag rect,
// id a and classes b and c. Only the tag is lowered; ids and classes keep their case. Anything
// else gives none, which makes the caller drop the selector.
std::optional<SvgCompoundSelector> read_compound(std::string_view part) {
  SvgCompoundSelector c;
  std::size_t i = 0;
  if (i < part.size() && part[i] == '*') {
    ++i;
  } else if (i < part.size() && (is_alpha(part[i]) || part[i] == '_')) {
    const std::size_t start = i;
    while (i < part.size() && is_name_char(part[i])) ++i;
    c.tag = detail::lower(part.substr(start, i - start));
  }
  while (i < part.size()) {
    const char kind = part[i++];
    if (kind != '#' && kind != '.') return std::nullopt;
    const std::size_t start = i;
    while (i < part.size() && is_name_char(part[i])) ++i;
    if (i == start) return std::nullopt;
    std::string name(part.substr(start, i - start));
    if (kind == '#') {
      // A second id in one compound is refused, as the record holds just one.
      if (c.id) return std::nullopt;
      c.id = std::move(name);
    } else {
      c.classes.push_back(std::move(name));
    }
  }
  // A bare * sets no field and ends here, which keeps the record's promise that at least one is
  // present.
  if (!c.tag && !c.id && c.classes.empty()) return std::nullopt;
  return c;
}

void collect_list(const css::RuleList& list, std::vector<SvgCssRule>& rules, std::uint64_t& order) {
  for (const css::Rule& rule : list) {
    if (const auto* media = rule.as<css::MediaRule>()) {
      // The same list and counter are passed down, so nested rules are numbered in document order
      // with their neighbours.
      collect_list(media->rules, rules, order);  // nesting is capped by the CSS parser
      continue;
    }
    const auto* style = rule.as<css::StyleRule>();
    if (style == nullptr) continue;
    const std::string selectors = css::serialize_selector_list(style->selectors);
    const std::string declarations = css::serialize_declaration_block(style->declarations);
    if (!detail::trim(declarations).empty()) {
      std::size_t start = 0;
      // The bound includes size() because start moves one past the comma or the end; after the
      // last piece it is size() + 1 and the loop stops.
      while (start <= selectors.size()) {
        std::size_t comma = selectors.find(',', start);
        if (comma == std::string::npos) comma = selectors.size();
        const std::string_view piece = detail::trim(std::string_view(selectors).substr(start, comma - start));
        start = comma + 1;
        if (piece.empty()) continue;
        SvgCssRule r;
        bool ok = true;
        for (std::string_view part : detail::split_list(piece)) {
          // Pseudo-classes, attribute tests and combinators other than descendant are not
          // supported. Such a selector is dropped alone; the others in the same rule survive.
          if (part.find_first_of(":[]>+~") != std::string_view::npos) {
            ok = false;
            break;
          }
          auto c = read_compound(part);
          if (!c) {
            ok = false;
            break;
          }
          r.compounds.push_back(std::move(*c));
        }
        if (!ok || r.compounds.empty()) continue;
        std::uint32_t ids = 0, classes = 0, tags = 0;
        for (const auto& c : r.compounds) {
          ids += c.id ? 1 : 0;
          classes += static_cast<std::uint32_t>(c.classes.size());
          tags += c.tag ? 1 : 0;
        }
        // Counts stop at 65535 instead of wrapping, since a wrapped count would turn a very
        // specific selector into a weak one.
        const auto sat = [](std::uint32_t v) { return static_cast<std::uint16_t>(std::min<std::uint32_t>(v, 65535)); };
        r.specificity = {sat(ids), sat(classes), sat(tags)};
        r.declarations = declarations;
        r.order = order;
        rules.push_back(std::move(r));
      }
    }
    // Counted once per style rule, even when its block is empty, so all selectors of one rule
    // share a number.
    ++order;
  }
}

// Spends one unit of the caller's matching budget. A null pointer means no limit; at 0 it refuses
// without going below, so the counter cannot wrap.
bool take_step(std::uint64_t* steps) {
  if (steps == nullptr) return true;
  if (*steps == 0) return false;
  --*steps;
  return true;
}

}  // namespace

SvgTransform parse_svg_transform(std::string_view text) {
  SvgTransform result = kIdentityTransform;
  std::string_view rest = detail::trim(text);
  while (!rest.empty()) {
    const std::size_t open = rest.find('(');
    // A missing parenthesis ends the reading, and the functions before it are kept.
    if (open == std::string_view::npos) break;
    const std::size_t close = rest.find(')', open);
    if (close == std::string_view::npos) break;
    const std::string_view name = detail::trim(rest.substr(0, open));
    const std::vector<float> args = parse_svg_number_list(rest.substr(open + 1, close - open - 1));
    result = font::affine_concat(result, function_matrix(name, args));
    rest = detail::trim(rest.substr(close + 1));
  }
  return result;
}

// "25%" gives 0.25 relative and "25" gives 25 absolute. Absent or unreadable text gives the
// default, which is always relative.
SvgGradientCoord parse_svg_gradient_coord(std::optional<std::string_view> text, float default_value) {
  const SvgGradientCoord fallback{default_value, true};
  if (!text) return fallback;
  std::string_view t = detail::trim(*text);
  if (t.ends_with('%')) {
    auto v = detail::parse_float(detail::trim(t.substr(0, t.size() - 1)));
    return v ? SvgGradientCoord{*v / 100.0f, true} : fallback;
  }
  auto v = parse_svg_length(t);
  return v ? SvgGradientCoord{*v, false} : fallback;
}

void collect_svg_css_rules(const css::Stylesheet& sheet, std::vector<SvgCssRule>& rules, std::uint64_t& order) {
  collect_list(sheet.rules, rules, order);
}

bool svg_compound_matches(const XmlElement& e, const SvgCompoundSelector& c) {
  // Tags compare without case, but ids and classes below must match exactly.
  if (c.tag && !detail::iequals(*c.tag, e.local_name())) return false;
  if (c.id) {
    auto id = e.attribute("id");
    if (!id || *id != *c.id) return false;
  }
  if (!c.classes.empty()) {
    auto cls = e.attribute("class");
    if (!cls) return false;
    const std::vector<std::string_view> words = detail::split_spaces(*cls);
    // Every wanted class must be among the element's words; their order and any extra words do not
    // matter.
    for (const std::string& want : c.classes) {
      bool found = false;
      for (std::string_view w : words) {
        if (w == want) {
          found = true;
          break;
        }
      }
      if (!found) return false;
    }
  }
  return true;
}

// Works from right to left: the last compound must match the element itself, the earlier ones its
// ancestors. Taking the nearest matching ancestor each time needs no backtracking, because with
// descendant combinators alone it leaves the most ancestors for the compounds still to come.
bool svg_selector_matches(const XmlElement& e, const SvgCssRule& rule, std::uint64_t* steps) {
  if (rule.compounds.empty()) return false;
  if (!take_step(steps) || !svg_compound_matches(e, rule.compounds.back())) return false;
  XmlElement at = e;
  for (std::size_t i = rule.compounds.size() - 1; i-- > 0;) {
    const SvgCompoundSelector& want = rule.compounds[i];
    // Moves up before testing, so one element cannot serve two compounds: "g g" needs two nested
    // groups.
    at = at.parent();
    while (at) {
      // Running out of steps looks the same as a mismatch. As the counter is shared, later calls
      // with it fail too.
      if (!take_step(steps)) return false;
      if (svg_compound_matches(at, want)) break;
      at = at.parent();
    }
    if (!at) return false;
  }
  return true;
}

// Indices come back in list order, not by priority, so sort them before applying the rules.
std::vector<std::size_t> svg_matching_rules(const std::vector<SvgCssRule>& rules, const XmlElement& e,
                                            std::uint64_t* steps) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (svg_selector_matches(e, rules[i], steps)) out.push_back(i);
  }
  return out;
}

void sort_svg_cascade_order(const std::vector<SvgCssRule>& rules, std::vector<std::size_t>& m) {
  std::stable_sort(m.begin(), m.end(), [&](std::size_t a, std::size_t b) {
    const SvgCssRule& x = rules[a];
    const SvgCssRule& y = rules[b];
    // Compared left to right, so one class {0, 1, 0} outranks five tags {0, 0, 5}. The strongest
    // rule ends up last and wins when rules are applied in sequence.
    if (x.specificity != y.specificity) return x.specificity < y.specificity;
    return x.order < y.order;
  });
}

// Reads either the important declarations or the normal ones, never both in one call. The last
// readable colour wins: for "stop-color: red; stop-color: 12q" the second fails to parse and red
// stays.
std::optional<canvas::Color> svg_rule_stop_color(std::string_view declarations, bool important) {
  std::optional<canvas::Color> out;
  std::size_t start = 0;
  while (start <= declarations.size()) {
    std::size_t end = declarations.find(';', start);
    if (end == std::string_view::npos) end = declarations.size();
    const std::string_view piece = detail::trim(declarations.substr(start, end - start));
    start = end + 1;
    const std::size_t colon = piece.find(':');
    if (piece.empty() || colon == std::string_view::npos) continue;
    if (!detail::iequals(detail::trim(piece.substr(0, colon)), "stop-color")) continue;
    std::string_view value = detail::trim(piece.substr(colon + 1));
    const std::string low = detail::lower(value);
    const std::size_t mark = low.find("!important");
    if ((mark != std::string::npos) != important) continue;
    // The position was found in the lowered copy but cuts the original, so lowering must not
    // change the length.
    if (mark != std::string::npos) value = detail::trim(value.substr(0, mark));
    if (auto c = parse_svg_color(value)) out = c;
  }
  return out;
}

}  // namespace qv::svg
