#pragma once
// Generated content: the text of a `content` value (strings, counter() and
// counters()), the ::before and ::after boxes of an element as paragraphs or
// as text for inline runs, the text of a ::marker, the placement of the
// pseudo items around an element's own items, and the last-line alignment
// every paragraph of the story uses.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "html/dom/dom.h"
#include "html/story/walk.h"
#include "style/cascade/match_element.h"
#include "style/cascade/selector.h"
#include "style/record/computed_style.h"

namespace qv::html {

// The text of the style's content with the counters as they stand; none
// when the style has no content. Counters without instances count as 0.
std::optional<std::string> generated_content_text(const style::ComputedStyle& style, const CounterStacks& counters);

// The ::before (kind Before) or ::after (kind After) box of an element: no
// item or one paragraph item (Inline for an inline-level display). `match`
// and `style` are the element's; `ctx.ancestors` ends with the element's
// parent (an own record on top is ignored).
//
// Counters: the pseudo-element's counter properties change `ctx.counters`
// (the shared counters, so pseudo-elements of successive elements count on),
// and the instances its counter-reset opens are left again before this
// returns. When `opened_names` is given they are appended to it instead,
// and the caller leaves them (with the element's own) when it leaves the
// element, so the element's children see them too.
std::vector<LayoutItem> pseudo_element_items(NodeId element, style::PseudoElementKind kind,
                                             const style::MatchElement& match, const style::ComputedStyle& style,
                                             StoryWalkContext& ctx,
                                             std::vector<std::string>* opened_names = nullptr);

// The same pseudo-element as text for an inline run (its glyphs reported);
// an empty content gives an empty text, a missing box none. Counters as for
// pseudo_element_items.
std::optional<std::string> pseudo_element_text(NodeId element, style::PseudoElementKind kind,
                                               const style::MatchElement& match, const style::ComputedStyle& style,
                                               StoryWalkContext& ctx,
                                               std::vector<std::string>* opened_names = nullptr);

// What a list item's ::marker rules say.
struct MarkerContent {
  enum class Kind : std::uint8_t {
    NoRule = 0,  // no ::marker rule: the caller uses list-style-image or -type
    NoText = 1,  // a rule without content (a colour only): likewise
    Text = 2,    // the marker text (possibly empty: no marker)
  };
  Kind kind = Kind::NoRule;
  std::string text;
  bool operator==(const MarkerContent&) const = default;
};

// The ::marker outcome of a list item; applies no counter properties.
// `ctx.ancestors` as for pseudo_element_items.
MarkerContent marker_content_text(NodeId element, const style::MatchElement& match, const style::ComputedStyle& style,
                                  StoryWalkContext& ctx);

enum class LastLineAlignment : std::uint8_t { Left = 0, Center = 1, Right = 2, Justify = 3, None = 4 };

// The alignment of a paragraph's last line from text-align-last.
LastLineAlignment last_line_alignment(const style::ComputedStyle& style);

// Copies of the ::before items, the element's own items (moved), copies of
// the ::after items.
std::vector<LayoutItem> join_pseudo_items(std::vector<LayoutItem> before, std::vector<LayoutItem> own,
                                          const std::vector<LayoutItem>& after);

}  // namespace qv::html
