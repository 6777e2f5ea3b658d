#include "layout/container/container.h"

#include <cmath>
#include <utility>

#include "layout/container/detail/box_math.h"

namespace qv::layout {

using style::BoxSizing;
using style::Length;

namespace {

// Avoid and AvoidPage ask not to break between a box and its neighbour.
bool avoids_break_between(style::BreakValue v) {
  return v == style::BreakValue::Avoid || v == style::BreakValue::AvoidPage;
}

ChildList share_children(std::vector<FlowablePtr> children) {
  ChildList::List out;
  out.reserve(children.size());
  for (auto& child : children) {
    if (child) out.push_back(std::shared_ptr<const Flowable>(std::move(child)));
  }
  return out;
}

bool near(float value, float neutral) {
  // NaN fails the comparison and so is never neutral.
  return std::fabs(value - neutral) <= 1e-6f;
}

// The unbounded height of a holder whose height is not given. Forced breaks
// inside it are counted as this much each: the largest page side a PDF
// allows, so a holder with breaks never fits whole on any real page.
constexpr Pt kUnboundedBreakPage = Pt::from_milli(14'400'000);

// Sums of heights up to this many thousandths of a point in magnitude stay
// inside the range of Pt whatever the order of adding (it ends near 2^31 pt).
constexpr __int128 kExactSumLimit = 2'000'000'000'000;

// The measure of a whole child list from a layout of it: its slots and the
// sums over each of its tails.
std::shared_ptr<const ChildSizeHint> measured_children(const ChildList& list, const SharedRun<ChildSlot>& slots,
                                                       Pt content_width, Pt child_avail, bool children_definite) {
  auto hint = std::make_shared<ChildSizeHint>();
  hint->content_width = content_width.to_milli();
  hint->child_avail = child_avail.to_milli();
  hint->children_definite = children_definite;
  hint->children = list;
  hint->slots = slots.whole() ? slots : SharedRun<ChildSlot>(std::vector<ChildSlot>(slots.begin(), slots.end()));
  const SharedRun<ChildSlot>& measured = hint->slots;
  const std::size_t n = measured.size();
  std::vector<ChildSizeHint::Tail> tails(n + 1);
  __int128 magnitude = 0;
  bool consistent = n == list.size();
  for (std::size_t i = n; consistent && i-- > 0;) {
    const Flowable& child = *list[i];
    const ChildSizeHint::Tail& next = tails[i + 1];
    ChildSizeHint::Tail& here = tails[i];
    here = next;
    if (child.is_absolute() != !measured[i].in_flow) {
      consistent = false;
    } else if (measured[i].in_flow) {
      const std::int64_t h = measured[i].height.to_milli();
      magnitude += h < 0 ? -__int128{h} : __int128{h};
      here.height = magnitude <= kExactSumLimit ? h + next.height : 0;
      const BreakProps props = child.pagination();
      if (next.first_before >= 0) {
        here.forced += std::uint64_t{forces_page(props.break_after)} + static_cast<std::uint64_t>(next.first_before);
      }
      here.first_before = forces_page(props.break_before) ? 1 : 0;
    }
  }
  if (consistent && magnitude <= kExactSumLimit) {
    hint->tails = std::move(tails);
    hint->magnitude = static_cast<std::int64_t>(magnitude);
  }
  return hint;
}

// Past this many, and past this share of the children left, the children
// before a rest are let go (below).
constexpr std::size_t kDrawnChildrenKept = 1024;
constexpr std::size_t kDrawnShare = 8;

// A rest reading the last children of a list also keeps the ones before it
// alive, children already drawn on earlier pages. Once those are an eighth
// of the children left, the rest moves to a list of its own holding only its
// children, with its share of the measure (the sums over a tail do not
// depend on what comes before it): between two moves an eighth of the
// children moved is drawn, so over a whole document each child is copied
// about eight times at most, and memory follows what is left to place
// within an eighth, as it did when every rest was a copy. A rest holding
// none of the list (only the piece of a cut child) keeps only its own: a
// box of one long child, cut page by page, would otherwise keep the whole
// child, and all it holds, to its last page.
void let_drawn_children_go(ContainerFlowable& rest) {
  const ChildList& run = rest.children;
  const std::size_t begin = run.list_begin();
  const std::size_t end = run.list_end();
  if (begin == end && run.items()) {
    ChildList::List own;
    if (run.lead()) own.push_back(*run.lead());
    if (run.trail()) own.push_back(*run.trail());
    rest.children = ChildList(std::move(own));
    // The measure was of the list let go; the rest's own children are
    // measured as they are.
    rest.size_hint = nullptr;
    return;
  }
  if (begin < kDrawnChildrenKept || begin * kDrawnShare < end - begin) return;
  ChildList::List kept;
  kept.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) kept.push_back(run.items()[i]);
  ChildList block(std::move(kept));
  std::shared_ptr<const ChildSizeHint> hint;
  if (const ChildSizeHint* old = rest.size_hint.get(); old && old->children.items() == run.items()) {
    auto moved = std::make_shared<ChildSizeHint>();
    moved->content_width = old->content_width;
    moved->child_avail = old->child_avail;
    moved->children_definite = old->children_definite;
    moved->children = block;
    std::vector<ChildSlot> slots;
    slots.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) slots.push_back(old->slots[i]);
    moved->slots = SharedRun<ChildSlot>(std::move(slots));
    if (!old->tails.empty() && end == run.items_count()) {
      moved->tails.assign(old->tails.begin() + static_cast<std::ptrdiff_t>(begin), old->tails.end());
      moved->magnitude = old->magnitude;  // of the whole list: still a bound
    }
    hint = std::move(moved);
  }
  rest.children = block.sub(0, block.size(), run.lead(), run.trail());
  rest.size_hint = std::move(hint);
}

// A content width with the box's left and right borders, paddings and
// margins around it; percentages resolve against the content width itself.
Pt with_horizontal_edges(const ContainerBox& box, Pt widest, Pt font_size, Pt root_font_size) {
  const auto r = [&](const Length& l) { return l.resolve(widest, font_size, root_font_size); };
  const Pt sum = r(box.border_width[3])
                     .add(r(box.padding[3]))
                     .add(widest)
                     .add(r(box.padding[1]))
                     .add(r(box.border_width[1]));
  return detail::max0(sum.add(r(box.margin[3])).add(r(box.margin[1])));
}

}  // namespace

bool is_identity_filter(const canvas::PaintFilterSpec& f) {
  return near(f.saturate, 1.0f) && near(f.brightness, 1.0f) && near(f.contrast, 1.0f) && near(f.opacity, 1.0f) &&
         near(f.invert, 0.0f) && near(f.sepia, 0.0f) && near(f.hue_rotate, 0.0f) && f.blur_radius <= Pt() &&
         f.drop_shadows.empty();
}

ContainerFlowable::ContainerFlowable(std::vector<FlowablePtr> kids, Pt font, Pt root_font)
    : ContainerFlowable(share_children(std::move(kids)), font, root_font) {}

ContainerFlowable::ContainerFlowable(ChildList kids, Pt font, Pt root_font)
    : children(std::move(kids)),
      font_size(font),
      root_font_size(root_font) {}

ContainerBox& ContainerFlowable::edit_box() {
  // Every record share_container_box makes is writable; the default one is
  // always held by its own static as well, so it is never written.
  if (box_.use_count() != 1) box_ = std::make_shared<ContainerBox>(*box_);
  return const_cast<ContainerBox&>(*box_);
}

void ContainerFlowable::keep_image_sizes() {
  if (image_sizes() != nullptr) return;
  if (!assets_) assets_.emplace();
  assets_->image_sizes = std::make_shared<BackgroundImageSizes>();
}

void ContainerFlowable::set_background_drawings(std::shared_ptr<const BackgroundDrawings> drawings) {
  if (!assets_ && !drawings) return;
  if (!assets_) assets_.emplace();
  assets_->drawings = std::move(drawings);
}

ContainerFlowable ContainerFlowable::with_background_paint(std::optional<canvas::BackgroundPaint> paint) && {
  ContainerBox& b = edit_box();
  b.background_paints.clear();
  if (paint) b.background_paints.push_back(*paint);
  if (paint) keep_image_sizes();
  b.background_paint = std::move(paint);
  return std::move(*this);
}

ContainerFlowable ContainerFlowable::with_background_layers(std::vector<canvas::BackgroundPaint> paints,
                                                            std::vector<style::BackgroundSize> sizes,
                                                            std::vector<style::BackgroundPosition> positions,
                                                            std::vector<style::BackgroundRepeat> repeats,
                                                            std::vector<std::uint8_t> origins,
                                                            std::vector<std::uint8_t> clips) && {
  ContainerBox& b = edit_box();
  b.background_paint = paints.empty() ? std::nullopt : std::optional<canvas::BackgroundPaint>(paints.front());
  // Only a box with background layers probes images: most boxes have none.
  if (!paints.empty()) keep_image_sizes();
  b.background_paints = std::move(paints);
  b.background_sizes = std::move(sizes);
  b.background_positions = std::move(positions);
  b.background_repeats = std::move(repeats);
  b.background_origins = std::move(origins);
  b.background_clips = std::move(clips);
  return std::move(*this);
}

ContainerFlowable ContainerFlowable::with_clip_path(std::optional<style::ClipPathShape> clip) && {
  edit_box().clip_path = std::move(clip);
  return std::move(*this);
}

ContainerFlowable ContainerFlowable::with_box_shadows(std::vector<BoxShadow> shadows) && {
  edit_box().box_shadows = std::move(shadows);
  return std::move(*this);
}

ContainerFlowable ContainerFlowable::with_filter(std::optional<canvas::PaintFilterSpec> filter) && {
  if (filter && is_identity_filter(*filter)) filter.reset();
  edit_box().paint_filter = std::move(filter);
  return std::move(*this);
}

ContainerFlowable ContainerFlowable::with_backdrop_filter(std::optional<canvas::PaintFilterSpec> filter) && {
  if (filter && is_identity_filter(*filter)) filter.reset();
  edit_box().backdrop_filter = std::move(filter);
  return std::move(*this);
}

ContainerFlowable ContainerFlowable::with_tag_role(std::string_view text) && {
  role = std::make_shared<const std::string>(text);
  return std::move(*this);
}

FlowablePtr ContainerFlowable::clone_box() const { return std::make_unique<ContainerFlowable>(clone()); }

// Copied field by field below: a field added to the record must be added
// there too, which this size check reminds of.
static_assert(sizeof(ContainerFlowable) == 168, "ContainerFlowable changed: copy its new fields in clone_with_own_cache");

ContainerFlowable ContainerFlowable::clone_with_own_cache() const {
  // Field by field: a copy of the cache holder would make the record it
  // shares. Every field but layout_cache is copied as clone copies it.
  ContainerFlowable out(children, font_size, root_font_size);
  out.box_ = box_;
  out.clip_root_applied = clip_root_applied;
  out.will_change_root_applied = will_change_root_applied;
  out.mask_root_applied = mask_root_applied;
  out.visible = visible;
  out.containing_block = containing_block;
  out.break_props = break_props;
  out.role = role;
  out.tag_lang = tag_lang;
  out.assets_ = assets_;
  out.size_hint = size_hint;
  return out;
}

// ---------------------------------------------------------------------------
// Box metrics and layout

BoxMetrics ContainerFlowable::resolve_box_metrics(Pt a) const {
  using detail::max0;
  const auto r = [&](const Length& l) { return l.resolve(a, font_size, root_font_size); };
  BoxMetrics m;
  m.margin_top = r(box_->margin[0]);
  Pt mr = r(box_->margin[1]);
  m.margin_bottom = r(box_->margin[2]);
  Pt ml = r(box_->margin[3]);
  m.border_top = r(box_->border_width[0]);
  const Pt br = m.border_right = r(box_->border_width[1]);
  m.border_bottom = r(box_->border_width[2]);
  const Pt bl = m.border_left = r(box_->border_width[3]);
  m.padding_top = r(box_->padding[0]);
  const Pt pr = m.padding_right = r(box_->padding[1]);
  m.padding_bottom = r(box_->padding[2]);
  const Pt pl = m.padding_left = r(box_->padding[3]);

  const bool border_box = box_->box_sizing == BoxSizing::BorderBox;
  const bool width_auto = detail::is_auto_width(box_->width);
  const auto inner = [&](Pt outer) { return max0(outer.sub(bl).sub(br).sub(pl).sub(pr)); };
  const auto outer = [&](Pt content) { return content.add(bl).add(pl).add(pr).add(br); };

  Pt cw, bw;
  if (width_auto) {
    cw = max0(a.sub(ml).sub(mr).sub(bl).sub(br).sub(pl).sub(pr));
    bw = outer(cw);
  } else {
    const Pt w = r(box_->width);
    if (border_box) {
      bw = max0(w);
      cw = inner(bw);
    } else {
      cw = w;
      bw = outer(w);
    }
  }
  if (detail::is_given_limit(box_->max_width)) {
    const Pt limit = r(box_->max_width);
    if (border_box) {
      if (limit < bw) {
        bw = limit;
        cw = inner(limit);
      }
    } else if (limit < cw) {
      cw = limit;
      bw = outer(limit);
    }
  }
  if (detail::is_given_limit(box_->min_width)) {
    const Pt floor = max0(r(box_->min_width));
    if (border_box) {
      if (bw < floor) {
        bw = floor;
        cw = inner(floor);
      }
    } else if (cw < floor) {
      cw = floor;
      bw = outer(floor);
    }
  }
  cw = max0(cw);
  if (width_auto || !border_box) bw = outer(cw);

  const Pt free = max0(a.sub(bw.add(ml).add(mr)));
  const bool left_auto = box_->margin[3].kind == Length::Kind::Auto;
  const bool right_auto = box_->margin[1].kind == Length::Kind::Auto;
  if (!left_auto) {
    if (right_auto) mr = free;
  } else if (!right_auto) {
    ml = free;
  } else {
    const std::int64_t f = free.to_milli();
    const std::int64_t left = (f + 1) / 2;
    ml = Pt::from_milli(left);
    mr = Pt::from_milli(f - left);
  }
  m.margin_left = ml;
  m.margin_right = mr;
  m.content_width = cw;
  m.border_box_width = bw;
  return m;
}

Pt ContainerFlowable::main_axis_edges(Pt base) const {
  const auto r = [&](const Length& l) {
    return l.kind == Length::Kind::Auto ? Pt() : l.resolve(base, font_size, root_font_size);
  };
  Pt edges = r(box_->margin[3]).add(r(box_->margin[1]));
  if (box_->box_sizing != BoxSizing::BorderBox) {
    edges = edges.add(r(box_->border_width[3]))
                .add(r(box_->padding[3]))
                .add(r(box_->padding[1]))
                .add(r(box_->border_width[1]));
  }
  return edges;
}

std::shared_ptr<const ContainerLayout> ContainerFlowable::layout_children(const LayoutContext& ctx, Pt a, Pt v) const {
  using detail::max0;
  const LayoutKey key = LayoutKey::of(ctx, a, v);
  const bool definite = ctx.percent_heights_definite;
  if (ContainerLayoutCache* cache = layout_cache.peek()) {
    auto hit = cache->with([&](ContainerLayoutSlot& slot) { return slot && slot->key == key ? slot : nullptr; });
    if (hit && *hit) return std::move(*hit);
  }

  const BoxMetrics m = resolve_box_metrics(a);
  const bool unbounded = v >= kUnboundedHeight;
  const auto r = [&](const Length& l) { return l.resolve(v, font_size, root_font_size); };
  const bool border_box = box_->box_sizing == BoxSizing::BorderBox;
  const Pt bt = m.border_top, bb = m.border_bottom, pt = m.padding_top, pb = m.padding_bottom;
  const auto inner = [&](Pt outer) { return max0(outer.sub(bt).sub(bb).sub(pt).sub(pb)); };
  const auto outer = [&](Pt content) { return bt.add(pt).add(content).add(pb).add(bb); };

  auto made = std::make_shared<ContainerLayout>();
  ContainerLayout& out = *made;
  out.key = key;
  const bool height_given = detail::is_given_height(box_->height, unbounded, definite);
  // The children's percentage heights resolve against this box's height
  // only when that is given.
  const LayoutContext for_children = ctx.with_percent_heights(height_given);
  Pt ch, bh;
  Pt child_avail = kUnboundedHeight;
  if (height_given) {
    const Pt h = max0(r(box_->height));
    if (border_box) {
      bh = h;
      ch = inner(h);
      child_avail = ch;
    } else {
      ch = h;
      bh = outer(h);
      child_avail = h;
    }
  }

  const ChildSizeHint* hint = size_hint.get();
  if (hint && (hint->content_width != m.content_width.to_milli() || hint->child_avail != child_avail.to_milli() ||
               hint->children_definite != height_given || hint->children.items() != children.items()))
    hint = nullptr;
  Pt total;
  // Forced breaks between neighbouring in-flow children.
  std::uint64_t forced = 0;
  bool from_tails = hint && !hint->tails.empty() && !children.trail() && children.list_end() == children.items_count();
  std::optional<ChildSlot> lead_slot;
  if (from_tails && children.lead()) {
    const Flowable& child = **children.lead();
    if (child.is_absolute()) {
      lead_slot = ChildSlot{false, Pt(), Pt()};
    } else {
      const Size s = child.wrap(for_children, m.content_width, child_avail);
      lead_slot = ChildSlot{true, s.width, s.height};
      const std::int64_t h = s.height.to_milli();
      from_tails = (h < 0 ? -__int128{h} : __int128{h}) + hint->magnitude <= kExactSumLimit;
    }
  }
  if (from_tails) {
    // The rest of a cut: after its lead (a piece of a child, measured here)
    // come the last children of the measured list, whose sums are known.
    const ChildSizeHint::Tail& tail = hint->tails[children.list_begin()];
    __int128 sum = tail.height;
    forced = tail.forced;
    if (lead_slot && lead_slot->in_flow) {
      sum += lead_slot->height.to_milli();
      if (tail.first_before >= 0) {
        forced += std::uint64_t{forces_page((*children.lead())->pagination().break_after)} +
                  static_cast<std::uint64_t>(tail.first_before);
      }
    }
    total = Pt::from_milli(sum);
    out.child_slots = SharedRun<ChildSlot>(hint->slots.items(), hint->slots.items_count(), children.list_begin(),
                                           children.list_end(), lead_slot);
  } else {
    // Where this record's child i stands in the measured list.
    const std::size_t lead_count = children.lead() ? 1 : 0;
    const std::size_t shared_count = children.list_end() - children.list_begin();
    std::vector<ChildSlot> slots;
    slots.reserve(children.size());
    bool after_first_flow = false;
    bool previous_forces_after = false;
    for (std::size_t i = 0; i < children.size(); ++i) {
      const Flowable& child = *children[i];
      if (child.is_absolute()) {
        slots.push_back(ChildSlot{false, Pt(), Pt()});
        continue;
      }
      const BreakProps props = child.pagination();
      if (after_first_flow) {
        forced += std::uint64_t{previous_forces_after} + std::uint64_t{forces_page(props.break_before)};
      }
      previous_forces_after = forces_page(props.break_after);
      after_first_flow = true;
      const ChildSlot* known = nullptr;
      if (hint && i >= lead_count && i - lead_count < shared_count) {
        known = &hint->slots[children.list_begin() + (i - lead_count)];
        if (!known->in_flow) known = nullptr;
      }
      const Size s = known ? Size{known->width, known->height} : child.wrap(for_children, m.content_width, child_avail);
      total = total.add(s.height);
      slots.push_back(ChildSlot{true, s.width, s.height});
    }
    out.child_slots = std::move(slots);
  }

  if (!height_given) {
    if (forced > 0) {
      // Each break adds a page; past a point the sum saturates.
      const Pt page = unbounded ? kUnboundedBreakPage : std::max(v, Pt::from_milli(1000));
      total = Pt::from_milli(__int128{total.to_milli()} + static_cast<__int128>(forced) * page.to_milli());
    }
    ch = total;
    bh = outer(ch);
  }
  if (detail::is_given_height(box_->max_height, unbounded, definite)) {
    const Pt d = max0(r(box_->max_height));
    if (border_box) {
      if (d < bh) {
        bh = d;
        ch = inner(d);
      }
    } else if (d < ch) {
      ch = d;
      bh = outer(d);
    }
  }
  if (detail::is_given_height(box_->min_height, unbounded, definite)) {
    const Pt e = max0(r(box_->min_height));
    if (border_box) {
      if (bh < e) {
        bh = e;
        ch = inner(e);
      }
    } else if (ch < e) {
      ch = e;
      bh = outer(e);
    }
  }

  out.margin_top = m.margin_top;
  out.margin_right = m.margin_right;
  out.margin_bottom = m.margin_bottom;
  out.margin_left = m.margin_left;
  out.border_top = m.border_top;
  out.border_right = m.border_right;
  out.border_bottom = m.border_bottom;
  out.border_left = m.border_left;
  out.padding_top = m.padding_top;
  out.padding_right = m.padding_right;
  out.padding_bottom = m.padding_bottom;
  out.padding_left = m.padding_left;
  out.content_width = m.content_width;
  out.border_box_width = m.border_box_width;
  out.content_height = ch;
  out.border_box_height = bh;
  out.margin_box_width = m.margin_left.add(m.border_box_width).add(m.margin_right);
  out.margin_box_height = m.margin_top.add(bh).add(m.margin_bottom);
  out.child_avail_height = child_avail;
  out.children_definite = height_given;

  ContainerLayoutSlot shared = std::move(made);
  layout_cache->with([&](ContainerLayoutSlot& slot) { slot = shared; });
  return shared;
}

Size ContainerFlowable::wrap(const LayoutContext& ctx, Pt available_width, Pt available_height) const {
  const std::shared_ptr<const ContainerLayout> l = layout_children(ctx, available_width, available_height);
  return Size{l->margin_box_width, l->margin_box_height};
}

// ---------------------------------------------------------------------------
// Preferred width and split

std::optional<Pt> ContainerFlowable::preferred_width() const {
  if (!detail::is_auto_width(box_->width) && box_->width.kind != Length::Kind::Inherit &&
      box_->width.kind != Length::Kind::Initial)
    return std::nullopt;
  Pt widest;
  for (const auto& child : children) {
    if (child->is_absolute()) continue;
    const auto w = child->preferred_width();
    if (!w) return std::nullopt;
    if (*w > widest) widest = *w;
  }
  return with_horizontal_edges(*box_, widest, font_size, root_font_size);
}

std::optional<Pt> ContainerFlowable::min_content_width() const {
  if (!detail::is_auto_width(box_->width) && box_->width.kind != Length::Kind::Inherit &&
      box_->width.kind != Length::Kind::Initial)
    return preferred_width();
  Pt widest;
  for (const auto& child : children) {
    if (child->is_absolute()) continue;
    widest = std::max(widest, child->min_content_width().value_or(Pt()));
  }
  return with_horizontal_edges(*box_, widest, font_size, root_font_size);
}

std::optional<SplitParts> ContainerFlowable::split(const LayoutContext& ctx, Pt a, Pt v) const {
  const BoxMetrics m = resolve_box_metrics(a);
  Pt room = v.sub(m.margin_top)
                .sub(m.margin_bottom)
                .sub(m.border_top)
                .sub(m.border_bottom)
                .sub(m.padding_top)
                .sub(m.padding_bottom);
  if (room <= Pt()) return std::nullopt;

  // A box whose given height (or minimum height) is taller than the room
  // is cut like a box without one: its children go to the parts as they
  // fit, and its height is shared, the first part filling the room and the
  // rest keeping what is left. Whole, it would be forced into the frame and
  // what lies past the frame's bottom lost.
  const bool unbounded = v >= kUnboundedHeight;
  const bool definite = ctx.percent_heights_definite;
  const bool height_given = detail::is_given_height(box_->height, unbounded, definite);
  const bool extent_given = height_given || detail::is_given_height(box_->min_height, unbounded, definite);
  const Pt box_content_height = extent_given ? layout_children(ctx, a, v)->content_height : Pt();
  const bool carry_height = extent_given && box_content_height > room;
  const Pt first_room = room;
  const LayoutContext for_children = ctx.with_percent_heights(height_given);

  // Where the cut falls. An absolutely positioned child goes with the
  // in-flow child before it (its static position lies after that one; the
  // first part when none precedes it), so each is drawn exactly once. The
  // first part holds the children before first_end (then the first piece of
  // a child cut in two), the rest the piece after it and the children from
  // rest_begin on: both are runs of this record's list, in order.
  using Piece = std::optional<std::shared_ptr<const Flowable>>;
  Piece first_piece, rest_piece;
  std::size_t first_end = children.size();
  std::size_t rest_begin = children.size();
  bool has_rest = false;
  bool cut = false;  // every later in-flow child belongs to the rest
  std::size_t first_flow = 0;
  // Where a cut before child `at` may fall: moved up over the children
  // that ask to stay with the next one (break-after or break-before
  // avoid), none when that reaches the first child, the box then being
  // moved on whole by its holder. An empty frame relaxes it.
  const auto allowed_cut = [&](std::size_t at) -> std::optional<std::size_t> {
    if (ctx.relaxed_line_rules) return at;
    for (std::size_t steps = 0; steps < children.size(); ++steps) {
      std::size_t previous = at;
      while (previous > 0 && children[previous - 1]->is_absolute()) --previous;
      if (previous == 0) return std::nullopt;
      --previous;
      if (!avoids_break_between(children[previous]->pagination().break_after) &&
          !avoids_break_between(children[at]->pagination().break_before)) {
        return at;
      }
      at = previous;
    }
    return std::nullopt;
  };
  bool refused = false;
  for (std::size_t index = 0; index < children.size(); ++index) {
    const auto& child = children[index];
    if (child->is_absolute()) continue;
    const auto rest_from = [&](std::size_t from) {
      first_end = index;
      rest_begin = from;
      has_rest = true;
    };
    // A cut before this child, where the break rules allow one.
    const auto cut_before = [&] {
      const std::optional<std::size_t> at = allowed_cut(index);
      if (!at) {
        refused = true;
        return;
      }
      first_end = *at;
      rest_begin = *at;
      has_rest = true;
    };
    if (cut) {
      rest_from(index);
      break;
    }
    const BreakProps props = child->pagination();
    if (forces_page(props.break_before) && first_flow > 0) {
      rest_from(index);
      break;
    }
    const Size s = child->wrap(for_children, m.content_width, room);
    // A child that avoids breaks inside and fits a page goes on whole.
    if (s.height > room && avoids_page_break(props.break_inside) && !ctx.relaxed_line_rules &&
        (!ctx.page_area || s.height <= ctx.page_area->height)) {
      if (first_flow == 0) return std::nullopt;
      cut_before();
      break;
    }
    if (s.height > room) {
      std::optional<SplitParts> pieces = child->split(for_children, m.content_width, room);
      bool usable = pieces && pieces->first && pieces->rest;
      // A first piece taller than the room (a child that cut itself after
      // an oversized first child of its own) is no cut here: the part would
      // not fit and its holder would refuse the whole split.
      if (usable && first_flow > 0 && pieces->first->wrap(for_children, m.content_width, room).height > room) usable = false;
      if (usable) {
        SplitParts& cut_child = *pieces;
        first_piece = std::shared_ptr<const Flowable>(std::move(cut_child.first));
        rest_piece = std::shared_ptr<const Flowable>(std::move(cut_child.rest));
        ++first_flow;
        rest_from(index + 1);
        break;
      }
      if (first_flow > 0) {
        cut_before();
        break;
      }
      // A first child that refuses a cut only for its break rules (orphans,
      // widows, boxes kept whole or together) cuts where its frame is
      // empty: refusing here lets the frame's holder decide.
      if (!ctx.relaxed_line_rules) {
        const std::optional<SplitParts> relaxed =
            child->split(for_children.with_relaxed_line_rules(), m.content_width, room);
        if (relaxed && relaxed->first && relaxed->rest) return std::nullopt;
      }
      // Neither fits nor splits, and it comes first: offer the cut after
      // it, so that what follows is not forced along with it.
      ++first_flow;
      cut = true;
      continue;
    }
    ++first_flow;
    if (forces_page(props.break_after)) {
      cut = true;
      continue;
    }
    room = room.sub(s.height);
  }
  if (refused) return std::nullopt;
  if (!carry_height && (first_flow == 0 || !has_rest)) return std::nullopt;

  // The sizes this record measured for its last layout at this width (the
  // paginator has just wrapped it), valid wherever a part offers its
  // children the same width and height. A part of a measured record passes
  // the measure on as it is; otherwise it is taken once from that layout,
  // over a list of this record's children of its own when they are a run
  // of a longer one.
  std::shared_ptr<const ChildSizeHint> hint = size_hint;
  if (hint && hint->children.items() != children.items()) hint = nullptr;
  ChildList base = children;
  ContainerLayoutSlot known;
  if (ContainerLayoutCache* cache = layout_cache.peek()) {
    auto found = cache->with([&](ContainerLayoutSlot& slot) {
      return slot && slot->key.width == a.to_milli() && slot->child_slots.size() == children.size() ? slot : nullptr;
    });
    if (found) known = std::move(*found);
  }
  if (known && !(hint && hint->content_width == known->content_width.to_milli() &&
                 hint->child_avail == known->child_avail_height.to_milli() &&
                 hint->children_definite == known->children_definite)) {
    if (!base.whole()) base = ChildList(ChildList::List(children.begin(), children.end()));
    hint = measured_children(base, known->child_slots, known->content_width, known->child_avail_height,
                             known->children_definite);
  }

  auto head = std::make_unique<ContainerFlowable>(clone_with_own_cache());
  auto tail = std::make_unique<ContainerFlowable>(clone_with_own_cache());
  head->children = base.sub(0, first_end, std::nullopt, std::move(first_piece));
  tail->children = base.sub(rest_begin, base.size(), std::move(rest_piece));
  tail->size_hint = hint;
  let_drawn_children_go(*tail);
  ContainerBox& head_box = head->edit_box();
  ContainerBox& tail_box = tail->edit_box();
  head_box.margin[2] = head_box.border_width[2] = head_box.padding[2] = Length::zero();
  tail_box.margin[0] = tail_box.border_width[0] = tail_box.padding[0] = Length::zero();
  head->break_props.break_before = style::BreakValue::Auto;
  head->break_props.break_after = style::BreakValue::Auto;
  tail->break_props.break_before = style::BreakValue::Auto;
  head->size_hint = hint;
  if (carry_height) {
    const bool border_box = box_->box_sizing == BoxSizing::BorderBox;
    const Pt left = detail::max0(box_content_height.sub(first_room));
    head_box.height = Length::points(border_box ? m.border_top.add(m.padding_top).add(first_room) : first_room);
    const Length rest_height = Length::points(border_box ? left.add(m.padding_bottom).add(m.border_bottom) : left);
    // The limits are in the shared height already. A rest whose height came
    // from its minimum may still grow with its content.
    head_box.min_height = head_box.max_height = tail_box.min_height = tail_box.max_height = Length::auto_();
    (height_given ? tail_box.height : tail_box.min_height) = rest_height;
  }
  return SplitParts{std::move(head), std::move(tail)};
}

}  // namespace qv::layout
