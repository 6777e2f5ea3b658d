#include "font/detail/kern_table.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <optional>

#include "font/detail/be_bytes.h"

namespace qv::font::detail {

namespace {

// Real fonts carry a handful of subtables; the cap bounds the 224 x 224 pair
// lookups made per font at registration.
constexpr std::size_t kMaxSubtables = 64;

// The number of format 0 pairs that can be read. The pair count wins over
// the subtable length, which overflows 16 bits in large version 0 tables;
// only pairs that fit in the table are read.
std::size_t format0_count(const KernSubtable& sub) {
  const Bytes b = sub.bytes;
  const std::size_t pairs_at = sub.header_size + 8;
  if (!in_bounds(b, pairs_at, 0)) return 0;
  return std::min<std::size_t>(be_u16(b, sub.header_size), (b.size() - pairs_at) / 6);
}

// True when every pair key is greater than the one before: the search then
// finds exactly the one entry of each key, as a walk does.
bool format0_strictly_sorted(const KernSubtable& sub) {
  const std::size_t pairs_at = sub.header_size + 8;
  const std::size_t count = format0_count(sub);
  for (std::size_t i = 1; i < count; ++i) {
    if (be_u32(sub.bytes, pairs_at + (i - 1) * 6) >= be_u32(sub.bytes, pairs_at + i * 6)) return false;
  }
  return true;
}

// The glyphs of a sorted, distinct list, for membership tests by glyph id.
class GlyphSet {
 public:
  explicit GlyphSet(std::span<const std::uint16_t> glyphs) : glyphs_(glyphs) {
    for (std::uint16_t g : glyphs) bits_.set(g);
  }
  bool contains(std::uint16_t g) const { return bits_.test(g); }
  // The position of a glyph that the set contains.
  std::size_t position(std::uint16_t g) const {
    return static_cast<std::size_t>(std::lower_bound(glyphs_.begin(), glyphs_.end(), g) - glyphs_.begin());
  }

 private:
  std::span<const std::uint16_t> glyphs_;
  std::bitset<65536> bits_;
};

void index_format0_glyphs(KernSubtable& sub) {
  sub.left_glyphs.assign(65536, false);
  sub.right_glyphs.assign(65536, false);
  const std::size_t pairs_at = sub.header_size + 8;
  const std::size_t count = format0_count(sub);
  for (std::size_t i = 0; i < count; ++i) {
    sub.left_glyphs[be_u16(sub.bytes, pairs_at + i * 6)] = true;
    sub.right_glyphs[be_u16(sub.bytes, pairs_at + i * 6 + 2)] = true;
  }
}

std::int32_t format0_value(const KernSubtable& sub, std::uint16_t left, std::uint16_t right) {
  if (!sub.left_glyphs.empty() && (!sub.left_glyphs[left] || !sub.right_glyphs[right])) return 0;
  const Bytes b = sub.bytes;
  const std::size_t pairs_at = sub.header_size + 8;
  const std::size_t count = format0_count(sub);
  const std::uint32_t key = (std::uint32_t{left} << 16) | right;
  std::size_t lo = 0;
  std::size_t hi = count;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const std::size_t at = pairs_at + mid * 6;
    const std::uint32_t k = be_u32(b, at);
    if (k == key) return be_i16(b, at + 4);
    if (k < key) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return 0;
}

// Class value of a glyph in a format 2 class table; 0 outside its range.
std::uint32_t format2_class(Bytes b, std::size_t table_at, std::uint16_t glyph) {
  const std::uint16_t first = be_u16(b, table_at);
  const std::uint16_t count = be_u16(b, table_at + 2);
  if (glyph < first || glyph - first >= count) return 0;
  return be_u16(b, table_at + 4 + std::size_t{2} * (glyph - first));
}

std::int32_t format2_value(const KernSubtable& sub, std::uint16_t left, std::uint16_t right) {
  const Bytes b = sub.bytes;
  const std::size_t base = sub.header_size;
  const std::size_t left_at = be_u16(b, base + 2);
  const std::size_t right_at = be_u16(b, base + 4);
  const std::size_t array_at = be_u16(b, base + 6);
  // Left classes are byte offsets from the subtable start to a row (array
  // offset included), right classes byte offsets within the row.
  const std::size_t at = format2_class(b, left_at, left) + format2_class(b, right_at, right);
  if (at < array_at || !in_bounds(b, at, 2)) return 0;
  return be_i16(b, at);
}

std::int32_t format3_value(const KernSubtable& sub, std::uint16_t left, std::uint16_t right) {
  const Bytes b = sub.bytes;
  const std::size_t base = sub.header_size;
  const std::uint16_t glyph_count = be_u16(b, base);
  const std::size_t value_count = be_u8(b, base + 2);
  const std::size_t left_count = be_u8(b, base + 3);
  const std::size_t right_count = be_u8(b, base + 4);
  if (left >= glyph_count || right >= glyph_count) return 0;
  const std::size_t values_at = base + 6;
  const std::size_t left_classes_at = values_at + 2 * value_count;
  const std::size_t right_classes_at = left_classes_at + glyph_count;
  const std::size_t index_at = right_classes_at + glyph_count;
  if (!in_bounds(b, index_at, left_count * right_count)) return 0;
  const std::size_t lc = be_u8(b, left_classes_at + left);
  const std::size_t rc = be_u8(b, right_classes_at + right);
  if (lc >= left_count || rc >= right_count) return 0;
  const std::size_t index = be_u8(b, index_at + lc * right_count + rc);
  if (index >= value_count) return 0;
  return be_i16(b, values_at + 2 * index);
}

}  // namespace

std::vector<KernSubtable> horizontal_kern_subtables(std::span<const std::uint8_t> table) {
  std::vector<KernSubtable> out;
  const Bytes b = table;
  if (be_u16(b, 0) == 0) {
    // Version 0: u16 version, u16 count; subtables with u16 version,
    // u16 length, u16 coverage (format in the high byte).
    const std::size_t count = std::min<std::size_t>(be_u16(b, 2), kMaxSubtables);
    std::size_t at = 4;
    for (std::size_t i = 0; i < count && in_bounds(b, at, 6); ++i) {
      const std::size_t length = be_u16(b, at + 2);
      const std::uint16_t coverage = be_u16(b, at + 4);
      const bool last = i + 1 == count;
      // The last subtable runs to the end of the table whatever its length
      // says: the 16-bit length of a large format 0 subtable overflows.
      const std::size_t size = last ? b.size() - at : std::min(length, b.size() - at);
      const std::uint8_t format = static_cast<std::uint8_t>(coverage >> 8);
      const bool horizontal = (coverage & 0x01) != 0;
      const bool cross_stream = (coverage & 0x04) != 0;
      if (horizontal && !cross_stream && format != 1) {
        out.push_back({format, b.subspan(at, size), 6, {}, {}});
      }
      if (length < 6) break;
      at += length;
    }
  } else if (be_u32(b, 0) == 0x00010000u) {
    // Version 1.0: u32 version, u32 count; subtables with u32 length,
    // u16 coverage (flags in the high byte, format in the low byte),
    // u16 tuple index.
    const std::size_t count = std::min<std::size_t>(be_u32(b, 4), kMaxSubtables);
    std::size_t at = 8;
    for (std::size_t i = 0; i < count && in_bounds(b, at, 8); ++i) {
      const std::size_t length = be_u32(b, at);
      const std::uint16_t coverage = be_u16(b, at + 4);
      const std::size_t size = std::min(length, b.size() - at);
      const std::uint8_t format = static_cast<std::uint8_t>(coverage & 0xFF);
      const bool vertical = (coverage & 0x8000) != 0;
      const bool cross_stream = (coverage & 0x4000) != 0;
      if (!vertical && !cross_stream && format != 1) {
        out.push_back({format, b.subspan(at, size), 8, {}, {}});
      }
      if (length < 8 || length > b.size() - at) break;
      at += length;
    }
  }
  return out;
}

namespace {

std::int32_t saturating_sum(std::int32_t a, std::int32_t b) {
  const std::int64_t s = std::int64_t{a} + b;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(s, INT32_MIN, INT32_MAX));
}

}  // namespace

void index_for_search(KernSubtable& sub) {
  if (sub.format == 0 && !format0_strictly_sorted(sub)) index_format0_glyphs(sub);
}

namespace {

// Sorted or not is found out on the same walk.
std::optional<std::vector<KernPair>> format0_pairs_among(const KernSubtable& sub, const GlyphSet& set) {
  if (sub.format != 0) return std::nullopt;
  std::vector<KernPair> out;
  const std::size_t count = format0_count(sub);
  if (count == 0) return out;
  // format0_count keeps every pair inside the subtable.
  const std::uint8_t* p = sub.bytes.data() + sub.header_size + 8;
  std::uint32_t previous = 0;
  for (std::size_t k = 0; k < count; ++k, p += 6) {
    const std::uint32_t key = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                              (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
    if (k > 0 && key <= previous) return std::nullopt;
    previous = key;
    const auto left = static_cast<std::uint16_t>(key >> 16);
    const auto right = static_cast<std::uint16_t>(key);
    if (set.contains(left) && set.contains(right)) {
      out.push_back({left, right, static_cast<std::int16_t>((p[4] << 8) | p[5])});
    }
  }
  return out;
}

}  // namespace

std::optional<std::vector<KernPair>> sorted_format0_pairs_among(const KernSubtable& sub,
                                                               std::span<const std::uint16_t> glyphs) {
  return format0_pairs_among(sub, GlyphSet(glyphs));
}

void add_kern_pair_values(const KernSubtable& sub, std::span<const std::uint16_t> glyphs,
                          std::span<std::int32_t> sums) {
  const std::size_t n = glyphs.size();
  if (sub.format == 0 && format0_strictly_sorted(sub)) {
    const GlyphSet set(glyphs);
    const auto pairs = format0_pairs_among(sub, set);
    for (const KernPair& pair : *pairs) {
      std::int32_t& sum = sums[set.position(pair.left) * n + set.position(pair.right)];
      sum = saturating_sum(sum, pair.value);
    }
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      std::int32_t& sum = sums[i * n + j];
      sum = saturating_sum(sum, kern_pair_value(sub, glyphs[i], glyphs[j]));
    }
  }
}

std::int32_t kern_pair_value(const KernSubtable& sub, std::uint16_t left, std::uint16_t right) {
  switch (sub.format) {
    case 0: return format0_value(sub, left, right);
    case 2: return format2_value(sub, left, right);
    case 3: return format3_value(sub, left, right);
    default: return 0;
  }
}

}  // namespace qv::font::detail
