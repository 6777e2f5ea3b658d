/*
 * Writes keyword and integer texts for four properties into the style record. Each writer
 * normalises its text, decides on a value first and touches the record only once the whole text
 * has matched, so a refused text leaves both the value and the revert-layer flag as they were. The
 * flag is written together with the value, because a flag left over from an earlier declaration
 * would otherwise outlive it.
 */
#include "style/values/display.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "style/values/value_text.h"

namespace qv::style {

namespace {

using DisplayCode = DeclaredStyle::KeepsWide<Display>;

std::string normalized(std::string_view text) { return ascii_lowercase(trim_value(text)); }

// Synonyms share one code, so flow-root cannot be told from block afterwards. A two-word entry
// matches only in the spelling listed, with a single space.
std::optional<DisplayCode> display_code(std::string_view t) {
  struct Entry {
    std::string_view text;
    Display value;
  };
  static constexpr Entry kTable[] = {
      {"block", Display::Block},
      {"flow-root", Display::Block},
      {"inline", Display::Inline},
      {"inline-block", Display::InlineBlock},
      {"list-item", Display::ListItem},
      {"flow list-item", Display::ListItem},
      {"list-item flow", Display::ListItem},
      {"block list-item", Display::ListItem},
      {"list-item block", Display::ListItem},
      {"inline list-item", Display::InlineListItem},
      {"list-item inline", Display::InlineListItem},
      {"table", Display::Table},
      {"inline-table", Display::InlineTable},
      {"table-row-group", Display::TableRowGroup},
      {"table-header-group", Display::TableHeaderGroup},
      {"table-footer-group", Display::TableFooterGroup},
      {"table-row", Display::TableRow},
      {"table-cell", Display::TableCell},
      {"table-column-group", Display::TableColumnGroup},
      {"table-column", Display::TableColumn},
      {"table-caption", Display::TableCaption},
      {"flex", Display::Flex},
      {"inline-flex", Display::InlineFlex},
      {"grid", Display::Grid},
      {"inline-grid", Display::InlineGrid},
      {"none", Display::None},
      {"contents", Display::Contents},
  };
  for (const Entry& e : kTable) {
    if (e.text == t) return DisplayCode::of(e.value);
  }
  if (t == "inherit") return DisplayCode::inherit();
  if (t == "initial" || t == "unset" || t == "revert") return DisplayCode::initial();
  return std::nullopt;
}

}  // namespace

void apply_display_text(DeclaredStyle& d, std::string_view text) {
  if (const auto code = display_code(normalized(text))) {
    d.display = *code;
    d.revert_flags[revert_flag::kDisplay] = 0;
  }
}

void apply_visibility_text(DeclaredStyle& d, std::string_view text) {
  using Code = DeclaredStyle::KeepsWide<Visibility>;
  const std::string t = normalized(text);
  std::uint8_t flag = 0;
  Code code;
  // This is the one writer here that sets its flag to 1: the stored code is the default one, and
  // the flag carries the meaning.
  if (t == "revert-layer") {
    code = Code{};
    flag = 1;
  } else if (t == "visible") {
    code = Code::of(Visibility::Visible);
  } else if (t == "hidden" || t == "force-hidden") {
    code = Code::of(Visibility::Hidden);
  } else if (t == "collapse") {
    code = Code::of(Visibility::Collapse);
  } else if (t == "inherit" || t == "unset") {
    // visibility is inherited, so unset joins inherit; for display it joins initial.
    code = Code::inherit();
  } else if (t == "initial" || t == "revert") {
    code = Code::initial();
  } else {
    return;
  }
  d.visibility = code;
  d.revert_flags[revert_flag::kVisibility] = flag;
}

// The record has no inherit or initial code for position: initial, unset and revert are written as
// Static, the property's initial value, and inherit leaves the record unchanged.
void apply_position_text(DeclaredStyle& d, std::string_view text) {
  using Code = DeclaredStyle::NoWide<Position>;
  const std::string t = normalized(text);
  Position p;
  if (t == "static" || t == "initial" || t == "unset" || t == "revert") {
    p = Position::Static;
  } else if (t == "relative" || t == "sticky") {
    p = Position::Relative;  // sticky is laid out as relative
  } else if (t == "absolute") {
    p = Position::Absolute;
  } else if (t == "fixed") {
    p = Position::Fixed;
  } else {
    return;
  }
  d.position = Code::of(p);
  d.revert_flags[revert_flag::kPosition] = 0;
}

void apply_auto_integer_text(DeclaredStyle& d, std::string_view text) {
  const std::string t = normalized(text);
  std::optional<std::int32_t> value;
  if (t == "auto" || t == "initial" || t == "unset" || t == "revert") {
    value = 0;
  } else {
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
      negative = t[i] == '-';
      ++i;
    }
    // An empty text or a sign without digits ends here.
    if (i == t.size()) return;
    // Accumulated as a negative magnitude so that -2147483648 fits; a digit
    // run beyond the range stops at once.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; i < t.size(); ++i) {
      if (t[i] < '0' || t[i] > '9') return;
      magnitude = magnitude * 10 + (t[i] - '0');
      // The limit is 2147483648, so the magnitude stays far inside 64 bits and a long run of
      // digits cannot overflow it.
      if (magnitude > kLimit) return;
    }
    const std::int64_t v = negative ? -magnitude : magnitude;
    // A positive 2147483648 passes the loop and is refused here; with a minus sign it is the
    // smallest 32-bit value and is kept.
    if (v > std::numeric_limits<std::int32_t>::max()) return;
    value = static_cast<std::int32_t>(v);
  }
  d.z_index = value;
  d.revert_flags[revert_flag::kZIndex] = 0;
}

}  // namespace qv::style
