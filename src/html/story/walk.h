#pragma once
// The records every builder of the story shares: the layout item the walk
// produces, the walk context handed down the recursion, the CSS counters and
// the owner information attached to flowables; and the walker's two entry
// points. The walker and the builders it dispatches to are mutually
// recursive over the document tree.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets/asset.h"
#include "diag/diag_log.h"
#include "font/font_registry.h"
#include "html/dom/dom.h"
#include "layout/flowable.h"
#include "layout/table/table.h"
#include "style/cascade/match_element.h"
#include "style/cascade/stylesheet.h"
#include "style/record/computed_style.h"
#include "style/record/values.h"

namespace qv::style {
class StyleWalk;
}

namespace qv::html {

enum class LayoutItemKind : std::uint8_t {
  Block = 0,   // stacked vertically
  Inline = 1,  // an atomic inline-level box set in rows with its neighbours
};

// One piece of layout produced by the walk. Owns its flowable.
struct LayoutItem {
  LayoutItemKind kind = LayoutItemKind::Block;
  std::uint8_t row_alignment = 0;  // Inline only: 0 top, 1 middle, 2 bottom
  float flex_grow = 0.0f;
  float flex_shrink = 1.0f;
  std::int32_t order = 0;
  layout::FlowablePtr flowable;
  // Auto, Inherit and Initial are stored as not set.
  std::optional<style::Length> flex_basis;
};

// A block item with default flex values around a flowable.
inline LayoutItem block_item(layout::FlowablePtr flowable) {
  LayoutItem item;
  item.flowable = std::move(flowable);
  return item;
}

// CSS counters of one document: name to instances, outermost first. A name
// is present only while it has instances.
using CounterStacks = std::map<std::string, std::vector<std::int32_t>, std::less<>>;

// Owner information: ordered (key, value) pairs, one per key.
struct ElementInfo {
  std::vector<std::pair<std::string, std::string>> pairs;

  // An absent value, or one that is blank after trimming Unicode white
  // space, changes nothing. An existing key keeps its position.
  void set(std::string_view key, std::optional<std::string> value);
  bool operator==(const ElementInfo&) const = default;
};

// The inputs a story build creates once and hands down the recursion. The
// parent style is passed beside it, since it changes at every level.
struct StoryWalkContext {
  const Dom& dom;
  const style::CompiledStylesheet& stylesheet;
  // Outermost first, parent last; the walker pushes an element's own record
  // while it builds the element's children.
  std::vector<const style::MatchElement*>& ancestors;
  CounterStacks& counters;
  std::shared_ptr<const font::FontRegistry> fonts;     // may be null
  std::shared_ptr<const assets::AssetBundle> assets;   // may be null
  font::GlyphReport* glyph_report = nullptr;           // null: not collected
  bool svg_form_xobjects = false;
  bool svg_raster_fallback = false;
  diag::DiagLog perf_log;                              // may be detached
  std::optional<std::uint64_t> doc_id;
  // Optional: the cascade's sharing cache, entered down to the parent.
  style::StyleWalk* style_walk = nullptr;
  // Tables are numbered per story from 1; the driver owns the sequence.
  layout::TableIdSequence* table_ids = nullptr;
  // Nesting of the walk, bounded like the parse.
  std::uint32_t depth = 0;
};

// The deepest element the walker descends into; deeper ones give nothing.
inline constexpr std::uint32_t kMaxWalkDepth = 512;

// Appends the layout items of one node (element or text) to `out`.
void walk_node(std::vector<LayoutItem>& out, NodeId node, const style::ComputedStyle& parent_style,
               StoryWalkContext& ctx);

// Appends the layout items of every child of `element`, in document order.
// The caller has pushed the element's own record on `ctx.ancestors`.
void walk_children(std::vector<LayoutItem>& out, NodeId element, const style::ComputedStyle& element_style,
                   StoryWalkContext& ctx);

}  // namespace qv::html
