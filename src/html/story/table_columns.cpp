// Column specifications of an HTML table from its col and colgroup
// children, span and colspan counts, and the border readers the column,
// row and cell steps share.
#include <algorithm>
#include <string>

#include "html/story/match.h"
#include "html/story/services.h"
#include "html/story/table_build.h"
#include "html/story/tables.h"
#include "html/story/text_content.h"
#include "style/resolve/record_apply.h"

namespace qv::html {

// Expands each col and colgroup into as many entries as its span, so that entry n of the four
// parallel lists in ColumnLists describes grid column n. The table's direct children are styled in
// document order. A group with cols inside hands over to them: its record joins the ancestor
// chain, its style becomes their parent, and its border travels in a list apart from theirs. Span
// text that is missing, malformed, zero or too large for 64 bits counts as 1, so an element that
// is reached claims at least one column until the column limit is met.
std::uint64_t parse_span_value(std::optional<std::string_view> text) {
  if (!text) return 1;
  std::string_view s = trim_unicode_white_space(*text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return 1;
  std::uint64_t value = 0;
  bool saturated = false;
  for (const char c : s) {
    if (c < '0' || c > '9') return 1;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) {
      // Beyond 64 bits the text is no number at all.
      saturated = true;
      break;
    }
    value = value * 10 + digit;
  }
  if (saturated || value == 0) return 1;
  // Each spanned column adds entries to per-column lists: absurd spans
  // count as the largest span a table takes.
  return std::min<std::uint64_t>(value, layout::kMaxColspan);
}

namespace table_build {

// Calc terms are tested one by one because no font size is at hand to add them up: 2pt minus 1em
// counts as positive here, though it comes to -10pt at a 12pt font. Kinds without a case, such as
// Auto, give false.
bool length_is_positive(const style::Length& length) {
  using Kind = style::Length::Kind;
  switch (length.kind) {
    case Kind::Pt:
      return length.mix.pt > canvas::Pt();
    case Kind::Percent:
      return length.mix.percent > 0.0f;
    case Kind::Em:
      return length.mix.em > 0.0f;
    case Kind::Rem:
      return length.mix.rem > 0.0f;
    case Kind::Calc:
      return length.mix.pt > canvas::Pt() || length.mix.percent > 0.0f || length.mix.em > 0.0f ||
             length.mix.rem > 0.0f;
    default:
      return false;
  }
}

layout::SideStyles table_line_styles(const style::ComputedStyle& style) {
  layout::SideStyles out = layout::kSolidSides;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::uint8_t code = style.border_style[i];
    // The range test must come before the cast: codes from kNone up are not cast to a LineStyle
    // and fall back to Solid.
    out[i] = code < style::border_style_code::kNone ? static_cast<style::LineStyle>(code) : style::LineStyle::Solid;
  }
  return out;
}

layout::SideFlags hidden_sides(const style::ComputedStyle& style) {
  layout::SideFlags out{};
  for (std::size_t i = 0; i < 4; ++i) out[i] = style.border_style[i] == style::border_style_code::kHidden;
  return out;
}

// Empty means the style sets no length of its own. Zero and percentages do come back as values, so
// callers must not read a present width as a positive one. Row heights go through here too.
std::optional<style::Length> width_of(const style::Length& length) {
  using Kind = style::Length::Kind;
  if (length.kind == Kind::Auto || length.kind == Kind::Inherit || length.kind == Kind::Initial ||
      length.kind == Kind::NotSet) {
    return std::nullopt;
  }
  return length;
}

layout::ColumnBorderSpec column_border_from_style(const style::ComputedStyle& style) {
  layout::ColumnBorderSpec spec;
  const layout::SideFlags hidden = hidden_sides(style);
  bool draws = false;
  for (std::size_t i = 0; i < 4; ++i) draws = draws || length_is_positive(style.border_width[i]) || hidden[i];
  // A hidden side counts even at zero width, since in CSS's collapsed borders hidden suppresses
  // the borders it meets. With neither a positive width nor a hidden side, the untouched default
  // spec goes back and colors are not resolved.
  if (!draws) return spec;
  for (std::size_t i = 0; i < 4; ++i) spec.widths[i] = style.border_width[i];
  spec.colors = resolve_border_side_colors(style, style.color);
  spec.font_size = style.font_size;
  spec.root_font_size = style.root_font_size;
  spec.hidden = hidden;
  spec.styles = table_line_styles(style);
  return spec;
}

namespace {

// The font sizes travel with the width because em and rem lengths can't be resolved without them.
layout::ColumnWidthSpec width_spec(const style::ComputedStyle& style) {
  layout::ColumnWidthSpec spec;
  spec.width = width_of(style.width);
  spec.font_size = style.font_size;
  spec.root_font_size = style.root_font_size;
  return spec;
}

// Looks at direct children only and keeps document order, which becomes column order. Inside a
// group the flag is false, so a nested colgroup is passed over.
std::vector<NodeId> element_children_named(const Dom& dom, NodeId parent, bool with_colgroup) {
  std::vector<NodeId> out;
  for (NodeId child = dom.node(parent).first_child; child != kNoNode; child = dom.node(child).next_sibling) {
    if (!dom.is_element(child)) continue;
    const std::string_view name = dom.local_name(child);
    if (name == "col" || (with_colgroup && name == "colgroup")) out.push_back(child);
  }
  return out;
}

// The 1-based place of entry k among `count` siblings that the caller
// numbers itself; same-tag positions counted over `tags`.
SiblingPlace numbered_place(std::uint64_t position, std::uint64_t count, std::uint64_t type_position,
                            std::uint64_t type_count) {
  SiblingPlace place;
  place.position = position;
  place.sibling_count = std::max<std::uint64_t>(count, 1);
  place.type_position = type_position;
  place.type_count = type_count;
  return place;
}

// Grows the four lists together or not at all, so their sizes stay equal and the size of widths
// can stand for them all in full(). It holds a reference: the lists must outlive it.
class ColumnListBuilder {
 public:
  explicit ColumnListBuilder(ColumnLists& lists) : lists_(lists) {}

  bool full() const { return lists_.widths.size() >= layout::kMaxTableColumns; }

  void append(const layout::ColumnWidthSpec& width, const layout::ColumnBorderSpec& border,
              const layout::ColumnGroupBorderSpec& group, bool collapsed) {
    if (full()) return;
    lists_.widths.push_back(width);
    lists_.borders.push_back(border);
    lists_.group_borders.push_back(group);
    lists_.collapsed.push_back(collapsed);
  }

 private:
  ColumnLists& lists_;
};

// The index counts columns from 0 within the group. With a span of 3, index 0 is first and index 2
// is last (2 + 1 == 3); with a span of 1 the single entry is both.
layout::ColumnGroupBorderSpec group_entry(const layout::ColumnBorderSpec& group_border, std::uint64_t index,
                                          std::uint64_t group_span) {
  layout::ColumnGroupBorderSpec entry;
  if (!group_border.present()) return entry;
  entry.spec = group_border;
  entry.first_in_group = index == 0;
  entry.last_in_group = index + 1 == group_span;
  return entry;
}

}  // namespace

ColumnLists build_column_lists(NodeId table, const style::ComputedStyle& table_style, StoryWalkContext& ctx) {
  ColumnLists lists;
  ColumnListBuilder out(lists);
  const Dom& dom = ctx.dom;
  const style::CompiledStylesheet& sheet = ctx.stylesheet;
  const std::vector<NodeId> elements = element_children_named(dom, table, true);
  const auto total = static_cast<std::uint64_t>(elements.size());
  SiblingSnapshots records(sheet.has_sibling_selectors, sheet.names, elements.size());
  std::uint64_t cols_seen = 0;
  std::uint64_t groups_seen = 0;
  // Counted ahead because each record needs its type total when it is added. For a colgroup
  // followed by two cols, the last col gets position 3 of 3 and type position 2 of 2.
  const auto groups_total = static_cast<std::uint64_t>(std::count_if(
      elements.begin(), elements.end(), [&](NodeId e) { return dom.local_name(e) == "colgroup"; }));
  const std::uint64_t cols_total = total - groups_total;
  for (std::size_t k = 0; k < elements.size() && !out.full(); ++k) {
    const NodeId element = elements[k];
    const bool is_group = dom.local_name(element) == "colgroup";
    const std::uint64_t type_position = is_group ? ++groups_seen : ++cols_seen;
    style::MatchElement& record = records.add(
        dom, element, numbered_place(k + 1, total, type_position, is_group ? groups_total : cols_total));
    const std::unique_ptr<style::ComputedStyle> style_box =
        compute_style(ctx, record, table_style, dom.attribute(element, "style"));
    const style::ComputedStyle& style = *style_box;
    style::set_container_state(record, style);
    const bool collapsed = style.visibility == style::Visibility::Collapse;
    if (!is_group) {
      const std::uint64_t span = parse_span_value(dom.attribute(element, "span"));
      const layout::ColumnWidthSpec width = width_spec(style);
      const layout::ColumnBorderSpec border = column_border_from_style(style);
      // No early exit is needed: append drops entries once the lists are full, and the span is
      // capped.
      for (std::uint64_t i = 0; i < span; ++i) out.append(width, border, {}, collapsed);
      continue;
    }
    // Entered only after the group's own style is computed, so the group is not matched as its own
    // ancestor. It stays on the chain until this iteration ends, which covers the cols styled
    // below.
    ChainEntry entry(ctx, record);
    const layout::ColumnBorderSpec group_border = column_border_from_style(style);
    const std::vector<NodeId> cols = element_children_named(dom, element, false);
    if (cols.empty()) {
      // The group's own span is read only when it holds no col; otherwise the cols' spans decide.
      // The column border stays empty here, as the group's border goes into the group list.
      const std::uint64_t span = parse_span_value(dom.attribute(element, "span"));
      const layout::ColumnWidthSpec width = width_spec(style);
      for (std::uint64_t i = 0; i < span; ++i) out.append(width, {}, group_entry(group_border, i, span), collapsed);
      continue;
    }
    std::uint64_t group_span = 0;
    // Summed before any entry is made, since group_entry must know the total to mark the last
    // column.
    for (const NodeId col : cols) group_span += parse_span_value(dom.attribute(col, "span"));
    group_span = std::max<std::uint64_t>(group_span, 1);
    // A list of their own makes these cols siblings of one another, numbered from 1 within the
    // group.
    SiblingSnapshots col_records(sheet.has_sibling_selectors, sheet.names, cols.size());
    const auto col_total = static_cast<std::uint64_t>(cols.size());
    std::uint64_t p = 0;
    for (std::size_t j = 0; j < cols.size() && !out.full(); ++j) {
      const NodeId col = cols[j];
      style::MatchElement& col_record =
          col_records.add(dom, col, numbered_place(j + 1, col_total, j + 1, col_total));
      const std::unique_ptr<style::ComputedStyle> col_box =
          compute_style(ctx, col_record, style, dom.attribute(col, "style"));
      const style::ComputedStyle& col_style = *col_box;
      style::set_container_state(col_record, col_style);
      const std::uint64_t span = parse_span_value(dom.attribute(col, "span"));
      const layout::ColumnWidthSpec width = width_spec(col_style);
      const layout::ColumnBorderSpec border = column_border_from_style(col_style);
      // A collapsed group collapses its cols whatever their own visibility says.
      const bool col_collapsed = collapsed || col_style.visibility == style::Visibility::Collapse;
      for (std::uint64_t i = 0; i < span; ++i) {
        // p is the number of group columns before this col. With spans 2 and 3, the second col
        // starts at p = 2 and fills indexes 2 to 4, and 4 + 1 == 5 marks the group's last column.
        out.append(width, border, group_entry(group_border, p + i, group_span), col_collapsed);
      }
      p += span;  // spans are at most kMaxColspan each: no overflow
    }
  }
  return lists;
}

}  // namespace table_build

}  // namespace qv::html
