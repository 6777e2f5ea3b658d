#include "layout/paginate/paginator.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <span>
#include <utility>

#include "layout/paragraph/paragraph.h"
#include "layout/positioned.h"
#include "style/record/enums.h"

namespace qv::layout {
namespace {

std::string shortest_points(Pt value) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value.to_f32(), std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

std::uint64_t saturating_inc(std::uint64_t v) {
  return v == std::numeric_limits<std::uint64_t>::max() ? v : v + 1;
}

// The rectangle the frames of a page cover; none without frames.
std::optional<canvas::Region> page_area(const std::vector<FrameState>& frames) {
  if (frames.empty()) return std::nullopt;
  Pt left = frames.front().frame.x, top = frames.front().frame.y;
  Pt right = left.add(frames.front().frame.width), bottom = top.add(frames.front().frame.height);
  for (const FrameState& f : frames) {
    left = std::min(left, f.frame.x);
    top = std::min(top, f.frame.y);
    right = std::max(right, f.frame.x.add(f.frame.width));
    bottom = std::max(bottom, f.frame.y.add(f.frame.height));
  }
  return canvas::Region{left, top, right.sub(left), bottom.sub(top)};
}

PlacementTrace base_trace(const FrameState& state) {
  PlacementTrace t;
  t.avail_width = state.frame.width;
  t.frame_x = state.frame.x;
  t.frame_y = state.frame.y;
  t.frame_width = state.frame.width;
  t.frame_height = state.frame.height;
  t.used_before = state.used;
  return t;
}

bool avoids_break(style::BreakValue v) {
  return v == style::BreakValue::Avoid || v == style::BreakValue::AvoidPage;
}

// Whether `next` keeps some of itself in `room` below a box: it fits whole,
// or (when it may break inside) cuts into a first part that fits.
bool keeps_something(const LayoutContext& ctx, const Flowable& next, Pt width, Pt room, Pt frame_height) {
  if (room <= Pt()) return false;
  const Size whole = next.wrap(ctx, width, room);
  if (whole.height <= room) return true;
  if (avoids_page_break(next.pagination().break_inside) && whole.height <= frame_height) return false;
  const std::optional<SplitParts> parts = next.split(ctx, width, room);
  if (!parts || !parts->first || !parts->rest) return false;
  const Size first = parts->first->wrap(ctx, width, room);
  return first.height > Pt() && first.height <= room;
}

// A box that asks to stay with the next one (break-after: avoid, or the
// next one's break-before: avoid) and fits below the frame's content, but
// whose next box would be parted from it at this frame's end: it moves on
// with it when the pair starts an empty frame together.
// Boxes that in turn ask to stay with theirs count with it (a heading
// after a heading): the first of the chain moves on with the rest.
bool moves_with_next(const LayoutContext& ctx, const FrameState& state, const Flowable& piece, const BreakProps& props,
                     std::span<const FlowablePtr> flow) {
  if (flow.empty() || state.used <= Pt()) return false;
  if (!avoids_break(props.break_after) && !avoids_break(flow.front()->pagination().break_before)) return false;
  const Frame& frame = state.frame;
  const Pt remaining = frame.height.sub(state.used);
  Pt height = piece.wrap(ctx, frame.width, remaining).height;
  if (height > remaining) return false;
  // The chain's links that fit whole after it; a short bound keeps a long
  // chain from being measured at every box.
  constexpr std::size_t kMaxChain = 16;
  std::size_t k = 0;
  while (k + 1 < flow.size() && k < kMaxChain) {
    const Flowable& link = *flow[k];
    if (!avoids_break(link.pagination().break_after) && !avoids_break(flow[k + 1]->pagination().break_before)) break;
    const Pt h = link.wrap(ctx, frame.width, remaining.sub(height)).height;
    if (height.add(h) > remaining) break;
    height = height.add(h);
    ++k;
  }
  const Flowable& next = *flow[k];
  if (keeps_something(ctx, next, frame.width, remaining.sub(height), frame.height)) return false;
  return keeps_something(ctx, next, frame.width, frame.height.sub(height), frame.height);
}

class Run {
 public:
  explicit Run(DocTemplate&& tpl)
      : tpl_(std::move(tpl)),
        canvas_(tpl_.page_templates.front().page_width, tpl_.page_templates.front().page_height) {
    ctx_.overflow = &overflow_;
  }

  util::Result<canvas::Document, engine::EngineError> go() {
    // The flow is the story's own list, its boxes moved to the front in
    // order: a story may hold one box per element, and a second list of
    // them would hold as many pointers again.
    std::vector<FlowablePtr>& flow = tpl_.flowables;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < flow.size(); ++i) {
      FlowablePtr& f = flow[i];
      if (!f) continue;
      if (f->is_fixed()) {
        (f->z_index() < 0 ? fixed_under_ : fixed_over_).push_back(std::move(f));
      } else if (f->is_absolute() && f->z_index() < 0) {
        abs_under_.push_back(std::move(f));
      } else {
        if (kept != i) flow[kept] = std::move(f);
        ++kept;
      }
    }
    flow.resize(kept);
    for (auto* list : {&fixed_under_, &fixed_over_, &abs_under_}) {
      std::stable_sort(list->begin(), list->end(),
                       [](const FlowablePtr& a, const FlowablePtr& b) { return a->z_index() < b->z_index(); });
    }
    start_page();

    std::uint64_t source_order = 0;
    // The boxes from `next` on wait; the ones before it are placed and gone.
    std::size_t next = 0;
    while (next < flow.size()) {
      FlowablePtr piece = std::move(flow[next++]);
      const std::span<const FlowablePtr> waiting = std::span<const FlowablePtr>(flow).subspan(next);
      if (piece->is_absolute()) {
        // Drawn over the page's flow, from where the next box of the flow
        // would start (its static position).
        if (frame_index_ >= frames_.size() && !frames_.empty()) {
          transition_to_next_page("frame_exhausted", frame_index_ - 1, piece->type_name(), piece->meta_entries(),
                                  source_order, 0);
        }
        Positioned p{std::move(piece), Pt(), Pt()};
        if (frame_index_ < frames_.size()) {
          p.x = frames_[frame_index_].frame.x;
          p.y = frames_[frame_index_].frame.y.add(frames_[frame_index_].used);
        } else if (ctx_.page_area) {
          p.x = ctx_.page_area->x;
          p.y = ctx_.page_area->y;
        }
        abs_over_.push_back(std::move(p));
        source_order = saturating_inc(source_order);
        continue;
      }
      std::uint64_t segment = 0;
      bool continuation = false;
      // Set once the piece's own forced break has moved it: a template whose
      // first frame has no room would otherwise send it to new pages for ever.
      bool moved_by_break = false;
      while (true) {
        if (page_ > kMaxDocumentPages) return too_many_pages();
        const std::string type_name(piece->type_name());
        const MetaEntries entries = piece->meta_entries();
        const BreakProps props = piece->pagination();

        if (!continuation && !moved_by_break && forces_page(props.break_before) &&
            (frame_index_ != 0 || placed_on_page_before_)) {
          transition_to_next_page("break_before_page", frame_index_, type_name, entries, source_order, segment);
          moved_by_break = true;
        }
        if (frame_index_ >= frames_.size()) {
          const std::uint64_t from = frame_index_ == 0 ? 0 : frame_index_ - 1;
          transition_to_next_page("frame_exhausted", from, type_name, entries, source_order, segment);
          if (frames_.empty()) return util::unexpected(engine::EngineError::no_page_template());
        }

        const bool is_last = frame_index_ + 1 == frames_.size();
        std::optional<std::string> message;
        if (is_last && !placed_on_page_before_) {
          const Frame& f = frames_[frame_index_].frame;
          message = unplaceable_message(type_name, piece->wrap(ctx_, f.width, f.height), f, props);
        }

        PlacementOutcome out;
        if (moves_with_next(ctx_, frames_[frame_index_], *piece, props, waiting)) {
          out.trace = base_trace(frames_[frame_index_]);
          out.trace.avail_height = frames_[frame_index_].frame.height.sub(frames_[frame_index_].used);
          out.result = PlacementResult::Overflow;
          out.trace.result = PlacementResult::Overflow;
          out.trace.reason = "avoid_break_after";
          out.next = std::move(piece);
        } else {
          out = place_in_frame(ctx_, frames_[frame_index_], std::move(piece), canvas_);
        }
        const bool has_next_frame = frame_index_ + 1 < frames_.size();
        if (out.result == PlacementResult::Placed) {
          if (tpl_.layout_events) {
            push_layout_event(canvas_, source_order, segment, type_name, entries, frame_index_, is_last,
                              placed_on_page_before_, out.trace, std::nullopt);
          }
          placed_on_page_before_ = true;
          if (forces_page(props.break_after)) {
            transition_to_next_page("break_after_page", frame_index_, type_name, entries, source_order, segment);
          }
          break;
        }
        if (out.result == PlacementResult::Split) {
          if (tpl_.layout_events) {
            push_layout_event(canvas_, source_order, segment, type_name, entries, frame_index_, is_last,
                              placed_on_page_before_, out.trace, std::nullopt);
          }
          push_move_event("flowable_split", has_next_frame, type_name, entries, source_order, segment);
          placed_on_page_before_ = true;
          piece = std::move(out.next);
          continuation = true;
          segment = saturating_inc(segment);
          ++frame_index_;
          continue;
        }
        const std::string_view decision = has_next_frame         ? "frame_advance"
                                          : placed_on_page_before_ ? "page_advance"
                                                                   : "fatal_unplaceable";
        if (tpl_.layout_events) {
          push_layout_event(canvas_, source_order, segment, type_name, entries, frame_index_, is_last,
                            placed_on_page_before_, out.trace, decision);
        }
        push_move_event("frame_overflow", has_next_frame, type_name, entries, source_order, segment);
        if (decision == "fatal_unplaceable") {
          std::string text = message.value_or(std::string());
          const Frame& f = frames_[frame_index_].frame;
          if (f.width <= Pt() || f.height <= Pt()) {
            // Nothing can ever fit: say why rather than blame the content.
            const PageTemplate& t = template_for(page_);
            text += "; the page area of " + t.name + " is empty: its margins leave no room on the " +
                    shortest_points(t.page_width) + "x" + shortest_points(t.page_height) + "pt page";
          }
          return util::unexpected(engine::EngineError::unplaceable(std::move(text)));
        }
        piece = std::move(out.next);
        ++frame_index_;
      }
      source_order = saturating_inc(source_order);
    }
    if (page_ > kMaxDocumentPages) return too_many_pages();
    finish_page();
    // Absolute content still running on gets pages of its own. Every piece
    // drawn either shrinks the rest or is drawn whole, so this ends.
    while (!carried_.empty()) {
      if (page_ >= kMaxDocumentPages) return too_many_pages();
      page_ = saturating_inc(page_);
      start_page();
      finish_page();
    }
    return std::move(canvas_).into_document();
  }

 private:
  static util::Unexpected<engine::EngineError> too_many_pages() {
    return util::unexpected(engine::EngineError::too_many_pages(kMaxDocumentPages));
  }

  const PageTemplate& template_for(std::uint64_t page) const {
    const std::size_t n = tpl_.page_templates.size();
    const std::uint64_t idx = std::min<std::uint64_t>(page - 1, n - 1);
    return tpl_.page_templates[static_cast<std::size_t>(idx)];
  }

  // A box without insets stands where the page's content starts.
  void draw_out_of_flow(const std::vector<FlowablePtr>& list) {
    const Size page = canvas_.page_size();
    const canvas::Region area = ctx_.page_area.value_or(canvas::Region{Pt(), Pt(), page.width, page.height});
    for (const FlowablePtr& f : list) f->draw(ctx_, canvas_, area.x, area.y, area.width, area.height);
  }

  void start_page() {
    const PageTemplate& t = template_for(page_);
    frames_.clear();
    for (const Frame& f : t.frames) frames_.push_back(FrameState{f, Pt()});
    // The page area ends with the lowest frame; without frames, the page.
    overflow_.bottom = frames_.empty() ? canvas_.page_size().height : Pt();
    for (const FrameState& f : frames_) overflow_.bottom = std::max(overflow_.bottom, f.frame.y.add(f.frame.height));
    ctx_.page_area = page_area(frames_);
    frame_index_ = 0;
    placed_on_page_before_ = false;
    if (t.on_page && *t.on_page) (*t.on_page)(canvas_, PageInfo{t.name, page_});
    canvas_.meta_str(kPageTemplateKey, t.name);
    draw_out_of_flow(fixed_under_);
    if (page_ == 1) draw_out_of_flow(abs_under_);
  }

  void finish_page() {
    std::stable_sort(abs_over_.begin(), abs_over_.end(), [](const Positioned& a, const Positioned& b) {
      return a.box->z_index() < b.box->z_index();
    });
    for (const Positioned& p : abs_over_) {
      const Size page = canvas_.page_size();
      const canvas::Region area = ctx_.page_area.value_or(canvas::Region{Pt(), Pt(), page.width, page.height});
      p.box->draw(ctx_, canvas_, p.x, p.y, area.width, area.height);
    }
    abs_over_.clear();
    draw_out_of_flow(fixed_over_);
    // What absolute boxes of the page before left over goes on at the top
    // of this page's area; what they leave now, on the next page.
    const Pt top = frames_.empty() ? Pt() : frames_.front().frame.y;
    const Pt height = overflow_.bottom.sub(top);
    for (const AbsoluteOverflow& piece : carried_) {
      draw_positioned_content(ctx_, canvas_, *piece.content, piece.x, top, piece.width, height);
    }
    carried_ = std::move(overflow_.pieces);
    overflow_.pieces.clear();
    canvas_.show_page();
  }

  void transition_to_next_page(std::string_view reason, std::uint64_t from_frame, std::string_view type_name,
                               const MetaEntries& entries, std::uint64_t source_order, std::uint64_t segment) {
    push_transition_event(canvas_, tpl_.debug_log, tpl_.doc_id,
                          TransitionEvent{page_, saturating_inc(page_), from_frame, 0, reason, type_name,
                                          source_order, segment},
                          entries);
    finish_page();
    page_ = saturating_inc(page_);
    start_page();
  }

  // A split or overflow: to the next frame of this page, or to frame 0 of
  // the next page (the page itself changes on the next turn of the loop).
  void push_move_event(std::string_view reason, bool has_next_frame, std::string_view type_name,
                       const MetaEntries& entries, std::uint64_t source_order, std::uint64_t segment) {
    TransitionEvent e{page_, has_next_frame ? page_ : saturating_inc(page_), frame_index_,
                      has_next_frame ? frame_index_ + 1 : 0, reason, type_name, source_order, segment};
    push_transition_event(canvas_, tpl_.debug_log, tpl_.doc_id, e, entries);
  }

  DocTemplate tpl_;
  canvas::Canvas canvas_;
  AbsoluteOverflowSink overflow_;
  // What the boxes of the page being laid out are offered besides room:
  // its page area, and the sink for absolute content running past it.
  LayoutContext ctx_;
  std::vector<AbsoluteOverflow> carried_;
  // An absolute box of the flow and its static position on its page.
  struct Positioned {
    FlowablePtr box;
    Pt x, y;
  };
  std::vector<FlowablePtr> fixed_under_, fixed_over_, abs_under_;
  std::vector<Positioned> abs_over_;  // of the page being filled
  std::vector<FrameState> frames_;
  std::uint64_t page_ = 1;
  std::size_t frame_index_ = 0;
  bool placed_on_page_before_ = false;
};

}  // namespace

std::string unplaceable_message(std::string_view type_name, Size wrapped, const Frame& frame,
                                const BreakProps& props) {
  std::string m(type_name);
  m += " size=" + shortest_points(wrapped.width) + "x" + shortest_points(wrapped.height) + "pt";
  m += " frame=" + shortest_points(frame.width) + "x" + shortest_points(frame.height) + "pt";
  m += " break_inside=";
  m += style::printed_name(props.break_inside);
  m += " break_before=";
  m += style::printed_name(props.break_before);
  m += " break_after=";
  m += style::printed_name(props.break_after);
  return m;
}

PlacementOutcome place_in_frame(const LayoutContext& ctx, FrameState& state, FlowablePtr flowable,
                                canvas::Canvas& canvas) {
  PlacementOutcome out;
  out.trace = base_trace(state);
  const Frame& frame = state.frame;
  const Pt remaining = frame.height.sub(state.used);
  if (remaining <= Pt()) {
    out.result = PlacementResult::Overflow;
    out.trace.result = PlacementResult::Overflow;
    out.trace.reason = "no_remaining_height";
    out.next = std::move(flowable);
    return out;
  }
  out.trace.avail_height = remaining;
  const BreakProps props = flowable->pagination();
  const Size size = flowable->wrap(ctx, frame.width, remaining);
  out.trace.wrapped_width = size.width;
  out.trace.wrapped_height = size.height;

  const Pt x = frame.x;
  const Pt y = frame.y.add(state.used);
  auto overflow = [&](std::string_view reason) {
    out.result = PlacementResult::Overflow;
    out.trace.result = PlacementResult::Overflow;
    out.trace.reason = reason;
    out.next = std::move(flowable);
    return std::move(out);
  };
  auto draw_box = [&](const Flowable& f, Pt w, Pt h) {
    f.draw(ctx, canvas, x, y, frame.width, remaining);
    canvas.meta_bbox(x, y, w, h);
    out.trace.bbox = BoxRect{x, y, w, h};
  };

  if (state.used > Pt() && avoids_page_break(props.break_inside) && size.height > remaining &&
      size.height <= frame.height) {
    return overflow("avoid_page_move");
  }
  if (size.height <= remaining) {
    draw_box(*flowable, size.width, size.height);
    state.used = state.used.add(size.height);
    out.result = PlacementResult::Placed;
    out.trace.result = PlacementResult::Placed;
    out.trace.reason = "fits_in_remaining_height";
    return out;
  }
  // A first part too tall for an empty frame, kept while a cut under the
  // relaxed line rules is tried: that one may fit where this one would be
  // cut off at the frame's end.
  std::optional<SplitParts> oversized;
  const auto try_split = [&](const LayoutContext& cut_ctx) -> bool {
    std::optional<SplitParts> parts = flowable->split(cut_ctx, frame.width, remaining);
    if (!parts || !parts->first || !parts->rest) {
      if (!oversized || !cut_ctx.relaxed_line_rules) return false;
      parts = std::move(oversized);
    }
    const Size first = parts->first->wrap(cut_ctx, frame.width, remaining);
    if (first.height > Pt() && first.height <= remaining) {
      draw_box(*parts->first, first.width, first.height);
      state.used = state.used.add(first.height);
      out.trace.reason = "split_to_fit";
    } else if (first.height > Pt() && state.used <= Pt() && !cut_ctx.relaxed_line_rules) {
      oversized = std::move(parts);
      return false;
    } else if (first.height > Pt() && state.used <= Pt()) {
      // A first part taller than an empty frame is still the best cut: take
      // it at full frame and go on with the rest, so that what follows the
      // oversized piece is not pushed off the page with it.
      draw_box(*parts->first, frame.width, remaining);
      state.used = frame.height;
      out.trace.reason = "forced_unsplittable_full_frame";
    } else {
      return false;
    }
    out.result = PlacementResult::Split;
    out.trace.result = PlacementResult::Split;
    out.next = std::move(parts->rest);
    return true;
  };
  if (try_split(ctx)) return out;
  if (state.used <= Pt()) {
    // Nowhere better to go: cut what kept its orphans and widows by not
    // cutting, rather than run it past the frame.
    if (try_split(ctx.with_relaxed_line_rules())) return out;
  }
  if (state.used > Pt()) return overflow("unsplittable_overflow");
  draw_box(*flowable, frame.width, remaining);
  state.used = frame.height;
  out.result = PlacementResult::Placed;
  out.trace.result = PlacementResult::Placed;
  out.trace.reason = "forced_unsplittable_full_frame";
  return out;
}

util::Result<canvas::Document, engine::EngineError> DocTemplate::build(DocTemplate tpl) {
  if (tpl.page_templates.empty()) return util::unexpected(engine::EngineError::no_page_template());
  return Run(std::move(tpl)).go();
}

}  // namespace qv::layout
