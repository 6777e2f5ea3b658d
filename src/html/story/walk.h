#pragma once
// The records every builder of the story shares: the layout item the walk
// produces, the walk context handed down the recursion, the CSS counters and
// the owner information attached to flowables; and the walker's two entry
// points. The walker and the builders it dispatches to are mutually
// recursive over the document tree.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "assets/asset.h"
#include "assets/resolution.h"
#include "diag/diag_log.h"
#include "font/font_registry.h"
#include "html/dom/dom.h"
#include "html/story/story.h"
#include "layout/container/box_style.h"
#include "layout/flowable.h"
#include "layout/paragraph/font_selection.h"
#include "layout/table/table.h"
#include "style/cascade/match_element.h"
#include "style/cascade/stylesheet.h"
#include "style/record/computed_style.h"
#include "style/record/text_style.h"
#include "style/record/values.h"
#include "util/heap_optional.h"

namespace qv::style {
class StyleWalk;
}
namespace qv::layout {
struct ParagraphTag;
}
namespace qv::svg {
class SvgDocument;
}

namespace qv::html {

class SnapshotStore;
struct ReplacedSizing;

enum class LayoutItemKind : std::uint8_t {
  Block = 0,   // stacked vertically
  Inline = 1,  // an atomic inline-level box set in rows with its neighbours
};

// One piece of layout produced by the walk. Owns its flowable.
// The fields are ordered to pack: a story holds one per block until its
// parent is built.
struct LayoutItem {
  LayoutItemKind kind = LayoutItemKind::Block;
  // Inline only: 0 top, 1 middle, 2 bottom, 3 on the baseline of the text
  // of its row (top in a row without text).
  std::uint8_t row_alignment = 0;
  // A Block item that is a run of text (a paragraph in the style of the box
  // around it): beside inline boxes it is set in their row word by word.
  // The white space at its ends in the source and a br after it keep their
  // effect there.
  bool inline_text = false;
  bool space_before = false;
  bool space_after = false;
  bool break_after = false;
  float flex_grow = 0.0f;
  float flex_shrink = 1.0f;
  std::int32_t order = 0;
  // Inline on the baseline only: how far the box's baseline stands above
  // that of its row (below when negative).
  canvas::Pt row_raise{};
  layout::FlowablePtr flowable;
  // Auto, Inherit and Initial are stored as not set. Rarely set: on the
  // heap.
  util::HeapOptional<style::Length> flex_basis;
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
// Records the paragraphs and pictures of one story hold in common instead
// of a copy each: the fonts resolved for the last text style, one text per
// tag role, the last paragraph tag record (role and language), one text and
// parsed document per inline drawing and box, and the last picture sizing.
struct ParagraphShares {
  struct Drawing {
    std::shared_ptr<const std::string> text;
    std::shared_ptr<const svg::SvgDocument> document;
  };
  std::shared_ptr<const style::TextStyle> fonts_style;
  std::shared_ptr<const layout::ResolvedRunFonts> fonts;
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>> roles;
  std::shared_ptr<const layout::ParagraphTag> tag;
  // By text (viewing the held one) and box width and height in thousandths
  // of a point.
  std::map<std::tuple<std::string_view, std::int64_t, std::int64_t>, Drawing> drawings;
  // The sizing of the last picture boxed to its container: a run of like
  // pictures holds one.
  std::shared_ptr<const ReplacedSizing> sizing;
};

// The story's one text of a tag role (a new one without shares).
std::shared_ptr<const std::string> shared_role(ParagraphShares* shares, std::string_view role);

struct StoryWalkContext {
  const Dom& dom;
  const style::CompiledStylesheet& stylesheet;
  // Outermost first, parent last; the walker pushes an element's own record
  // while it builds the element's children.
  std::vector<const style::MatchElement*>& ancestors;
  CounterStacks& counters;
  std::shared_ptr<const font::FontRegistry> fonts = nullptr;    // may be null
  std::shared_ptr<const assets::AssetBundle> assets = nullptr;  // may be null
  font::GlyphReport* glyph_report = nullptr;           // null: not collected
  bool svg_form_xobjects = false;
  bool svg_raster_fallback = false;
  diag::DiagLog perf_log{};                                      // may be detached
  std::optional<std::uint64_t> doc_id = std::nullopt;
  // Optional: the cascade's sharing cache. The walker enters it for the
  // records it pushes on `ancestors`; it describes the ancestors only while
  // style_walk->depth() == ancestors.size() (a builder that pushes records
  // of its own without entering them breaks that), so pass it to the
  // cascade only then (usable_style_walk).
  style::StyleWalk* style_walk = nullptr;
  // Tables are numbered per story from 1; the driver owns the sequence.
  layout::TableIdSequence* table_ids = nullptr;
  // Nesting of the walk, bounded like the parse.
  std::uint32_t depth = 0;
  // Optional: the element records of the walk, built once per parent's
  // children (the driver owns it). Without it each element's record is
  // built on its own.
  SnapshotStore* snapshots = nullptr;
  // A text run was set since the last block boundary: a br there ends that
  // line and adds none of its own. Reset by every block-level box and at the
  // start and end of walk_children.
  bool line_open = false;
  // Optional: the text style of the last paragraph built, which the next
  // one of an equal style shares instead of holding a copy (the driver owns
  // it).
  std::shared_ptr<const style::TextStyle>* last_text_style = nullptr;
  // Optional: the image sources of the story, each looked up (and its file
  // read) once however often the document names it (the driver owns it).
  assets::ImageSourceCache* image_sources = nullptr;
  // Optional: the distinct container boxes of the story, each held once by
  // every container whose box is equal (the driver owns it).
  layout::ContainerBoxTable* container_boxes = nullptr;
  // Optional: what the paragraphs of the story share (the driver owns it).
  ParagraphShares* paragraph_shares = nullptr;
  // Optional: where the builders put the document's warnings (the driver
  // owns it; the story hands them on).
  std::vector<HtmlAssetWarning>* warnings = nullptr;
  // The language of the content being walked where an element's lang
  // attribute made it differ from the document's root: the tags built
  // meanwhile declare it. Null for the root's language.
  std::shared_ptr<const std::string> content_lang = nullptr;
  // Set while a paragraph's text is collected: inline elements in another
  // language leave marks around their text (kLanguageOpen, the language,
  // kLanguageTag; kLanguageClose) that make_text_paragraph turns into the
  // paragraph's language runs.
  bool mark_inline_languages = false;
  // Optional: where fixed boxes go instead of the flow around them (the
  // driver owns it and puts them at the story's top level, where every
  // page draws them).
  std::vector<LayoutItem>* fixed_boxes = nullptr;
};

// The context's StyleWalk when it is entered for exactly the ancestors, else
// null.
style::StyleWalk* usable_style_walk(const StoryWalkContext& ctx);

// For an element a builder walks into itself (a list item, a table cell):
// the language in effect there (its own lang or xml:lang, else its nearest
// ancestor's) is the context's content language while the scope lives.
class ElementLanguageScope {
 public:
  ElementLanguageScope(NodeId node, StoryWalkContext& ctx);
  ~ElementLanguageScope();
  ElementLanguageScope(const ElementLanguageScope&) = delete;
  ElementLanguageScope& operator=(const ElementLanguageScope&) = delete;
  // The language differs from the one around the element.
  bool changed() const { return changed_; }

 private:
  StoryWalkContext& ctx_;
  std::shared_ptr<const std::string> saved_;
  bool changed_ = false;
};

// The grouping tags among the items (from `from` on) carry the language.
void tag_containers_with_language(std::vector<LayoutItem>& items, const std::shared_ptr<const std::string>& lang,
                                  std::size_t from = 0);

// The marks of inline languages in collected text (noncharacters, which
// no document shows).
inline constexpr std::string_view kLanguageOpen = "\xEF\xB7\x90";   // U+FDD0
inline constexpr std::string_view kLanguageTag = "\xEF\xB7\x91";    // U+FDD1
inline constexpr std::string_view kLanguageClose = "\xEF\xB7\x92";  // U+FDD2

// Marks inline languages in the text collected while the scope lives.
class InlineLanguageMarks {
 public:
  explicit InlineLanguageMarks(StoryWalkContext& ctx) : ctx_(ctx), saved_(ctx.mark_inline_languages) {
    ctx.mark_inline_languages = true;
  }
  ~InlineLanguageMarks() { ctx_.mark_inline_languages = saved_; }
  InlineLanguageMarks(const InlineLanguageMarks&) = delete;
  InlineLanguageMarks& operator=(const InlineLanguageMarks&) = delete;

 private:
  StoryWalkContext& ctx_;
  bool saved_;
};

// The language in effect at an element: its own lang or xml:lang, else its
// nearest ancestor's; none when no element up to the root has one.
std::optional<std::string_view> language_in_effect(const Dom& dom, NodeId node);
// An element's own lang (xml:lang where lang is absent), trimmed; none when
// absent or blank.
std::optional<std::string_view> element_lang_attribute(const Dom& dom, NodeId node);

// The deepest element the walker descends into; deeper ones give nothing.
inline constexpr std::uint32_t kMaxWalkDepth = 512;

// The pagination properties of an element's computed style.
inline layout::BreakProps break_props_of(const style::ComputedStyle& style) {
  layout::BreakProps props;
  // Counts past 32 bits act as the largest one: more lines than any box holds.
  props.orphans = static_cast<std::uint32_t>(std::min<std::uint64_t>(style.orphans, UINT32_MAX));
  props.widows = static_cast<std::uint32_t>(std::min<std::uint64_t>(style.widows, UINT32_MAX));
  props.break_before = style.break_before;
  props.break_after = style.break_after;
  props.break_inside = style.break_inside;
  return props;
}

// The row alignment of an inline-level box from its vertical-align: 1 centre
// for Middle, 2 bottom for Sub, TextBottom and Bottom, 0 top otherwise.
inline std::uint8_t row_alignment_of(style::VerticalAlign align) {
  switch (align) {
    case style::VerticalAlign::Middle:
      return 1;
    case style::VerticalAlign::Sub:
    case style::VerticalAlign::TextBottom:
    case style::VerticalAlign::Bottom:
      return 2;
    default:
      return 0;
  }
}

// The row alignment of an atomic inline box among text: Baseline, Super
// and Sub on the baseline (3; baseline_raise_of moves the last two), Top
// and TextTop at the top (0), otherwise as row_alignment_of.
inline std::uint8_t inline_box_alignment_of(style::VerticalAlign align) {
  switch (align) {
    case style::VerticalAlign::Baseline:
    case style::VerticalAlign::Super:
    case style::VerticalAlign::Sub:
      return 3;
    default:
      return row_alignment_of(align);
  }
}

// How far an inline-level box on the baseline is raised above its row's
// baseline (lowered when negative): super by a third and sub by a fifth of
// the font size of the box's parent, a length as given, a percentage of the
// box's own line-height; nothing for the other keywords.
inline canvas::Pt baseline_raise_of(const style::ComputedStyle& style, canvas::Pt parent_font_size) {
  // Far beyond any page, so that sums of raises stay in range.
  constexpr canvas::Pt kLimit = canvas::Pt::from_milli(std::int64_t{100000} * 1000);
  canvas::Pt raise;
  if (style.vertical_align == style::VerticalAlign::Super) {
    raise = parent_font_size.div_int(3);
  } else if (style.vertical_align == style::VerticalAlign::Sub) {
    raise = canvas::Pt().sub(parent_font_size.div_int(5));
  } else if (style.vertical_align == style::VerticalAlign::Baseline && style.vertical_align_length.is_set()) {
    const canvas::Pt line = style::resolve_line_height(style.line_height, style.font_size, style.root_font_size);
    raise = style.vertical_align_length.resolve(line, style.font_size, style.root_font_size);
  }
  return std::clamp(raise, canvas::Pt().sub(kLimit), kLimit);
}

// The flex basis an item carries: the style's flex-basis, none when it is
// Auto, Inherit, Initial or not set.
inline std::optional<style::Length> flex_basis_of(const style::ComputedStyle& style) {
  const auto kind = style.flex_basis.kind;
  if (kind == style::Length::Kind::Auto || kind == style::Length::Kind::Inherit ||
      kind == style::Length::Kind::Initial || kind == style::Length::Kind::NotSet) {
    return std::nullopt;
  }
  return style.flex_basis;
}

// One step of an owner path: the tag, "#" and the id when there is one, "."
// and each of the first three classes, then ":nth-child(" and the element's
// position.
std::string element_selector(const style::MatchElement& element);

// Times one step of the story build: the clock runs only when the log is
// attached; finish() writes the "perf.span" record with the document number.
class StoryPerfSpan {
 public:
  StoryPerfSpan(const diag::DiagLog& log, std::optional<std::uint64_t> doc_id) : log_(log), doc_id_(doc_id) {
    if (log_.attached()) start_ = std::chrono::steady_clock::now();
  }
  explicit StoryPerfSpan(const StoryWalkContext& ctx) : StoryPerfSpan(ctx.perf_log, ctx.doc_id) {}
  void finish(std::string_view name) const {
    if (!log_.attached()) return;
    const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - start_;
    log_.perf_span(name, doc_id_, ms.count());
  }

 private:
  const diag::DiagLog& log_;
  std::optional<std::uint64_t> doc_id_;
  std::chrono::steady_clock::time_point start_{};
};

// RAII: nesting levels of the walk (ctx.depth up by `levels` while alive).
// Builders that descend through levels of their own before they walk
// children again count them here, so the bound holds for their stack too.
class WalkDepthGuard {
 public:
  explicit WalkDepthGuard(StoryWalkContext& ctx, std::uint32_t levels = 1) : ctx_(ctx), levels_(levels) {
    ctx_.depth += levels_;
  }
  ~WalkDepthGuard() { ctx_.depth -= levels_; }
  WalkDepthGuard(const WalkDepthGuard&) = delete;
  WalkDepthGuard& operator=(const WalkDepthGuard&) = delete;

 private:
  StoryWalkContext& ctx_;
  std::uint32_t levels_;
};

// RAII: an element's record on the ancestor stack while its children are
// built.
class AncestorGuard {
 public:
  AncestorGuard(StoryWalkContext& ctx, const style::MatchElement& element) : ctx_(ctx) {
    ctx_.ancestors.push_back(&element);
  }
  ~AncestorGuard() { ctx_.ancestors.pop_back(); }
  AncestorGuard(const AncestorGuard&) = delete;
  AncestorGuard& operator=(const AncestorGuard&) = delete;

 private:
  StoryWalkContext& ctx_;
};

// Appends the layout items of one node (element or text) to `out`.
void walk_node(std::vector<LayoutItem>& out, NodeId node, const style::ComputedStyle& parent_style,
               StoryWalkContext& ctx);

// Appends the layout items of every child of `element`, in document order.
// The caller has pushed the element's own record on `ctx.ancestors`. The
// children start and end at a block boundary (ctx.line_open false).
void walk_children(std::vector<LayoutItem>& out, NodeId element, const style::ComputedStyle& element_style,
                   StoryWalkContext& ctx);

}  // namespace qv::html
