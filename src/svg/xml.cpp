#include "svg/xml.h"

#include <pugixml.hpp>

#include <algorithm>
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

XmlDocument::XmlDocument() : doc_(std::make_unique<pugi::xml_document>()) {}
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;
XmlDocument::~XmlDocument() = default;

std::optional<XmlDocument> XmlDocument::parse(std::string_view text) {
  XmlDocument d;
  // Doctype nodes are kept so that they can be refused; no entity of a DTD
  // is ever expanded.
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
