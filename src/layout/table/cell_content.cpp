// Block content of table cells breaks words wider than its column between
// characters, as cell text does: the paragraphs of a cell's content (bare,
// or inside its containers) are replaced by copies that do.

#include "layout/container/container.h"
#include "layout/paragraph/paragraph.h"
#include "layout/table/table.h"

namespace qv::layout {
namespace {

// Deeper content keeps its paragraphs as they are.
constexpr int kMaxContentDepth = 32;

// The content with its paragraphs breaking long words, or null when
// nothing in it changes.
std::shared_ptr<const Flowable> breaking_long_words(const Flowable& f, int depth) {
  if (depth > kMaxContentDepth) return nullptr;
  if (const auto* p = dynamic_cast<const Paragraph*>(&f)) {
    if (p->break_long_words || p->no_wrap) return nullptr;
    return std::make_shared<const Paragraph>(p->with_long_words_broken());
  }
  const auto* c = dynamic_cast<const ContainerFlowable*>(&f);
  if (c == nullptr) return nullptr;
  std::vector<std::shared_ptr<const Flowable>> children;
  children.reserve(c->children.size());
  bool changed = false;
  for (std::size_t i = 0; i < c->children.size(); ++i) {
    const std::shared_ptr<const Flowable>& child = c->children[i];
    std::shared_ptr<const Flowable> broken = child ? breaking_long_words(*child, depth + 1) : nullptr;
    changed = changed || broken != nullptr;
    children.push_back(broken ? std::move(broken) : child);
  }
  if (!changed) return nullptr;
  auto copy = std::make_shared<ContainerFlowable>(c->clone());
  copy->children = ChildList(std::move(children));
  // Layouts of the old children do not hold for the new ones.
  copy->layout_cache = std::make_shared<ContainerLayoutCache>();
  copy->size_hint.reset();
  return copy;
}

}  // namespace

void prepare_cell_contents(std::vector<TableRow>& rows) {
  for (TableRow& row : rows) {
    for (TableCell& cell : row) {
      if (!cell.content) continue;
      if (std::shared_ptr<const Flowable> broken = breaking_long_words(*cell.content, 0)) {
        cell.content = std::move(broken);
        cell.content_breaks_words = true;
      }
    }
  }
}

}  // namespace qv::layout
