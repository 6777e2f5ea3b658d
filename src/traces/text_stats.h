#pragma once
// Text samples for reports, token statistics of one text, and overlapping
// pairs of text draws on one page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "traces/text_draws.h"

namespace qv::traces {

struct TextTokenStats {
  std::uint64_t token_count = 0;
  std::uint64_t single_char_token_count = 0;
  std::uint64_t max_token_chars = 0;
  std::uint64_t char_count = 0;
  std::uint64_t alpha_char_count = 0;
  std::uint64_t whitespace_char_count = 0;
  std::uint64_t uppercase_char_count = 0;
  friend bool operator==(const TextTokenStats&, const TextTokenStats&) = default;
};

struct OverlapDrawRef {
  std::uint64_t index = 0;
  std::uint64_t command_index = 0;
  std::optional<std::string> top_role;
  std::string text;  // sample_text of the draw's text
};

struct TextOverlapSample {
  OverlapDrawRef a, b;
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
};

struct TextOverlaps {
  std::uint64_t count = 0;
  std::vector<TextOverlapSample> samples;  // the first four pairs (i, j), i < j
};

// At most 48 characters, control characters as spaces, "..." when cut.
std::string sample_text(std::string_view text);
TextTokenStats text_token_stats(std::string_view text);
TextOverlaps collect_text_overlap_samples(const std::vector<TextDraw>& draws);
TextOverlaps collect_text_overlap_samples(const PageDrawTable& table);

bool is_control_char(char32_t c);

// An axis-aligned rectangle by its edges, for the overlap sweep.
struct SweepBox {
  float x0, y0, x1, y1;
};
// The pairs (i, j), i < j, whose intersection is at least 1 x 1 pt and 4 pt^2,
// counted, with the first `keep` of them in (i, j) order. Boxes are swept
// along one axis so that only pairs whose ranges meet there are compared.
struct OverlapPairs {
  std::uint64_t count = 0;
  std::vector<std::pair<std::size_t, std::size_t>> first;
};
OverlapPairs count_overlapping_pairs(const std::vector<SweepBox>& boxes, std::size_t keep);

}  // namespace qv::traces
