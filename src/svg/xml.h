#pragma once
// A thin read-only view of an XML tree for the SVG readers. A document type
// declaration in the prolog is skipped unread (no entity or DTD processing
// ever happens, nothing is fetched) and one anywhere else refused; element
// names are read without their prefix; the XLink href is
// found by namespace, whatever prefix the document binds to it; CDATA
// sections count as text.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pugi {
struct xml_node_struct;
class xml_document;
}  // namespace pugi

namespace qv::svg {

// An element of an XmlDocument; a null element is none. Valid while the
// document lives. Compares by identity.
class XmlElement {
 public:
  XmlElement() = default;

  explicit operator bool() const { return node_ != nullptr; }
  friend bool operator==(XmlElement, XmlElement) = default;

  // The name without its prefix ("svg:rect" gives "rect").
  std::string_view local_name() const;
  // An attribute by its name as written (no namespace processing).
  std::optional<std::string_view> attribute(std::string_view name) const;
  // The href attribute of the XLink namespace, under whatever prefix the
  // element or its ancestors bind to "http://www.w3.org/1999/xlink".
  std::optional<std::string_view> xlink_href() const;
  // Every attribute as written (name, value), in document order.
  void for_each_attribute(const std::function<void(std::string_view, std::string_view)>& visit) const;
  // The value of the first text or CDATA child; empty when there is none.
  std::string_view first_text() const;
  // The characters (code points) of the text and CDATA children: the
  // longest child and the sum of all.
  struct TextRuns {
    std::size_t longest = 0;
    std::size_t total = 0;
  };
  TextRuns own_text_runs() const;
  // Stands for the element in maps; equal for the same element.
  const void* identity() const { return node_; }

  XmlElement first_child() const;   // first element child
  XmlElement next_sibling() const;  // next element sibling
  XmlElement parent() const;        // none above the top element

  // The next element in document order (pre-order), none at the end.
  XmlElement next_in_document() const;

 private:
  friend class XmlDocument;
  explicit XmlElement(pugi::xml_node_struct* node) : node_(node) {}
  pugi::xml_node_struct* node_ = nullptr;
};

// The text with the document type declaration of its prolog (after a
// byte-order mark, an XML declaration, comments, processing instructions
// and white space) cut out. After it, a reference to an entity its internal
// subset declares as a plain quoted text is replaced by that text; any
// other reference but the five predefined ones is removed (external
// entities and DTDs are never read). None when the prolog holds no
// complete DOCTYPE.
std::optional<std::string> without_doctype(std::string_view text);

class XmlDocument {
 public:
  // None for text that is not well-formed XML or that holds a DOCTYPE
  // outside its prolog.
  static std::optional<XmlDocument> parse(std::string_view text);

  XmlDocument(XmlDocument&&) noexcept;
  XmlDocument& operator=(XmlDocument&&) noexcept;
  ~XmlDocument();

  // The first element in document order.
  XmlElement first_element() const;

 private:
  XmlDocument();
  std::unique_ptr<pugi::xml_document> doc_;
};

}  // namespace qv::svg
