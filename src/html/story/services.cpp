/*
 * Stateless helpers that reduce a computed style's borders to per-side colours and one packed
 * word, and cut declared text into pairs, leaving the judgement of each piece to
 * parse_declared_pair.
 */
#include "html/story/services.h"

#include "html/story/item_ops.h"
#include "style/record/values.h"

namespace qv::html {

std::array<canvas::Color, 4> resolve_border_side_colors(const style::ComputedStyle& style,
                                                        canvas::Color default_color) {
  const canvas::Color base = style.border_color.value_or(default_color);
  return {style.border_top_color.value_or(base), style.border_right_color.value_or(base),
          style.border_bottom_color.value_or(base), style.border_left_color.value_or(base)};
}

std::uint32_t pack_border_styles(const style::ComputedStyle& style) {
  std::uint32_t word = 0;
  for (std::size_t side = 0; side < 4; ++side) {
    std::uint8_t code = style.border_style[side];
    // None (8) and Hidden (9) draw no line.
    if ((code & 0xFEu) == style::border_style_code::kNone) code = 0;
    // Masking the lowest bit lets one test catch both 8 and 9, so side codes 1, 8, 9, 2 pack to
    // 0x02000001.
    word |= static_cast<std::uint32_t>(code) << (8 * side);
  }
  return word;
}

std::vector<std::string> reversed_pieces(std::span<const std::string> pieces) {
  return std::vector<std::string>(pieces.rbegin(), pieces.rend());
}

std::optional<std::pair<std::string, std::string>> parse_key_value_pair(std::string_view piece) {
  return parse_declared_pair(piece);
}

KeyValuePairs parse_key_value_list(std::string_view text) {
  KeyValuePairs pairs;
  std::size_t start = 0;
  while (true) {
    const std::size_t semi = text.find(';', start);
    const std::string_view piece = text.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start);
    // A piece that gives no pair is skipped and the scan goes on.
    if (auto pair = parse_key_value_pair(piece)) pairs.push_back(std::move(*pair));
    if (semi == std::string_view::npos) break;
    // At most text.size(), so substr cannot throw; after a trailing ";" it yields one last empty
    // piece.
    start = semi + 1;
  }
  return pairs;
}

}  // namespace qv::html
