#pragma once
// A list item: a marker (a paragraph with the bullet or number, or an image
// marker) at the left edge and the item's body beside it after a fixed
// indent. The marker stands beside the body's first line: below the top
// margins, borders and paddings of the boxes that open the body.
//
// An item taller than the space left splits its body: the first part keeps
// the marker beside the body's first part; the rest has no marker and is
// indented by the marker's width plus the indent, so the body continues at
// the same x on the next page.
//
// The item may carry the structure roles of the item and of its body
// itself (as group tags around what it draws), so that an item whose boxes
// draw nothing needs no containers for them; markers are immutable and
// shared by the items of a list that show the same one, and a numbered
// item keeps only its own text beside the marker its list shares as the
// model of its settings.

#include <atomic>
#include <cstdint>
#include <string_view>

#include "layout/flowable.h"
#include "layout/paragraph/paragraph.h"
#include "util/heap_optional.h"

namespace qv::layout {

// A text of a marker: none, or up to kInPlace bytes held in place (an
// ordinal with its suffix), longer texts on the heap. Twelve bytes.
class MarkerTextBytes {
 public:
  static constexpr std::size_t kInPlace = 11;

  MarkerTextBytes() = default;
  explicit MarkerTextBytes(std::string_view text) { assign(text); }
  MarkerTextBytes(const MarkerTextBytes& other) { copy_from(other); }
  MarkerTextBytes& operator=(const MarkerTextBytes& other);
  ~MarkerTextBytes() { release(); }

  bool has_value() const { return size_ != kNone; }
  // Empty for none.
  std::string_view view() const;

 private:
  static constexpr std::uint8_t kNone = 0xFE;
  static constexpr std::uint8_t kOnHeap = 0xFF;
  void assign(std::string_view text);
  void copy_from(const MarkerTextBytes& other);
  void release();

  char bytes_[kInPlace] = {};  // the text, or the address of its heap copy
  std::uint8_t size_ = kNone;
};

// A numbered item's marker as a flowable of its own: the item's text laid
// out and drawn as a paragraph of that text in every other setting of the
// list's model marker (style, fonts, alignment, break rules, role,
// language). The items of a long list keep only their text (see
// ListItemFlowable::set_marker_text) and make this for each use; no
// paragraph, line or width caches of their own. The model has no language
// runs.
class MarkerText final : public Flowable {
 public:
  static constexpr std::string_view kTypeName = "quirevane::flowable::MarkerText";

  MarkerText(std::shared_ptr<const Paragraph> model, std::string_view text)
      : model_(std::move(model)), text_(text) {}

  std::string_view text() const { return text_.view(); }
  const Paragraph& model() const { return *model_; }
  // The paragraph the marker stands for.
  Paragraph paragraph() const;

  FlowablePtr clone_box() const override;
  Size wrap(const LayoutContext& ctx, Pt available_width, Pt available_height) const override;
  void draw(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height) const override;
  std::optional<Pt> preferred_width() const override;
  std::optional<Pt> min_content_width() const override;
  BreakProps pagination() const override { return model_->break_props; }
  std::string_view type_name() const override { return kTypeName; }

 private:
  std::shared_ptr<const Paragraph> model_;
  MarkerTextBytes text_;
};

// A group tag an item draws itself: none, "LI" around the whole item or
// "LBody" around its body. One byte where a shared role text would take
// sixteen; it reads like one (a test for presence, `*` for the text).
class ItemTag {
 public:
  enum class Role : std::uint8_t { None, ListItem, Body };

  constexpr ItemTag() = default;
  constexpr ItemTag(Role role) : role_(role) {}  // NOLINT(google-explicit-constructor)

  explicit operator bool() const { return role_ != Role::None; }
  // The role's text; empty for none.
  const std::string& operator*() const;
  friend bool operator==(const ItemTag&, const ItemTag&) = default;

 private:
  Role role_ = Role::None;
};

// The usual gap between a marker and the body of its item.
inline constexpr Pt kListMarkerGap = Pt::from_milli(4000);

class ListItemFlowable final : public Flowable {
 public:
  static constexpr std::string_view kTypeName = "quirevane::flowable::ListItemFlowable";

  ListItemFlowable() = default;
  ListItemFlowable(Paragraph marker, FlowablePtr body, Pt indent);
  ListItemFlowable(std::shared_ptr<const Flowable> marker, FlowablePtr body, Pt indent);

  // Built field by field by the list builders. A null marker is an empty
  // one (0 × 0 pt), as on the continuation of a split item; a null body
  // takes no room. With a marker text of the item's own (below) it is the
  // model paragraph whose settings that text is shown in.
  std::shared_ptr<const Flowable> marker;
  FlowablePtr body;
  // The language both tags declare, where it differs from the parent's
  // (never null when held); rare, so on the heap.
  util::HeapOptional<std::shared_ptr<const std::string>> tag_lang;
  // Right to left: the marker stands at the right edge, the body to its left.
  bool rtl = false;
  // The group tags drawn around the whole item and around the body.
  ItemTag role;
  ItemTag body_role;

  // Between the marker's right edge and the body.
  Pt indent() const { return uncommon_ ? uncommon_->indent : kListMarkerGap; }
  void set_indent(Pt indent);
  void set_break_props(const BreakProps& props);

  // A numbered item shows its own text in the settings of the model that
  // all items of its list share: the model becomes the marker.
  void set_marker_text(std::shared_ptr<const Paragraph> model, std::string_view text);
  // The marker the item shows when it has a text of its own.
  std::optional<MarkerText> own_marker() const;

  // The body's width for an available width and marker width: at least 1 pt.
  Pt body_width(Pt available_width, Pt marker_width) const;
  // The marker's size at the available width with an unbounded height.
  Size marker_size(const LayoutContext& ctx, Pt available_width) const;
  // How far below the body's top its first line starts, at a body width.
  Pt first_line_offset(Pt body_width) const;

  FlowablePtr clone_box() const override;
  // (available width, max(marker height, body height)).
  Size wrap(const LayoutContext& ctx, Pt available_width, Pt available_height) const override;
  std::optional<SplitParts> split(const LayoutContext& ctx, Pt available_width, Pt available_height) const override;
  void draw(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height) const override;
  // The marker's width, the indent and the body's min-content width.
  std::optional<Pt> min_content_width() const override;
  BreakProps pagination() const override { return uncommon_ ? uncommon_->break_props : BreakProps{}; }
  std::string_view type_name() const override { return kTypeName; }

 private:
  // What most items leave as it is: held only when one of them differs,
  // as on the continuation of a split item or where break rules are set.
  struct Uncommon {
    BreakProps break_props;
    Pt indent = kListMarkerGap;
  };
  void set_uncommon(const Uncommon& value);
  // The model marker when the item has a text of its own, else null.
  const Paragraph* marker_model() const;

  // Right after the flags above: the record stays at 72 bytes.
  MarkerTextBytes marker_text_;
  // The own marker's size at the last available width it was wrapped at,
  // as (width << 32 | size width) in thousandths of a point; only one-line
  // sizes, whose height is the model's line height, and only where both
  // fit in 32 bits. An item is wrapped at one width again and again.
  mutable std::atomic<std::uint64_t> last_marker_wrap_{kNoMarkerWrap};
  util::HeapOptional<Uncommon> uncommon_;

  static constexpr std::uint64_t kNoMarkerWrap = std::uint64_t{0x80000000} << 32;
};

}  // namespace qv::layout
