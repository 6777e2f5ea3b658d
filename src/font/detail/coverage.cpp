#include <algorithm>

#include "font/detail/face_impl.h"
#include "font/detail/runtime.h"

namespace qv::font::detail {

std::uint16_t Coverage::glyph(char32_t c) const {
  const auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                                   [](char32_t v, const Range& r) { return v < r.first; });
  if (it == ranges.begin()) return 0;
  const Range& r = *std::prev(it);
  return c <= r.last ? static_cast<std::uint16_t>(r.glyph + (c - r.first)) : std::uint16_t{0};
}

// Equal to asking cmap_glyph_index for every scalar value, but walks the
// character maps once to find the covered ones instead; only those are then
// looked up.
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
    // The lookup itself decides the glyph, so the table answers exactly as
    // cmap_glyph_index does.
    const auto g = cmap_glyph_index(face, code, choice);
    if (!g || *g == 0) continue;
    const auto c = static_cast<char32_t>(code);
    if (!out.ranges.empty()) {
      Coverage::Range& back = out.ranges.back();
      if (back.last + 1 == c && std::uint32_t{back.glyph} + (c - back.first) == *g) {
        back.last = c;
        continue;
      }
    }
    out.ranges.push_back({c, c, *g});
  }
  return out;
}

}  // namespace qv::font::detail
