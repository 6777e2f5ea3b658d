#include "svg/xml.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

namespace qv::svg {

namespace {

constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";

pugi::xml_node wrap(pugi::xml_node_struct* n) { return pugi::xml_node(n); }

pugi::xml_node element_after(pugi::xml_node n) {
  while (n && n.type() != pugi::node_element) n = n.next_sibling();
  return n;
}

}  // namespace

std::string_view XmlElement::local_name() const {
  std::string_view name = wrap(node_).name();
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::optional<std::string_view> XmlElement::attribute(std::string_view name) const {
  for (pugi::xml_attribute a = wrap(node_).first_attribute(); a; a = a.next_attribute()) {
    if (name == a.name()) return std::string_view(a.value());
  }
  return std::nullopt;
}

std::optional<std::string_view> XmlElement::xlink_href() const {
  const pugi::xml_node self = wrap(node_);
  for (pugi::xml_attribute a = self.first_attribute(); a; a = a.next_attribute()) {
    std::string_view name = a.name();
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos || name.substr(colon + 1) != "href") continue;
    // Resolve the prefix through the nearest declaration of it.
    const std::string decl = "xmlns:" + std::string(name.substr(0, colon));
    for (pugi::xml_node n = self; n && n.type() == pugi::node_element; n = n.parent()) {
      pugi::xml_attribute ns = n.attribute(decl.c_str());
      if (ns) {
        if (std::string_view(ns.value()) == kXlinkNamespace) return std::string_view(a.value());
        break;
      }
    }
  }
  return std::nullopt;
}

void XmlElement::for_each_attribute(const std::function<void(std::string_view, std::string_view)>& visit) const {
  for (pugi::xml_attribute a = wrap(node_).first_attribute(); a; a = a.next_attribute()) visit(a.name(), a.value());
}

std::string_view XmlElement::first_text() const {
  for (pugi::xml_node c = wrap(node_).first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) return c.value();
  }
  return {};
}

XmlElement::TextRuns XmlElement::own_text_runs() const {
  TextRuns runs;
  for (pugi::xml_node c = wrap(node_).first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_pcdata && c.type() != pugi::node_cdata) continue;
    std::size_t chars = 0;
    for (const char* p = c.value(); *p != '\0'; ++p) chars += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
    runs.longest = std::max(runs.longest, chars);
    runs.total += chars;
  }
  return runs;
}

XmlElement XmlElement::first_child() const {
  return XmlElement(element_after(wrap(node_).first_child()).internal_object());
}

XmlElement XmlElement::next_sibling() const {
  return XmlElement(element_after(wrap(node_).next_sibling()).internal_object());
}

XmlElement XmlElement::parent() const {
  pugi::xml_node p = wrap(node_).parent();
  return p.type() == pugi::node_element ? XmlElement(p.internal_object()) : XmlElement();
}

XmlElement XmlElement::next_in_document() const {
  if (XmlElement c = first_child()) return c;
  for (XmlElement e = *this; e; e = e.parent()) {
    if (XmlElement s = e.next_sibling()) return s;
  }
  return {};
}

namespace {

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end of the document type declaration that starts at `at` ("<!DOCTYPE"),
// just past its ">", quoted literals, comments and processing instructions
// of the internal subset stepped over; npos when it does not end. Whether
// it has an internal subset goes to `subset`.
std::size_t doctype_end(std::string_view text, std::size_t at, bool& subset) {
  std::size_t i = at + 9;
  int depth = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      const std::size_t close = text.find(c, i + 1);
      if (close == std::string_view::npos) return close;
      i = close + 1;
    } else if (depth > 0 && text.compare(i, 4, "<!--") == 0) {
      const std::size_t close = text.find("-->", i + 4);
      if (close == std::string_view::npos) return close;
      i = close + 3;
    } else if (depth > 0 && text.compare(i, 2, "<?") == 0) {
      const std::size_t close = text.find("?>", i + 2);
      if (close == std::string_view::npos) return close;
      i = close + 2;
    } else if (c == '[') {
      subset = true;
      ++depth;
      ++i;
    } else if (c == ']') {
      depth = depth > 0 ? depth - 1 : 0;
      ++i;
    } else if (c == '>' && depth == 0) {
      return i + 1;
    } else {
      ++i;
    }
  }
  return std::string_view::npos;
}

bool predefined_entity(std::string_view name) {
  return name == "lt" || name == "gt" || name == "amp" || name == "apos" || name == "quot";
}

bool is_name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-' || c == '.' || c == ':' ||
         static_cast<unsigned char>(c) >= 0x80;
}

using EntityMap = std::map<std::string, std::string, std::less<>>;

// The general entities of an internal subset whose value is a plain quoted
// text (no markup, no reference): what a drawing tool writes for its
// namespace names. External, parameter and other entities are not kept.
EntityMap literal_entities(std::string_view subset) {
  EntityMap out;
  std::size_t i = 0;
  while ((i = subset.find("<!ENTITY", i)) != std::string_view::npos) {
    i += 8;
    while (i < subset.size() && is_xml_space(subset[i])) ++i;
    if (i >= subset.size() || subset[i] == '%') continue;
    const std::size_t name_start = i;
    while (i < subset.size() && is_name_char(subset[i])) ++i;
    const std::string_view name = subset.substr(name_start, i - name_start);
    while (i < subset.size() && is_xml_space(subset[i])) ++i;
    if (name.empty() || i >= subset.size() || (subset[i] != '"' && subset[i] != '\'')) continue;
    const std::size_t close = subset.find(subset[i], i + 1);
    if (close == std::string_view::npos) break;
    const std::string_view value = subset.substr(i + 1, close - i - 1);
    i = close + 1;
    if (value.find_first_of("&<%") != std::string_view::npos) continue;
    out.emplace(std::string(name), std::string(value));  // the first declaration counts
  }
  return out;
}

// `&name;` references other than the predefined ones and character
// references: a literal entity of the subset is replaced by its text, any
// other is removed, as its declaration is not read. Replacements stop past
// a bound on the output, so a short text cannot grow without limit.
std::string with_entities_replaced(std::string_view text, const EntityMap& entities) {
  const std::size_t bound = text.size() * 4 + (std::size_t{1} << 20);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) break;
    out.append(text, i, amp - i);
    std::size_t end = amp + 1;
    while (end < text.size() && end - amp <= 256 && is_name_char(text[end])) ++end;
    const std::string_view name = text.substr(amp + 1, end - amp - 1);
    if (end < text.size() && text[end] == ';' && !name.empty() && !predefined_entity(name) &&
        std::isdigit(static_cast<unsigned char>(name[0])) == 0) {
      const auto found = entities.find(name);
      if (found != entities.end() && out.size() + found->second.size() <= bound) out += found->second;
      i = end + 1;
      continue;
    }
    out.push_back('&');
    i = amp + 1;
  }
  out.append(text, i, std::string_view::npos);
  return out;
}

}  // namespace

std::optional<std::string> without_doctype(std::string_view text) {
  std::size_t i = 0;
  if (text.starts_with("\xef\xbb\xbf")) i = 3;
  while (i < text.size()) {
    if (is_xml_space(text[i])) {
      ++i;
    } else if (text.compare(i, 4, "<!--") == 0) {
      const std::size_t close = text.find("-->", i + 4);
      if (close == std::string_view::npos) return std::nullopt;
      i = close + 3;
    } else if (text.compare(i, 2, "<?") == 0) {
      const std::size_t close = text.find("?>", i + 2);
      if (close == std::string_view::npos) return std::nullopt;
      i = close + 2;
    } else if (text.compare(i, 9, "<!DOCTYPE") == 0) {
      bool subset = false;
      const std::size_t end = doctype_end(text, i, subset);
      if (end == std::string_view::npos) return std::nullopt;
      const std::string_view declaration = text.substr(i, end - i);
      const std::size_t open = declaration.find('[');
      const EntityMap entities =
          subset && open != std::string_view::npos ? literal_entities(declaration.substr(open)) : EntityMap{};
      std::string out(text.substr(0, i));
      out += with_entities_replaced(text.substr(end), entities);
      return out;
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

XmlDocument::XmlDocument() : doc_(std::make_unique<pugi::xml_document>()) {}
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;
XmlDocument::~XmlDocument() = default;

std::optional<XmlDocument> XmlDocument::parse(std::string_view text) {
  XmlDocument d;
  // A DOCTYPE in the prolog is cut out unread; any other one is kept as a
  // node so that it can be refused. No entity of a DTD is ever expanded.
  const std::optional<std::string> cut = without_doctype(text);
  if (cut) text = *cut;
  const unsigned options = pugi::parse_default | pugi::parse_doctype;
  pugi::xml_parse_result r = d.doc_->load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!r) return std::nullopt;
  for (pugi::xml_node n = d.doc_->first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_doctype) return std::nullopt;
  }
  // A document without an element is not well-formed.
  if (!d.first_element()) return std::nullopt;
  return d;
}

XmlElement XmlDocument::first_element() const {
  return XmlElement(element_after(doc_->first_child()).internal_object());
}

}  // namespace qv::svg
