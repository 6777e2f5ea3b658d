#include <algorithm>

#include "font/detail/face_impl.h"
#include "font/detail/runtime.h"

namespace qv::font::detail {

bool Coverage::covers(char32_t c) const {
  const auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                                   [](char32_t v, const auto& r) { return v < r.first; });
  return it != ranges.begin() && c <= std::prev(it)->second;
}

// Equal to asking cmap_glyph_index for every scalar value, but walks the
// character maps once instead.
Coverage compute_coverage(const FontFace& face, const UnicodeCmapChoice& choice) {
  const FaceImpl& impl = face.impl();
  constexpr std::uint32_t kMaxScalar = 0x10FFFF;
  std::vector<std::uint32_t> codes;
  if (impl.unicode_charmap >= 0) codes = impl.codes(impl.unicode_charmap, kMaxScalar);
  if (choice.subtable && *choice.subtable < impl.cmap_records.size()) {
    const int charmap = impl.cmap_records[*choice.subtable].charmap;
    for (std::uint32_t code : impl.codes(charmap, 0xF000 + kMaxScalar)) {
      if (code <= kMaxScalar) codes.push_back(code);
      if (code >= 0xF000) codes.push_back(code - 0xF000);
    }
  }
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  Coverage out;
  for (std::uint32_t code : codes) {
    if (code > kMaxScalar || (code >= 0xD800 && code <= 0xDFFF)) continue;
    const auto c = static_cast<char32_t>(code);
    if (!out.ranges.empty() && out.ranges.back().second + 1 == c) {
      out.ranges.back().second = c;
    } else {
      out.ranges.emplace_back(c, c);
    }
  }
  return out;
}

}  // namespace qv::font::detail
