#include <algorithm>

#include "font/detail/be_bytes.h"
#include "font/detail/face_impl.h"
#include "font/detail/runtime.h"

namespace qv::font::detail {

namespace {

constexpr std::uint32_t kMaxScalar = 0x10FFFF;

bool is_surrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Unicode scalar values in [first, last].
std::uint64_t scalars_in(std::uint32_t first, std::uint32_t last) {
  last = std::min(last, kMaxScalar);
  if (first > last) return 0;
  std::uint64_t n = std::uint64_t{last} - first + 1;
  const std::uint32_t lo = std::max<std::uint32_t>(first, 0xD800);
  const std::uint32_t hi = std::min<std::uint32_t>(last, 0xDFFF);
  if (lo <= hi) n -= hi - lo + 1;
  return n;
}

// Segments: end codes, a pad, start codes, deltas, range offsets; a range
// offset points from its own slot into the glyph array. Each code is
// counted as the parser's lookup answers it; anything the lookup would
// treat specially (order, overlap, the 0xFFFF offset, reads past the
// table, glyphs the face has not) gives up.
std::optional<std::uint64_t> count_format4(Bytes t, std::size_t at, std::uint32_t glyphs) {
  const std::size_t seg_x2 = be_u16(t, at + 6);
  if (seg_x2 == 0 || seg_x2 % 2 != 0 || !in_bounds(t, at, 16 + 4 * seg_x2)) return std::nullopt;
  const std::size_t ends = at + 14;
  const std::size_t starts = ends + seg_x2 + 2;
  const std::size_t deltas = starts + seg_x2;
  const std::size_t offsets = deltas + seg_x2;
  std::uint64_t count = 0;
  std::uint32_t next_free = 0;  // codes below are in earlier segments
  for (std::size_t i = 0; i < seg_x2 / 2; ++i) {
    const std::uint32_t end = be_u16(t, ends + 2 * i);
    const std::uint32_t start = be_u16(t, starts + 2 * i);
    const std::uint32_t delta = be_u16(t, deltas + 2 * i);
    const std::size_t offset_at = offsets + 2 * i;
    const std::uint32_t offset = be_u16(t, offset_at);
    if (start > end || start < next_free || offset == 0xFFFF) return std::nullopt;
    next_free = end + 1;
    for (std::uint32_t c = start; c <= end; ++c) {
      std::uint32_t g;
      if (offset == 0) {
        g = (c + delta) & 0xFFFF;
      } else {
        const std::size_t p = offset_at + offset + 2 * std::size_t{c - start};
        if (!in_bounds(t, p, 2)) return std::nullopt;
        g = be_u16(t, p);
        if (g != 0) g = (g + delta) & 0xFFFF;
      }
      if (g == 0) continue;
      if (g >= glyphs) return std::nullopt;
      if (!is_surrogate(c)) ++count;
    }
  }
  return count;
}

// Groups of start code, end code and the start code's glyph, the glyphs
// running up by one. A group's codes whose glyphs the face lacks, or that
// are no scalar values, are not covered.
std::optional<std::uint64_t> count_format12(Bytes t, std::size_t at, std::uint32_t glyphs) {
  const std::uint32_t groups = be_u32(t, at + 12);
  if (!in_bounds(t, at + 16, std::size_t{groups} * 12)) return std::nullopt;
  std::uint64_t count = 0;
  std::uint64_t next_free = 0;
  for (std::size_t i = 0; i < groups; ++i) {
    const std::size_t g = at + 16 + 12 * i;
    const std::uint32_t start = be_u32(t, g);
    const std::uint32_t end = be_u32(t, g + 4);
    const std::uint64_t glyph = be_u32(t, g + 8);
    if (start > end || start < next_free) return std::nullopt;
    next_free = std::uint64_t{end} + 1;
    // Codes start + k with 0 < glyph + k < glyphs.
    std::uint64_t first = start;
    if (glyph == 0) ++first;
    if (glyph + (end - start) >= glyphs) {
      if (glyph >= glyphs) continue;
      const std::uint64_t last = start + (glyphs - 1 - glyph);
      if (first <= last) count += scalars_in(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last));
      continue;
    }
    if (first <= end) count += scalars_in(static_cast<std::uint32_t>(first), end);
  }
  return count;
}

}  // namespace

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
    if (code > kMaxScalar || is_surrogate(code)) continue;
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

std::optional<std::uint64_t> count_coverage(const FontFace& face, const UnicodeCmapChoice& choice) {
  const FaceImpl& impl = face.impl();
  if (choice.subtable) return std::nullopt;
  if (impl.unicode_charmap < 0) return 0;
  const auto charmap = static_cast<std::size_t>(impl.unicode_charmap);
  if (charmap >= impl.charmap_offsets.size() || !impl.charmap_offsets[charmap]) return std::nullopt;
  const Bytes table(impl.cmap_table);
  const std::size_t at = *impl.charmap_offsets[charmap];
  const std::uint32_t glyphs = face.glyph_count();
  switch (impl.charmap_format(impl.unicode_charmap)) {
    case 4: return count_format4(table, at, glyphs);
    case 12: return count_format12(table, at, glyphs);
    default: return std::nullopt;
  }
}

}  // namespace qv::font::detail
