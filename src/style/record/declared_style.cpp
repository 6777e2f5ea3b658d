#include "style/record/declared_style.h"

#include <utility>

namespace qv::style {

namespace {

using OptText = std::optional<std::string>;

// Inset side i (0 top, 1 right, 2 bottom, 3 left) of a declared record.
struct InsetSlot {
  Length DeclaredStyle::*value;
  OptText DeclaredStyle::*raw;
  std::size_t flag;
};
constexpr InsetSlot kInsetSlots[4] = {
    {&DeclaredStyle::inset_top, &DeclaredStyle::inset_top_raw, revert_flag::kTop},
    {&DeclaredStyle::inset_right, &DeclaredStyle::inset_right_raw, revert_flag::kRight},
    {&DeclaredStyle::inset_bottom, &DeclaredStyle::inset_bottom_raw, revert_flag::kBottom},
    {&DeclaredStyle::inset_left, &DeclaredStyle::inset_left_raw, revert_flag::kLeft},
};

struct ColorSlot {
  StyleColor DeclaredStyle::*value;
  OptText DeclaredStyle::*raw;
};
// Physical sides top, right, bottom, left, then logical inline-start,
// inline-end, block-start, block-end (BoxSide 1..8).
constexpr ColorSlot kBorderColorSlots[8] = {
    {&DeclaredStyle::border_top_color, &DeclaredStyle::border_top_color_raw},
    {&DeclaredStyle::border_right_color, &DeclaredStyle::border_right_color_raw},
    {&DeclaredStyle::border_bottom_color, &DeclaredStyle::border_bottom_color_raw},
    {&DeclaredStyle::border_left_color, &DeclaredStyle::border_left_color_raw},
    {&DeclaredStyle::border_inline_start_color, &DeclaredStyle::border_inline_start_color_raw},
    {&DeclaredStyle::border_inline_end_color, &DeclaredStyle::border_inline_end_color_raw},
    {&DeclaredStyle::border_block_start_color, &DeclaredStyle::border_block_start_color_raw},
    {&DeclaredStyle::border_block_end_color, &DeclaredStyle::border_block_end_color_raw},
};

struct LogicalWidthSlot {
  Length DeclaredStyle::*value;
  std::optional<RawSideText> DeclaredStyle::*raw;
};
constexpr LogicalWidthSlot kLogicalWidthSlots[4] = {
    {&DeclaredStyle::border_inline_start_width, &DeclaredStyle::border_inline_start_width_raw},
    {&DeclaredStyle::border_inline_end_width, &DeclaredStyle::border_inline_end_width_raw},
    {&DeclaredStyle::border_block_start_width, &DeclaredStyle::border_block_start_width_raw},
    {&DeclaredStyle::border_block_end_width, &DeclaredStyle::border_block_end_width_raw},
};

// Side numbers 1..4 select one inset; 0 and anything above 4 all four.
template <class F>
void for_inset_sides(std::uint8_t side, F&& f) {
  if (side >= 1 && side <= 4) {
    f(kInsetSlots[side - 1]);
    return;
  }
  for (const InsetSlot& s : kInsetSlots) f(s);
}

}  // namespace

bool BoxSides::is_set() const {
  for (std::size_t i = 0; i < 4; ++i) {
    if (raw[i].has_value() || lengths[i].is_set()) return true;
  }
  return false;
}

bool is_empty(const DeclaredStyle& d) {
  // Constant after its thread-safe first initialisation.
  static const DeclaredStyle kEmpty = DeclaredStyle::empty();
  return d == kEmpty;
}

void commit_color_a(DeclaredStyle& d, StyleColor c) {
  d.color = c;
  d.color_raw.reset();
  d.revert_flags[revert_flag::kColor] = 0;
}

void commit_color_b(DeclaredStyle& d, StyleColor c) {
  d.background = c;
  d.background_raw.reset();
  d.revert_flags[revert_flag::kBackgroundColor] = 0;
}

void set_color_pending(DeclaredStyle& d, std::string text) {
  d.color = StyleColor{};
  d.color_raw = std::move(text);
  d.revert_flags[revert_flag::kColor] = 0;
}

void set_background_color_pending(DeclaredStyle& d, std::string text) {
  d.background = StyleColor{};
  d.background_raw = std::move(text);
  d.revert_flags[revert_flag::kBackgroundColor] = 0;
}

void set_width_pending(DeclaredStyle& d, std::string text) {
  d.width = Length::not_set();
  d.width_raw = std::move(text);
  d.revert_flags[revert_flag::kWidth] = 0;
}

void set_height_pending(DeclaredStyle& d, std::string text) {
  d.height = Length::not_set();
  d.height_raw = std::move(text);
  d.revert_flags[revert_flag::kHeight] = 0;
}

void set_box_shadow(DeclaredStyle& d, std::vector<ShadowSpec> shadows) {
  if (shadows.empty()) {
    d.box_shadow_first.reset();
  } else {
    d.box_shadow_first = shadows.front();
  }
  d.box_shadow = std::move(shadows);
  d.revert_flags[revert_flag::kBoxShadow] = 0;
}

void set_side_value(DeclaredStyle& d, std::uint8_t side, const Length& value) {
  if (!value.is_set()) return;
  for_inset_sides(side, [&](const InsetSlot& s) {
    d.*s.value = value;
    (d.*s.raw).reset();
    d.revert_flags[s.flag] = 0;
  });
}

void set_side_text(DeclaredStyle& d, std::uint8_t side, std::string text) {
  for_inset_sides(side, [&](const InsetSlot& s) {
    d.*s.value = Length::not_set();
    d.*s.raw = text;
    d.revert_flags[s.flag] = 0;
  });
}

void clear_revert_flag(DeclaredStyle& d, bool is_margin, std::string_view property) {
  const std::string_view group = is_margin ? "margin" : "padding";
  const std::size_t first = is_margin ? revert_flag::kMarginTop : revert_flag::kPaddingTop;
  if (property == group) {
    for (std::size_t i = 0; i < 4; ++i) d.revert_flags[first + i] = 0;
    return;
  }
  if (property.size() <= group.size() + 1 || property.substr(0, group.size()) != group ||
      property[group.size()] != '-') {
    return;
  }
  constexpr std::string_view kSides[4] = {"top", "right", "bottom", "left"};
  const std::string_view side = property.substr(group.size() + 1);
  for (std::size_t i = 0; i < 4; ++i) {
    if (side == kSides[i]) d.revert_flags[first + i] = 0;
  }
}

void set_revert_layer_a(DeclaredStyle& d) {
  d.text_decoration_color = StyleColor{};
  d.text_decoration_color_raw.reset();
  d.revert_flags[revert_flag::kTextDecorationColor] = 1;
}

void set_revert_layer_b(DeclaredStyle& d) {
  d.text_decoration_thickness = DecorationThickness{};
  d.text_decoration_thickness_raw.reset();
  d.revert_flags[revert_flag::kTextDecorationThickness] = 1;
}

void clear_border_color_side(DeclaredStyle& d, BoxSide side) {
  // Expand the whole-border colour first so that the other sides keep it.
  if (d.border_color.is_set()) {
    for (std::size_t i = 0; i < 4; ++i) {
      StyleColor& c = d.*kBorderColorSlots[i].value;
      if (!c.is_set()) c = d.border_color;
    }
    d.border_color = StyleColor{};
  }
  if (d.border_color_raw.has_value()) {
    OptText whole = std::move(d.border_color_raw);
    d.border_color_raw.reset();
    for (std::size_t i = 0; i < 3; ++i) {
      OptText& raw = d.*kBorderColorSlots[i].raw;
      if (!raw.has_value()) raw = *whole;
    }
    OptText& left = d.*kBorderColorSlots[3].raw;
    if (!left.has_value()) left = std::move(whole);
  }
  const auto code = static_cast<std::uint8_t>(side);
  auto reset = [&](const ColorSlot& s) {
    d.*s.value = StyleColor{};
    (d.*s.raw).reset();
  };
  if (code == 0) {
    for (std::size_t i = 0; i < 4; ++i) reset(kBorderColorSlots[i]);
  } else if (code <= 8) {
    reset(kBorderColorSlots[code - 1]);
  }
}

void clear_border_width_side(DeclaredStyle& d, BoxSide side) {
  const auto code = static_cast<std::uint8_t>(side);
  auto reset_physical = [&](std::size_t i) {
    d.border_width.lengths[i] = Length::not_set();
    d.border_width.raw[i].reset();
  };
  if (code == 0) {
    for (std::size_t i = 0; i < 4; ++i) reset_physical(i);
  } else if (code <= 4) {
    reset_physical(code - 1);
  } else if (code <= 8) {
    const LogicalWidthSlot& s = kLogicalWidthSlots[code - 5];
    d.*s.value = Length::not_set();
    (d.*s.raw).reset();
  }
}

}  // namespace qv::style
