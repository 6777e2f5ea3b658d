#pragma once
// Canvas: records a Document page by page. It has no drawing logic: every
// operation appends commands or updates bookkeeping.
//
// Every page and form starts from the same assumed state (font "Helvetica",
// 12 pt, line width 1 pt, black fill and stroke, Normal blend, cap 0,
// join 0). The eight state setters append a command only when the value
// changes, which is correct as long as those eight values are set through
// the setters and never through append(). Marked-content ids are numbered
// per page, restarting at 0 on every page.
//
// A canvas belongs to one drawing call on one thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "canvas/command.h"
#include "canvas/geometry.h"

namespace qv::canvas {

// Snapshot of the deduplicated graphics state, pushed by save_state.
struct CanvasState {
  std::string font_name = "Helvetica";
  Pt line_width = Pt::from_milli(1000);
  Pt font_size = Pt::from_milli(12000);
  Color fill_color;
  Color stroke_color;
  BlendMode blend_mode = BlendMode::Normal;
  std::uint8_t line_cap = 0;
  std::uint8_t line_join = 0;
  // The alphas of the fill and stroke colours set through the setters, and
  // the opacities of the last SetOpacity appended; what is painted with is
  // their product.
  float fill_alpha = 1.0f;
  float stroke_alpha = 1.0f;
  float opacity_fill = 1.0f;
  float opacity_stroke = 1.0f;
};

// A rectangle recorded by push_region; x, y is the top-left corner.
struct Region {
  Pt x, y, width, height;
  friend bool operator==(const Region&, const Region&) = default;
};

class Canvas {
 public:
  // Every page of the resulting Document has this size.
  Canvas(Pt width, Pt height);

  // Closes the current page: its commands become a Page, the save stack is
  // dropped (no RestoreState is appended for open saves), and the state and
  // the mcid counter return to their initial values.
  void show_page();

  // Closes the current page when it has commands or when no page exists
  // yet (so an untouched canvas yields one empty page), then returns the
  // Document.
  Document finish() &&;

  // The Document of the pages already shown; pending commands are dropped.
  Document into_document() &&;

  // State setters: append only on change. Colours compare as floats (a NaN
  // component never matches), the font name by bytes, lengths by raw value.
  // A colour paints with its alpha: the opaque channels are recorded, and a
  // change of alpha appends SetOpacity with the alpha multiplied into the
  // opacity last appended (so an opaque colour inside a ScopedAlpha paints
  // at the guard's alpha, and a translucent one at the product).
  void set_fill_color(Color c);
  void set_stroke_color(Color c);
  void set_font_name(std::string_view name);
  void set_font_size(Pt size);
  void set_line_width(Pt width);
  void set_blend_mode(BlendMode mode);
  void set_line_cap(std::uint8_t cap);
  void set_line_join(std::uint8_t join);

  // Pushes a snapshot and appends SaveState.
  void save_state();
  // Pops a snapshot and appends RestoreState; does nothing at all when the
  // save stack is empty. Never allocates: every append keeps room for the
  // RestoreState of each open save, so guards may restore while unwinding.
  void restore_state() noexcept;

  void translate(Pt dx, Pt dy);
  void clip_rect(Pt x, Pt y, Pt width, Pt height);
  void clip_path(bool evenodd);
  void draw_rect(Pt x, Pt y, Pt width, Pt height);
  // Path construction and painting; they change no other state.
  void move_to(Pt x, Pt y);
  void line_to(Pt x, Pt y);
  void curve_to(Pt x1, Pt y1, Pt x2, Pt y2, Pt x, Pt y);
  void close_path();
  void fill();
  void stroke();
  // Appends SetDash every time: the canvas does not track the dash.
  void set_dash(std::vector<Pt> pattern, Pt phase);
  // Form definitions nested more than kMaxFormNesting levels deep inside
  // `commands` (counting the new form as level 1) are dropped.
  void define_isolated_form(std::string resource_id, Pt width, Pt height,
                            std::vector<Command> commands);

  // Appends any other command unchanged, except that a form definition
  // loses what it nests beyond kMaxFormNesting levels, and SetOpacity is
  // multiplied by the alphas of the current colours (unchanged while they
  // are opaque). Not for the eight deduplicated state values: use the
  // setters for those.
  void append(Command c);

  // Appends BeginTag. Unless group_only, the tag takes the page's next mcid
  // (which saturates at the largest 32-bit value); group_only tags get none
  // and use up no number.
  void begin_tag(std::string_view role, std::optional<std::string> alt = std::nullopt,
                 std::optional<std::string> scope = std::nullopt,
                 std::optional<std::uint32_t> table_id = std::nullopt,
                 std::optional<std::uint16_t> col_index = std::nullopt,
                 bool group_only = false, std::optional<std::string> lang = std::nullopt,
                 std::uint16_t col_span = 1);
  void end_tag();
  // The strings drawn from command `first` of the page on read as `text` in
  // text extraction: the first of them carries it, the others read as
  // nothing. Nothing when no string was drawn since.
  void read_drawn_text_as(std::size_t first, std::string text);

  // Diagnostic markers (Meta commands).
  void meta(std::string_view key, std::string value);
  void meta_str(std::string_view key, std::string_view value);
  // Key "__qv_bbox", value "x,y,width,height" in whole thousandths of a
  // point, e.g. "72000,700500,451276,14000".
  void meta_bbox(Pt x, Pt y, Pt width, Pt height);

  // Records a rectangle. Nothing in the canvas reads the list and neither
  // finish nor into_document passes it on.
  void push_region(Pt x, Pt y, Pt width, Pt height);
  // Removes the last recorded rectangle; nothing when there is none.
  void pop_region();

  // Commands of the page being drawn.
  const std::vector<Command>& commands() const { return commands_; }
  // Pages shown so far.
  std::size_t page_count() const { return pages_.size(); }
  const std::vector<Region>& regions() const { return regions_; }
  Size page_size() const { return page_size_; }
  const CanvasState& state() const { return state_; }

 private:
  // Lists of at most this many commands are trimmed when their page is
  // shown (a copy of at most 256 KiB).
  static constexpr std::size_t kTrimmedPageCommands = std::size_t{1} << 12;

  void reserve_for(std::size_t count);
  void push_opacity();
  template <class C>
  void push(C&& c) {
    reserve_for(1);
    commands_.emplace_back(std::forward<C>(c));
  }

  std::vector<Page> pages_;
  std::vector<Command> commands_;
  std::vector<CanvasState> saved_;
  CanvasState state_;
  std::vector<Region> regions_;
  Size page_size_;
  std::uint32_t next_mcid_ = 0;
  // Commands of the page shown last, to size the next page's list.
  std::size_t last_page_commands_ = 0;
};

// Saves the canvas state for the lifetime of the guard and restores it on
// destruction. Do not let a show_page fall inside the guard's scope: the
// page change drops the snapshot, and the restore would then pop an outer
// one or do nothing.
class ScopedSave {
 public:
  explicit ScopedSave(Canvas& canvas) : canvas_(canvas) { canvas_.save_state(); }
  ~ScopedSave() noexcept { canvas_.restore_state(); }
  ScopedSave(const ScopedSave&) = delete;
  ScopedSave& operator=(const ScopedSave&) = delete;

 private:
  Canvas& canvas_;
};

// Paints what is drawn in its scope with a constant alpha, fill and stroke
// alike, over what lies beneath: below 1 it saves the state and appends
// SetOpacity, restored on destruction; at 1 (or NaN) it appends nothing,
// so opaque drawing records exactly what it would without the guard. The
// alpha replaces, not multiplies, one set further out. The same caution
// about show_page as for ScopedSave applies.
class ScopedAlpha {
 public:
  ScopedAlpha(Canvas& canvas, float alpha);
  ~ScopedAlpha() noexcept {
    if (canvas_ != nullptr) canvas_->restore_state();
  }
  ScopedAlpha(const ScopedAlpha&) = delete;
  ScopedAlpha& operator=(const ScopedAlpha&) = delete;

 private:
  Canvas* canvas_ = nullptr;  // set once a save is open
};

}  // namespace qv::canvas
