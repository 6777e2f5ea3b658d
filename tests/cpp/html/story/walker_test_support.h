#pragma once
// Story builds for the driver, walker and text tests, and a compact text
// form of a flowable tree to compare them by:
//   P<role>'text'    a paragraph (role left out when it has none)
//   Box<role>[...]   a block container and its children
//   Row[...]         an inline-block row and its entries
//   Meta(...)        an owner wrapper around its child
//   Spacer(h)        a spacer of h thousandths of a point
//   Abs(...)/Rel(...) positioned boxes; Item(marker|body) a list item
// Any other flowable shows its type name.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "html/story/story.h"
#include "layout/container/container.h"
#include "layout/flex/inline_block.h"
#include "layout/list_item.h"
#include "layout/meta_flowable.h"
#include "layout/paragraph/paragraph.h"
#include "layout/positioned.h"
#include "layout/spacer.h"
#include "style/cascade/stylesheet.h"

namespace qv::html::testing {

inline Story build_story(std::string_view html, std::string_view css = "", const diag::DiagLog& perf = {},
                         std::optional<std::uint64_t> doc_id = std::nullopt) {
  const style::CompiledStylesheet sheet = style::build_stylesheet(css);
  return parse_html_story(html, sheet, nullptr, nullptr, nullptr, false, false, perf, doc_id);
}

inline std::string describe(const layout::Flowable& f);

inline std::string describe_list(const layout::ChildList& list) {
  std::string out;
  for (const auto& child : list) {
    if (!out.empty()) out += ',';
    out += describe(*child);
  }
  return out;
}

inline std::string describe(const layout::Flowable& f) {
  // A marker that keeps only its text reads as the paragraph it stands for.
  if (const auto* m = dynamic_cast<const layout::MarkerText*>(&f)) return describe(m->paragraph());
  if (const auto* p = dynamic_cast<const layout::Paragraph*>(&f)) {
    std::string out = "P";
    if (p->tag_role()) out += "<" + *p->tag_role() + ">";
    return out + "'" + p->text() + "'";
  }
  if (const auto* c = dynamic_cast<const layout::ContainerFlowable*>(&f)) {
    std::string out = "Box";
    if (c->role) out += "<" + *c->role + ">";
    return out + "[" + describe_list(c->children) + "]";
  }
  if (const auto* r = dynamic_cast<const layout::InlineBlockLayoutFlowable*>(&f)) {
    std::string out = "Row[";
    for (std::size_t i = 0; i < r->items.size(); ++i) {
      if (i > 0) out += ',';
      out += describe(*r->items[i].flowable);
    }
    return out + "]";
  }
  if (const auto* m = dynamic_cast<const layout::MetaFlowable*>(&f)) return "Meta(" + describe(m->child()) + ")";
  if (const auto* s = dynamic_cast<const layout::Spacer*>(&f)) {
    return "Spacer(" + std::to_string(s->height.to_milli()) + ")";
  }
  if (const auto* a = dynamic_cast<const layout::AbsolutePositionedFlowable*>(&f)) {
    return "Abs(" + (a->child ? describe(*a->child) : std::string()) + ")";
  }
  if (const auto* r = dynamic_cast<const layout::RelativePositionedFlowable*>(&f)) {
    return "Rel(" + (r->child ? describe(*r->child) : std::string()) + ")";
  }
  if (const auto* li = dynamic_cast<const layout::ListItemFlowable*>(&f)) {
    // Roles the item carries itself read as the boxes they stand for.
    std::string body = li->body ? describe(*li->body) : std::string();
    if (li->body_role) body = "Box<" + *li->body_role + ">[" + body + "]";
    // A numbered item shows its own text through the model its list shares.
    std::string marker;
    if (const auto own = li->own_marker()) {
      marker = describe(*own);
    } else if (li->marker) {
      marker = describe(*li->marker);
    }
    std::string item = "Item(" + marker + "|" + body + ")";
    if (li->role) item = "Box<" + *li->role + ">[" + item + "]";
    return item;
  }
  return std::string(f.type_name());
}

inline std::string describe(const Story& story) {
  std::string out;
  for (const auto& f : story.flowables) {
    if (!out.empty()) out += ',';
    out += describe(*f);
  }
  return out;
}

// The story of one document body.
inline std::string describe_html(std::string_view body, std::string_view css = "") {
  return describe(build_story(body, css));
}

// Depth-first search for the first flowable of type T.
template <typename T>
const T* find_first(const layout::Flowable& f) {
  if (const auto* t = dynamic_cast<const T*>(&f)) return t;
  if (const auto* c = dynamic_cast<const layout::ContainerFlowable*>(&f)) {
    for (const auto& child : c->children) {
      if (const T* found = find_first<T>(*child)) return found;
    }
  }
  if (const auto* r = dynamic_cast<const layout::InlineBlockLayoutFlowable*>(&f)) {
    for (const auto& item : r->items) {
      if (const T* found = find_first<T>(*item.flowable)) return found;
    }
  }
  if (const auto* m = dynamic_cast<const layout::MetaFlowable*>(&f)) return find_first<T>(m->child());
  if (const auto* a = dynamic_cast<const layout::AbsolutePositionedFlowable*>(&f)) {
    return a->child ? find_first<T>(*a->child) : nullptr;
  }
  if (const auto* r = dynamic_cast<const layout::RelativePositionedFlowable*>(&f)) {
    return r->child ? find_first<T>(*r->child) : nullptr;
  }
  if (const auto* li = dynamic_cast<const layout::ListItemFlowable*>(&f)) {
    if (li->marker) {
      if (const T* found = find_first<T>(*li->marker)) return found;
    }
    return li->body ? find_first<T>(*li->body) : nullptr;
  }
  return nullptr;
}

template <typename T>
const T* find_first(const Story& story) {
  for (const auto& f : story.flowables) {
    if (const T* found = find_first<T>(*f)) return found;
  }
  return nullptr;
}

}  // namespace qv::html::testing
