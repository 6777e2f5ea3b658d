#include <algorithm>

#include "font/detail/be_bytes.h"
#include "font/detail/face_impl.h"
#include "font/detail/runtime.h"

namespace qv::font::detail {

namespace {

constexpr std::uint32_t kMaxScalar = 0x10FFFF;

bool is_surrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Hands on the scalar values of [first, last] (glyph ids running up by one
// from `glyph`), as at most two runs either side of the surrogates.
template <class Emit>
void emit_scalars(std::uint64_t first, std::uint64_t last, std::uint64_t glyph, Emit& emit) {
  last = std::min<std::uint64_t>(last, kMaxScalar);
  if (first > last) return;
  if (last < 0xD800 || first > 0xDFFF) {
    emit(static_cast<char32_t>(first), static_cast<char32_t>(last), glyph);
    return;
  }
  if (first < 0xD800) emit(static_cast<char32_t>(first), char32_t{0xD7FF}, glyph);
  if (last > 0xDFFF) {
    const std::uint64_t from = std::max<std::uint64_t>(first, 0xE000);
    emit(static_cast<char32_t>(from), static_cast<char32_t>(last), glyph + (from - first));
  }
}

// Segments: end codes, a pad, start codes, deltas, range offsets; a range
// offset points from its own slot into the glyph array. Each code is read
// as the parser's lookup answers it; anything the lookup would treat
// specially (order, overlap, the 0xFFFF offset, reads past the table,
// glyphs the face has not) gives up. Without kCodes only the segments are
// checked, glyph ids aside, and nothing is handed on.
template <bool kCodes = true, class Emit>
bool walk_format4(Bytes t, std::size_t at, std::uint32_t glyphs, Emit& emit) {
  const std::size_t seg_x2 = be_u16(t, at + 6);
  if (seg_x2 == 0 || seg_x2 % 2 != 0 || !in_bounds(t, at, 16 + 4 * seg_x2)) return false;
  const std::size_t ends = at + 14;
  const std::size_t starts = ends + seg_x2 + 2;
  const std::size_t deltas = starts + seg_x2;
  const std::size_t offsets = deltas + seg_x2;
  std::uint32_t next_free = 0;  // codes below are in earlier segments
  // Every array lies within the table, as checked above.
  const auto u16 = [&](std::size_t p) { return (std::uint32_t{t[p]} << 8) | t[p + 1]; };
  for (std::size_t i = 0; i < seg_x2 / 2; ++i) {
    const std::uint32_t end = u16(ends + 2 * i);
    const std::uint32_t start = u16(starts + 2 * i);
    const std::uint32_t delta = u16(deltas + 2 * i);
    const std::size_t offset_at = offsets + 2 * i;
    const std::uint32_t offset = u16(offset_at);
    if (start > end || start < next_free || offset == 0xFFFF) return false;
    next_free = end + 1;
    if (offset == 0 && !kCodes) continue;
    if (offset == 0) {
      // The glyphs run up by one from start + delta, modulo 0x10000: at
      // most two runs, the second from glyph 0, which maps nothing.
      std::uint32_t c = start;
      std::uint32_t g = (start + delta) & 0xFFFF;
      while (c <= end) {
        const std::uint32_t last = std::min(end, c + (0xFFFF - g));
        const std::uint32_t last_glyph = g + (last - c);
        if (last_glyph != 0 && last_glyph >= glyphs) return false;
        const std::uint32_t from = g == 0 ? c + 1 : c;
        if (from <= last) emit_scalars(from, last, g == 0 ? 1 : g, emit);
        c = last + 1;
        g = 0;
      }
      continue;
    }
    // The segment's glyph array, whole within the table.
    const std::size_t array = offset_at + offset;
    if (!in_bounds(t, array, 2 * std::size_t{end - start + 1})) return false;
    if (!kCodes) continue;
    for (std::uint32_t c = start; c <= end; ++c) {
      std::uint32_t g = u16(array + 2 * std::size_t{c - start});
      if (g != 0) g = (g + delta) & 0xFFFF;
      if (g == 0) continue;
      if (g >= glyphs) return false;
      if (!is_surrogate(c)) emit(static_cast<char32_t>(c), static_cast<char32_t>(c), g);
    }
  }
  return true;
}

// Groups of start code, end code and the start code's glyph, the glyphs
// running up by one. A group's codes whose glyphs the face lacks, or that
// are no scalar values, are not covered.
template <class Emit>
bool walk_format12(Bytes t, std::size_t at, std::uint32_t glyphs, Emit& emit) {
  const std::uint32_t groups = be_u32(t, at + 12);
  if (!in_bounds(t, at + 16, std::size_t{groups} * 12)) return false;
  std::uint64_t next_free = 0;
  // The groups lie within the table, as checked above.
  const auto u32 = [&](std::size_t p) {
    return (std::uint32_t{t[p]} << 24) | (std::uint32_t{t[p + 1]} << 16) | (std::uint32_t{t[p + 2]} << 8) | t[p + 3];
  };
  for (std::size_t i = 0; i < groups; ++i) {
    const std::size_t g = at + 16 + 12 * i;
    const std::uint32_t start = u32(g);
    const std::uint32_t end = u32(g + 4);
    const std::uint64_t glyph = u32(g + 8);
    if (start > end || start < next_free) return false;
    next_free = std::uint64_t{end} + 1;
    // Codes start + k with 0 < glyph + k < glyphs.
    if (glyph >= glyphs) continue;
    const std::uint64_t first = glyph == 0 ? std::uint64_t{start} + 1 : start;
    const std::uint64_t last = std::min<std::uint64_t>(end, start + (glyphs - 1 - glyph));
    emit_scalars(first, last, glyph + (first - start), emit);
  }
  return true;
}

// Walks the face's Unicode subtable when it alone decides the coverage.
template <class Emit>
bool walk_unicode_subtable(const FontFace& face, const UnicodeCmapChoice& choice, Emit& emit) {
  const FaceImpl& impl = face.impl();
  if (choice.subtable) return false;
  if (impl.unicode_charmap < 0) return true;
  const auto charmap = static_cast<std::size_t>(impl.unicode_charmap);
  if (charmap >= impl.charmap_offsets.size() || !impl.charmap_offsets[charmap]) return false;
  const std::size_t at = *impl.charmap_offsets[charmap];
  const std::uint32_t glyphs = face.glyph_count();
  switch (impl.charmap_format(impl.unicode_charmap)) {
    case 4: return walk_format4(impl.cmap_table, at, glyphs, emit);
    case 12: return walk_format12(impl.cmap_table, at, glyphs, emit);
    default: return false;
  }
}

// Adds a run of codes to the ranges, joining it to the last range when both
// codes and glyphs carry on from it.
void append_run(Coverage& out, char32_t first, char32_t last, std::uint64_t glyph) {
  if (!out.ranges.empty()) {
    Coverage::Range& back = out.ranges.back();
    if (back.last + 1 == first && std::uint64_t{back.glyph} + (first - back.first) == glyph) {
      back.last = last;
      return;
    }
  }
  out.ranges.push_back({first, last, static_cast<std::uint16_t>(glyph)});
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
    append_run(out, c, c, *g);
  }
  return out;
}

std::optional<Coverage> read_coverage(const FontFace& face, const UnicodeCmapChoice& choice) {
  Coverage out;
  auto emit = [&](char32_t first, char32_t last, std::uint64_t glyph) { append_run(out, first, last, glyph); };
  if (!walk_unicode_subtable(face, choice, emit)) return std::nullopt;
  return out;
}

Coverage make_coverage(const FontFace& face, const UnicodeCmapChoice& choice) {
  if (auto read = read_coverage(face, choice)) return std::move(*read);
  return compute_coverage(face, choice);
}

bool subtable_layout_plain(Bytes cmap, std::size_t at, long format) {
  auto none = [](char32_t, char32_t, std::uint64_t) {};
  switch (format) {
    case 4: return walk_format4<false>(cmap, at, 0, none);
    // With no glyphs every group is passed over once its order is checked.
    case 12: return walk_format12(cmap, at, 0, none);
    default: return false;
  }
}

std::optional<std::uint64_t> count_subtable_coverage(Bytes cmap, std::size_t at, long format, std::uint32_t glyphs) {
  std::uint64_t count = 0;
  auto emit = [&](char32_t first, char32_t last, std::uint64_t) { count += last - first + 1; };
  switch (format) {
    case 4: return walk_format4(cmap, at, glyphs, emit) ? std::optional(count) : std::nullopt;
    case 12: return walk_format12(cmap, at, glyphs, emit) ? std::optional(count) : std::nullopt;
    default: return std::nullopt;
  }
}

std::optional<std::uint64_t> count_coverage(const FontFace& face, const UnicodeCmapChoice& choice) {
  std::uint64_t count = 0;
  auto emit = [&](char32_t first, char32_t last, std::uint64_t) { count += last - first + 1; };
  if (!walk_unicode_subtable(face, choice, emit)) return std::nullopt;
  return count;
}

}  // namespace qv::font::detail
