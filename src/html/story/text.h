#pragma once
// Text into paragraphs: the styled paragraph every builder makes from a text
// and a computed style, the walker's branch for text nodes, and the branches
// that collapse a whole element (p, h1-h6, inline-only blocks, pre, an li
// that is not a list item) into one paragraph. A paragraph carries one run
// style; inline elements give only their text to the block around them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html/story/walk.h"
#include "layout/paragraph/paragraph.h"
#include "style/cascade/match_element.h"
#include "style/record/computed_style.h"

namespace qv::html {

// Marks a text run's item as inline text, with the white space that
// `source` (its text as written) holds at its ends when `mode` collapses
// white space.
void mark_inline_text(LayoutItem& item, std::string_view source, style::WhiteSpace mode);
// Takes the inline language marks out of a collected text (collapsing the
// spaces they stood between when the text collapses spaces): the runs of
// the marked languages.
std::vector<layout::LanguageRun> take_language_marks(std::string& text, bool collapse_spaces);

// The text an element shows when its content is set as one paragraph: the
// text of its subtree without script and style elements and without
// elements whose computed display is none (the cascade runs for each element
// below it, `style` being the element's own), each br ending a line. Each
// line goes through `mode` on its own, so the spaces around a br go with it,
// and the lines are joined with LF, the paragraph's hard break; the empty
// line after a trailing br is dropped.
//
// Hidden text (visibility hidden or collapse) is left out where it sits in
// visible text. Where that leaves nothing to show, or where the element is
// hidden itself and a visible descendant shows, `shows` (optional) says so:
// the paragraph of the text is then drawn in the style shown_style gives.
enum class TextShows : std::uint8_t {
  AsStyled,        // draw the text in the element's style
  NothingVisible,  // the text is all hidden: laid out in full, drawn hidden
  VisibleInside,   // the element is hidden; only its visible descendants' text
};
std::string shown_text(NodeId element, const style::ComputedStyle& style, style::WhiteSpace mode,
                       StoryWalkContext& ctx, TextShows* shows = nullptr);
// The same for the children of `element` from `first` up to (not including)
// `end` (kNoNode: to the last child): a run of inline content among blocks.
// `skip_placed`: absolutely placed elements, which the run builds as boxes
// of their own, give no text.
std::string shown_text_of_children(NodeId element, NodeId first, NodeId end, const style::ComputedStyle& style,
                                   style::WhiteSpace mode, StoryWalkContext& ctx, bool skip_placed = false,
                                   TextShows* shows = nullptr);

// The style a paragraph of shown text is drawn in: `style` itself for
// AsStyled, else a copy of it hidden (NothingVisible) or visible
// (VisibleInside), kept in `copy`.
const style::ComputedStyle& shown_style(const style::ComputedStyle& style, TextShows shows,
                                        std::unique_ptr<style::ComputedStyle>& copy);

// The paragraph of `text` in `style`: run style (text-overflow clipped when
// overflow is visible), glyph report (timed as "story.glyph.report" when
// `timed_glyph_report`), alignments, white-space flags, the style's break
// properties, the walk's font registry and the role when given.
std::unique_ptr<layout::Paragraph> make_text_paragraph(std::string text, const style::ComputedStyle& style,
                                                       std::optional<std::string_view> role,
                                                       const StoryWalkContext& ctx,
                                                       bool timed_glyph_report = false);

// One Block item (grow 0, shrink 1, order 0, no basis) holding
// make_text_paragraph.
LayoutItem text_paragraph_item(std::string text, const style::ComputedStyle& style,
                               std::optional<std::string_view> role, const StoryWalkContext& ctx,
                               bool timed_glyph_report = false);

// A text node reached by the walk: one paragraph in the parent's style with
// the role "P", or nothing when its normalised text is empty.
void walk_text_node(std::vector<LayoutItem>& out, NodeId node, const style::ComputedStyle& parent_style,
                    StoryWalkContext& ctx);

// The ::after items of an element, built when a branch first asks for them:
// after the element's children are walked, so that its content sees the
// counters as they leave the element. Branches that drop the items never
// build them.
class DeferredPseudoAfter {
 public:
  DeferredPseudoAfter(NodeId node, const style::MatchElement& match, const style::ComputedStyle& style,
                      std::vector<std::string>* opened)
      : node_(node), match_(match), style_(style), opened_(opened) {}
  std::vector<LayoutItem>& items(StoryWalkContext& ctx);

 private:
  NodeId node_;
  const style::MatchElement& match_;
  const style::ComputedStyle& style_;
  std::vector<std::string>* opened_;
  std::optional<std::vector<LayoutItem>> items_;
};

// What the walker hands to the element branches below: the element, its
// record (on top of ctx.ancestors while the branch runs), its style and its
// ::before and ::after items.
struct BranchElement {
  NodeId node;
  const style::MatchElement& match;
  const style::ComputedStyle& style;
  std::vector<LayoutItem>& before;
  DeferredPseudoAfter& after;
  // The counter names the element opened (its pseudo-elements' included).
  std::vector<std::string>* opened = nullptr;
  // An item of a flex or grid container.
  bool flex_item = false;
};

// p and h1-h6 with their role: one paragraph when the content is inline
// only, otherwise the children as (possibly inline) boxes in a group
// tagged with the role.
std::vector<LayoutItem> build_paragraph_branch(const BranchElement& element, std::string_view role,
                                               StoryWalkContext& ctx);

// A generic block whose children are all inline: one paragraph with the
// definition-item role ("Lbl" dt, "LBody" dd), grouped with "L" for dl.
std::vector<LayoutItem> build_collapsed_block_branch(const BranchElement& element, StoryWalkContext& ctx);

// pre: the text with its spaces and line breaks, unwrapped, role "Code".
std::vector<LayoutItem> build_preformatted_branch(const BranchElement& element, StoryWalkContext& ctx);

// li that is not a list item: "- " and its text, role "LI".
std::vector<LayoutItem> build_list_text_branch(const BranchElement& element, StoryWalkContext& ctx);

}  // namespace qv::html
