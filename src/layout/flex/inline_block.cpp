// The inline-block row: packing, drawing and splitting between rows.

#include "layout/flex/inline_block.h"

#include <algorithm>
#include <utility>

#include "layout/container/container.h"
#include "layout/flex/detail/flex_math.h"
#include "layout/paragraph/measure.h"
#include "util/utf8.h"

namespace qv::layout {
namespace {

using detail::flex_max0;

Pt row_start_height(const std::optional<Pt>& min_row_height) { return min_row_height.value_or(Pt()); }

}  // namespace

InlineItemAlign inline_item_align(style::VerticalAlign v) {
  using style::VerticalAlign;
  switch (v) {
    case VerticalAlign::Middle:
      return InlineItemAlign::Middle;
    case VerticalAlign::Bottom:
    case VerticalAlign::TextBottom:
    case VerticalAlign::Sub:
      return InlineItemAlign::Bottom;
    default:
      return InlineItemAlign::Top;
  }
}

InlineBlockItem InlineBlockItem::clone() const {
  InlineBlockItem copy{flowable, align};
  copy.text = text;
  copy.space_before = space_before;
  copy.space_after = space_after;
  copy.break_after = break_after;
  return copy;
}

namespace {

// A paragraph of another text in the style, fonts, role and settings of
// `source`.
std::unique_ptr<Paragraph> paragraph_like(const Paragraph& source, std::string text) {
  Paragraph out = Paragraph(std::move(text)).with_shared_style(source.shared_style());
  if (source.shared_run_fonts()) {
    out = std::move(out).with_resolved_fonts(source.font_registry(), source.shared_run_fonts());
  } else {
    out = std::move(out).with_font_registry(source.font_registry());
  }
  if (source.tag_role()) out = std::move(out).with_shared_tag(source.tag_role());
  out.break_props = source.break_props;
  out.preserve_spaces = source.preserve_spaces;
  out.no_wrap = source.no_wrap;
  out.break_long_words = source.break_long_words;
  out.text_align = source.text_align;
  out.text_align_last = source.text_align_last;
  return std::make_unique<Paragraph>(std::move(out));
}

// The words of a row: one line that never wraps, set from its left end.
std::shared_ptr<const Paragraph> row_words(const Paragraph& source, std::string_view text) {
  std::unique_ptr<Paragraph> words = paragraph_like(source, std::string(text));
  words->no_wrap = true;
  words->text_align = LineAlign::Left;
  words->text_align_last = std::nullopt;
  words->break_props = BreakProps{};
  return words;
}

const Paragraph* text_of(const InlineBlockItem& item) {
  return item.text ? dynamic_cast<const Paragraph*>(item.flowable.get()) : nullptr;
}

// The size a box takes in a row: its own width when narrower than the row
// (an inline block shrinks to its content), else the row's width.
Pt offered_width(const Flowable& box, Pt avail_width) {
  if (const std::optional<Pt> preferred = box.preferred_width()) {
    if (*preferred > Pt() && *preferred < avail_width) return *preferred;
  }
  return avail_width;
}

bool width_is_a_share(const Flowable& box) {
  const auto* container = dynamic_cast<const ContainerFlowable*>(&box);
  if (container == nullptr) return false;
  const style::Length& w = container->box().width;
  return w.kind == style::Length::Kind::Percent || (w.kind == style::Length::Kind::Calc && w.mix.percent != 0);
}

Size wrap_box(const LayoutContext& ctx, const Flowable& box, Pt avail_width) {
  return box.wrap(ctx, offered_width(box, avail_width), kUnboundedHeight);
}

// How far below the top of its line a text's baseline lies: the glyph box
// centred in the line height.
Pt text_baseline(const Paragraph& text) {
  return line_baseline(text.font_registry().get(), text.run_fonts(), text.style(), text.line_height());
}

// How far below its top a box's last line of text has its baseline: a
// paragraph's last line, or that of a box's last in-flow child that has
// one; nothing for other boxes (and clipped ones), whose bottom edge is
// their baseline.
std::optional<Pt> last_baseline(const LayoutContext& ctx, const Flowable& box, Pt width, int depth = 0) {
  if (depth > 64) return std::nullopt;
  if (const auto* text = dynamic_cast<const Paragraph*>(&box)) {
    const Pt line = text->line_height();
    if (line <= Pt()) return std::nullopt;
    const Pt height = text->wrap(ctx, width, kUnboundedHeight).height;
    const std::int64_t lines = std::max<std::int64_t>(height.to_milli() / line.to_milli(), 1);
    return Pt::from_milli(line.to_milli() * (lines - 1)).add(text_baseline(*text));
  }
  const auto* c = dynamic_cast<const ContainerFlowable*>(&box);
  if (c == nullptr || c->box().overflow == style::Overflow::Hidden) return std::nullopt;
  const ContainerLayout l = c->layout_children(ctx, width, kUnboundedHeight);
  Pt cursor = l.margin_top.add(l.border_top).add(l.padding_top);
  std::optional<Pt> found;
  for (std::size_t i = 0; i < c->children.size() && i < l.child_slots.size(); ++i) {
    const ChildSlot& slot = l.child_slots[i];
    if (!slot.in_flow) continue;
    if (const auto b = last_baseline(ctx, *c->children[i], l.content_width, depth + 1)) found = cursor.add(*b);
    cursor = cursor.add(slot.height);
  }
  return found;
}

// Top and Baseline (in a row without text) at the top, Middle centred, any
// other code at the bottom.
Pt vertical_offset(const InlineBlockPlacement& p, Pt row_height) {
  if (p.align == InlineItemAlign::Top || p.align == InlineItemAlign::Baseline) return Pt();
  if (p.align == InlineItemAlign::Middle) return row_height.sub(p.height).div_int(2);
  return row_height.sub(p.height);
}

bool is_space(char32_t c) { return c != U'\n' && util::is_unicode_white_space(c); }

}  // namespace

InlineBlockLayoutFlowable::InlineBlockLayoutFlowable(std::vector<InlineBlockItem> items_in,
                                                     std::optional<Pt> min_row_height_in)
    : min_row_height(min_row_height_in),
      items(std::move(items_in)),
      cache(std::make_shared<InlineBlockLayoutCache>()) {
  // An item without a box has nothing to lay out or draw.
  std::erase_if(items, [](const InlineBlockItem& item) { return item.flowable == nullptr; });
  // A text item is a paragraph, or it is a box like any other.
  for (InlineBlockItem& item : items) {
    if (item.text && dynamic_cast<const Paragraph*>(item.flowable.get()) == nullptr) item.text = false;
  }
}

InlineBlockLayout InlineBlockLayoutFlowable::layout_lines(const LayoutContext& ctx, Pt avail_width) const {
  const std::int64_t key = avail_width.to_milli();
  if (cache) {
    auto hit = cache->with([&](std::optional<InlineBlockLayout>& slot) -> std::optional<InlineBlockLayout> {
      if (slot && slot->width_key == key && slot->definite_key == ctx.percent_heights_definite) return *slot;
      return std::nullopt;
    });
    if (hit && *hit) return std::move(**hit);
  }

  InlineBlockLayout out;
  out.width_key = key;
  out.definite_key = ctx.percent_heights_definite;
  InlineBlockRow row;
  row.height = row_start_height(min_row_height);
  Pt cursor;
  bool row_has_text = false;
  // A collapsed space between the last thing on the row and the next.
  std::optional<Pt> pending_space;

  // Heights, vertical places and the horizontal alignment of the row just
  // filled. With text the row is a line: the text and the boxes on its
  // baseline share one baseline, as high above the row's bottom as the
  // deepest text reaches below it.
  const auto finish_row = [&](InlineBlockRow& r, Pt extent) {
    if (row_has_text) {
      Pt above, below, tallest, text_size;
      for (const InlineBlockPlacement& p : r.placements) {
        if (const Paragraph* text = text_of(items[p.item_index])) text_size = std::max(text_size, text->style().font_size);
      }
      // A box on the baseline stands on the baseline of its last line (its
      // bottom edge without one); a middle one has its centre half an
      // x-height (about a quarter of the font size) above the baseline.
      const Pt half_x = text_size.div_int(4);
      const auto rise = [&](const InlineBlockPlacement& p) {
        if (p.align == InlineItemAlign::Middle) return p.height.div_int(2).add(half_x);
        return last_baseline(ctx, *items[p.item_index].flowable, p.width).value_or(p.height);
      };
      for (const InlineBlockPlacement& p : r.placements) {
        if (const Paragraph* text = text_of(items[p.item_index])) {
          const Pt b = text_baseline(*text);
          above = std::max(above, b);
          below = std::max(below, text->line_height().sub(b));
        } else if (p.align == InlineItemAlign::Baseline || p.align == InlineItemAlign::Middle) {
          const Pt up = rise(p);
          above = std::max(above, up);
          below = std::max(below, p.height.sub(up));
        } else {
          tallest = std::max(tallest, p.height);
        }
      }
      r.height = std::max({r.height, above.add(below), tallest});
      for (InlineBlockPlacement& p : r.placements) {
        if (const Paragraph* text = text_of(items[p.item_index])) {
          p.y = above.sub(text_baseline(*text));
          p.words = row_words(*text, std::string_view(text->text()).substr(p.text_begin, p.text_end - p.text_begin));
        } else if (p.align == InlineItemAlign::Baseline || p.align == InlineItemAlign::Middle) {
          p.y = above.sub(rise(p));
        } else {
          p.y = vertical_offset(p, r.height);
        }
      }
    } else {
      for (InlineBlockPlacement& p : r.placements) p.y = vertical_offset(p, r.height);
    }
    if (text_align == LineAlign::Center || text_align == LineAlign::Right) {
      const Pt free_space = std::max(avail_width.sub(extent), Pt());
      const Pt shift = text_align == LineAlign::Center ? free_space.div_int(2) : free_space;
      for (InlineBlockPlacement& p : r.placements) p.x = p.x.add(shift);
    }
  };
  const auto close_row = [&] {
    finish_row(row, cursor);
    row.extent = cursor;
    out.height = out.height.add(row.height);
    out.width = std::max(out.width, cursor);
    out.rows.push_back(std::move(row));
    row = InlineBlockRow{};
    row.height = row_start_height(min_row_height);
    cursor = Pt();
    row_has_text = false;
    pending_space.reset();
  };
  // Where the next piece of width `width` goes, closing the row when it
  // does not fit (a first piece is placed even when wider than the row).
  const auto place = [&](Pt width, Pt gap_before) {
    if (row.placements.empty()) return Pt();
    Pt at = cursor.add(gap_before);
    if (pending_space) at = at.add(*pending_space);
    if (avail_width < at.add(width)) {
      close_row();
      return Pt();
    }
    return at;
  };

  for (std::size_t i = 0; i < items.size(); ++i) {
    const InlineBlockItem& item = items[i];
    const Paragraph* text = text_of(item);
    if (text == nullptr) {
      const Size s = wrap_box(ctx, *item.flowable, avail_width);
      const Pt at = place(s.width, gap);
      row.placements.push_back(InlineBlockPlacement{i, at, s.width, s.height, item.align, Pt(), 0, 0, nullptr});
      cursor = at.add(s.width);
      row.height = std::max(row.height, s.height);
      pending_space.reset();
      continue;
    }
    const std::string& t = text->text();
    const Pt space = text->measure_text(" ");
    const Pt line = text->line_height();
    if (item.space_before && !row.placements.empty()) pending_space = space;
    std::size_t pos = 0;
    while (pos < t.size()) {
      const util::Utf8Char c = util::decode_utf8(t, pos);
      if (c.code == U'\n') {
        // A hard break: the line ends; an empty line keeps its height.
        if (row.placements.empty()) {
          out.height = out.height.add(line);
          InlineBlockRow blank;
          blank.height = line;
          out.rows.push_back(std::move(blank));
        } else {
          close_row();
        }
        pos += c.length;
        continue;
      }
      if (is_space(c.code)) {
        if (!row.placements.empty()) pending_space = space;
        pos += c.length;
        continue;
      }
      // A piece ends at white space, a line feed or just after a hyphen
      // that offers a break, as a paragraph's words do.
      std::size_t end = pos;
      while (end < t.size()) {
        const util::Utf8Char d = util::decode_utf8(t, end);
        if (d.code == U'\n' || is_space(d.code)) break;
        end += d.length;
        if ((d.code == U'-' || d.code == 0x2010) && breaks_after_hyphen(t, end - d.length, d.length, d.code)) break;
      }
      const Pt width = text->measure_text(std::string_view(t).substr(pos, end - pos));
      const Pt at = place(width, Pt());
      InlineBlockPlacement* last = row.placements.empty() ? nullptr : &row.placements.back();
      if (last != nullptr && last->item_index == i && last->words == nullptr && at > Pt()) {
        last->text_end = end;
        last->width = at.add(width).sub(last->x);
      } else {
        InlineBlockPlacement p{i, at, width, line, InlineItemAlign::Baseline, Pt(), 0, 0, nullptr};
        p.text_begin = pos;
        p.text_end = end;
        row.placements.push_back(std::move(p));
      }
      cursor = at.add(width);
      row.height = std::max(row.height, line);
      row_has_text = true;
      pending_space.reset();
      pos = end;
    }
    if (item.space_after && !row.placements.empty()) pending_space = space;
    if (item.break_after && !row.placements.empty()) close_row();
  }
  if (!row.placements.empty()) close_row();

  if (cache) cache->with([&](std::optional<InlineBlockLayout>& slot) { slot = out; });
  return out;
}

Size InlineBlockLayoutFlowable::wrap(const LayoutContext& ctx, Pt avail_width, Pt) const {
  const LayoutSpan span;
  const InlineBlockLayout l = layout_lines(ctx, avail_width);
  detail::write_layout_counts("layout.inline.counts", {diag::PerfCount{"items", items.size()}});
  span.finish("layout.inline.wrap");
  return Size{std::min(l.width, avail_width), l.height};
}

void InlineBlockLayoutFlowable::draw(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height) const {
  const LayoutSpan span;
  const InlineBlockLayout l = layout_lines(ctx, width);
  Pt row_y = y;
  for (const InlineBlockRow& row : l.rows) {
    for (const InlineBlockPlacement& p : row.placements) {
      if (p.item_index >= items.size()) continue;
      const Flowable& box = p.words ? static_cast<const Flowable&>(*p.words) : *items[p.item_index].flowable;
      Pt offered = std::min(p.width, width);
      // A box whose width is a share of the row's (a percentage) is drawn in
      // the width it was measured in: offered only its own, it would take
      // its share of that a second time.
      if (!p.words && width_is_a_share(box)) offered = offered_width(box, width);
      box.draw(ctx, canvas, x.add(p.x), row_y.add(p.y), offered, std::min(p.height, height));
    }
    row_y = row_y.add(row.height);
  }
  span.finish("layout.inline.draw");
}

std::optional<Pt> InlineBlockLayoutFlowable::preferred_width() const {
  Pt sum;
  bool any = false;
  bool has_text = false;
  for (const InlineBlockItem& item : items) {
    if (item.flowable->is_absolute()) continue;
    if (text_of(item) != nullptr) {
      has_text = true;
      continue;
    }
    const std::optional<Pt> w = item.flowable->preferred_width();
    if (!w) return std::nullopt;
    if (any) sum = sum.add(flex_max0(gap));
    sum = sum.add(flex_max0(*w));
    any = true;
  }
  if (!has_text) return sum;
  // Laid out in a width nothing reaches, so only hard breaks end rows.
  constexpr Pt kNoLimit = Pt::from_milli(std::int64_t{1} << 50);
  return layout_lines(LayoutContext{}, kNoLimit).width;
}

std::optional<Pt> InlineBlockLayoutFlowable::min_content_width() const {
  Pt widest;
  for (const InlineBlockItem& item : items) {
    if (item.flowable->is_absolute()) continue;
    const std::optional<Pt> w = item.flowable->min_content_width();
    if (!w && text_of(item) == nullptr) return preferred_width();
    widest = std::max(widest, flex_max0(w.value_or(Pt())));
  }
  return widest;
}

FlowablePtr InlineBlockLayoutFlowable::clone_box() const {
  auto copy = std::make_unique<InlineBlockLayoutFlowable>(std::vector<InlineBlockItem>{}, min_row_height);
  copy->items.reserve(items.size());
  for (const InlineBlockItem& item : items) copy->items.push_back(item.clone());
  copy->break_props = break_props;
  copy->cache = cache;
  copy->gap = gap;
  copy->text_align = text_align;
  return copy;
}

std::unique_ptr<InlineBlockLayoutFlowable> InlineBlockLayoutFlowable::part(
    std::vector<InlineBlockItem> part_items) const {
  auto out = std::make_unique<InlineBlockLayoutFlowable>(std::move(part_items), min_row_height);
  out->break_props = break_props;
  out->gap = gap;
  out->text_align = text_align;
  return out;
}

// Between rows: the first part takes the items of the rows that fit, the
// rest the later items. When not even the first row fits, a row of one item
// is cut through that item; otherwise the cut after the first row is
// offered when more rows follow, so that they are not forced along with an
// oversized first row.
std::optional<SplitParts> InlineBlockLayoutFlowable::split(const LayoutContext& ctx, Pt avail_width, Pt avail_height) const {
  if (avail_height <= Pt() || items.empty()) return std::nullopt;
  const InlineBlockLayout l = layout_lines(ctx, avail_width);
  std::size_t fitting = 0;
  Pt used;
  for (const InlineBlockRow& row : l.rows) {
    if (used.add(row.height) > avail_height) break;
    used = used.add(row.height);
    ++fitting;
  }
  if (fitting >= l.rows.size()) return std::nullopt;

  std::vector<InlineBlockItem> first, rest;
  const auto parts = [&]() -> std::optional<SplitParts> {
    auto head = part(std::move(first));
    auto tail = part(std::move(rest));
    head->break_props.break_before = style::BreakValue::Auto;
    head->break_props.break_after = style::BreakValue::Auto;
    tail->break_props.break_before = style::BreakValue::Auto;
    return SplitParts{std::move(head), std::move(tail)};
  };
  // Before the first thing on a row; a text that runs on from the row
  // above is cut between its words there.
  const auto cut_before = [&](const InlineBlockRow& row) {
    const InlineBlockPlacement& at = row.placements.front();
    const std::size_t index = at.item_index;
    const InlineBlockItem& item = items[index];
    const Paragraph* text = text_of(item);
    // Nothing would stay before the cut (rows of hard breaks only).
    if (index == 0 && (text == nullptr || at.text_begin == 0)) return std::optional<SplitParts>{};
    for (std::size_t k = 0; k < index; ++k) first.push_back(items[k].clone());
    if (text != nullptr && at.text_begin > 0) {
      const std::string& t = text->text();
      InlineBlockItem head{paragraph_like(*text, t.substr(0, at.text_begin)), item.align};
      head.text = true;
      head.space_before = item.space_before;
      first.push_back(std::move(head));
      InlineBlockItem tail{paragraph_like(*text, t.substr(at.text_begin)), item.align};
      tail.text = true;
      tail.space_after = item.space_after;
      tail.break_after = item.break_after;
      rest.push_back(std::move(tail));
    } else {
      rest.push_back(item.clone());
    }
    for (std::size_t k = index + 1; k < items.size(); ++k) rest.push_back(items[k].clone());
    // The rest lays out at this width as the rows below the cut did: hand
    // it those rows, so that a long run cut page by page is not laid out
    // again from its start each time.
    const std::size_t first_row = static_cast<std::size_t>(&row - l.rows.data());
    InlineBlockLayout tail_layout;
    tail_layout.width_key = l.width_key;
    tail_layout.definite_key = l.definite_key;
    for (std::size_t r = first_row; r < l.rows.size(); ++r) {
      InlineBlockRow moved = l.rows[r];
      for (InlineBlockPlacement& p : moved.placements) {
        if (p.item_index == index && text != nullptr) {
          p.text_begin -= at.text_begin;
          p.text_end -= at.text_begin;
        }
        p.item_index -= index;
      }
      tail_layout.height = tail_layout.height.add(moved.height);
      tail_layout.width = std::max(tail_layout.width, moved.extent);
      tail_layout.rows.push_back(std::move(moved));
    }
    std::optional<SplitParts> out = parts();
    if (out) {
      if (const auto* tail = dynamic_cast<const InlineBlockLayoutFlowable*>(out->rest.get()); tail && tail->cache) {
        tail->cache->with([&](std::optional<InlineBlockLayout>& slot) { slot = std::move(tail_layout); });
      }
    }
    return out;
  };
  // Rows left empty by hard breaks hold nothing to cut before.
  const auto next_filled = [&](std::size_t r) {
    while (r < l.rows.size() && l.rows[r].placements.empty()) ++r;
    return r;
  };
  if (fitting > 0) {
    const std::size_t r = next_filled(fitting);
    if (r >= l.rows.size()) return std::nullopt;
    return cut_before(l.rows[r]);
  }

  const InlineBlockRow& head_row = l.rows.front();
  if (head_row.placements.size() == 1 && !head_row.placements.front().words) {
    const std::size_t index = head_row.placements.front().item_index;
    auto pieces = items[index].flowable->split(ctx, avail_width, avail_height);
    if (pieces && pieces->first && pieces->rest) {
      first.push_back(InlineBlockItem{std::move(pieces->first), items[index].align});
      rest.push_back(InlineBlockItem{std::move(pieces->rest), items[index].align});
      for (std::size_t k = index + 1; k < items.size(); ++k) rest.push_back(items[k].clone());
      return parts();
    }
  }
  const std::size_t r = next_filled(1);
  if (r >= l.rows.size()) return std::nullopt;
  return cut_before(l.rows[r]);
}

}  // namespace qv::layout
