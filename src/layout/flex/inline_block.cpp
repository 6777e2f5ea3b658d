// The inline-block row: packing, drawing and splitting between rows.

#include "layout/flex/inline_block.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "layout/container/container.h"
#include "layout/flex/detail/flex_math.h"
#include "layout/paragraph/bidi.h"
#include "layout/paragraph/measure.h"
#include "layout/paragraph/paragraph_draw.h"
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
  return InlineBlockItem{.flowable = flowable,
                         .align = align,
                         .text = text,
                         .space_before = space_before,
                         .space_after = space_after,
                         .break_after = break_after,
                         .raise = raise};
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
std::shared_ptr<const Paragraph> row_words(const Paragraph& source, std::string text) {
  std::unique_ptr<Paragraph> words = paragraph_like(source, std::move(text));
  words->no_wrap = true;
  words->text_align = LineAlign::Left;
  words->text_align_last = std::nullopt;
  words->break_props = BreakProps{};
  return words;
}

// The text a placement shows: its bytes, and for a cut at a soft hyphen
// those without soft hyphens and with the hyphenate character.
std::string placed_text(const Paragraph& text, const InlineBlockPlacement& p) {
  const std::string_view bytes = std::string_view(text.text()).substr(p.text->begin, p.text->end - p.text->begin);
  if (!p.soft_cut) return std::string(bytes);
  std::string out = without_soft_hyphens(bytes);
  if (p.hyphen) out.append(text.style().hyphenate_character.value_or("-"));
  return out;
}

// Where a placement starts in its item's text; 0 for a box.
std::size_t first_byte(const InlineBlockPlacement& p) { return p.text ? p.text->begin : 0; }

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
  const std::shared_ptr<const ContainerLayout> laid_out = c->layout_children(ctx, width, kUnboundedHeight);
  const ContainerLayout& l = *laid_out;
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

// Where a thing handed to the line breaker comes from: the item, the byte
// its text starts at in the item's text, and whether white space stood
// before it.
struct ThingSource {
  std::size_t item = 0;
  std::size_t offset = 0;
  bool spaced = false;
};

}  // namespace

InlineItems::InlineItems(std::vector<InlineBlockItem> items)
    : all_(std::make_shared<std::vector<InlineBlockItem>>(std::move(items))), from_(0), to_(all_->size()) {}

void InlineItems::push_back(InlineBlockItem item) {
  if (!all_ || all_.use_count() != 1 || to_ != all_->size()) {
    auto own = std::make_shared<std::vector<InlineBlockItem>>();
    own->reserve(size() + 1);
    for (const InlineBlockItem& i : *this) own->push_back(i.clone());
    all_ = std::move(own);
    from_ = 0;
    to_ = all_->size();
  }
  all_->push_back(std::move(item));
  ++to_;
}

InlineItems InlineItems::slice(std::size_t from, std::size_t to) const {
  InlineItems out = *this;
  out.from_ = from_ + std::min(from, size());
  out.to_ = from_ + std::min(std::max(from, to), size());
  return out;
}

InlineBlockLayoutFlowable::InlineBlockLayoutFlowable(std::vector<InlineBlockItem> items_in,
                                                     std::optional<Pt> min_row_height_in)
    : min_row_height(min_row_height_in), cache(std::make_shared<InlineBlockLayoutCache>()) {
  // An item without a box has nothing to lay out or draw.
  std::erase_if(items_in, [](const InlineBlockItem& item) { return item.flowable == nullptr; });
  // A text item is a paragraph, or it is a box like any other.
  for (InlineBlockItem& item : items_in) {
    if (item.text && dynamic_cast<const Paragraph*>(item.flowable.get()) == nullptr) item.text = false;
  }
  items = InlineItems(std::move(items_in));
}

std::string_view InlineBlockLayoutFlowable::item_text(std::size_t i) const {
  if (i >= items.size()) return {};
  const Paragraph* text = text_of(items[i]);
  if (text == nullptr) return {};
  std::string_view t = text->text();
  if (i + 1 == items.size() && text_to) t = t.substr(0, std::min(*text_to, t.size()));
  if (i == 0) t.remove_prefix(std::min(text_from, t.size()));
  return t;
}

namespace {

bool layout_matches(const InlineBlockLayout& l, const LayoutContext& ctx, Pt avail_width) {
  return l.width_key == avail_width.to_milli() && l.definite_key == ctx.percent_heights_definite &&
         l.page_area_key == ctx.page_area;
}

}  // namespace

Pt InlineBlockLayoutFlowable::RowRange::height() const {
  return layout ? layout->row_tops[end].sub(layout->row_tops[first]) : Pt();
}

Pt InlineBlockLayoutFlowable::RowRange::width() const {
  if (!layout) return Pt();
  if (end == layout->rows.size()) return layout->widest_from[first];
  Pt widest;
  for (std::size_t r = first; r < end; ++r) widest = std::max(widest, layout->rows[r].extent);
  return widest;
}

SharedInlineLayout InlineBlockLayoutFlowable::shared_layout(const LayoutContext& ctx, Pt avail_width) const {
  if (cache) {
    std::optional<SharedInlineLayout> hit = cache->with([&](SharedInlineLayout& slot) -> SharedInlineLayout {
      if (slot && layout_matches(*slot, ctx, avail_width)) return slot;
      return nullptr;
    });
    if (hit && *hit) return std::move(*hit);
  }
  SharedInlineLayout made = build_layout(ctx, avail_width);
  if (cache) cache->with([&](SharedInlineLayout& slot) { slot = made; });
  return made;
}

namespace {

// The running totals a part reads its height and width from: each row's
// top, and the widest row from each row on.
void index_rows(InlineBlockLayout& out) {
  out.row_tops.clear();
  Pt top;
  for (const InlineBlockRow& row : out.rows) {
    out.row_tops.push_back(top);
    top = top.add(row.height);
  }
  out.row_tops.push_back(top);
  out.widest_from.assign(out.rows.size() + 1, Pt());
  for (std::size_t r = out.rows.size(); r-- > 0;) out.widest_from[r] = std::max(out.widest_from[r + 1], out.rows[r].extent);
}

}  // namespace

InlineBlockLayoutFlowable::RowRange InlineBlockLayoutFlowable::rows_for(const LayoutContext& ctx, Pt avail_width) const {
  if (continued_.layout && layout_matches(*continued_.layout, ctx, avail_width)) return continued_;
  SharedInlineLayout l = shared_layout(ctx, avail_width);
  const std::size_t n = l->rows.size();
  return RowRange{std::move(l), 0, n};
}

InlineBlockLayout InlineBlockLayoutFlowable::layout_lines(const LayoutContext& ctx, Pt avail_width) const {
  const RowRange range = rows_for(ctx, avail_width);
  if (range.first == 0 && range.end == range.layout->rows.size()) return *range.layout;
  InlineBlockLayout out;
  out.width_key = range.layout->width_key;
  out.definite_key = range.layout->definite_key;
  out.page_area_key = range.layout->page_area_key;
  out.rows.assign(range.layout->rows.begin() + static_cast<std::ptrdiff_t>(range.first),
                  range.layout->rows.begin() + static_cast<std::ptrdiff_t>(range.end));
  out.width = range.width();
  out.height = range.height();
  index_rows(out);
  return out;
}

SharedInlineLayout InlineBlockLayoutFlowable::build_layout(const LayoutContext& ctx, Pt avail_width) const {
  InlineBlockLayout out;
  out.width_key = avail_width.to_milli();
  out.definite_key = ctx.percent_heights_definite;
  out.page_area_key = ctx.page_area;
  InlineBlockRow row;
  row.height = row_start_height(min_row_height);
  Pt cursor;
  bool row_has_text = false;

  // Heights, vertical places and the horizontal alignment of the row just
  // filled. With text the row is a line: the text and the boxes on its
  // baseline share one baseline, as high above the row's bottom as the
  // deepest text reaches below it.
  const auto finish_row = [&](InlineBlockRow& r, Pt extent) {
    if (row_has_text) {
      Pt above, below, tallest, text_size;
      for (const InlineBlockPlacement& p : r.placements) {
        if (const Paragraph* text = text_of(items.in_sequence(p.item_index))) text_size = std::max(text_size, text->style().font_size);
      }
      // A box on the baseline stands on the baseline of its last line (its
      // bottom edge without one); a middle one has its centre half an
      // x-height (about a quarter of the font size) above the baseline.
      const Pt half_x = text_size.div_int(4);
      const auto rise = [&](const InlineBlockPlacement& p) {
        if (p.align == InlineItemAlign::Middle) return p.height.div_int(2).add(half_x);
        const InlineBlockItem& item = items.in_sequence(p.item_index);
        return last_baseline(ctx, *item.flowable, p.width).value_or(p.height).add(item.raise);
      };
      for (const InlineBlockPlacement& p : r.placements) {
        if (const Paragraph* text = text_of(items.in_sequence(p.item_index))) {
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
        if (const Paragraph* text = text_of(items.in_sequence(p.item_index))) {
          p.y = above.sub(text_baseline(*text));
          p.text->words = row_words(*text, placed_text(*text, p));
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
    // A row is final here: it keeps no room to grow, which a long run of
    // pictures would otherwise hold for as long as its layout lives.
    row.placements.shrink_to_fit();
    out.rows.push_back(std::move(row));
    row = InlineBlockRow{};
    row.height = row_start_height(min_row_height);
    cursor = Pt();
    row_has_text = false;
  };
  // The row as things for the line breaker: a box is one thing, a text its
  // words, a line feed or a break after an item a forced break.
  std::vector<LineItem> things;
  std::vector<ThingSource> sources;
  std::vector<TextMeasurer> measurers(items.size());
  std::vector<Size> box_sizes(items.size());
  // The collapsed space since the last thing, as wide as a space of the
  // text it stood in.
  bool spaced = false;
  Pt space;
  const auto push = [&](LineItem thing, std::size_t index, std::size_t offset) {
    const bool before = thing.kind != LineItem::Kind::Break && spaced;
    if (thing.kind != LineItem::Kind::Break) spaced = false;
    sources.push_back(ThingSource{index, offset, before});
    things.push_back(thing);
  };
  for (std::size_t i = 0; i < items.size(); ++i) {
    const InlineBlockItem& item = items[i];
    const Paragraph* text = text_of(item);
    if (text == nullptr) {
      box_sizes[i] = wrap_box(ctx, *item.flowable, avail_width);
      LineItem thing;
      thing.kind = LineItem::Kind::Box;
      thing.width = box_sizes[i].width;
      thing.space_before = spaced ? gap.add(space) : gap;
      push(thing, i, 0);
      continue;
    }
    measurers[i] = text->text_measurer();
    const TextMeasurer& m = measurers[i];
    const std::string& t = text->text();
    const Pt space_width = m.measure(" ");
    const bool word_breaks = allows_word_breaks(text->style()) || text->break_long_words;
    const auto space_seen = [&] {
      spaced = true;
      space = space_width;
    };
    // A part of a split may hold only the end of its first text and the
    // start of its last; the white space and break at a cut belong to the
    // other part.
    std::size_t pos = i == 0 ? std::min(text_from, t.size()) : 0;
    const bool cut_after = i + 1 == items.size() && text_to.has_value();
    const std::size_t stop = cut_after ? std::clamp(*text_to, pos, t.size()) : t.size();
    if (item.space_before && pos == 0) space_seen();
    while (pos < stop) {
      const util::Utf8Char c = util::decode_utf8(t, pos);
      if (c.code == U'\n') {
        LineItem thing;
        thing.kind = LineItem::Kind::Break;
        thing.keep_empty_line = true;
        push(thing, i, pos);
        spaced = false;
        pos += c.length;
        continue;
      }
      if (is_space(c.code)) {
        space_seen();
        pos += c.length;
        continue;
      }
      std::size_t end = pos;
      while (end < stop) {
        const util::Utf8Char d = util::decode_utf8(t, end);
        if (d.code == U'\n' || is_space(d.code)) break;
        end += d.length;
      }
      LineItem thing;
      thing.text = std::string_view(t).substr(pos, end - pos);
      thing.width = m.measure(thing.text);
      thing.space_before = spaced ? space : Pt();
      thing.measurer = &m;
      thing.style = &text->style();
      thing.word_breaks = word_breaks;
      push(thing, i, pos);
      pos = end;
    }
    if (cut_after) continue;
    if (item.space_after) space_seen();
    if (item.break_after) {
      LineItem thing;
      thing.kind = LineItem::Kind::Break;
      push(thing, i, t.size());
      spaced = false;
    }
  }

  const std::vector<ItemLine> lines = break_item_lines(things, avail_width);
  // A row's text for bidirectional ordering: its pieces with a space
  // between, boxes standing for U+FFFC; `starts` receives each piece's offset.
  const auto row_text = [&](const ItemLine& line, std::vector<std::size_t>& starts) {
    std::string text;
    starts.clear();
    for (std::size_t k = 0; k < line.pieces.size(); ++k) {
      if (k > 0) text.push_back(' ');
      starts.push_back(text.size());
      const LineItem& thing = things[line.pieces[k].item];
      if (thing.kind == LineItem::Kind::Box) {
        text.append("\xEF\xBF\xBC");
      } else {
        text.append(piece_text(thing, line.pieces[k]));
      }
    }
    return text;
  };
  // The rows' levels are resolved over all of them, as a paragraph's lines
  // are, when a word needs it; the direction is that of the first text.
  std::vector<TextLine> rows_text;
  std::vector<std::vector<std::size_t>> rows_starts;
  std::vector<LineLevels> rows_levels;
  {
    std::optional<bool> first_rtl;
    bool needed = false;
    for (const LineItem& thing : things) {
      if (thing.kind != LineItem::Kind::Word || thing.style == nullptr) continue;
      if (!first_rtl) first_rtl = thing.style->direction == style::Direction::Rtl;
      if (*first_rtl || line_needs_bidi(thing.text, false)) {
        needed = true;
        break;
      }
    }
    if (needed) {
      rows_text.resize(lines.size());
      rows_starts.resize(lines.size());
      for (std::size_t l = 0; l < lines.size(); ++l) {
        rows_text[l].text = row_text(lines[l], rows_starts[l]);
        rows_text[l].after_hard_break = lines[l].after_hard_break;
      }
      rows_levels = paragraph_line_levels(rows_text, first_rtl.value_or(false));
    }
  }
  std::vector<Pt> widths;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const ItemLine& line = lines[l];
    const LineLevels* row_levels = l < rows_levels.size() && !rows_levels[l].levels.empty() ? &rows_levels[l] : nullptr;
    if (line.pieces.empty()) {
      // A hard break on an empty line: the line keeps its height.
      const Pt height = text_of(items[sources[*line.empty_break].item])->line_height();
      out.height = out.height.add(height);
      InlineBlockRow blank;
      blank.height = height;
      out.rows.push_back(std::move(blank));
      continue;
    }
    widths.clear();
    Pt natural;
    std::size_t gaps = 0;
    bool may_justify = false;
    // A row of a right-to-left text, or with right-to-left characters, is
    // ordered as its characters are, boxes standing for U+FFFC.
    bool rtl = false;
    bool bidi = row_levels != nullptr;
    bool direction_known = false;
    for (std::size_t k = 0; k < line.pieces.size(); ++k) {
      const LinePiece& piece = line.pieces[k];
      const LineItem& thing = things[piece.item];
      const ThingSource& source = sources[piece.item];
      Pt w = thing.width;
      if (thing.kind == LineItem::Kind::Word) {
        w = piece.width ? *piece.width : measurers[source.item].measure(piece_text(thing, piece));
        const style::TextStyle& style = text_of(items[source.item])->style();
        if (style.text_justify != style::TextJustify::None) may_justify = true;
        if (!direction_known) {
          rtl = style.direction == style::Direction::Rtl;
          direction_known = true;
          bidi = bidi || rtl;
        }
        if (!bidi && line_needs_bidi(thing.text, false)) bidi = true;
      }
      widths.push_back(w);
      if (k > 0) natural = natural.add(thing.space_before);
      if (k > 0 && source.spaced) ++gaps;
      natural = natural.add(w);
    }
    // Justified rows but the last of a paragraph spread the free space
    // over their spaces.
    const bool last = l + 1 == lines.size() || lines[l + 1].after_hard_break;
    Pt extra;
    const bool spread = text_align == LineAlign::Justify && !last && may_justify && gaps > 0 &&
                        natural < avail_width;
    if (spread) extra = avail_width.sub(natural).div_int(static_cast<std::int64_t>(gaps));
    // With the row's levels: for each placement, the piece it shows (part
    // of), whether it starts that piece, and its level.
    struct PlacedPiece {
      std::size_t piece;
      bool starts;
      unsigned char level;
    };
    std::vector<PlacedPiece> placed_piece;
    for (std::size_t k = 0; k < line.pieces.size(); ++k) {
      const LinePiece& piece = line.pieces[k];
      const LineItem& thing = things[piece.item];
      const ThingSource& source = sources[piece.item];
      const std::size_t i = source.item;
      Pt at = k == 0 ? Pt() : cursor.add(thing.space_before);
      if (spread && k > 0 && source.spaced) at = at.add(extra);
      if (thing.kind == LineItem::Kind::Box) {
        const Size size = box_sizes[i];
        row.placements.push_back(
            InlineBlockPlacement{.item_index = items.offset() + i, .x = at, .width = size.width, .height = size.height, .align = items[i].align});
        if (row_levels != nullptr) {
          const std::size_t from = rows_starts[l][k];
          placed_piece.push_back({k, true, from < row_levels->levels.size() ? row_levels->levels[from] : row_levels->levels.back()});
        }
        cursor = at.add(size.width);
        row.height = std::max(row.height, size.height);
        continue;
      }
      const Paragraph* text = text_of(items[i]);
      const Pt width = widths[k];
      const std::size_t begin = source.offset + piece.begin;
      const std::size_t end = source.offset + piece.end;
      InlineBlockPlacement* prev = row.placements.empty() ? nullptr : &row.placements.back();
      // Words of one text that follow each other on a row are drawn as one
      // piece, unless the row is spread or reordered.
      if (prev != nullptr && prev->item_index == items.offset() + i && prev->text && prev->text->words == nullptr && !prev->soft_cut && !piece.soft_cut &&
          !spread && !bidi) {
        prev->text->end = end;
        prev->width = at.add(width).sub(prev->x);
      } else if (row_levels != nullptr) {
        // The row's levels go with the piece; a piece whose characters
        // stand at several levels (digits and a comma after Hebrew) is set
        // as one placement per level run, each placed on its own.
        const std::string shown = piece_text(thing, piece);
        const std::size_t from = rows_starts[l][k];
        const std::vector<unsigned char>& all = row_levels->levels;
        const unsigned char* lv = from + shown.size() <= all.size() ? all.data() + from : nullptr;
        std::size_t a = 0;
        Pt run_at = at;
        do {
          std::size_t b = shown.size();
          if (lv != nullptr && !piece.soft_cut) {
            b = a + 1;
            while (b < shown.size() && lv[b] == lv[a]) ++b;
          }
          const bool whole = a == 0 && b == shown.size();
          const Pt run_width = whole ? width : measurers[i].measure(std::string_view(shown).substr(a, b - a));
          PlacedText shown_text{.begin = whole ? begin : begin + a, .end = whole ? end : begin + b};
          if (lv != nullptr) shown_text.levels = std::make_shared<const std::vector<unsigned char>>(lv + a, lv + b);
          row.placements.push_back(InlineBlockPlacement{.item_index = items.offset() + i,
                                                        .x = run_at,
                                                        .width = run_width,
                                                        .height = text->line_height(),
                                                        .text = std::move(shown_text),
                                                        .align = InlineItemAlign::Baseline,
                                                        .soft_cut = piece.soft_cut,
                                                        .hyphen = piece.hyphen});
          placed_piece.push_back({k, a == 0, lv != nullptr && a < shown.size() ? lv[a] : all[std::min(from, all.size() - 1)]});
          run_at = run_at.add(run_width);
          a = b;
        } while (a < shown.size());
        cursor = run_at;
        row.height = std::max(row.height, text->line_height());
        row_has_text = true;
        continue;
      } else {
        row.placements.push_back(InlineBlockPlacement{.item_index = items.offset() + i,
                                                      .x = at,
                                                      .width = width,
                                                      .height = text->line_height(),
                                                      .text = PlacedText{.begin = begin, .end = end},
                                                      .align = InlineItemAlign::Baseline,
                                                      .soft_cut = piece.soft_cut,
                                                      .hyphen = piece.hyphen});
      }
      cursor = at.add(width);
      row.height = std::max(row.height, text->line_height());
      row_has_text = true;
    }
    if (row_levels != nullptr && !row_levels->levels.empty() && placed_piece.size() == row.placements.size()) {
      // The placements and the gaps between pieces (each at the level of
      // the space that stands for it in the row's text) are set again from
      // the left in the row's visual order.
      struct Element {
        std::size_t placement;  // or none for a gap
        Pt width;
      };
      std::vector<Element> elements;
      std::vector<unsigned char> element_levels;
      constexpr std::size_t kGap = static_cast<std::size_t>(-1);
      const std::vector<unsigned char>& all = row_levels->levels;
      for (std::size_t j = 0; j < placed_piece.size(); ++j) {
        const std::size_t k = placed_piece[j].piece;
        if (j > 0 && placed_piece[j].starts) {
          const LinePiece& piece = line.pieces[k];
          Pt gap = things[piece.item].space_before;
          if (spread && sources[piece.item].spaced) gap = gap.add(extra);
          const std::size_t space = rows_starts[l][k] - 1;
          elements.push_back({kGap, gap});
          element_levels.push_back(space < all.size() ? all[space] : placed_piece[j].level);
        }
        elements.push_back({j, row.placements[j].width});
        element_levels.push_back(placed_piece[j].level);
      }
      std::vector<InlineBlockPlacement> placed;
      placed.reserve(row.placements.size());
      Pt x;
      for (std::size_t e : visual_order(element_levels)) {
        if (elements[e].placement != kGap) {
          placed.push_back(std::move(row.placements[elements[e].placement]));
          placed.back().x = x;
        }
        x = x.add(elements[e].width);
      }
      row.placements = std::move(placed);
      cursor = x;
    } else if (bidi && row.placements.size() == line.pieces.size()) {
      // One placement per piece: the line's text resolves the levels, and
      // the pieces are set again from the left in visual order, each gap
      // the one that stood before the later of the two in reading order.
      std::vector<std::size_t> starts;
      const std::vector<std::size_t> order =
          row_levels != nullptr ? visual_order(levels_at(rows_text[l].text, rtl, rows_starts[l], row_levels))
                                : visual_order(levels_at(row_text(line, starts), rtl, starts));
      if (order.size() == line.pieces.size()) {
        std::vector<InlineBlockPlacement> placed;
        placed.reserve(order.size());
        Pt x;
        for (std::size_t j = 0; j < order.size(); ++j) {
          const std::size_t k = order[j];
          if (j > 0) {
            const std::size_t later = std::max(order[j - 1], k);
            const LinePiece& piece = line.pieces[later];
            x = x.add(things[piece.item].space_before);
            if (spread && sources[piece.item].spaced) x = x.add(extra);
          }
          placed.push_back(std::move(row.placements[k]));
          placed.back().x = x;
          x = x.add(placed.back().width);
        }
        row.placements = std::move(placed);
        cursor = x;
      }
    }
    close_row();
  }

  index_rows(out);
  return std::make_shared<const InlineBlockLayout>(std::move(out));
}

Size InlineBlockLayoutFlowable::wrap(const LayoutContext& ctx, Pt avail_width, Pt) const {
  const LayoutSpan span;
  const RowRange rows = rows_for(ctx, avail_width);
  detail::write_layout_counts("layout.inline.counts", {diag::PerfCount{"items", items.size()}});
  span.finish("layout.inline.wrap");
  return Size{std::min(rows.width(), avail_width), rows.height()};
}

namespace {

bool drawn_here(const InlineItems& items, const InlineBlockPlacement& p) {
  return p.item_index >= items.offset() && p.item_index - items.offset() < items.size();
}

// What the text pieces of rows [first, end) read as where that differs from
// their glyphs, by row and placement: a word cut at soft hyphens reads whole
// from its first piece and as nothing from the pieces it goes on in. Pieces
// are taken in reading order, each a line of its bytes (without the drawn
// hyphen); a piece wider than the row reads as its text through its own
// paragraph. Empty when no piece is cut at a soft hyphen.
std::vector<std::vector<std::optional<std::string>>> piece_readings(const InlineBlockLayout& layout,
                                                                    std::size_t first, std::size_t end,
                                                                    const InlineItems& items) {
  std::vector<std::vector<std::optional<std::string>>> out;
  bool any = false;
  for (std::size_t r = first; r < end && !any; ++r) {
    for (const InlineBlockPlacement& p : layout.rows[r].placements) any = any || (p.words() && p.soft_cut && p.hyphen && drawn_here(items, p));
  }
  if (!any) return out;
  struct Where {
    std::size_t row, placement;
  };
  std::vector<Where> order;
  std::vector<TextLine> pieces;
  for (std::size_t r = first; r < end; ++r) {
    const std::vector<InlineBlockPlacement>& placed = layout.rows[r].placements;
    const std::size_t row_start = order.size();
    for (std::size_t k = 0; k < placed.size(); ++k) {
      if (placed[k].words() && drawn_here(items, placed[k])) order.push_back(Where{r, k});
    }
    // A reordered row is read in the order its text was written.
    std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(row_start), order.end(), [&](Where a, Where b) {
      const InlineBlockPlacement& pa = placed[a.placement];
      const InlineBlockPlacement& pb = placed[b.placement];
      return pa.item_index != pb.item_index ? pa.item_index < pb.item_index : pa.text->begin < pb.text->begin;
    });
  }
  pieces.reserve(order.size());
  for (const Where w : order) {
    const InlineBlockPlacement& p = layout.rows[w.row].placements[w.placement];
    const Paragraph* text = text_of(items.in_sequence(p.item_index));
    TextLine line;
    if (text != nullptr) line.text = std::string_view(text->text()).substr(p.text->begin, p.text->end - p.text->begin);
    line.soft_hyphen_break = p.soft_cut && p.hyphen;
    pieces.push_back(std::move(line));
  }
  std::vector<std::optional<std::string>> read = replaced_line_texts(pieces, Pt(), "", false);
  out.resize(end - first);
  for (std::size_t r = first; r < end; ++r) out[r - first].resize(layout.rows[r].placements.size());
  for (std::size_t i = 0; i < order.size(); ++i) out[order[i].row - first][order[i].placement] = std::move(read[i]);
  return out;
}

}  // namespace

void InlineBlockLayoutFlowable::draw(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height) const {
  const LayoutSpan span;
  const RowRange range = rows_for(ctx, width);
  const std::vector<std::vector<std::optional<std::string>>> readings =
      piece_readings(*range.layout, range.first, range.end, items);
  Pt row_y = y;
  for (std::size_t r = range.first; r < range.end; ++r) {
    const InlineBlockRow& row = range.layout->rows[r];
    for (std::size_t k = 0; k < row.placements.size(); ++k) {
      const InlineBlockPlacement& p = row.placements[k];
      if (!drawn_here(items, p)) continue;
      const Flowable& box = p.words() ? static_cast<const Flowable&>(*p.words()) : *items.in_sequence(p.item_index).flowable;
      Pt offered = std::min(p.width, width);
      // A box whose width is a share of the row's (a percentage) is drawn in
      // the width it was measured in: offered only its own, it would take
      // its share of that a second time.
      if (!p.words() && width_is_a_share(box)) offered = offered_width(box, width);
      const std::size_t drawn_from = canvas.commands().size();
      if (p.words() && p.text->levels) {
        p.words()->draw_with_levels(ctx, canvas, x.add(p.x), row_y.add(p.y), offered, std::min(p.height, height),
                                  *p.text->levels);
      } else {
        box.draw(ctx, canvas, x.add(p.x), row_y.add(p.y), offered, std::min(p.height, height));
      }
      if (!readings.empty() && readings[r - range.first][k]) canvas.read_drawn_text_as(drawn_from, *readings[r - range.first][k]);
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
  return rows_for(LayoutContext{}, kNoLimit).width();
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
  copy->items = items;
  copy->text_from = text_from;
  copy->text_to = text_to;
  copy->break_props = break_props;
  copy->cache = cache;
  copy->gap = gap;
  copy->text_align = text_align;
  copy->continued_ = continued_;
  return copy;
}

std::unique_ptr<InlineBlockLayoutFlowable> InlineBlockLayoutFlowable::part(InlineItems part_items) const {
  auto out = std::make_unique<InlineBlockLayoutFlowable>(std::vector<InlineBlockItem>{}, min_row_height);
  out->items = std::move(part_items);
  out->break_props = break_props;
  out->gap = gap;
  out->text_align = text_align;
  return out;
}

// Between rows: the first part takes the items of the rows that fit, the
// rest the later items, both as ranges of this row's items and rows (a text
// running on over the cut is shared, each part holding its own bytes of
// it). When not even the first row fits, a row of one item is cut through
// that item; otherwise the cut after the first row is offered when more
// rows follow, so that they are not forced along with an oversized first
// row.
std::optional<SplitParts> InlineBlockLayoutFlowable::split(const LayoutContext& ctx, Pt avail_width, Pt avail_height) const {
  if (avail_height <= Pt() || items.empty()) return std::nullopt;
  const RowRange range = rows_for(ctx, avail_width);
  const std::vector<InlineBlockRow>& rows = range.layout->rows;
  std::size_t fitting = range.first;
  Pt used;
  while (fitting < range.end && used.add(rows[fitting].height) <= avail_height) {
    used = used.add(rows[fitting].height);
    ++fitting;
  }
  if (fitting >= range.end) return std::nullopt;

  const auto finish = [&](std::unique_ptr<InlineBlockLayoutFlowable> head,
                          std::unique_ptr<InlineBlockLayoutFlowable> tail) -> std::optional<SplitParts> {
    head->break_props.break_before = style::BreakValue::Auto;
    head->break_props.break_after = style::BreakValue::Auto;
    tail->break_props.break_before = style::BreakValue::Auto;
    return SplitParts{std::move(head), std::move(tail)};
  };
  // Before the first thing on row `r`; a text that runs on from the row
  // above is cut between its words there.
  const auto cut_before = [&](std::size_t r) -> std::optional<SplitParts> {
    // The first thing in reading order (a reordered row is set in visual
    // order).
    const auto& placements = rows[r].placements;
    const InlineBlockPlacement& at = *std::min_element(
        placements.begin(), placements.end(), [](const InlineBlockPlacement& a, const InlineBlockPlacement& b) {
          return a.item_index != b.item_index ? a.item_index < b.item_index : first_byte(a) < first_byte(b);
        });
    const std::size_t index = at.item_index - items.offset();
    const Paragraph* text = text_of(items[index]);
    const std::size_t start = index == 0 ? text_from : 0;
    const bool mid_text = text != nullptr && first_byte(at) > start;
    // Nothing would stay before the cut (rows of hard breaks only).
    if (index == 0 && !mid_text) return std::nullopt;
    auto head = part(items.slice(0, mid_text ? index + 1 : index));
    head->text_from = text_from;
    if (mid_text) {
      head->text_to = first_byte(at);
    } else if (index == items.size()) {
      head->text_to = text_to;
    }
    head->continued_ = RowRange{range.layout, range.first, r};
    auto tail = part(items.slice(index, items.size()));
    tail->text_from = text != nullptr ? first_byte(at) : 0;
    tail->text_to = text_to;
    tail->continued_ = RowRange{range.layout, r, range.end};
    return finish(std::move(head), std::move(tail));
  };
  // Rows left empty by hard breaks hold nothing to cut before.
  const auto next_filled = [&](std::size_t r) {
    while (r < range.end && rows[r].placements.empty()) ++r;
    return r;
  };
  if (fitting > range.first) {
    const std::size_t r = next_filled(fitting);
    if (r >= range.end) return std::nullopt;
    return cut_before(r);
  }

  const InlineBlockRow& head_row = rows[range.first];
  if (head_row.placements.size() == 1 && !head_row.placements.front().words()) {
    const std::size_t index = head_row.placements.front().item_index - items.offset();
    auto pieces = items[index].flowable->split(ctx, avail_width, avail_height);
    if (pieces && pieces->first && pieces->rest) {
      std::vector<InlineBlockItem> first, rest;
      first.push_back(
          InlineBlockItem{.flowable = std::move(pieces->first), .align = items[index].align, .raise = items[index].raise});
      rest.push_back(
          InlineBlockItem{.flowable = std::move(pieces->rest), .align = items[index].align, .raise = items[index].raise});
      for (std::size_t k = index + 1; k < items.size(); ++k) rest.push_back(items[k].clone());
      auto head = part(InlineItems(std::move(first)));
      auto tail = part(InlineItems(std::move(rest)));
      if (index + 1 < items.size()) tail->text_to = text_to;
      return finish(std::move(head), std::move(tail));
    }
  }
  const std::size_t r = next_filled(range.first + 1);
  if (r >= range.end) return std::nullopt;
  return cut_before(r);
}

}  // namespace qv::layout
