#pragma once
// The table flowable. Rows, cells and column specifications live in one
// TableData shared (reference counted, copied on write) by every part that
// pagination cuts a table into; a part holds only its range of body rows,
// whether it shows the header rows, and the table box (spacing, borders,
// font sizes, break rules, role, mode).
//
// Building: TableFlowable(body_rows, id), then the with_* setters, then
// direct assignment of the public table-box fields. Afterwards a table is
// only read, apart from its layout cache, which is a compute-once cell of
// the shared data: the first wrap, split or draw of any part fills it for
// one content width, and all parts read it.
//
// Units: lengths are Pt; every sum and share-out is done in whole
// thousandths of a point (milli-points), so layouts are the same on every
// machine and for every worker count.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "canvas/canvas.h"
#include "font/font_registry.h"
#include "layout/flowable.h"
#include "layout/paragraph/bidi.h"
#include "layout/paragraph/font_selection.h"
#include "layout/paragraph/line_layout.h"
#include "layout/paragraph/measure.h"
#include "style/record/enums.h"
#include "style/record/text_style.h"
#include "style/record/values.h"
#include "util/heap_optional.h"

namespace qv::layout {

// The context cell content is measured under (column widths, row heights):
// against unbounded height, once per content width, the rows of a long
// table on worker threads, the result shared by every part of the table.
// One fixed value, so that the measure is the same on every thread and for
// every caller; a cell's height is not known while it is measured, so
// percentage heights in it are auto.
inline constexpr LayoutContext kCellMeasureContext{};
// What cell content is cut and drawn under: the table's context (page
// area, overflow sink, group depth, line rules), with percentage heights
// auto as when the rows were measured, so content fills the row it sized.
inline LayoutContext cell_context(const LayoutContext& table_ctx) { return table_ctx.with_percent_heights(false); }

using canvas::Color;
using style::Length;
using style::LineStyle;
using util::HeapOptional;

// Limits against hostile markup: a span beyond kMaxColspan counts as
// kMaxColspan (as browsers cap colspan), and a table never has more than
// kMaxTableColumns columns, since per-column vectors are sized by the count.
inline constexpr std::uint64_t kMaxColspan = 1000;
inline constexpr std::size_t kMaxTableColumns = 10000;

// The span a reader uses: 0 counts as 1, anything above kMaxColspan as
// kMaxColspan.
constexpr std::uint64_t effective_colspan(std::uint64_t colspan) {
  return colspan == 0 ? 1 : (colspan > kMaxColspan ? kMaxColspan : colspan);
}

enum class TableLayoutMode : std::uint8_t { Auto = 0, Fixed = 1 };
// "Auto" or "Fixed".
std::string_view table_layout_mode_name(TableLayoutMode mode);

// Sides in the order top, right, bottom, left.
using SideLengths = std::array<Length, 4>;
using SideColors = std::array<Color, 4>;
using SideFlags = std::array<bool, 4>;
using SideStyles = std::array<LineStyle, 4>;

inline constexpr SideLengths kZeroSides{Length::zero(), Length::zero(), Length::zero(), Length::zero()};
inline constexpr SideStyles kSolidSides{LineStyle::Solid, LineStyle::Solid, LineStyle::Solid, LineStyle::Solid};

// Sides that the cells of a table share with their row, section or one
// another, behind a pointer to a counted const value: the copies in every
// cell of a long table are one value, and no pointer at all stands for
// `kDefault`. One word, where a shared_ptr takes two: a cell holds six.
// Read and assigned like the array it stands for.
template <class Sides, const Sides& kDefault>
class SharedSides {
 public:
  SharedSides() = default;
  SharedSides(const Sides& sides) {  // NOLINT: converts like a plain array member
    if (!is_default(sides)) held_ = new Held{sides, {1}};
  }
  SharedSides(const SharedSides& other) noexcept : held_(other.held_) { retain(); }
  SharedSides(SharedSides&& other) noexcept : held_(std::exchange(other.held_, nullptr)) {}
  SharedSides& operator=(const SharedSides& other) noexcept {
    if (held_ != other.held_) {
      other.retain();
      release();
      held_ = other.held_;
    }
    return *this;
  }
  SharedSides& operator=(SharedSides&& other) noexcept {
    if (this != &other) {
      release();
      held_ = std::exchange(other.held_, nullptr);
    }
    return *this;
  }
  ~SharedSides() { release(); }

  const Sides& get() const { return held_ ? held_->value : kDefault; }
  operator const Sides&() const { return get(); }  // NOLINT
  const auto& operator[](std::size_t side) const { return get()[side]; }
  // Changes one side (on a copy of the shared value).
  template <class V>
  void set(std::size_t side, const V& value) {
    Sides sides = get();
    sides[side] = value;
    *this = SharedSides(sides);
  }
  // Takes `other`'s copy when it holds the same sides, so that equal sides
  // made one by one end up as one value.
  void share_from(const SharedSides& other) {
    if (held_ != other.held_ && held_ && other.held_ && same(held_->value, other.held_->value)) *this = other;
  }

  friend bool operator==(const SharedSides& a, const SharedSides& b) { return a.get() == b.get(); }
  friend bool operator==(const SharedSides& a, const Sides& b) { return a.get() == b; }

 private:
  struct Held {
    const Sides value;
    mutable std::atomic<std::size_t> holders;
  };
  void retain() const noexcept {
    if (held_) held_->holders.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept {
    if (held_ && held_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete held_;
    held_ = nullptr;
  }
  // Whether two values read back the same: for lengths, equality reads the
  // payload of a kind only, which is all that a reader of the sides sees;
  // colours compare bit by bit (0 and -0 print differently).
  static bool same(const Sides& a, const Sides& b);
  static bool is_default(const Sides& sides) { return same(sides, kDefault); }

  const Held* held_ = nullptr;
};

inline constexpr SideColors kBlackSides{};

using SharedSideLengths = SharedSides<SideLengths, kZeroSides>;
using SharedSideColors = SharedSides<SideColors, kBlackSides>;
template <>
bool SharedSideLengths::same(const SideLengths& a, const SideLengths& b);
template <>
bool SharedSideColors::same(const SideColors& a, const SideColors& b);

class TableCellCachePool;

// What a part of a cell cut across frames shows: `count` lines from line
// `first` of the layout of `text` (the text of the cell it was cut from)
// at the content width of key `width_key` (milli-points, at least 1 pt).
// The parts share the text and that cell's line cache, so the text is laid
// out once and never copied, however many frames it runs over.
struct CellLineCut {
  std::shared_ptr<const std::string> text;
  std::size_t first = 0;
  std::size_t count = 0;
  std::uint64_t width_key = 0;
};

// The tag of a cell: "TH", "TD", or none (empty) for an untagged cell, in
// one byte. Read as the text it stands for; any other text given counts as
// "TD".
class CellRole {
 public:
  CellRole() = default;
  CellRole(std::string_view role)  // NOLINT: assigned like the text it stands for
      : kind_(role.empty() ? Kind::None : (role == "TH" ? Kind::Th : Kind::Td)) {}
  CellRole(const char* role) : CellRole(std::string_view(role)) {}  // NOLINT

  std::string_view view() const { return kind_ == Kind::None ? "" : (kind_ == Kind::Th ? "TH" : "TD"); }
  operator std::string_view() const { return view(); }  // NOLINT
  bool empty() const { return kind_ == Kind::None; }
  void clear() { kind_ = Kind::None; }

  friend bool operator==(CellRole a, CellRole b) { return a.kind_ == b.kind_; }
  friend bool operator==(CellRole a, std::string_view b) { return a.view() == b; }
  friend bool operator==(CellRole a, const char* b) { return a.view() == std::string_view(b); }
  friend std::ostream& operator<<(std::ostream& out, CellRole role) { return out << role.view(); }

 private:
  enum class Kind : std::uint8_t { None, Th, Td };
  Kind kind_ = Kind::None;
};

// One cell. Copies share the two measurement caches and the nested content
// (flowables are only read after construction). The text, style and font
// registry are fixed by the constructor; everything else is filled by the
// table builder afterwards.
struct TableCell {
  // Stores the arguments, colspan clamped to 1..kMaxColspan, the font size
  // from the style, the line height raised to the font's own line spacing
  // when the style's line height is normal and the registry knows the font;
  // row and group borders 0 pt black solid, nothing hidden, visible, no
  // width, no content, minimum height 0, new empty caches.
  TableCell(std::string text, style::TextStyle style, std::optional<std::string> scope,
            std::optional<style::ShadowSpec> box_shadow, std::optional<Color> background_color,
            SideLengths padding, SideLengths border_widths, Color border_color, std::string_view role,
            std::uint64_t colspan, Pt root_font_size, std::shared_ptr<const font::FontRegistry> font_registry,
            bool preserve_spaces, bool nowrap, std::uint8_t vertical_align, std::uint8_t text_align);

  // A cell of the text in the default style, role "TD", no box: for tests
  // and simple callers.
  static TableCell plain(std::string text);

  // New empty caches of the cell's own. A copy that is given another text
  // must not keep its source's line cache: with new ones it is what the
  // constructor gives for that text, sparing the font choice when many
  // cells share a style.
  void reset_caches();
  // A new empty line cache from the pool; the width cache (by text, so
  // good for any text in the cell's style) stays the one the cell shares
  // with its source, or a new one when it has none.
  void reset_caches(TableCellCachePool& pool);

  // The run style, shared by the copies of a cell and by cells that
  // share_with found equal.
  const style::TextStyle& style() const { return text_fonts_->style; }
  // The font registry the cell measures and draws with (none: 0.6 em per
  // character), shared like the style.
  const std::shared_ptr<const font::FontRegistry>& font_registry() const { return text_fonts_->registry; }
  // The style to change, made the cell's own first when it is shared (with
  // a new width cache then). The font choice and line height stay those the
  // constructor made.
  style::TextStyle& edit_style();
  // Takes `other`'s copies of every shared part (style and font choice,
  // side lengths and colours) that holds the same values as this cell's,
  // so that cells made one by one with one style keep one copy of it; with
  // the style, its width cache.
  void share_with(const TableCell& other);
  // Takes `other`'s line cache when the two break into the same lines at
  // every width (one text, one shared style record, the same white-space
  // rules, neither a cut part), so that cells of one text keep one layout
  // per width. Whether it did.
  bool share_lines_with(const TableCell& other);

  std::string text;
  HeapOptional<std::string> scope;
  HeapOptional<style::ShadowSpec> box_shadow;
  SharedSideLengths padding;
  SharedSideLengths border_widths;
  Color border_color;
  SharedSideLengths row_border_widths;
  SharedSideLengths group_border_widths;
  HeapOptional<Length> width;
  std::shared_ptr<LineLayoutCacheBox> line_cache;
  std::shared_ptr<MeasureCacheBox> width_cache;
  SharedSideColors row_border_colors;
  SharedSideColors group_border_colors;
  // The language in effect in the cell and in its row (none for the
  // document's); the tags declare them where they differ from the parent's.
  std::shared_ptr<const std::string> lang;
  std::shared_ptr<const std::string> row_lang;
  Pt root_font_size = Pt::from_milli(12000);
  Pt min_height;
  Pt font_size = Pt::from_milli(12000);
  std::shared_ptr<const Flowable> content;
  Pt line_height = Pt::from_milli(14400);
  std::optional<Color> background_color;
  SideFlags border_hidden{};
  SideFlags row_border_hidden{};
  SideFlags group_border_hidden{};
  SideStyles border_styles = kSolidSides;
  SideStyles row_border_styles = kSolidSides;
  SideStyles group_border_styles = kSolidSides;
  bool visible = true;
  // Whether `text` is drawn: the cell's visibility, unless its text comes
  // from visible descendants of a hidden cell or is all hidden.
  bool text_visible = true;
  bool row_collapsed = false;
  bool first_in_group = false;
  bool last_in_group = false;
  bool empty_cells_hide = false;
  // The row is one of the table's footer rows (tagged TFoot, after TBody).
  bool in_footer = false;
  bool preserve_spaces = false;
  bool nowrap = false;
  // The content's paragraphs cut words wider than the column (set when the
  // table takes its rows): its widest word need not fit the column.
  bool content_breaks_words = false;
  // The content is an image or drawing that scales down to any column, so
  // its width is a minimum only while the table has room for it.
  bool content_scales = false;
  std::uint8_t vertical_align = 0;  // 0 top, 1 middle, 2 bottom
  std::uint8_t text_align = 0;      // 0 left, 1 centre, 2 right, 3 justify (drawn as left)
  CellRole role;  // "TH", "TD", or empty for an untagged cell
  // Rows the cell's box covers from its own row down (1: its row only). A
  // cell covering more stands in its first row; each row below holds a
  // cover for it (span_cover set, no text or content), whose row_span
  // counts the rows left from there. The spanning cell's height is shared
  // over its rows, and its box is drawn once over all of them.
  bool span_cover = false;
  std::uint32_t row_span = 1;
  // Columns the cell covers: the constructor clamps to 1..kMaxColspan, and
  // readers go through effective_colspan.
  std::uint32_t colspan = 1;
  // Set on the parts of a cell cut across frames (their own text is then
  // empty): which lines of the cell they were cut from each part shows.
  std::shared_ptr<const CellLineCut> cut;

  // The width of a text in the cell's style, through the width cache; never
  // negative. Without a registry each character counts 0.6 em (at least
  // 1 pt); a TAB advances by the style's tab width.
  Pt measure_text(std::string_view text) const;
  // The widest line-feed piece (the content's preferred width with content).
  Pt max_content_width() const;
  // The text broken into lines as a paragraph's (without text-indent, words
  // wider than the column cut between characters) for a width (below 1 pt:
  // 1 pt), through the line cache; at least one line.
  LineLayout layout_lines(Pt width) const;
  // The text whose lines the cell shows: its own, or for a part of a cut
  // cell the text of the cell it was cut from.
  std::string_view source_text() const { return cut ? std::string_view(*cut->text) : std::string_view(text); }
  // The lines the cell shows at a width: a layout and which of its lines
  // are the cell's own (those of its part for a cut cell).
  struct ShownLines {
    LineLayout layout;
    std::size_t first = 0;
    std::size_t limit = SIZE_MAX;  // lines from `first` at most
    std::span<const TextLine> lines() const {
      const std::size_t start = std::min(first, layout->size());
      return std::span<const TextLine>(*layout).subspan(start, std::min(limit, layout->size() - start));
    }
    std::size_t count() const { return lines().size(); }
  };
  ShownLines shown_lines(Pt width) const;
  // The lines the cell shows of `layout`, what shown_lines(width) gave.
  ShownLines shown_of(LineLayout layout, Pt width) const;
  // The word cut between characters into pieces that fit max_width (a
  // character wider than it stands alone); one empty piece for "".
  std::vector<std::string> split_long_word(std::string_view word, Pt max_width) const;
  // Draws one line of text with its top at y from pen position x; `levels`,
  // when given, are the line's bidirectional levels over the cell's text.
  void draw_line(canvas::Canvas& canvas, Pt x, Pt y, std::string_view text,
                 const LineLevels* levels = nullptr) const;
  // How far above its line's top a line's glyphs are set so that the glyph
  // box is centred in the line height (negative: they move down).
  Pt glyph_lift() const;

 private:
  // The cell's style, fonts and width cache as a measurer.
  TextMeasurer measurer() const;
  // The run style, the registry's font choice for it (made once by the
  // constructor) and the registry, in one shared record: cells of one style
  // hold one pointer to one copy.
  struct TextFonts {
    style::TextStyle style;
    std::shared_ptr<const ResolvedRunFonts> run_fonts;
    std::shared_ptr<const font::FontRegistry> registry;
  };
  std::shared_ptr<TextFonts> text_fonts_;
};

using TableRow = std::vector<TableCell>;

// Makes the paragraphs of the cells' content (bare or in containers) cut
// words wider than their column between characters, as cell text is cut.
void prepare_cell_contents(std::vector<TableRow>& rows);

// Empty line caches for the many cells of one builder, handed out from
// shared blocks: one allocation per block rather than one per cell. A block
// lives while any cell holds a cache from it. Not for use from two threads.
class TableCellCachePool {
 public:
  TableCellCachePool() = default;
  TableCellCachePool(const TableCellCachePool&) = delete;
  TableCellCachePool& operator=(const TableCellCachePool&) = delete;

 private:
  friend struct TableCell;
  struct Block;
  std::shared_ptr<Block> block_;
  std::size_t used_ = 0;
  std::size_t next_size_ = 4;  // blocks grow, so small tables stay small
};

struct ColumnWidthSpec {
  std::optional<Length> width;  // none: the column has no width
  Pt font_size = Pt::from_milli(12000);
  Pt root_font_size = Pt::from_milli(12000);
};

struct ColumnBorderSpec {
  // A spec whose first width is none stands for no border specification.
  std::array<std::optional<Length>, 4> widths{};
  SideColors colors{};
  Pt font_size = Pt::from_milli(12000);
  Pt root_font_size = Pt::from_milli(12000);
  SideFlags hidden{};
  SideStyles styles = kSolidSides;

  bool present() const { return widths[0].has_value(); }
};

struct ColumnGroupBorderSpec {
  ColumnBorderSpec spec;
  bool first_in_group = false;
  bool last_in_group = false;
};

struct TableData;

// What a cell covering several rows asks of them together: its rows (from
// the one it stands in) and its height.
struct RowSpanNeed {
  std::uint32_t rows = 1;
  Pt height;
};

struct RowLayout {
  Pt height;  // without the cells that cover more rows
  std::vector<LineLayout> cells;  // one per cell; empty layouts for skipped and content cells
  std::vector<RowSpanNeed> spans;
};

// How a row takes part in sharing out a spanning cell's height.
enum class RowSpanRow : std::uint8_t { Hidden, Auto, Sized };
// Hidden when the row is collapsed; Sized when a cell of it declares a
// height.
RowSpanRow row_span_row(const TableRow& row);

// Raises the rows so that each cell covering several rows fits them with
// the spacing `sy` between its shown rows: what they lack is spread evenly
// over its rows without a declared height (over all its shown rows when
// every one declares one), the rounding units to the last. `needs[i]` and
// `rows[i]` are row i's; `added`, when given, gets what each row gained.
void spread_row_spans(std::vector<Pt>& heights, const std::vector<std::vector<RowSpanNeed>>& needs,
                      const std::vector<RowSpanRow>& rows, Pt sy, std::vector<Pt>* added = nullptr);

// The cells' line layouts of a run of rows (one per cell, empty layouts
// for skipped and content cells), row after row in one vector: a row costs
// its start, not a vector of its own.
struct RowLines {
  std::vector<LineLayout> lines;
  std::vector<std::size_t> starts{0};  // rows + 1 entries

  std::size_t rows() const { return starts.size() - 1; }
  std::span<const LineLayout> row(std::size_t i) const {
    return std::span<const LineLayout>(lines).subspan(starts[i], starts[i + 1] - starts[i]);
  }
  // Room for `rows` rows of count(i) layouts each, to be filled in place
  // through fill.
  template <class Count>
  void size_rows(std::size_t rows, Count&& count) {
    starts.assign(1, 0);
    starts.reserve(rows + 1);
    for (std::size_t i = 0; i < rows; ++i) starts.push_back(starts.back() + count(i));
    lines.assign(starts.back(), LineLayout());
  }
  // Moves row i's layouts into their room, as many as it has.
  void fill(std::size_t i, std::vector<LineLayout>&& row_lines) {
    const std::size_t n = std::min(row_lines.size(), starts[i + 1] - starts[i]);
    std::move(row_lines.begin(), row_lines.begin() + static_cast<std::ptrdiff_t>(n),
              lines.begin() + static_cast<std::ptrdiff_t>(starts[i]));
  }
};

// Everything a table keeps for one content width. Separate borders: row
// heights are those of layout_row. Collapsed borders: a row's height
// depends on where it stands in a part (only the first row shown carries
// the top border; the last row meets the table's bottom border instead of
// the next row), so each body row has four heights, and the header heights
// hold for every header row but the last, which meets the part's first
// body row and is measured per part.
//
// The vectors hold the data's own body rows. The layout of a part cut from a
// longer table goes on with the rows it shares with that table (see
// TableData::shared_rows) through `later`, that table's layout; the
// accessors below answer for every body row either way.
struct TableLayout {
  std::vector<Pt> column_widths;
  std::vector<Pt> header_heights;
  std::vector<Pt> body_heights;  // collapsed: between other rows of the part
  RowLines header_cells;
  RowLines body_cells;
  std::vector<Pt> body_offsets;  // own body rows + 1 entries, running sums of body_heights
  // Own body rows + 1 entries: how many visible rows come before each row;
  // empty when every own row is visible.
  std::vector<std::uint64_t> body_visible_offsets;
  std::int64_t width_key = 0;
  Pt header_height;
  TableLayoutMode mode = TableLayoutMode::Auto;

  bool collapsed = false;
  // Collapsed only: as the first row shown (top border counted), as the
  // last row of a part (table bottom border), and as both.
  std::vector<Pt> body_first_heights;
  std::vector<Pt> body_last_heights;
  std::vector<Pt> body_single_heights;

  // The layout before the rows grew to the table's minimum height, when
  // they did.
  std::shared_ptr<const TableLayout> natural;

  // Rows later_begin .. later_end of `later` follow the own rows.
  std::shared_ptr<const TableLayout> later;
  std::size_t later_begin = 0;
  std::size_t later_end = 0;

  std::size_t body_row_count() const { return body_heights.size() + (later ? later_end - later_begin : 0); }
  // Row i's height between other rows of a part, as the first row shown,
  // as the last, and as both.
  Pt row_height(std::size_t i) const { return pick(i, &TableLayout::body_heights); }
  Pt row_first_height(std::size_t i) const { return pick(i, &TableLayout::body_first_heights); }
  Pt row_last_height(std::size_t i) const { return pick(i, &TableLayout::body_last_heights); }
  Pt row_single_height(std::size_t i) const { return pick(i, &TableLayout::body_single_heights); }
  std::span<const LineLayout> row_cells(std::size_t i) const {
    return i < body_cells.rows() ? body_cells.row(i) : later->row_cells(later_begin + i - body_cells.rows());
  }
  // The heights of rows 0 .. i (exclusive) and how many of them are visible.
  Pt row_offset(std::size_t i) const {
    const std::size_t own = body_heights.size();
    if (i <= own) return body_offsets[i];
    return body_offsets[own].add(later->row_offset(later_begin + i - own).sub(later->row_offset(later_begin)));
  }
  std::uint64_t visible_offset(std::size_t i) const {
    const std::size_t own = body_heights.size();
    if (i <= own) return own_visible_offset(i);
    return own_visible_offset(own) + later->visible_offset(later_begin + i - own) - later->visible_offset(later_begin);
  }
  // The same over the own rows (i at most their count).
  std::uint64_t own_visible_offset(std::size_t i) const {
    return body_visible_offsets.empty() ? i : body_visible_offsets[i];
  }

  // Whether the rows of this layout can go on with `other`'s rows: both
  // were made for one content width, column count, mode and model.
  bool same_geometry(const TableLayout& other) const {
    return width_key == other.width_key && column_widths.size() == other.column_widths.size() &&
           mode == other.mode && collapsed == other.collapsed;
  }

  // One row in the separate-borders model.
  static RowLayout layout_row(const TableRow& cells, const std::vector<Pt>& column_widths);
  // Column widths and every row of the data for one content width; the
  // rows the data shares with another table's are not laid out again when
  // that table's layout was made for the same width.
  // `sy` is the spacing between rows, which cells covering several rows
  // span.
  static TableLayout compute(const TableData& data, Pt content_width, std::size_t column_count,
                             TableLayoutMode mode, Pt sy = Pt());

 private:
  Pt pick(std::size_t i, std::vector<Pt> TableLayout::*heights) const {
    const std::size_t own = body_heights.size();
    return i < own ? (this->*heights)[i] : later->pick(later_begin + i - own, heights);
  }
};

// A compute-once cell that copy-on-write can empty: a mutex around a shared
// pointer. The first caller computes under the lock; others wait and share
// the result. Copying gives an empty cell.
class TableLayoutCell {
 public:
  TableLayoutCell() = default;
  TableLayoutCell(const TableLayoutCell&) {}
  TableLayoutCell& operator=(const TableLayoutCell&) {
    reset();
    return *this;
  }

  template <class F>
  std::shared_ptr<const TableLayout> get_or_compute(F&& compute) {
    std::lock_guard lock(mutex_);
    if (!value_) value_ = std::make_shared<const TableLayout>(compute());
    return value_;
  }
  std::shared_ptr<const TableLayout> peek() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void reset() {
    std::lock_guard lock(mutex_);
    value_.reset();
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const TableLayout> value_;
};

// Column widths kept for one content width, column count and mode.
struct PinnedColumnWidths {
  std::int64_t width_key = 0;  // the content width in milli-points
  std::size_t columns = 0;
  TableLayoutMode mode = TableLayoutMode::Auto;
  std::vector<Pt> widths;
};

// Body rows that the data of a part cut from a longer table shares with
// that table's data: rows begin .. end of `data`, laid out (when `layout` is
// for the part's width) as `layout` has them. A cut costs the cut row, not
// a copy and a new layout of every row after it.
struct SharedBodyRows {
  std::shared_ptr<const TableData> data;  // never shares rows itself
  std::shared_ptr<const TableLayout> layout;
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct TableData {
  std::vector<TableRow> header_rows;
  // The data's own body rows; those it shares follow them.
  std::vector<TableRow> body_rows;
  // The own body rows' (key, value) pairs from the first row on; the rows
  // past the list have none.
  std::vector<MetaEntries> row_info;
  std::optional<SharedBodyRows> shared_rows;
  std::vector<ColumnWidthSpec> column_widths;
  std::vector<ColumnBorderSpec> column_borders;
  std::vector<ColumnGroupBorderSpec> column_group_borders;
  std::vector<bool> collapsed_columns;
  // Set on the data of the parts of a row cut across frames: their columns
  // stay as wide as the whole table had them, although the cut cells
  // measure differently.
  std::optional<PinnedColumnWidths> pinned_widths;
  // Filled by the first layout of the collapsed-borders model: one cache
  // per model, since a table's model is fixed.
  mutable TableLayoutCell layout;

  // A copy of the rows (cells share their caches) and lists; the layout
  // cell of the copy is empty.
  TableData clone() const { return *this; }

  // Every body row, own and shared.
  std::size_t body_count() const { return body_rows.size() + (shared_rows ? shared_rows->end - shared_rows->begin : 0); }
  const TableRow& body_row(std::size_t i) const {
    return i < body_rows.size() ? body_rows[i] : shared_rows->data->body_row(shared_rows->begin + i - body_rows.size());
  }
  // Row i's (key, value) pairs; none past the list.
  const MetaEntries& body_row_info(std::size_t i) const;
  // Takes copies of the shared rows into body_rows and row_info.
  void own_shared_rows();

  // Column count: the widest row (every header and body row) or column
  // list, at least 1, at most kMaxTableColumns.
  std::size_t column_count() const;
  bool column_collapsed(std::size_t column) const {
    return column < collapsed_columns.size() && collapsed_columns[column];
  }
};

// A row counts for spacing when it has no cells or its first cell is not
// collapsed.
bool row_is_visible(const TableRow& row);

// Per-column measures of automatic widths, milli-points.
struct ColumnMeasures {
  std::vector<std::int64_t> min;
  std::vector<std::int64_t> max;
  std::vector<std::int64_t> pref;
  // The part of min that breaking words between characters cannot narrow
  // (no-wrap text, block content).
  std::vector<std::int64_t> rigid;

  explicit ColumnMeasures(std::size_t columns = 0) : min(columns), max(columns), pref(columns), rigid(columns) {}
  friend bool operator==(const ColumnMeasures&, const ColumnMeasures&) = default;
};

// Raises the covered columns (first .. first + span - 1, cut at the vector's
// end) so that they hold `need`: one column is raised to it, several share
// the deficit out, remainder units from the first column.
void distribute_span_deficit(std::vector<std::int64_t>& v, std::size_t first, std::uint64_t span,
                             std::int64_t need);
// The element-wise maximum.
ColumnMeasures merge_column_measures(const ColumnMeasures& a, const ColumnMeasures& b);

// What measuring one row's widths needs.
struct WidthMeasureContext {
  std::size_t columns = 1;
  Pt even_share;       // E
  Pt available_width;  // W
  bool verbose = false;
  const void* data_identity = nullptr;
  // Collapsed borders: the table's left and right borders, which the
  // cells of the first and last columns carry inside their boxes.
  Pt outer_left;
  Pt outer_right;
};

// The winning collapsed border of each side.
struct CollapsedBorders {
  std::array<Pt, 4> widths{};
  SideColors colors{};
  SideStyles styles = kSolidSides;

  friend bool operator==(const CollapsedBorders&, const CollapsedBorders&) = default;
};

// Spacing and the width the columns share, for one available width.
struct TableSpacing {
  Pt sx;
  Pt sy;
  Pt content_width;
};

// Ids of the tables of one story, from 1. The story builder holds one per
// build, so a document's ids do not depend on what else the process drew.
class TableIdSequence {
 public:
  std::uint32_t next() {
    const std::uint32_t id = next_;
    if (next_ != UINT32_MAX) ++next_;
    return id;
  }

 private:
  std::uint32_t next_ = 1;
};

class TableFlowable final : public Flowable {
 public:
  static constexpr std::string_view kTypeName = "quirevane::flowable::TableFlowable";

  // A table of the body rows (no header rows, no row_info pairs, no column
  // lists) with the given id, showing all body rows.
  TableFlowable(std::vector<TableRow> body_rows, std::uint32_t table_id);
  TableFlowable(std::vector<TableRow> body_rows, TableIdSequence& ids)
      : TableFlowable(std::move(body_rows), ids.next()) {}

  // Setters of the shared data: in place when this table is the only
  // holder, else on a copy; the layout cell is emptied either way.
  TableFlowable with_header_rows(std::vector<TableRow> rows) &&;
  // Cut to the number of body rows, and to the last row that has pairs.
  TableFlowable with_row_info(std::vector<MetaEntries> info) &&;
  TableFlowable with_column_widths(std::vector<ColumnWidthSpec> specs) &&;
  TableFlowable with_column_borders(std::vector<ColumnBorderSpec> specs) &&;
  TableFlowable with_column_group_borders(std::vector<ColumnGroupBorderSpec> specs) &&;
  TableFlowable with_collapsed_columns(std::vector<bool> collapsed) &&;
  TableFlowable with_tag_role(std::string_view role) &&;

  // Table-box fields, assigned by the builders after the setters.
  Length border_spacing_x = Length::zero();
  Length border_spacing_y = Length::zero();
  SideLengths border_widths = kZeroSides;
  BreakProps break_props;
  SideColors border_colors{};
  Pt font_size = Pt::from_milli(12000);
  Pt root_font_size = Pt::from_milli(12000);
  SideFlags border_hidden{};
  SideStyles border_styles = kSolidSides;
  // The height the table's rows and spacing take together at least (the
  // table's own height): the body rows share what they lack.
  Pt min_height;
  bool repeat_header = false;
  bool separate_borders = true;
  TableLayoutMode mode = TableLayoutMode::Auto;
  bool rtl = false;
  // False where a box around the table carries the Table tag (with the
  // captions inside it): the table then tags only its groups, rows and
  // cells.
  bool tag_outer = true;
  // The language in effect for the whole table, none for the document's:
  // rows and cells declare theirs only where it differs.
  std::shared_ptr<const std::string> tag_lang;
  // The table reports its content's width as its preferred one (an inline
  // table), instead of taking whatever width it is given.
  bool shrink_to_fit = false;

  const TableData& data() const { return *data_; }
  const std::shared_ptr<TableData>& shared_data() const { return data_; }
  std::uint64_t body_start() const { return body_start_; }
  std::uint64_t body_end() const { return body_end_; }
  bool include_header() const { return include_header_; }
  std::uint32_t table_id() const { return table_id_; }
  const std::shared_ptr<const std::string>& tag_role() const { return tag_role_; }

  // The data's column count, kept from the last change of the data.
  std::size_t column_count() const { return column_count_; }
  TableSpacing spacing_for(Pt available_width) const;

  // Column widths of the data for the content width W and n columns.
  // `outer` are the table's left and right collapsed borders.
  static std::vector<Pt> column_widths(const TableData& data, Pt available_width, std::size_t columns,
                                       TableLayoutMode mode, std::array<Pt, 2> outer = {});
  // Adds one row's cells to the measures (automatic widths).
  static void measure_row_widths(const WidthMeasureContext& context, std::string_view label,
                                 std::size_t row_index, const TableRow& cells, ColumnMeasures& measures);

  // The height of one row at position `row_position` among the rows this
  // part shows (header rows first when included).
  Pt measure_rows(std::size_t row_position, const TableRow& cells, const std::vector<Pt>& widths,
                  std::size_t columns) const;
  CollapsedBorders collapsed_cell_borders(std::size_t row_position, std::size_t first_column,
                                          std::uint64_t span, const std::vector<Pt>& widths, std::size_t columns,
                                          const TableCell& cell) const;
  RowLayout layout_rows_for_draw(std::size_t row_index, const TableRow& cells, const std::vector<Pt>& widths) const;
  // Paints one row whose top edge is at y; `row_lines` are the cells' line
  // layouts when known (else empty). A cell covering several rows is drawn over this
  // row and the part's rows below it, `later_heights` (0: not shown), with
  // `spacing_y` between them; covers at the top of a part draw the rest
  // of their cell's box.
  void draw_row(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, const std::vector<Pt>& widths, Pt spacing_x,
                const TableRow& cells, Pt row_height, std::size_t row_index,
                std::span<const LineLayout> row_lines, Pt spacing_y = Pt(),
                std::span<const Pt> later_heights = {}, bool part_top = false) const;
  // The shared layout for this content width and column count, computing it
  // when the cell is empty; none when it holds another width, count or mode.
  std::shared_ptr<const TableLayout> cached_layout(Pt content_width, std::size_t columns) const;

  // Flowable
  FlowablePtr clone_box() const override;
  Size wrap(const LayoutContext& ctx, Pt available_width, Pt available_height) const override;
  std::optional<SplitParts> split(const LayoutContext& ctx, Pt available_width, Pt available_height) const override;
  void draw(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height) const override;
  // Every column at its narrowest (the widest word of its cells, or what
  // its declared width asks) with the spacing between them.
  std::optional<Pt> min_content_width() const override;
  // With shrink_to_fit: every column at its widest content with the
  // spacing between them; else none (the table fills its width).
  std::optional<Pt> preferred_width() const override;
  BreakProps pagination() const override { return break_props; }
  std::string_view type_name() const override { return kTypeName; }

 private:
  // What wrap, split and draw compute first for an available width.
  struct PartGeometry {
    std::size_t columns = 1;
    TableSpacing spacing;
    std::shared_ptr<const TableLayout> layout;
    std::vector<Pt> widths;       // the layout's, or computed for this call
    std::size_t header_rows = 0;  // header rows this part shows
    std::uint64_t visible_header = 0;
    std::uint64_t visible_body = 0;
    std::uint64_t lo = 0;  // the part's body rows, within the data
    std::uint64_t hi = 0;

    // Spacing above the first and below the last row shown.
    Pt outer() const {
      return visible_header > 0 || visible_body > 0 ? Pt::from_milli(__int128{spacing.sy.to_milli()} * 2) : Pt();
    }
  };
  PartGeometry geometry(Pt available_width) const;
  // The columns at their narrowest or widest content, with the spacing.
  std::optional<Pt> content_width_of(bool narrowest) const;
  // The table's left and right borders when borders collapse (else 0).
  std::array<Pt, 2> collapsed_outer_borders(Pt content_width) const;
  // The part's body rows measured one by one, with the heights of cells
  // covering several rows shared over them (for parts without a layout).
  std::vector<Pt> measured_body_heights(const PartGeometry& g) const;
  // The cut moved up to the first row of a cell covering the cut row, when
  // that row is below the part's first.
  std::uint64_t cut_before_spans(const PartGeometry& g, std::uint64_t cut) const;
  Pt part_height(const PartGeometry& g) const;
  Pt header_block_height(const PartGeometry& g) const;
  std::unique_ptr<TableFlowable> make_part(std::uint64_t start, std::uint64_t end, bool include_header,
                                           bool header_repeated) const;
  std::optional<std::uint64_t> find_cut(const PartGeometry& g, Pt room) const;
  // Cuts the part's first body row, taller than `room`, into the lines and
  // pieces of its cells that fit and the rest; nothing when no cell can
  // give anything to the first part.
  std::optional<SplitParts> split_first_row(const LayoutContext& ctx, const PartGeometry& g, Pt available_height, Pt room) const;
  SplitParts split_at(std::uint64_t cut, bool first_header, bool rest_header, bool rest_repeated) const;
  TableLayout compute_collapsed_layout(Pt content_width, std::size_t columns) const;
  // Grows the rows of a whole-table layout to min_height.
  void stretch_to_min_height(TableLayout& layout, Pt content_width) const;
  template <bool kHeaderChange, class F>
  TableFlowable with_data_change(F&& change) &&;

  std::shared_ptr<TableData> data_;
  std::uint64_t body_start_ = 0;
  std::uint64_t body_end_ = 0;
  std::shared_ptr<const std::string> tag_role_;
  std::uint32_t table_id_ = 0;
  std::size_t column_count_ = 1;
  // The rows' part of column_count_.
  std::uint64_t widest_header_row_ = 1;
  std::uint64_t widest_body_row_ = 1;
  bool include_header_ = true;
  // This part is the rest of a split and its header rows are the repeated
  // ones: it stands at the top of a frame.
  bool header_repeated_ = false;
  // A part that ends in a row cut at the foot of a frame reports at least
  // this height (more than it was cut for), so that it is placed only where
  // the paginator forces it, in an otherwise empty frame; anywhere else the
  // table moves on whole and its row is cut where it stands at the top.
  Pt least_height_;
};

}  // namespace qv::layout
