/*
 * Rebuilds one face of a font collection as a standalone font file. The face's directory is read
 * and checked in full before output is built, and a failed check returns nothing. The kept tables
 * are then sorted by tag and copied behind a new directory, whose records are filled in as each
 * table lands. The whole-file checksum comes last, because it covers all those bytes.
 */
#include "font/detail/collection.h"

#include <algorithm>

#include "font/detail/be_bytes.h"

namespace qv::font::detail {
namespace {

constexpr std::uint32_t tag_of(const char (&s)[5]) {
  return (std::uint32_t{static_cast<unsigned char>(s[0])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(s[1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(s[2])} << 8) | std::uint32_t{static_cast<unsigned char>(s[3])};
}

struct TableRecord {
  std::uint32_t tag = 0;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

void put_u16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v >> 8);
  out[at + 1] = static_cast<std::uint8_t>(v);
}

void put_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// The sum of the big-endian 32-bit words, the last one padded with zeros.
std::uint32_t table_checksum(Bytes b) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < b.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < b.size() ? b[i + k] : 0);
    sum += word;
  }
  return sum;
}

}  // namespace

bool is_font_collection(std::span<const std::uint8_t> data) { return be_u32(data, 0) == tag_of("ttcf"); }

std::optional<std::vector<std::uint8_t>> extract_collection_face(std::span<const std::uint8_t> data,
                                                                 std::uint32_t index) {
  if (!is_font_collection(data)) return std::nullopt;
  const std::uint32_t face_count = be_u32(data, 8);
  // Face offsets are 4 bytes each after a 12-byte header, so index 2 is read at byte 20. The
  // explicit bounds test matters because be_u32 yields 0 past the end, which would pass for a real
  // offset.
  if (index >= face_count || !in_bounds(data, 12 + std::size_t{index} * 4, 4)) return std::nullopt;
  const std::size_t face = be_u32(data, 12 + std::size_t{index} * 4);
  if (!in_bounds(data, face, 12)) return std::nullopt;
  const std::uint32_t version = be_u32(data, face);
  if (version != 0x00010000u && version != tag_of("OTTO") && version != tag_of("true")) return std::nullopt;
  const std::size_t count = be_u16(data, face + 4);
  if (!in_bounds(data, face + 12, count * 16)) return std::nullopt;

  std::vector<TableRecord> tables;
  tables.reserve(count);
  // The face's tables never overlap one another, so together they cannot be
  // longer than the file: this bounds the copy by the input.
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t rec = face + 12 + i * 16;
    TableRecord t{be_u32(data, rec), be_u32(data, rec + 8), be_u32(data, rec + 12)};
    // Table offsets count from the start of the collection, not from the face.
    if (!in_bounds(data, t.offset, t.length)) return std::nullopt;
    total += t.length;
    if (total > data.size()) return std::nullopt;
    if (t.tag != tag_of("DSIG")) tables.push_back(t);
  }
  std::sort(tables.begin(), tables.end(), [](const TableRecord& a, const TableRecord& b) { return a.tag < b.tag; });
  for (std::size_t i = 1; i < tables.size(); ++i) {
    // Sorting has put equal tags side by side, so comparing neighbours finds every duplicate.
    if (tables[i].tag == tables[i - 1].tag) return std::nullopt;
  }

  const std::size_t n = tables.size();
  // Directory offsets are 32 bits wide; 3 * n is the most padding that n tables can need.
  if (n == 0 || 12 + 16 * n + total + 3 * n > 0xFFFFFFFFu) return std::nullopt;
  // Finds the largest power of two not above n, and its exponent, for the directory's search
  // fields: n = 10 gives 8 and 3, so the fields hold 128, 3 and 32.
  std::uint16_t power = 1;
  std::uint16_t selector = 0;
  while (power * 2u <= n) {
    power = static_cast<std::uint16_t>(power * 2);
    ++selector;
  }
  const std::size_t directory = 12 + 16 * n;
  std::vector<std::uint8_t> out(directory, 0);
  out.reserve(directory + static_cast<std::size_t>(total) + 3 * n);
  put_u32(out, 0, version);
  put_u16(out, 4, static_cast<std::uint16_t>(n));
  put_u16(out, 6, static_cast<std::uint16_t>(power * 16));
  put_u16(out, 8, selector);
  put_u16(out, 10, static_cast<std::uint16_t>(n * 16 - power * 16u));

  std::optional<std::size_t> head_at;
  for (std::size_t i = 0; i < n; ++i) {
    const TableRecord& t = tables[i];
    const std::size_t at = out.size();
    out.insert(out.end(), data.begin() + t.offset, data.begin() + t.offset + t.length);
    if (t.tag == tag_of("head") && t.length >= 12) {
      head_at = at;
      put_u32(out, at + 8, 0);  // checkSumAdjustment is summed as zero
    }
    // Pads to a multiple of four so the next table starts aligned: length 10 adds 2 bytes, length
    // 8 none. The record keeps the unpadded length.
    out.resize(out.size() + (4 - t.length % 4) % 4, 0);
    const std::size_t rec = 12 + i * 16;
    put_u32(out, rec, t.tag);
    put_u32(out, rec + 4, table_checksum(Bytes(out).subspan(at, t.length)));
    put_u32(out, rec + 8, static_cast<std::uint32_t>(at));
    put_u32(out, rec + 12, t.length);
  }
  // Needs the finished directory and the field still zero; storing the difference makes the whole
  // file sum to 0xB1B0AFBA, modulo 2^32.
  if (head_at) put_u32(out, *head_at + 8, 0xB1B0AFBAu - table_checksum(out));
  return out;
}

}  // namespace qv::font::detail
