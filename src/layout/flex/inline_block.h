#pragma once
// The inline-block row: a run of inline-level boxes (inline blocks, images
// and the like) laid out like words of a line: left to right, a new row
// when the next box no longer fits, rows stacked from the top without gaps.
// Each box keeps the size it wraps to and sits at the top, middle or bottom
// of its row. The story builder gathers consecutive inline-level children of
// a block into one such row.
//
// Text can take part in a row: a text item (a paragraph in the block's
// style) is set word by word among the boxes, lines wrap around a box as
// around a word, and boxes then sit on the text's baseline. Lines break as
// a paragraph's do (the same breaker; boxes are things that are never
// cut), justified rows spread their spaces, and a row of right-to-left text
// is set in the order of its characters, each box standing for U+FFFC. Rows
// are placed by the row's alignment as lines of text are.
//
// The record is built once and only read afterwards, apart from its
// one-entry layout cache, which copies made by clone_box share and which
// split parts get anew. The run splits between rows: a part holds a range of
// the run's items (shared, not copied), where in the texts at its ends it
// starts and stops, and the rows of the run's layout it stands for, so that
// a long run cut page by page is neither copied nor laid out again.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "canvas/canvas.h"
#include "layout/flowable.h"
#include "layout/guarded_cache.h"
#include "layout/paragraph/paragraph.h"
#include "style/record/enums.h"
#include "util/heap_optional.h"

namespace qv::layout {

// Baseline puts a box's bottom on the baseline of the text of its row; in
// a row without text it is Top.
enum class InlineItemAlign : std::uint8_t { Top = 0, Middle = 1, Bottom = 2, Baseline = 3 };

// Middle gives Middle; Bottom, TextBottom and Sub give Bottom; the others
// Top.
InlineItemAlign inline_item_align(style::VerticalAlign vertical_align);

struct InlineBlockItem {
  // Immutable once built: the parts of a split share it.
  // A row holds one item per box: the one-byte members share a word.
  std::shared_ptr<const Flowable> flowable;
  InlineItemAlign align = InlineItemAlign::Top;
  // A text set word by word (`flowable` is then a Paragraph), with the
  // white space that stood at its ends in the source and whether a hard
  // line break follows it.
  bool text = false;
  bool space_before = false;
  bool space_after = false;
  bool break_after = false;
  // Baseline only: how far the box's baseline stands above the row's
  // (below when negative); the row grows to hold it.
  Pt raise{};

  // The same item sharing its box.
  InlineBlockItem clone() const;
};

// The items of a row, or of a part of one a split made: a range of one
// shared sequence. Reading never copies; adding to a shared sequence copies
// the range first.
class InlineItems {
 public:
  InlineItems() = default;
  InlineItems(std::vector<InlineBlockItem> items);  // NOLINT: a row is made from its items

  std::size_t size() const { return to_ - from_; }
  bool empty() const { return to_ == from_; }
  const InlineBlockItem& operator[](std::size_t i) const { return (*all_)[from_ + i]; }
  const InlineBlockItem& front() const { return (*this)[0]; }
  const InlineBlockItem& back() const { return (*this)[size() - 1]; }
  const InlineBlockItem* begin() const { return all_ ? all_->data() + from_ : nullptr; }
  const InlineBlockItem* end() const { return all_ ? all_->data() + to_ : nullptr; }
  void push_back(InlineBlockItem item);
  // Items [from, to) of this range, sharing the sequence.
  InlineItems slice(std::size_t from, std::size_t to) const;
  // Where the range starts in its sequence: layouts number items from the
  // sequence's start, so that the parts of a split read one layout.
  std::size_t offset() const { return from_; }
  // An item by its number in the sequence.
  const InlineBlockItem& in_sequence(std::size_t index) const { return (*all_)[index]; }

 private:
  std::shared_ptr<std::vector<InlineBlockItem>> all_;
  std::size_t from_ = 0;
  std::size_t to_ = 0;
};

// A text piece's part of a placement, kept apart so that a box's placement
// carries none of it: bytes [begin, end) of its item's text, drawn by
// `words` (a paragraph of those words alone, made once the row is filled).
struct PlacedText {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::shared_ptr<const Paragraph> words = nullptr;
  // The bidirectional levels of the words' shown bytes as their row
  // resolves them; null when the row needs no reordering.
  std::shared_ptr<const std::vector<unsigned char>> levels = nullptr;

  friend bool operator==(const PlacedText&, const PlacedText&) = default;
};

// A layout holds one per box and text piece of its rows: the one-byte
// members come last, where they share one word.
struct InlineBlockPlacement {
  std::size_t item_index = 0;  // into the sequence of the flowable's items (see InlineItems::offset)
  Pt x;                        // from the row's left edge
  Pt width, height;            // the box's wrapped size
  Pt y{};                      // from the row's top
  util::HeapOptional<PlacedText> text = {};  // a text piece's; empty for a box
  InlineItemAlign align = InlineItemAlign::Top;
  // The words were cut at a soft hyphen: drawn without soft hyphens, and
  // with the hyphenate character after them when `hyphen`.
  bool soft_cut = false;
  bool hyphen = false;

  // The piece's words once its row is filled; null for a box.
  const Paragraph* words() const { return text ? text->words.get() : nullptr; }

  friend bool operator==(const InlineBlockPlacement&, const InlineBlockPlacement&) = default;
};
static_assert(sizeof(InlineBlockPlacement) <= 56, "a placement grew: keep what only text needs in PlacedText");

struct InlineBlockRow {
  std::vector<InlineBlockPlacement> placements;
  Pt height;
  Pt extent;  // the right edge of its last box before the row's alignment

  friend bool operator==(const InlineBlockRow&, const InlineBlockRow&) = default;
};

struct InlineBlockLayout {
  std::vector<InlineBlockRow> rows;  // top to bottom
  std::int64_t width_key = 0;        // the available width, thousandths of a point
  bool definite_key = false;         // the context's percent_heights_definite
  std::optional<canvas::Region> page_area_key;  // the context's page area
  Pt width;                          // the largest row extent
  Pt height;                         // the sum of the row heights
  // Of rows [k, end): the top of row k, and the widest extent.
  std::vector<Pt> row_tops;
  std::vector<Pt> widest_from;

  friend bool operator==(const InlineBlockLayout&, const InlineBlockLayout&) = default;
};

using SharedInlineLayout = std::shared_ptr<const InlineBlockLayout>;
using InlineBlockLayoutCache = GuardedCache<SharedInlineLayout>;

class InlineBlockLayoutFlowable final : public Flowable {
 public:
  static constexpr std::string_view kTypeName = "quirevane::flowable::InlineBlockLayoutFlowable";

  // Default break rules, gap 0, no minimum row height, a new empty cache.
  explicit InlineBlockLayoutFlowable(std::vector<InlineBlockItem> items,
                                     std::optional<Pt> min_row_height = std::nullopt);

  // The rows for an available width, through the one-entry cache.
  InlineBlockLayout layout_lines(const LayoutContext& ctx, Pt available_width) const;
  // The part of item `i`'s text this flowable holds (nothing for a box).
  std::string_view item_text(std::size_t i) const;

  // --- Flowable ----------------------------------------------------------
  FlowablePtr clone_box() const override;
  Size wrap(const LayoutContext& ctx, Pt available_width, Pt available_height) const override;
  // Between rows; see inline_block.cpp for the cases of a first row that
  // does not fit.
  std::optional<SplitParts> split(const LayoutContext& ctx, Pt available_width, Pt available_height) const override;
  void draw(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height) const override;
  // The widest row when nothing wraps (spaces between the pieces
  // counted); nothing when a box cannot tell its own width.
  std::optional<Pt> preferred_width() const override;
  // The widest word or box.
  std::optional<Pt> min_content_width() const override;
  BreakProps pagination() const override { return break_props; }
  std::string_view type_name() const override { return kTypeName; }

  // --- Fields ------------------------------------------------------------
  // Every row is at least this high.
  std::optional<Pt> min_row_height;
  InlineItems items;  // document order
  // A part of a split holds its first text item from this byte on, and its
  // last one up to `text_to` (the whole text when not set).
  std::size_t text_from = 0;
  std::optional<std::size_t> text_to;
  BreakProps break_props;
  std::shared_ptr<InlineBlockLayoutCache> cache;
  // Between neighbouring boxes of a row.
  Pt gap;
  // Where rows sit in the width (Justify sets rows at the left).
  LineAlign text_align = LineAlign::Left;

 private:
  // Rows [first, end) of a shared layout.
  struct RowRange {
    SharedInlineLayout layout;
    std::size_t first = 0;
    std::size_t end = 0;
    Pt width() const;
    Pt height() const;
  };
  // The rows this flowable stands for at a width: those a split handed it
  // when the context and width match, else its own layout.
  RowRange rows_for(const LayoutContext& ctx, Pt available_width) const;
  SharedInlineLayout shared_layout(const LayoutContext& ctx, Pt available_width) const;
  SharedInlineLayout build_layout(const LayoutContext& ctx, Pt available_width) const;
  std::unique_ptr<InlineBlockLayoutFlowable> part(InlineItems part_items) const;

  // The rows of the run this part was cut from, when it is one.
  RowRange continued_;
};

}  // namespace qv::layout
