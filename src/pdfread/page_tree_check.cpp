#include "pdfread/detail/page_tree_check.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "pdfread/detail/qpdf_handle.h"
#include "util/saturating.h"

#include <qpdf/QPDF.hh>

namespace qv::pdfread {

namespace {

// What the object model's walk spends below a node: the levels it recurses
// and the nodes it visits.
struct Cost {
  std::uint64_t height = 1;
  std::uint64_t visits = 1;
};

struct Frame {
  QPDFObjectHandle node;
  std::vector<QPDFObjectHandle> kids;
  std::size_t next = 0;
  Cost cost;
};

using util::saturating_add;

// A kid the walk recurses into: a dictionary holding /Kids, whatever its /Type.
bool is_inner(QPDFObjectHandle& kid) {
  try {
    return kid.isDictionary() && kid.hasKey("/Kids");
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return false;  // an object that cannot be read is no subtree
  }
}

std::vector<QPDFObjectHandle> kids_of(QPDFObjectHandle& node) {
  try {
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (kids.isArray()) return kids.getArrayAsVector();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
  }
  return {};
}

PdfReadError too_deep(const ReadLimits& limits) {
  return PdfReadError{"page tree is deeper than the limit of " + std::to_string(limits.max_page_tree_depth) +
                      " levels"};
}

PdfReadError too_many(const ReadLimits& limits) {
  return PdfReadError{"page tree exceeds the limit of " + std::to_string(limits.max_page_tree_nodes) + " nodes"};
}

// The node the object model starts from: the catalog's /Pages, or the top
// of the /Parent chain above it.
QPDFObjectHandle walk_root(QPDF& qpdf, const ReadLimits& limits) {
  QPDFObjectHandle node = qpdf.getTrailer().getKey("/Root").getKey("/Pages");
  std::set<QPDFObjGen> seen;
  for (std::uint64_t hops = 0; hops < limits.max_page_tree_nodes && node.isDictionary() && node.hasKey("/Parent");
       ++hops) {
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) break;
    QPDFObjectHandle parent = node.getKey("/Parent");
    if (!parent.isDictionary()) break;
    node = parent;
  }
  return node;
}

}  // namespace

std::optional<PdfReadError> check_page_tree_shape(QPDF& qpdf, const ReadLimits& limits) {
  QPDFObjectHandle root;
  try {
    root = walk_root(qpdf, limits);
    if (!root.isDictionary()) return std::nullopt;  // the page walkers report a missing tree
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // Post-order over the tree with each indirect node's cost kept, so the
  // check itself visits every node once.
  std::map<QPDFObjGen, Cost> done;
  std::set<QPDFObjGen> on_path;
  std::vector<Frame> stack;
  auto push = [&](QPDFObjectHandle node) {
    if (node.isIndirect()) on_path.insert(node.getObjGen());
    Frame f;
    f.node = node;
    f.kids = kids_of(node);
    stack.push_back(std::move(f));
  };
  push(root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.kids.size()) {
      QPDFObjectHandle kid = top.kids[top.next++];
      if (!is_inner(kid)) {
        top.cost.visits = saturating_add(top.cost.visits, 1);
      } else if (kid.isIndirect() && done.contains(kid.getObjGen())) {
        const Cost& c = done.at(kid.getObjGen());
        top.cost.height = std::max(top.cost.height, c.height + 1);
        top.cost.visits = saturating_add(top.cost.visits, c.visits);
      } else if (kid.isIndirect() && on_path.contains(kid.getObjGen())) {
        // A loop: the walkers refuse it with their own error.
        top.cost.visits = saturating_add(top.cost.visits, 1);
      } else {
        if (stack.size() >= limits.max_page_tree_depth) return too_deep(limits);
        push(kid);
        continue;
      }
      if (top.cost.height > limits.max_page_tree_depth) return too_deep(limits);
      if (top.cost.visits > limits.max_page_tree_nodes) return too_many(limits);
      continue;
    }
    const Cost cost = top.cost;
    const QPDFObjectHandle node = top.node;
    stack.pop_back();
    if (node.isIndirect()) {
      on_path.erase(node.getObjGen());
      done.emplace(node.getObjGen(), cost);
    }
    if (stack.empty()) break;
    Frame& parent = stack.back();
    parent.cost.height = std::max(parent.cost.height, cost.height + 1);
    parent.cost.visits = saturating_add(parent.cost.visits, cost.visits);
    if (parent.cost.height > limits.max_page_tree_depth) return too_deep(limits);
    if (parent.cost.visits > limits.max_page_tree_nodes) return too_many(limits);
  }
  return std::nullopt;
}

}  // namespace qv::pdfread
