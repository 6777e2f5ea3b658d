#include "font/detail/sfnt_description.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "font/detail/be_bytes.h"
#include "font/detail/runtime.h"

namespace qv::font::detail {
namespace {

constexpr std::uint32_t tag(char a, char b, char c, char d) {
  return (std::uint32_t(std::uint8_t(a)) << 24) | (std::uint32_t(std::uint8_t(b)) << 16) |
         (std::uint32_t(std::uint8_t(c)) << 8) | std::uint32_t(std::uint8_t(d));
}

struct TableEntry {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// A subtable the parser is sure to take as it stands: each check is at
// least as strict as the parser's own. Formats 0, 4, 6, 12 and 14 only.
// The characters covered for formats 4 and 12 (0 for the others); nothing
// when the subtable is not plain.
std::optional<std::uint64_t> plain_subtable(Bytes cmap, std::size_t at, std::uint16_t format, std::uint32_t glyphs) {
  switch (format) {
    case 0:
      if (be_u16(cmap, at + 2) >= 262 && in_bounds(cmap, at, 262)) return 0;
      return std::nullopt;
    case 4: {
      const std::size_t length = be_u16(cmap, at + 2);
      const std::size_t seg_x2 = be_u16(cmap, at + 6);
      if (length < 16 + 4 * seg_x2 || !in_bounds(cmap, at, length)) return std::nullopt;
      // Within its own length, as the parser reads it.
      return count_subtable_coverage(cmap.subspan(at, length), 0, 4, glyphs);
    }
    case 6: {
      const std::size_t length = be_u16(cmap, at + 2);
      const std::size_t count = be_u16(cmap, at + 8);
      if (length >= 10 + 2 * count && in_bounds(cmap, at, length)) return 0;
      return std::nullopt;
    }
    case 12: {
      const std::uint64_t length = be_u32(cmap, at + 4);
      const std::uint64_t groups = be_u32(cmap, at + 12);
      if (be_u16(cmap, at + 2) != 0 || length < 16 + 12 * groups || !in_bounds(cmap, at, length)) {
        return std::nullopt;
      }
      return count_subtable_coverage(cmap.subspan(at, length), 0, 12, glyphs);
    }
    case 14: {
      const std::uint64_t length = be_u32(cmap, at + 2);
      const std::uint64_t records = be_u32(cmap, at + 6);
      if (length < 10 + 11 * records || !in_bounds(cmap, at, length)) return std::nullopt;
      const Bytes sub = cmap.subspan(at, length);
      std::uint32_t previous = 0;
      for (std::size_t i = 0; i < records; ++i) {
        const std::size_t rec = 10 + 11 * i;
        const std::uint32_t selector = (std::uint32_t{be_u8(sub, rec)} << 16) | be_u16(sub, rec + 1);
        if (i > 0 && selector <= previous) return std::nullopt;
        previous = selector;
        const std::uint32_t defaults = be_u32(sub, rec + 3);
        const std::uint32_t mappings = be_u32(sub, rec + 7);
        if (defaults != 0) {
          const std::uint64_t ranges = be_u32(sub, defaults);
          if (!in_bounds(sub, defaults, 4 + 4 * ranges)) return std::nullopt;
          std::uint64_t next = 0;
          for (std::size_t r = 0; r < ranges; ++r) {
            const std::size_t p = defaults + 4 + 4 * r;
            const std::uint64_t first = (std::uint64_t{be_u8(sub, p)} << 16) | be_u16(sub, p + 1);
            const std::uint64_t last = first + be_u8(sub, p + 3);
            if (first < next || last > 0xFFFFFF) return std::nullopt;
            next = last + 1;
          }
        }
        if (mappings != 0) {
          const std::uint64_t count = be_u32(sub, mappings);
          if (!in_bounds(sub, mappings, 4 + 5 * count)) return std::nullopt;
          std::uint64_t next = 0;
          for (std::size_t m = 0; m < count; ++m) {
            const std::size_t p = mappings + 4 + 5 * m;
            const std::uint64_t code = (std::uint64_t{be_u8(sub, p)} << 16) | be_u16(sub, p + 1);
            if (code < next || be_u16(sub, p + 3) >= glyphs) return std::nullopt;
            next = code + 1;
          }
        }
      }
      return 0;
    }
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<FaceDescription> describe_sfnt_file(const FontFileReader& reader, std::span<const std::uint8_t> directory,
                                                  std::string_view fallback) {
  const Bytes dir = directory;
  const std::uint32_t version = be_u32(dir, 0);
  // TrueType outlines only: the parser counts the glyphs of CFF faces
  // from their own table.
  if (version != 0x00010000u && version != tag('t', 'r', 'u', 'e')) return std::nullopt;
  const std::size_t count = be_u16(dir, 4);
  if (count == 0 || dir.size() != 12 + 16 * count) return std::nullopt;
  const std::uint64_t file_size = reader.identity().size;
  TableEntry head, hhea, hmtx, maxp, name, cmap, os2, glyf, loca;
  std::uint32_t previous = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t rec = 12 + 16 * i;
    const std::uint32_t t = be_u32(dir, rec);
    const TableEntry e{be_u32(dir, rec + 8), be_u32(dir, rec + 12)};
    // Tags in order and unique, every table inside the file.
    if ((i > 0 && t <= previous) || std::uint64_t{e.offset} + e.length > file_size) return std::nullopt;
    previous = t;
    if (t == tag('C', 'F', 'F', ' ') || t == tag('C', 'F', 'F', '2')) return std::nullopt;
    if (t == tag('h', 'e', 'a', 'd')) head = e;
    if (t == tag('h', 'h', 'e', 'a')) hhea = e;
    if (t == tag('h', 'm', 't', 'x')) hmtx = e;
    if (t == tag('m', 'a', 'x', 'p')) maxp = e;
    if (t == tag('n', 'a', 'm', 'e')) name = e;
    if (t == tag('c', 'm', 'a', 'p')) cmap = e;
    if (t == tag('O', 'S', '/', '2')) os2 = e;
    if (t == tag('g', 'l', 'y', 'f')) glyf = e;
    if (t == tag('l', 'o', 'c', 'a')) loca = e;
  }
  if (head.length < 54 || hhea.length < 36 || hmtx.length == 0 || maxp.length < 32 || name.length < 6 ||
      cmap.length < 4 || os2.length < 78 || glyf.length == 0 || loca.length == 0) {
    return std::nullopt;
  }
  const auto read = [&](const TableEntry& e) {
    std::vector<std::uint8_t> bytes(e.length);
    if (reader.read_at(e.offset, bytes.data(), bytes.size()) != bytes.size()) bytes.clear();
    return bytes;
  };
  std::uint8_t fixed[54];
  if (reader.read_at(head.offset, fixed, 54) != 54) return std::nullopt;
  const Bytes h(fixed, 54);
  if (be_u32(h, 12) != 0x5F0F3CF5u || be_u16(h, 18) == 0) return std::nullopt;
  const std::int16_t loca_format = be_i16(h, 50);
  if (reader.read_at(maxp.offset, fixed, 6) != 6) return std::nullopt;
  const Bytes m(fixed, 6);
  if (be_u32(m, 0) != 0x00010000u) return std::nullopt;
  const std::uint32_t glyphs = be_u16(m, 4);
  if (glyphs == 0 || (loca_format != 0 && loca_format != 1) ||
      loca.length != std::uint64_t{glyphs + 1} * (loca_format == 0 ? 2 : 4)) {
    return std::nullopt;
  }

  const std::vector<std::uint8_t> os2_bytes = read(os2);
  const Bytes o = os2_bytes;
  if (o.empty()) return std::nullopt;
  const std::uint16_t os2_version = be_u16(o, 0);
  const std::size_t os2_needed = os2_version == 0 ? 78 : os2_version == 1 ? 86 : os2_version <= 4 ? 96 : 100;
  if (os2_version > 5 || o.size() < os2_needed) return std::nullopt;

  // Names: format 0, every record inside the strings, none empty.
  const std::vector<std::uint8_t> name_bytes = read(name);
  const Bytes n = name_bytes;
  const std::size_t records = be_u16(n, 2);
  const std::size_t storage = be_u16(n, 4);
  if (n.empty() || be_u16(n, 0) != 0 || storage < 6 + 12 * records || storage > n.size()) return std::nullopt;
  std::vector<NameRecord> names;
  names.reserve(records);
  for (std::size_t i = 0; i < records; ++i) {
    const std::size_t rec = 6 + 12 * i;
    const std::size_t length = be_u16(n, rec + 8);
    const std::size_t offset = storage + be_u16(n, rec + 10);
    if (length == 0 || !in_bounds(n, offset, length)) return std::nullopt;
    names.push_back({be_u16(n, rec), be_u16(n, rec + 2), be_u16(n, rec + 6), n.subspan(offset, length)});
  }

  // Character maps: version 0, encodings of the common kinds, every
  // subtable plain; the Unicode one picked as the parser's charmaps are.
  const std::vector<std::uint8_t> cmap_bytes = read(cmap);
  const Bytes c = cmap_bytes;
  const std::size_t encodings = be_u16(c, 2);
  if (c.empty() || be_u16(c, 0) != 0 || encodings == 0 || !in_bounds(c, 4, 8 * encodings)) return std::nullopt;
  bool unicode = false;
  struct Pick {
    std::uint64_t covered = 0;
    std::uint16_t format = 0;
  };
  std::optional<Pick> ucs4, any;
  // Records often share a subtable: each is judged once.
  std::vector<std::pair<std::size_t, std::uint64_t>> judged;
  for (std::size_t i = 0; i < encodings; ++i) {
    const std::size_t rec = 4 + 8 * i;
    const std::uint16_t platform = be_u16(c, rec);
    const std::uint16_t encoding = be_u16(c, rec + 2);
    const std::size_t at = be_u32(c, rec + 4);
    if (!in_bounds(c, at, 4)) return std::nullopt;
    const std::uint16_t format = be_u16(c, at);
    const bool known = platform == 0 || (platform == 1 && encoding == 0) ||
                       (platform == 3 && (encoding == 0 || encoding == 1 || encoding == 10));
    if (!known) return std::nullopt;
    std::uint64_t covered = 0;
    const auto seen = std::find_if(judged.begin(), judged.end(), [&](const auto& j) { return j.first == at; });
    if (seen != judged.end()) {
      covered = seen->second;
    } else {
      const auto plain = plain_subtable(c, at, format, glyphs);
      if (!plain) return std::nullopt;
      covered = *plain;
      judged.emplace_back(at, covered);
    }
    if (platform == 0 || (platform == 3 && encoding == 1) ||
        (platform == 3 && encoding == 10 && (format == 12 || format == 13))) {
      unicode = true;
    }
    const bool unicode_encoding = platform == 0 || (platform == 3 && encoding != 0);
    if (!unicode_encoding || format == 14 || format == 8) continue;
    // The later record wins, a UCS-4 one before any other.
    if ((platform == 3 && encoding == 10) || (platform == 0 && encoding == 4)) ucs4 = Pick{covered, format};
    any = Pick{covered, format};
  }
  // Without a Unicode subtable the coverage comes from another map.
  if (!unicode) return std::nullopt;

  FaceDescription d;
  FontNames font_names = font_names_of(names, fallback);
  d.primary = std::move(font_names.primary);
  d.aliases = std::move(font_names.aliases);
  d.is_cff = false;
  // The style flags as the parser sets them from an OS/2 table.
  const std::uint16_t selection = be_u16(o, 62);
  const bool bold = (selection & 0x20) != 0;
  const bool italic = (selection & 0x201) != 0;
  d.styled = bold || italic;
  d.weight = bold ? 700 : 400;
  d.italic = italic;
  if (const std::uint16_t w = be_u16(o, 4); w >= 1 && w <= 1000) d.weight = w;
  if (const std::uint16_t w = be_u16(o, 6); w >= 1 && w <= 9) d.width = w;
  if (const auto family = typographic_family_of(names)) d.family_key = normalize_font_key(*family);
  // The Unicode subtable's count; one of another format than 4 and 12 is
  // counted by the parser.
  if (const auto& pick = ucs4 ? ucs4 : any) {
    if (pick->format != 4 && pick->format != 12) return std::nullopt;
    d.covered = pick->covered;
  }
  return d;
}

}  // namespace qv::font::detail
