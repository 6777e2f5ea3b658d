// The story builder's entry point: parse, style html and body, walk the
// body's children, and turn the items into the story's flowables.
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "html/dom/dom.h"
#include "html/story/block.h"
#include "html/story/counters.h"
#include "html/story/match.h"
#include "html/story/story.h"
#include "html/story/text_content.h"
#include "html/story/walk.h"
#include "layout/table/table.h"
#include "style/cascade/style_walk.h"
#include "style/resolve/record_apply.h"

namespace qv::html {

namespace {

// One of the two elements the driver styles itself (html, body): its record,
// its style, its counters entered and never left.
struct DriverElement {
  // Held on the heap so that the record's address survives moving or assigning the DriverElement:
  // ctx.ancestors and the list of entered records point at it, so the element has to outlive the
  // walk.
  std::unique_ptr<ElementSnapshot> snapshot;
  std::unique_ptr<style::ComputedStyle> style;
};

// ctx.ancestors must not hold the element itself yet: matching and counters both expect its
// ancestors only, so the caller pushes the returned record afterwards. Html is styled against an
// empty chain, body against html if there is one.
DriverElement style_driver_element(NodeId node, const style::ComputedStyle& parent, StoryWalkContext& ctx) {
  DriverElement element;
  element.snapshot = build_match_element(ctx.dom, node, ctx.stylesheet);
  style::MatchElement& match = element.snapshot->match();
  element.style = std::make_unique<style::ComputedStyle>(ctx.stylesheet.compute_element_style(
      match, parent, ctx.dom.attribute(node, "style"), ctx.ancestors, usable_style_walk(ctx)));
  // Works on the computed style in place, so it comes before the record takes its container state
  // from that style and before children inherit from it.
  apply_auto_direction(ctx.dom, node, *element.style);
  style::set_container_state(match, *element.style);
  // html and body are never left: their counter instances last for the
  // whole story.
  (void)enter_element_counters(node, *element.style, match, ctx);
  return element;
}

// A no-break space or a vertical tab does not count. Testing single bytes is enough for UTF-8
// text, as the bytes of a multi-byte character are all above the ASCII range.
bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Runs of ASCII white space become one space; none at either end.
std::string collapse_white_space(std::string_view text) {
  std::string out;
  bool pending = false;
  for (char c : text) {
    if (ascii_space(c)) {
      // A run before the first kept character leaves this false, which drops leading white space.
      pending = !out.empty();
      continue;
    }
    // The space is written only once another character follows, so a run at the end leaves
    // nothing: "  a \n b " becomes "a b".
    if (pending) out.push_back(' ');
    pending = false;
    out.push_back(c);
  }
  return out;
}

// An SVG or MathML <title> describes its drawing, not the document.
bool inside_foreign_content(const Dom& dom, NodeId id) {
  // One svg or math at any distance above is enough. Ancestors that are no elements, such as the
  // document node, get an empty name and match neither.
  for (NodeId a : dom.ancestors(id)) {
    const std::string_view name = dom.is_element(a) ? dom.local_name(a) : std::string_view();
    if (name == "svg" || name == "math") return true;
  }
  return false;
}

}  // namespace

// One pass in document order. Each field takes the first usable value and is not overwritten; it
// stays unset when the document has none.
StoryMetadata document_metadata(const Dom& dom) {
  StoryMetadata out;
  const NodeId document = dom.document();
  for (NodeId id = dom.next_in_subtree(document, document); id != kNoNode; id = dom.next_in_subtree(id, document)) {
    if (!dom.is_element(id)) continue;
    const std::string_view name = dom.local_name(id);
    if (name == "html" && !out.lang) {
      if (const auto lang = dom.attribute(id, "lang")) {
        std::string value = collapse_white_space(*lang);
        // A blank value leaves the field unset, so a later element can still supply it; the title
        // below follows the same rule.
        if (!value.empty()) out.lang = std::move(value);
      }
    } else if (name == "title" && !out.title && !inside_foreign_content(dom, id)) {
      std::string value = collapse_white_space(dom.text_content(id));
      if (!value.empty()) out.title = std::move(value);
    }
    if (out.title && out.lang) break;
  }
  return out;
}

Dom parse_story_dom(std::string_view html, const diag::DiagLog& perf_log, std::optional<std::uint64_t> doc_id) {
  StoryPerfSpan parse_span(perf_log, doc_id);
  ParseOptions options;
  // The parser gets the walk's own depth limit, so both work with the same bound on nesting.
  options.max_depth = kMaxWalkDepth;
  Dom dom = Dom::parse(html, options);
  parse_span.finish("story.parse_html");
  return dom;
}

Story parse_html_story(std::string_view html, const style::CompiledStylesheet& stylesheet,
                       std::shared_ptr<const font::FontRegistry> fonts,
                       std::shared_ptr<const assets::AssetBundle> assets, font::GlyphReport* glyph_report,
                       bool svg_form_xobjects, bool svg_raster_fallback, const diag::DiagLog& perf_log,
                       std::optional<std::uint64_t> doc_id) {
  // The Dom lives only until this function returns, so the returned Story must not refer to it.
  const Dom dom = parse_story_dom(html, perf_log, doc_id);
  return build_html_story(dom, stylesheet, std::move(fonts), std::move(assets), glyph_report, svg_form_xobjects,
                          svg_raster_fallback, perf_log, doc_id);
}

Story build_html_story(const Dom& dom, const style::CompiledStylesheet& stylesheet,
                       std::shared_ptr<const font::FontRegistry> fonts,
                       std::shared_ptr<const assets::AssetBundle> assets, font::GlyphReport* glyph_report,
                       bool svg_form_xobjects, bool svg_raster_fallback, const diag::DiagLog& perf_log,
                       std::optional<std::uint64_t> doc_id) {
  const bool perf = perf_log.attached();

  const NodeId document = dom.document();
  // Counting takes a full pass over the tree, so it is done only when a log is attached. The
  // document node itself is not counted.
  if (perf) {
    std::uint64_t nodes = 0;
    std::uint64_t elements = 0;
    for (NodeId id = dom.next_in_subtree(document, document); id != kNoNode; id = dom.next_in_subtree(id, document)) {
      ++nodes;
      if (dom.is_element(id)) ++elements;
    }
    perf_log.perf_counts("story.nodes", doc_id, {{"nodes", nodes}, {"elements", elements}});
  }

  const auto root_style = std::make_unique<style::ComputedStyle>(stylesheet.root_style());
  std::vector<const style::MatchElement*> ancestors;
  CounterStacks counters;
  layout::TableIdSequence table_ids;
  style::StyleWalk style_walk(stylesheet);
  SnapshotStore snapshots(dom, stylesheet);
  std::shared_ptr<const style::TextStyle> last_text_style;
  assets::ImageSourceCache image_sources;
  layout::ContainerBoxTable container_boxes;
  container_boxes.image_sources = &image_sources;
  // Has to be read before assets is moved into ctx below, which would leave a null pointer here.
  container_boxes.bundle = assets.get();
  ParagraphShares paragraph_shares;
  // The arguments are matched by position, so their order must follow StoryWalkContext. ctx refers
  // to the locals above, which therefore must stay in place until the walk is over.
  StoryWalkContext ctx{dom,
                       stylesheet,
                       ancestors,
                       counters,
                       std::move(fonts),
                       std::move(assets),
                       glyph_report,
                       svg_form_xobjects,
                       svg_raster_fallback,
                       perf_log,
                       doc_id,
                       &style_walk,
                       &table_ids,
                       0,
                       &snapshots,
                       false,
                       &last_text_style,
                       &image_sources,
                       &container_boxes,
                       &paragraph_shares};
  std::vector<HtmlAssetWarning> warnings;
  ctx.warnings = &warnings;
  std::vector<LayoutItem> fixed_boxes;
  ctx.fixed_boxes = &fixed_boxes;

  // The walk of html and body enters them in the style walk like any other
  // element; they are left when the walk is over.
  std::vector<const style::MatchElement*> entered;
  const auto push_ancestor = [&](const style::MatchElement& match) {
    // Compared before the push, while both counts still leave this element out: 0 and 0 for html,
    // then 1 and 1 for body. When they differ, the element joins the ancestors but is not entered,
    // and so is not left later either.
    const bool in_step = ctx.style_walk->depth() == ancestors.size();
    ancestors.push_back(&match);
    if (in_step) {
      ctx.style_walk->enter(match);
      entered.push_back(&match);
    }
  };
  DriverElement html_element;
  // Stands in as the parent style when the document has no html element.
  const style::ComputedStyle* html_style = root_style.get();
  const NodeId html_node = dom.select_first(document, SimpleSelector::parse("html"));
  if (html_node != kNoNode) {
    StoryPerfSpan span(perf_log, doc_id);
    html_element = style_driver_element(html_node, *root_style, ctx);
    html_style = html_element.style.get();
    push_ancestor(html_element.snapshot->match());
    span.finish("story.style.root");
  }

  std::vector<LayoutItem> items;
  DriverElement body_element;
  const NodeId body_node = dom.select_first(document, SimpleSelector::parse("body"));
  if (body_node != kNoNode) {
    StoryPerfSpan span(perf_log, doc_id);
    body_element = style_driver_element(body_node, *html_style, ctx);
    // Pushed before the walk, so that the children are matched with body as their nearest
    // ancestor.
    push_ancestor(body_element.snapshot->match());
    span.finish("story.style.body");
    StoryPerfSpan collect(perf_log, doc_id);
    walk_children(items, body_node, *body_element.style, ctx);
    collect.finish("story.collect");
  } else {
    // A frameset document: the walk runs from the document node itself.
    StoryPerfSpan collect(perf_log, doc_id);
    walk_children(items, document, *html_style, ctx);
    collect.finish("story.collect");
  }
  // Boxes collected through ctx.fixed_boxes go behind all items of the normal walk, whatever their
  // place in the document.
  for (LayoutItem& item : fixed_boxes) items.push_back(std::move(item));
  // Counted before push_child_flowable takes the list over.
  if (perf) perf_log.perf_counts("story.items", doc_id, {{"layout_items", items.size()}});
  // Left in reverse order, body before html, and only those that were entered, so enters and
  // leaves stay paired.
  for (auto it = entered.rbegin(); it != entered.rend(); ++it) ctx.style_walk->leave(**it);

  StoryPerfSpan flowables_span(perf_log, doc_id);
  Story story;
  story.flowables = push_child_flowable(std::move(items), std::nullopt);
  // ctx.warnings points at this list, so it is moved out only after the walk.
  story.warnings = std::move(warnings);
  story.metadata = document_metadata(dom);
  flowables_span.finish("story.flowables");
  if (perf) perf_log.perf_counts("story.flowables", doc_id, {{"flowables", story.flowables.size()}});
  return story;
}

}  // namespace qv::html
