/*
 * Turns an HTML element's old styling attributes into the text of a CSS declaration list, such as
 * "width:50%;background-color:#ffcc00;". presentational_hints picks a branch by tag and passes
 * attribute values through small parsers that return CSS text or an empty string; add drops the
 * empty ones, so an unreadable value leaves no trace in the output. Cells also read their row, row
 * group and table through the ancestor chain, whose last entry is the nearest ancestor. Tags and
 * attribute names are compared exactly, so they must arrive in lower case.
 */
#include "style/cascade/presentational_hints.h"

#include <cstddef>
#include <optional>

namespace qv::style {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim(std::string_view v) {
  while (!v.empty() && is_space(v.front())) v.remove_prefix(1);
  while (!v.empty() && is_space(v.back())) v.remove_suffix(1);
  return v;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds the case of v alone, so lower_word must already be in lower case: "Middle" matches
// "middle", but nothing would match a word given with a capital.
bool equals_lower(std::string_view v, std::string_view lower_word) {
  if (v.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (lower(v[i]) != lower_word[i]) return false;
  }
  return true;
}

// The first attribute of that name wins, and one with an empty value still counts as present,
// which is how hidden and nowrap work without a value.
std::optional<std::string_view> attribute(const MatchElement& element, std::string_view name) {
  for (const AttributeView& a : element.attributes) {
    if (a.name == name) return a.value;
  }
  return std::nullopt;
}

bool is_section(std::string_view tag) { return tag == "tbody" || tag == "thead" || tag == "tfoot"; }

// The nearest ancestor that is a table, or null; only the chain up to it
// belongs to the element's own table.
const MatchElement* nearest_table(AncestorChain ancestors) {
  for (std::size_t i = ancestors.size(); i > 0; --i) {
    const MatchElement* a = ancestors[i - 1];
    if (a != nullptr && a->tag == "table") return a;
  }
  return nullptr;
}

std::string hint_valign(std::string_view value) {
  const std::string_view v = trim(value);
  for (const std::string_view word : {"top", "middle", "bottom", "baseline"}) {
    if (equals_lower(v, word)) return std::string(word);
  }
  return {};
}

// A list's or item's type attribute: 1, a, A, i and I number (letter case
// counts); disc, circle and square, in any case, are bullets.
std::string list_type(std::string_view value, bool numbers) {
  const std::string_view v = trim(value);
  // A ul passes false here, so type="1" on it gives empty text and the caller keeps its bullet.
  if (numbers) {
    if (v == "1") return "decimal";
    if (v == "a") return "lower-alpha";
    if (v == "A") return "upper-alpha";
    if (v == "i") return "lower-roman";
    if (v == "I") return "upper-roman";
  }
  for (const std::string_view word : {"disc", "circle", "square"}) {
    if (equals_lower(v, word)) return std::string(word);
  }
  return {};
}

void add(std::string& out, std::string_view property, const std::string& value) {
  if (value.empty()) return;
  out.append(property);
  out += ':';
  out += value;
  out += ';';
}

void add_attribute(std::string& out, const MatchElement& element, std::string_view name, std::string_view property,
                   std::string (*parse)(std::string_view)) {
  if (const auto v = attribute(element, name)) add(out, property, parse(*v));
}

std::string nonzero_dimension(std::string_view v) { return hint_dimension(v, true); }

// The border attribute's width, 0 when absent or unreadable.
std::string table_border(const MatchElement& table) {
  const auto v = attribute(table, "border");
  if (!v) return {};
  std::string px = hint_pixels(*v);
  // A border of 0 becomes empty text, so the callers' empty() test covers both a missing attribute
  // and border="0"; the cells then get no inset line either.
  return px == "0px" ? std::string() : px;
}

}  // namespace

std::string hint_dimension(std::string_view value, bool nonzero) {
  std::string_view v = value;
  while (!v.empty() && is_space(v.front())) v.remove_prefix(1);
  std::size_t i = 0;
  while (i < v.size() && is_digit(v[i])) ++i;
  // Marks the end of the integer part. For "12.5%" it is 2 and i moves on to 4, giving "12.5%";
  // for "12." no digit follows the point, so i stays 2 and the result is "12px". A value of ".5"
  // has whole 0 and is refused.
  const std::size_t whole = i;
  if (i < v.size() && v[i] == '.') {
    std::size_t j = i + 1;
    while (j < v.size() && is_digit(v[j])) ++j;
    if (j > i + 1) i = j;
  }
  if (whole == 0) return {};
  // Digits only: a length of absurd size is cut to what any page holds.
  std::string number(v.substr(0, std::min<std::size_t>(i, 12)));
  bool zero = true;
  for (const char c : number) zero = zero && (c == '0' || c == '.');
  if (nonzero && zero) return {};
  const bool percent = i < v.size() && v[i] == '%';
  return number + (percent ? "%" : "px");
}

std::string hint_pixels(std::string_view value) {
  std::string_view v = trim(value);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  std::size_t i = 0;
  while (i < v.size() && is_digit(v[i])) ++i;
  if (i == 0) return {};
  // At most nine digits are kept, so the number stays below 2^31. Text after the digits is
  // ignored: "4em" gives "4px".
  return std::string(v.substr(0, std::min<std::size_t>(i, 9))) + "px";
}

std::string hint_colour(std::string_view value) {
  const std::string_view v = trim(value);
  if (v.empty() || v.size() > 64) return {};
  const bool hash = v.front() == '#';
  bool hex = true;
  for (std::size_t i = hash ? 1 : 0; i < v.size(); ++i) {
    const char c = lower(v[i]);
    const bool alnum = is_digit(c) || (c >= 'a' && c <= 'z');
    // A ';' or ':' let through here would end up in the declaration text and split it into more
    // declarations.
    if (!alnum) return {};
    hex = hex && (is_digit(c) || (c >= 'a' && c <= 'f'));
  }
  const std::size_t digits = v.size() - (hash ? 1 : 0);
  if (hash) return hex && (digits == 3 || digits == 6) ? std::string(v) : std::string();
  // "ffcc00" becomes "#ffcc00" and "add" becomes "#add", while "red" has an r, fails the hex test
  // and goes on as a name. Names are not looked up here, so an unknown word is passed on too.
  if (hex && (digits == 3 || digits == 6)) return "#" + std::string(v);
  if (equals_lower(v, "transparent")) return {};
  return std::string(v);
}

// Goes by attribute names and tags alone. Values are not parsed, and width on a div gives true
// although presentational_hints returns nothing for it, so true means that the element may have
// hints, not that it has.
bool has_own_presentational_hints(const MatchElement& element) {
  for (const AttributeView& a : element.attributes) {
    const std::string_view n = a.name;
    if (n == "hidden" || n == "width" || n == "height" || n == "bgcolor" || n == "valign" || n == "nowrap" || n == "border" ||
        n == "cellpadding" || n == "cellspacing" || (n == "align" && element.tag == "table") ||
        (n == "type" && (element.tag == "ol" || element.tag == "ul" || element.tag == "li"))) {
      return true;
    }
  }
  return false;
}

std::string presentational_hints(const MatchElement& element, AncestorChain ancestors) {
  const std::string_view tag = element.tag;
  std::string out;
  if (attribute(element, "hidden")) out += "display:none;";
  if (tag == "table") {
    add_attribute(out, element, "width", "width", nonzero_dimension);
    add_attribute(out, element, "height", "height", nonzero_dimension);
    add_attribute(out, element, "bgcolor", "background-color", hint_colour);
    add_attribute(out, element, "cellspacing", "border-spacing", hint_pixels);
    if (const auto align = attribute(element, "align"); align && equals_lower(trim(*align), "center")) {
      out += "margin-left:auto;margin-right:auto;";
    }
    const std::string border = table_border(element);
    if (!border.empty()) out += "border:" + border + " outset gray;";
    // The align attribute of the cell or row around a table places that
    // cell's own content; the nested table's text starts from the start.
    for (std::size_t i = ancestors.size(); i > 0; --i) {
      const MatchElement* a = ancestors[i - 1];
      // Walks outwards to the nearest ancestor with an align attribute and stops there, whatever
      // its tag. With a plain td inside a tr align="right" the row decides; a div with align in
      // between ends the walk and adds nothing.
      if (a == nullptr || !attribute(*a, "align")) continue;
      if (a->tag == "td" || a->tag == "th" || a->tag == "tr" || is_section(a->tag)) out += "text-align:start;";
      break;
    }
  } else if (tag == "td" || tag == "th") {
    add_attribute(out, element, "width", "width", nonzero_dimension);
    add_attribute(out, element, "height", "height", nonzero_dimension);
    add_attribute(out, element, "bgcolor", "background-color", hint_colour);
    if (attribute(element, "nowrap")) out += "white-space:nowrap;";
    // valign is read from the cell, else from its row, else its row group.
    std::string valign;
    if (const auto v = attribute(element, "valign")) valign = hint_valign(*v);
    // Runs on while valign is empty, so an unreadable value on the cell falls through to the row
    // just as an absent one does. The walk stops at the cell's own table, which keeps the rows of
    // an outer table out.
    for (std::size_t i = ancestors.size(); valign.empty() && i > 0; --i) {
      const MatchElement* a = ancestors[i - 1];
      if (a == nullptr || a->tag == "table") break;
      if (a->tag != "tr" && !is_section(a->tag)) continue;
      if (const auto v = attribute(*a, "valign")) valign = hint_valign(*v);
    }
    add(out, "vertical-align", valign);
    if (const MatchElement* table = nearest_table(ancestors)) {
      add_attribute(out, *table, "cellpadding", "padding", hint_pixels);
      if (!table_border(*table).empty()) out += "border:1px inset gray;";
    }
  } else if (tag == "tr" || is_section(tag)) {
    if (tag == "tr") add_attribute(out, element, "height", "height", nonzero_dimension);
    add_attribute(out, element, "bgcolor", "background-color", hint_colour);
    if (const auto v = attribute(element, "valign")) add(out, "vertical-align", hint_valign(*v));
  } else if (tag == "ol" || tag == "ul" || tag == "li") {
    // Each list numbers by its own type or its kind's default, never by a
    // type inherited from an outer list.
    std::string type;
    // An li without a readable type keeps this empty, and add then writes nothing, leaving the
    // item's list-style-type to the rest of the cascade.
    if (tag == "ol") type = "decimal";
    if (tag == "ul") {
      // Bullets change with the depth of the lists around: disc, circle,
      // then square.
      std::size_t depth = 0;
      // Counts ol as well as ul: a ul inside a single ol has depth 1 and gets circle.
      for (const MatchElement* a : ancestors) depth += a != nullptr && (a->tag == "ul" || a->tag == "ol") ? 1 : 0;
      type = depth == 0 ? "disc" : (depth == 1 ? "circle" : "square");
    }
    if (const auto v = attribute(element, "type")) {
      if (const std::string own = list_type(*v, tag != "ul"); !own.empty()) type = own;
    }
    add(out, "list-style-type", type);
  } else if (tag == "col" || tag == "colgroup") {
    add_attribute(out, element, "width", "width", nonzero_dimension);
  }
  return out;
}

}  // namespace qv::style
