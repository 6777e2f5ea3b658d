/*
 * Lays out a list item as a marker beside a body, with the marker lowered to the body's first
 * line. Wrapping, splitting and drawing all start from the marker's size, derive the body's width
 * from it and use the same first-line offset, so the three must stay in step. A marker is either a
 * flowable of its own or a short text combined with a shared model paragraph, from which a full
 * paragraph is built when needed. For the second kind the last wrap result is kept in one atomic
 * value, because items are measured repeatedly.
 */
#include "layout/list_item.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <typeinfo>
#include <utility>

#include "layout/container/container.h"
#include "layout/meta_flowable.h"

namespace qv::layout {
namespace {

// Floor for the body's width, so that a wide marker in a narrow column never leaves it zero or
// negative.
constexpr Pt kOnePt = Pt::from_milli(1000);
// Containers looked through for the body's first line.
constexpr int kMaxOpeningBoxes = 64;

// A length in thousandths of a point, when it fits the marker cache's 32
// bits (the least value marks an empty cache).
std::optional<std::int32_t> milli32(Pt length) {
  // The range is about 2,147,483 points either way; a length outside it is measured without the
  // cache.
  const std::int64_t m = length.to_milli();
  if (m <= std::numeric_limits<std::int32_t>::min() || m > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(m);
}

}  // namespace

MarkerTextBytes& MarkerTextBytes::operator=(const MarkerTextBytes& other) {
  // Assigning to itself must do nothing, since release() would free the very text that is about to
  // be copied.
  if (this != &other) {
    release();
    copy_from(other);
  }
  return *this;
}

// The size byte tells three states apart: no text, text held in place with that length, or a
// pointer to a heap string stored in the bytes. The view points into this object or its string, so
// it ends with the next assignment or release.
std::string_view MarkerTextBytes::view() const {
  if (size_ == kNone) return {};
  if (size_ != kOnHeap) return {bytes_, size_};
  const std::string* copy = nullptr;
  std::memcpy(&copy, bytes_, sizeof copy);
  return *copy;
}

// Expects that no heap string is held, because it overwrites the bytes without freeing; operator=
// therefore releases first. If the allocation throws there, the object is left with no text.
void MarkerTextBytes::assign(std::string_view text) {
  if (text.size() <= kInPlace) {
    if (!text.empty()) std::memcpy(bytes_, text.data(), text.size());
    size_ = static_cast<std::uint8_t>(text.size());
    return;
  }
  auto* copy = new std::string(text);
  // Stores the pointer itself, not the characters; memcpy avoids reading or writing a pointer
  // through a byte array that may not be aligned for one.
  std::memcpy(bytes_, &copy, sizeof copy);
  size_ = kOnHeap;
}

void MarkerTextBytes::copy_from(const MarkerTextBytes& other) {
  if (other.has_value()) {
    // A long text gets a heap string of its own in each copy, so each object can delete its own.
    assign(other.view());
  } else {
    size_ = kNone;
  }
}

void MarkerTextBytes::release() {
  if (size_ == kOnHeap) {
    std::string* copy = nullptr;
    std::memcpy(&copy, bytes_, sizeof copy);
    delete copy;
  }
  // Marking it as none makes a second release harmless.
  size_ = kNone;
}

// Builds a new paragraph on each call: the text is the item's own, while style, fonts, tag and
// line rules come from the model. A paragraph setting that is to affect markers has to be carried
// over here too, or it stays at its default.
Paragraph MarkerText::paragraph() const {
  const Paragraph& m = *model_;
  Paragraph p = Paragraph(std::string(text()))
                    .with_shared_style(m.shared_style())
                    .with_resolved_fonts(m.font_registry(), m.shared_run_fonts());
  if (m.tag_role()) p = std::move(p).with_shared_tag(m.tag_role());
  if (m.tag_lang()) p = std::move(p).with_tag_lang(m.tag_lang());
  p.break_props = m.break_props;
  p.preserve_spaces = m.preserve_spaces;
  p.no_wrap = m.no_wrap;
  p.break_long_words = m.break_long_words;
  p.text_align = m.text_align;
  p.text_align_last = m.text_align_last;
  return p;
}

FlowablePtr MarkerText::clone_box() const { return std::make_unique<MarkerText>(*this); }

Size MarkerText::wrap(const LayoutContext& ctx, Pt available_width, Pt available_height) const {
  return paragraph().wrap(ctx, available_width, available_height);
}

void MarkerText::draw(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height) const {
  paragraph().draw(ctx, canvas, x, y, width, height);
}

std::optional<Pt> MarkerText::preferred_width() const { return paragraph().preferred_width(); }

std::optional<Pt> MarkerText::min_content_width() const { return paragraph().min_content_width(); }

// Returns references to static strings, so they outlive the tag object; no role reads as an empty
// string.
const std::string& ItemTag::operator*() const {
  static const std::string none;
  static const std::string item = "LI";
  static const std::string body = "LBody";
  switch (role_) {
    case Role::ListItem: return item;
    case Role::Body: return body;
    case Role::None: break;
  }
  return none;
}

// Follows the first child down through meta boxes and containers, adding up their top edges. A
// container with margin 4, border 1 and padding 5 around one with margin 2 gives an offset of 12.
Pt ListItemFlowable::first_line_offset(Pt body_width) const {
  Pt offset;
  const Flowable* f = body.get();
  Pt width = body_width;
  // Both kinds are final: an exact type test does what a cast would, at a
  // fraction of its cost on a path taken for every item wrapped or drawn.
  for (int depth = 0; f != nullptr && depth < kMaxOpeningBoxes; ++depth) {
    // A meta box has no edges of its own here, so it adds nothing, though it does count towards
    // the depth limit.
    if (typeid(*f) == typeid(MetaFlowable)) {
      f = &static_cast<const MetaFlowable*>(f)->child();
      continue;
    }
    if (typeid(*f) != typeid(ContainerFlowable)) break;
    const auto* box = static_cast<const ContainerFlowable*>(f);
    // An absolutely placed box ends the search, and its edges are not added.
    if (box->is_absolute()) break;
    const BoxMetrics m = box->resolve_box_metrics(width);
    offset = offset.add(m.margin_top).add(m.border_top).add(m.padding_top);
    // Edges of the next box down are resolved against this box's content width, not the width of
    // the whole body.
    width = m.content_width;
    // The edges of an empty container have already been counted by this point.
    if (box->children.empty()) break;
    f = box->children.front().get();
  }
  // Negative margins can take the sum below zero; the marker still starts no higher than the item.
  return std::max(offset, Pt());
}

ListItemFlowable::ListItemFlowable(Paragraph marker_paragraph, FlowablePtr body_flowable, Pt indent_gap)
    : marker(std::make_unique<Paragraph>(std::move(marker_paragraph))), body(std::move(body_flowable)) {
  set_indent(indent_gap);
}

// Keeps the record only while something differs from the defaults, so resetting both values frees
// it again.
void ListItemFlowable::set_uncommon(const Uncommon& value) {
  if (value.break_props == BreakProps{} && value.indent == kListMarkerGap) {
    uncommon_.reset();
  } else {
    uncommon_ = value;
  }
}

void ListItemFlowable::set_indent(Pt gap) {
  // Starts from the current values so that changing the gap keeps the break properties.
  Uncommon value = uncommon_.value_or(Uncommon{});
  value.indent = gap;
  set_uncommon(value);
}

void ListItemFlowable::set_break_props(const BreakProps& props) {
  Uncommon value = uncommon_.value_or(Uncommon{});
  value.break_props = props;
  set_uncommon(value);
}

ListItemFlowable::ListItemFlowable(std::shared_ptr<const Flowable> marker_flowable, FlowablePtr body_flowable,
                                   Pt indent_gap)
    : marker(std::move(marker_flowable)), body(std::move(body_flowable)) {
  set_indent(indent_gap);
}

// With 200 available, a marker of 12 and a gap of 6, the body gets 182; with 15 available it gets
// the floor of 1.
Pt ListItemFlowable::body_width(Pt available_width, Pt marker_width) const {
  return std::max(available_width.sub(marker_width).sub(indent()), kOnePt);
}

void ListItemFlowable::set_marker_text(std::shared_ptr<const Paragraph> model, std::string_view text) {
  marker = std::move(model);
  marker_text_ = MarkerTextBytes(text);
  // The kept width belongs to the previous text or model, so it has to be forgotten here.
  last_marker_wrap_.store(kNoMarkerWrap, std::memory_order_relaxed);
}

// Non-null only when the item has its own text and the marker is a paragraph to style it with.
// Otherwise the marker is measured and drawn as it stands.
const Paragraph* ListItemFlowable::marker_model() const {
  // Paragraph is final: an exact type test does what a cast would.
  if (!marker_text_.has_value() || !marker || typeid(*marker) != typeid(Paragraph)) return nullptr;
  return static_cast<const Paragraph*>(marker.get());
}

std::optional<MarkerText> ListItemFlowable::own_marker() const {
  if (marker_model() == nullptr) return std::nullopt;
  // The static cast relies on marker_model() having just confirmed the exact type.
  return MarkerText(std::static_pointer_cast<const Paragraph>(marker), marker_text_.view());
}

Size ListItemFlowable::marker_size(const LayoutContext& ctx, Pt available_width) const {
  if (!marker) return Size{};
  const Paragraph* model = marker_model();
  if (model == nullptr) return marker->wrap(ctx, available_width, kUnboundedHeight);
  // Vertical text sizes by the available height too: not kept.
  const std::optional<std::int32_t> width = model->is_vertical() ? std::nullopt : milli32(available_width);
  if (width) {
    // Both halves travel in one atomic value, the offered width above and the resulting width
    // below, so a reader never pairs values from two different wraps. For 200 points offered and a
    // marker 12.5 wide they are 200000 and 12500.
    const std::uint64_t kept = last_marker_wrap_.load(std::memory_order_relaxed);
    if (static_cast<std::int32_t>(static_cast<std::uint32_t>(kept >> 32)) == *width) {
      return Size{Pt::from_milli(static_cast<std::int32_t>(static_cast<std::uint32_t>(kept))), model->line_height()};
    }
  }
  const Size size = own_marker()->wrap(ctx, available_width, kUnboundedHeight);
  // Only results one line high are kept, because the cached path has no room for a height and
  // returns the model's line height instead.
  if (width && size.height == model->line_height()) {
    if (const std::optional<std::int32_t> size_width = milli32(size.width)) {
      last_marker_wrap_.store((std::uint64_t{static_cast<std::uint32_t>(*width)} << 32) |
                                  static_cast<std::uint32_t>(*size_width),
                              std::memory_order_relaxed);
    }
  }
  return size;
}


// The marker counts at its preferred width, the body at its minimum: 12 for the marker, 6 for the
// gap and 40 for the body make 58. A part that is absent or gives no width counts as 0.
std::optional<Pt> ListItemFlowable::min_content_width() const {
  std::optional<Pt> preferred;
  if (const std::optional<MarkerText> own = own_marker()) {
    preferred = own->preferred_width();
  } else if (marker) {
    preferred = marker->preferred_width();
  }
  const Pt m = preferred.value_or(Pt());
  const Pt b = body ? body->min_content_width().value_or(Pt()) : Pt();
  return m.add(indent()).add(b);
}

// Copies member by member, sharing the marker and cloning the body. A new member has to be added
// here and to both parts in split(), or it is lost there.
FlowablePtr ListItemFlowable::clone_box() const {
  auto copy = std::make_unique<ListItemFlowable>();
  copy->marker = marker;
  copy->marker_text_ = marker_text_;
  copy->last_marker_wrap_.store(last_marker_wrap_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  copy->body = body ? body->clone_box() : nullptr;
  copy->uncommon_ = uncommon_;
  copy->rtl = rtl;
  copy->role = role;
  copy->body_role = body_role;
  copy->tag_lang = tag_lang;
  return copy;
}

// A marker 14 high at an offset of 10 needs 24, so a body 20 high still gives an item of 24. The
// full offered width is reported, not the width used.
Size ListItemFlowable::wrap(const LayoutContext& ctx, Pt available_width, Pt available_height) const {
  const Size m = marker_size(ctx, available_width);
  const Pt bw = body_width(available_width, m.width);
  const Pt body_height = body ? body->wrap(ctx, bw, available_height).height : Pt();
  const Pt marker_bottom = marker ? m.height.add(first_line_offset(bw)) : Pt();
  return Size{available_width, std::max(marker_bottom, body_height)};
}

// The body is split at its own width; the rest keeps the body where it was
// by indenting past the (now empty) marker.
std::optional<SplitParts> ListItemFlowable::split(const LayoutContext& ctx, Pt available_width, Pt available_height) const {
  if (!body) return std::nullopt;
  const Size m = marker_size(ctx, available_width);
  // The first part keeps the marker, so it fits only where the marker does.
  if (marker && m.height.add(first_line_offset(body_width(available_width, m.width))) > available_height) {
    return std::nullopt;
  }
  std::optional<SplitParts> parts = body->split(ctx, body_width(available_width, m.width), available_height);
  // The item can be cut only when the body yields two parts; otherwise it stays whole.
  if (!parts || !parts->first || !parts->rest) return std::nullopt;
  auto first = std::make_unique<ListItemFlowable>();
  first->marker = marker;
  first->marker_text_ = marker_text_;
  // The first part has the same marker and text, so the kept width still holds for it.
  first->last_marker_wrap_.store(last_marker_wrap_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  first->body = std::move(parts->first);
  first->uncommon_ = uncommon_;
  first->rtl = rtl;
  first->role = role;
  first->body_role = body_role;
  first->tag_lang = tag_lang;
  auto rest = std::make_unique<ListItemFlowable>();
  rest->body = std::move(parts->rest);
  rest->uncommon_ = uncommon_;
  // Has to follow the copy of uncommon_, which would otherwise overwrite the new indent. With a
  // marker of 12 and a gap of 6 the rest is indented by 18, so at 200 wide its body again gets
  // 182.
  rest->set_indent(m.width.add(indent()));
  rest->rtl = rtl;
  // Both parts keep the roles, so each opens and closes its own tags when drawn.
  rest->role = role;
  rest->body_role = body_role;
  rest->tag_lang = tag_lang;
  return SplitParts{std::move(first), std::move(rest)};
}

// In a 200 wide item with a marker of 12 and a gap of 6, left to right puts the marker at x and
// the body at x + 18. Right to left puts the body at x and the marker at x + 188.
void ListItemFlowable::draw(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height) const {
  const Pt marker_width = marker_size(ctx, width).width;
  const auto lang = [&] { return tag_lang && *tag_lang ? std::optional<std::string>(**tag_lang) : std::nullopt; };
  if (role) canvas.begin_tag(*role, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true, lang());
  // Beside the body's first line, below the edges of the boxes that open it.
  if (marker) {
    const Pt offset = first_line_offset(body_width(width, marker_width));
    // The lower bound keeps a marker wider than the item from starting left of x.
    const Pt mx = rtl ? x.add(std::max(width.sub(marker_width), Pt())) : x;
    const Pt marker_height = std::max(height.sub(offset), Pt());
    if (const std::optional<MarkerText> own = own_marker()) {
      own->draw(ctx, canvas, mx, y.add(offset), marker_width, marker_height);
    } else {
      marker->draw(ctx, canvas, mx, y.add(offset), marker_width, marker_height);
    }
  }
  if (body) {
    // Opened only after the marker is drawn, so the marker falls inside the item's tag but outside
    // the body's.
    if (body_role) canvas.begin_tag(*body_role, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true);
    const Pt bw = body_width(width, marker_width);
    // Drawn in its own height, as a container draws its children.
    const Pt bx = rtl ? x : x.add(marker_width).add(indent());
    // A tagged body is wrapped again to find its own height; an untagged one is given the item's
    // whole height.
    body->draw(ctx, canvas, bx, y, bw, body_role ? body->wrap(ctx, bw, height).height : height);
    if (body_role) canvas.end_tag();
  }
  if (role) canvas.end_tag();
}

}  // namespace qv::layout
