// Drawing a table part: structure tags of the table, its header and body
// groups, rows and cells; row by row with the heights wrap counted; each
// cell's background, inset shadow, borders and content or text lines.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "canvas/decoration.h"
#include "layout/paragraph/decoration.h"
#include "layout/paragraph/paragraph_draw.h"
#include "layout/recorder.h"
#include "layout/table/table.h"
#include "layout/table/table_debug.h"
#include "paint/border.h"
#include "paint/shadow.h"
#include "util/ascii.h"
#include "util/utf8.h"

namespace qv::layout {
namespace {

Pt non_negative(Pt p) { return p < Pt() ? Pt() : p; }
// The product is formed in 128 bits, so a large count cannot overflow it before from_milli takes
// over.
Pt times(Pt p, std::uint64_t n) { return Pt::from_milli(__int128{p.to_milli()} * static_cast<__int128>(n)); }
Pt half(Pt d) { return d.div_int(2); }

// A missing language equals only another missing one. Case is ignored for ASCII letters, so
// "en-US" and "en-us" are the same.
bool same_language(const std::shared_ptr<const std::string>& a, const std::shared_ptr<const std::string>& b) {
  if (a == nullptr || b == nullptr) return a == b;
  return util::ascii_iequals(*a, *b);
}

// A tag's language: declared only where it differs from the parent's.
std::optional<std::string> declared_language(const std::shared_ptr<const std::string>& own,
                                             const std::shared_ptr<const std::string>& parent) {
  if (own == nullptr || same_language(own, parent)) return std::nullopt;
  return *own;
}

// The first cell speaks for its row. An empty row answers false, and draw then leaves it in the
// group that is open.
bool is_footer_row(const TableRow& row) { return !row.empty() && row.front().in_footer; }

// Tests the columns from up to but not including to, so an empty range gives false. draw_row
// relies on that to leave out the spacing after its last cell.
bool any_visible_column(const TableData& d, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (!d.column_collapsed(i)) return true;
  }
  return false;
}

// Copies of the row-height rule of the part (see table.cpp): a row as the
// part shows it.
Pt cached_row_height(const TableLayout& l, std::uint64_t lo, std::uint64_t hi, bool top_row_first, std::uint64_t f) {
  // Only collapsed borders make a row's height depend on its place in the part.
  if (!l.collapsed) return l.row_height(f);
  if (f == lo) {
    // A part of one row is both its first and its last. With rows 5 to 7 and no header above, row
    // 5 takes the first height, row 6 the plain one and row 7 the last; under a header row 5 takes
    // the plain height too.
    if (hi - lo == 1) return top_row_first ? l.row_single_height(f) : l.row_last_height(f);
    return top_row_first ? l.row_first_height(f) : l.row_height(f);
  }
  if (f + 1 == hi) return l.row_last_height(f);
  return l.row_height(f);
}

}  // namespace

// Draws the header rows, then the body rows from g.lo up to g.hi, with y moving down past each
// drawn row. The height passed in is ignored, since the rows bring their own. Tags have to nest:
// THead is closed before the first body group opens, and the last group before the outer tag.
void TableFlowable::draw(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt) const {
  const LayoutSpan span;
  const TableData& d = *data_;
  const bool tagged = tag_role_ != nullptr;
  if (tagged && tag_outer) canvas.begin_tag(*tag_role_, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true);

  const PartGeometry g = geometry(width);
  const Pt sx = g.spacing.sx;
  const Pt sy = g.spacing.sy;
  const TableLayout* layout = g.layout.get();

  if (table_debug_enabled()) {
    std::string widths;
    for (std::size_t i = 0; i < g.widths.size(); ++i) {
      if (i > 0) widths += ",";
      widths += format_pt3(g.widths[i]);
    }
    write_debug_line("[table.debug.draw] id=" + std::to_string(table_id_) + " data_ptr=" +
                     format_data_ptr(data_.get()) + " cols=" + std::to_string(g.columns) +
                     " avail_width_pt=" + format_pt3(width) + " col_widths_pt=[" + widths + "] body_rows=" +
                     std::to_string(body_end_ > body_start_ ? body_end_ - body_start_ : 0) +
                     " include_header=" + (include_header_ ? "true" : "false") + " x_pt=" + format_pt3(x) +
                     " y_pt=" + format_pt3(y) + "\n");
  }

  const bool has_body = g.visible_body > 0;
  const bool header_drawn = include_header_ && !d.header_rows.empty();
  // The spacing above the first row is added only if some row shows, so a part without visible
  // rows takes none.
  if ((header_drawn && g.visible_header > 0) || has_body) y = y.add(sy);

  if (header_drawn) {
    if (tagged) canvas.begin_tag("THead", std::nullopt, std::nullopt, table_id_, std::nullopt, true);
    const std::size_t count = d.header_rows.size();
    // The header rows' heights as the layout holds them (a cell covering
    // header rows is drawn over them); 0 where a row is measured here.
    std::vector<Pt> header_heights(count);
    for (std::size_t i = 0; layout && i < count && i < layout->header_heights.size(); ++i) {
      header_heights[i] = layout->header_heights[i];
    }
    // Whether a visible header row follows row i.
    std::vector<bool> visible_after(count, false);
    // Runs from the end, so each entry builds on the one after it. If only the last of three rows
    // is visible, rows 0 and 1 get true and row 2 false.
    for (std::size_t i = count; i-- > 1;) {
      visible_after[i - 1] = visible_after[i] || row_is_visible(d.header_rows[i]);
    }
    for (std::size_t i = 0; i < count; ++i) {
      const TableRow& row = d.header_rows[i];
      // Declared outside the branch because lines may view its cells, which must live until
      // draw_row returns.
      RowLayout computed;
      Pt h;
      std::span<const LineLayout> lines;
      // Under collapsed borders the last header row is laid out here when body rows follow, since
      // a row's height then depends on its neighbors in this part.
      const bool from_cache = layout && i < layout->header_heights.size() &&
                              !(layout->collapsed && i + 1 == count && g.hi > g.lo);
      if (from_cache) {
        h = layout->header_heights[i];
        lines = layout->header_cells.row(i);
      } else {
        computed = layout_rows_for_draw(i, row, g.widths);
        h = computed.height;
        lines = computed.cells;
      }
      // A row without height draws nothing, gets no tag and adds no spacing.
      if (h > Pt()) {
        draw_row(ctx, canvas, x, y, g.widths, sx, row, h, i, lines, sy,
                 std::span<const Pt>(header_heights).subspan(i + 1), i == 0);
        y = y.add(h);
        if (visible_after[i] || has_body) y = y.add(sy);
      }
    }
    if (tagged) canvas.end_tag();
  }

  // Footer rows stand last: TFoot follows TBody.
  bool in_footer = false;
  bool body_open = false;
  // Makes sure the wanted group is open: it does nothing if it already is, else closes the other
  // one first. The group opened last stays open until the end of draw.
  const auto open_group = [&](bool footer) {
    if (!tagged || (body_open && footer == in_footer)) return;
    if (body_open) canvas.end_tag();
    canvas.begin_tag(footer ? "TFoot" : "TBody", std::nullopt, std::nullopt, table_id_, std::nullopt, true);
    body_open = true;
    in_footer = footer;
  };
  // Body rows are numbered after the drawn header rows. The row layout and the collapsed borders
  // both get this number, so the two must agree.
  const std::size_t header_count = header_drawn ? d.header_rows.size() : 0;
  std::vector<bool> visible_after(g.hi - g.lo, false);
  // The same backward pass as for the header, shifted by g.lo. For rows 4 to 6, f = 7 fills entry
  // 1 by looking at row 6, and f = 6 fills entry 0 by looking at row 5.
  for (std::uint64_t f = g.hi; f > g.lo + 1; --f) {
    visible_after[f - 2 - g.lo] = visible_after[f - 1 - g.lo] || row_is_visible(d.body_row(f - 1));
  }
  // Every row's height first: a cell covering rows is drawn over those
  // below its own.
  const bool cached = layout && g.hi <= layout->body_row_count();
  std::vector<Pt> heights;
  if (cached) {
    heights.reserve(g.hi - g.lo);
    for (std::uint64_t f = g.lo; f < g.hi; ++f) heights.push_back(cached_row_height(*layout, g.lo, g.hi, header_count == 0, f));
  } else {
    heights = measured_body_heights(g);
  }
  for (std::uint64_t f = g.lo; f < g.hi; ++f) {
    const TableRow& row = d.body_row(f);
    const std::size_t index = header_count + static_cast<std::size_t>(f - g.lo);
    RowLayout computed;
    const Pt h = heights[f - g.lo];
    std::span<const LineLayout> lines;
    if (cached) {
      lines = layout->row_cells(f);
    } else {
      computed = layout_rows_for_draw(index, row, g.widths);
      lines = computed.cells;
    }
    // Has to come before the group and the metadata, so that a hidden row neither opens a group
    // nor leaves entries on the canvas.
    if (h <= Pt()) continue;
    // An empty row cannot tell its group, so it stays in the footer once that has begun.
    open_group(is_footer_row(row) || (row.empty() && in_footer));
    for (const MetaEntry& e : d.body_row_info(f)) canvas.meta(e.first, e.second);
    draw_row(ctx, canvas, x, y, g.widths, sx, row, h, index, lines, sy,
             std::span<const Pt>(heights).subspan(static_cast<std::size_t>(f - g.lo) + 1), f == g.lo);
    y = y.add(h);
    if (visible_after[f - g.lo]) y = y.add(sy);
  }
  if (tagged) {
    // A part without body rows still holds its (empty) body group.
    if (!body_open) open_group(false);
    canvas.end_tag();
    if (tag_outer) canvas.end_tag();
  }
  span.finish("layout.table.draw");
}

// Draws one row from left to right, with c as the next grid column and x as its left edge. For
// each cell it works out the box first, then paints background, inset shadow and borders, and the
// content last so that it lies on top. later_heights holds the rows below this one in the part,
// which cells spanning rows reach into.
void TableFlowable::draw_row(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, const std::vector<Pt>& widths, Pt spacing_x,
                             const TableRow& cells, Pt row_height, std::size_t row_index,
                             std::span<const LineLayout> row_lines, Pt spacing_y,
                             std::span<const Pt> later_heights, bool part_top) const {
  const TableData& d = *data_;
  const bool tagged = tag_role_ != nullptr;
  const std::shared_ptr<const std::string>& row_lang = cells.empty() ? tag_lang : cells.front().row_lang;
  if (tagged) {
    canvas.begin_tag("TR", std::nullopt, std::nullopt, table_id_, std::nullopt, true,
                     declared_language(row_lang, tag_lang));
  }
  const std::size_t n = std::max<std::size_t>(widths.size(), 1);
  const std::size_t columns = column_count();
  if (any_visible_column(d, 0, n)) x = x.add(spacing_x);

  std::size_t c = 0;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const TableCell& cell = cells[k];
    const std::size_t left_cols = c >= n ? 0 : n - c;
    // The span is cut to the columns left but stays at least 1, so c always moves on. With 4
    // columns, a cell at column 2 with colspan 5 covers 2; one at column 4 lies outside the grid,
    // counts no visible column and is skipped below.
    const std::size_t span = static_cast<std::size_t>(
        std::min<std::uint64_t>(effective_colspan(cell.colspan), std::max<std::size_t>(left_cols, 1)));
    const std::size_t end = c + span;
    std::uint64_t visible = 0;
    __int128 wm = 0;
    for (std::size_t i = c; i < end; ++i) {
      if (i < n && !d.column_collapsed(i)) ++visible;
      if (i < widths.size()) wm += widths[i].to_milli();
    }
    Pt w = Pt::from_milli(wm);
    // Spacing inside a span lies only between visible columns. Widths of 50, 0 (collapsed) and 70
    // with a spacing of 2 make 122, not 124.
    if (visible >= 2) w = w.add(times(spacing_x, visible - 1));
    const std::size_t start = c;
    c = end;
    if (visible == 0 || w <= Pt()) continue;

    // A cover is drawn only at the top of a part, for the rest of its
    // cell's box; its cell drew the box from the row it stands in.
    if (cell.span_cover && !part_top) {
      // The place is still passed over, or the cells to its right would move left into it.
      x = x.add(w);
      if (any_visible_column(d, end, n)) x = x.add(spacing_x);
      continue;
    }
    Pt box_height = row_height;
    // The box grows over the rows below, but not past the end of the part, and rows without height
    // add no spacing. A row of 20 spanning later heights 0 and 30 with a spacing of 2 gives 20 + 2
    // + 30 = 52.
    if (cell.row_span > 1) {
      const std::size_t below = std::min<std::size_t>(cell.row_span - 1, later_heights.size());
      for (std::size_t r = 0; r < below; ++r) {
        if (later_heights[r] > Pt()) box_height = box_height.add(spacing_y).add(later_heights[r]);
      }
    }
    const Pt fs = cell.font_size;
    const Pt rfs = cell.root_font_size;
    std::array<Pt, 4> pad;
    // Sides run top, right, bottom, left. All four are resolved against the cell's width, the top
    // and bottom ones too.
    for (std::size_t i = 0; i < 4; ++i) pad[i] = cell.padding[i].resolve(w, fs, rfs);
    CollapsedBorders b;
    if (separate_borders) {
      for (std::size_t i = 0; i < 4; ++i) {
        b.widths[i] = cell.border_widths[i].resolve(w, fs, rfs);
        b.colors[i] = cell.border_color;
      }
      b.styles = cell.border_styles;
    } else {
      // Collapsed borders depend on the cell's place in the part and the grid, so they are worked
      // out here and not read from the cell alone.
      b = collapsed_cell_borders(row_index, start, span, widths, columns, cell);
    }
    const Pt inset_left = pad[3].add(b.widths[3]);
    const Pt inset_right = pad[1].add(b.widths[1]);
    const Pt inset_top = pad[0].add(b.widths[0]);
    const Pt inset_bottom = pad[2].add(b.widths[2]);

    if (!cell.role.empty()) {
      // Block content tags its own pieces: the cell then only groups them,
      // so that no content belongs to two elements.
      canvas.begin_tag(cell.role, std::nullopt, cell.scope.as_optional(), table_id_,
                       start < 65536 ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(start)) : std::nullopt,
                       cell.content != nullptr, declared_language(cell.lang, row_lang),
                       static_cast<std::uint16_t>(std::min<std::size_t>(span, 65535)));
    }
    // Applies only to separate borders and cells without block content. Such a cell still gets its
    // tag and its place in the row; only its painting is left out.
    const bool hidden_empty = separate_borders && cell.empty_cells_hide && !cell.content &&
                              util::trim_unicode_white_space(cell.source_text()).empty();
    if (!hidden_empty) {
      // Covers only the box. The text below has its own switch, text_visible, and block content is
      // drawn either way.
      if (cell.visible) {
        const canvas::ScopedDecoration decoration(canvas);
        if (cell.background_color) {
          const canvas::ScopedAlpha alpha(canvas, cell.background_color->a);
          canvas.set_fill_color(cell.background_color->opaque());
          canvas.draw_rect(x, y, w, box_height);
        }
        if (cell.box_shadow && cell.box_shadow->inset && cell.box_shadow->alpha > 0.0f) {
          const style::ShadowSpec& s = *cell.box_shadow;
          // Limits the clip to the shadow, so that the borders and the content are not cut by it.
          canvas::ScopedSave save(canvas);
          canvas.clip_rect(x, y, w, box_height);
          paint::paint_inset_box_shadow(canvas, x, y, w, box_height, s.offset_x.resolve(w, fs, rfs),
                                        s.offset_y.resolve(box_height, fs, rfs),
                                        non_negative(s.spread.resolve(w, fs, rfs)),
                                        non_negative(s.blur_radius.resolve(w, fs, rfs)), std::min(s.alpha, 1.0f),
                                        s.color);
        }
        if (std::any_of(b.widths.begin(), b.widths.end(), [](Pt v) { return v > Pt(); })) {
          const paint::SideWidths sw{b.widths[0], b.widths[1], b.widths[2], b.widths[3]};
          // Top, bottom, left, right: where edges meet in a corner, the later one is drawn over
          // the earlier.
          for (std::size_t side : {0u, 2u, 3u, 1u}) {
            paint::paint_border_edge(canvas, static_cast<paint::BorderSide>(side), x, y, w, box_height, sw,
                                     b.colors[side], static_cast<std::uint8_t>(b.styles[side]));
          }
        }
      }
      // Padding and borders wider than the cell leave a width of zero, not a negative one.
      const Pt content_width = non_negative(w.sub(inset_left).sub(inset_right));
      const Pt avail_height = non_negative(box_height.sub(inset_top).sub(inset_bottom));
      if (cell.content) {
        const Size size = cell.content->wrap(cell_context(ctx), content_width, avail_height);
        // Kept within the room available, so the offsets below cannot become negative and tall
        // content starts at the top inset.
        const Pt ch = std::clamp(size.height, Pt(), avail_height);
        Pt top = y.add(inset_top);
        // 1 centers and 2 aligns to the bottom. With 100 pt of room and content of 40 the offsets
        // are 30 and 60.
        if (cell.vertical_align == 1) top = top.add(half(avail_height.sub(ch)));
        if (cell.vertical_align == 2) top = y.add(box_height).sub(inset_bottom).sub(ch);
        cell.content->draw(cell_context(ctx), canvas, x.add(inset_left), top, content_width, ch);
      } else {
        // Row layouts hold what shown_lines gave for this width.
        const TableCell::ShownLines shown = k < row_lines.size() && row_lines[k]
                                                ? cell.shown_of(row_lines[k], content_width)
                                                : cell.shown_lines(content_width);
        const std::span<const TextLine> lines = shown.lines();
        const Pt text_height =
            Pt::from_milli(__int128{cell.line_height.to_milli()} * static_cast<__int128>(lines.size()));
        const Pt content_top = y.add(inset_top);
        Pt top = content_top;
        if (cell.vertical_align == 1) top = top.add(half(avail_height.sub(text_height)));
        if (cell.vertical_align == 2) top = y.add(box_height).sub(inset_bottom).sub(text_height);
        // Text taller than its room would start above the box when centered or aligned to the
        // bottom. It is held at the top inset and runs over the lower edge instead.
        top = std::max(top, content_top);
        if (cell.text_visible) {
          canvas.set_fill_color(cell.style().color.opaque());
          canvas.set_font_size(cell.style().font_size);
          const font::FontRegistry* registry = cell.font_registry().get();
          const Pt lift = cell.glyph_lift();
          const std::vector<std::optional<std::string>> replaced =
              replaced_line_texts(lines, content_width, cell.style().hyphenate_character.value_or("-"),
                                  cell.style().direction == style::Direction::Rtl);
          // Levels over all the cell's lines, those of a part shown before included.
          const std::vector<LineLevels> levels =
              paragraph_line_levels(*shown.layout, cell.style().direction == style::Direction::Rtl);
          std::size_t at = std::min(shown.first, shown.layout->size());
          for (std::size_t i = 0; i < lines.size(); ++i) {
            const TextLine& line = lines[i];
            // A line without levels passes null, and draw_line then decides about bidi from the
            // line itself.
            const LineLevels* line_levels = at < levels.size() && !levels[at].levels.empty() ? &levels[at] : nullptr;
            ++at;
            // A line wider than the column counts as just as wide, so it starts at the left edge
            // under each alignment. In 100 pt, a line of 60 is moved by 20 when centered and by 40
            // when aligned right.
            const Pt lw = std::min(line.width, content_width);
            Pt offset;
            if (cell.text_align == 1) offset = half(non_negative(content_width.sub(lw)));
            if (cell.text_align == 2) offset = non_negative(content_width.sub(lw));
            const Pt lx = x.add(inset_left).add(offset);
            {
              const canvas::ScopedAlpha alpha(canvas, cell.style().color.a);
              // Marks where this line's drawing begins. One line can take many commands, and the
              // replacement text has to cover all of them.
              const std::size_t line_start = canvas.commands().size();
              cell.draw_line(canvas, lx, top.sub(lift), line.text, line_levels);
              if (replaced[i]) canvas.read_drawn_text_as(line_start, *replaced[i]);
            }
            draw_text_decorations(canvas, cell.style(), registry, lx, top.sub(lift), lw);
            top = top.add(cell.line_height);
          }
        }
      }
    }
    // Has to test the same condition as the begin_tag above, or the tags would no longer pair up.
    if (!cell.role.empty()) canvas.end_tag();
    x = x.add(w);
    // Spacing follows only if a visible column is still to come, so collapsed columns at the end
    // of the row add none.
    if (any_visible_column(d, end, n)) x = x.add(spacing_x);
  }
  if (tagged) canvas.end_tag();
}

}  // namespace qv::layout
