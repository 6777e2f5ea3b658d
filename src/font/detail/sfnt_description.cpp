#include "font/detail/sfnt_description.h"

#include <algorithm>
#include <array>
#include <memory>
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

// The bytes of a face, as the description needs them: from memory, or read
// from the file. A read from the file takes at least kBlock bytes from
// where it starts, so that the small tables and structures that lie
// together cost one read; the blocks are kept until the description is
// made, so every view handed out stays valid.
class TableBytes {
 public:
  static constexpr std::uint64_t kBlock = 4096;

  // `start` are the first bytes of the file.
  TableBytes(const FontFileReader& file, Bytes start) : file_(&file), start_(start), size_(file.identity().size) {}
  explicit TableBytes(Bytes memory) : start_(memory), size_(memory.size()) {}

  std::uint64_t size() const { return size_; }

  // [offset, offset + length); nothing past the end of the bytes or when
  // the file reads short.
  std::optional<Bytes> view(std::uint64_t offset, std::uint64_t length) {
    if (offset > size_ || length > size_ - offset) return std::nullopt;
    if (offset + length <= start_.size()) return start_.subspan(offset, length);
    if (file_ == nullptr) return std::nullopt;
    // The latest block first: structures are walked forward.
    for (auto b = blocks_.rbegin(); b != blocks_.rend(); ++b) {
      if (offset >= b->start && offset + length <= b->start + b->size) {
        return Bytes(b->bytes.get() + (offset - b->start), length);
      }
    }
    const std::uint64_t n = std::min(std::max(length, kBlock), size_ - offset);
    // Left uninitialised until read into. A block's bytes stay where they
    // are when the list of blocks grows.
    Block& b = blocks_.emplace_back();
    b.start = offset;
    b.size = n;
    b.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(n);
    if (file_->read_at(offset, b.bytes.get(), n) != n) {
      blocks_.pop_back();
      return std::nullopt;
    }
    return Bytes(b.bytes.get(), length);
  }

 private:
  struct Block {
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    std::unique_ptr<std::uint8_t[]> bytes;
  };
  const FontFileReader* file_ = nullptr;
  Bytes start_;
  std::uint64_t size_ = 0;
  std::vector<Block> blocks_;
};

// A CFF table: reads within it, by offsets from its start.
struct CffTable {
  TableBytes& bytes;
  TableEntry entry;
  std::optional<Bytes> at(std::uint64_t offset, std::uint64_t length) const {
    if (offset > entry.length || length > entry.length - offset) return std::nullopt;
    return bytes.view(entry.offset + offset, length);
  }
};

std::uint32_t offset_value(Bytes b, std::size_t at, std::size_t size) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < size; ++i) v = (v << 8) | be_u8(b, at + i);
  return v;
}

// An INDEX: a count, an offset size, count + 1 offsets counted from the
// byte before the data, the data.
struct CffIndex {
  std::uint32_t count = 0;
  std::uint32_t off_size = 0;
  std::uint64_t offsets = 0;  // where the offsets start
  std::uint64_t data = 0;     // the byte before the data
  std::uint64_t end = 0;      // just past the index
};

// The INDEX at `at`, when it lies whole within the table.
std::optional<CffIndex> read_index(const CffTable& cff, std::uint64_t at) {
  const auto head = cff.at(at, 3);
  if (!head) {
    // An empty INDEX is its count alone.
    const auto count = cff.at(at, 2);
    if (!count || be_u16(*count, 0) != 0) return std::nullopt;
    return CffIndex{0, 0, at + 2, at + 1, at + 2};
  }
  CffIndex idx;
  idx.count = be_u16(*head, 0);
  if (idx.count == 0) return CffIndex{0, 0, at + 2, at + 1, at + 2};
  idx.off_size = be_u8(*head, 2);
  if (idx.off_size < 1 || idx.off_size > 4) return std::nullopt;
  idx.offsets = at + 3;
  const std::uint64_t array = std::uint64_t{idx.count + 1} * idx.off_size;
  const auto last_bytes = cff.at(idx.offsets + array - idx.off_size, idx.off_size);
  if (!last_bytes) return std::nullopt;
  const std::uint32_t last = offset_value(*last_bytes, 0, idx.off_size);
  if (last == 0) return std::nullopt;
  idx.data = idx.offsets + array - 1;
  idx.end = idx.data + last;
  if (idx.end > cff.entry.length) return std::nullopt;
  return idx;
}

// Element `i` of an INDEX, its offsets in order and within the data.
std::optional<Bytes> index_element(const CffIndex& idx, const CffTable& cff, std::uint32_t i) {
  if (i >= idx.count) return std::nullopt;
  const auto pair = cff.at(idx.offsets + std::uint64_t{i} * idx.off_size, 2 * std::uint64_t{idx.off_size});
  if (!pair) return std::nullopt;
  const std::uint32_t from = offset_value(*pair, 0, idx.off_size);
  const std::uint32_t to = offset_value(*pair, idx.off_size, idx.off_size);
  if (from == 0 || to < from || idx.data + to > idx.end) return std::nullopt;
  return cff.at(idx.data + from, to - from);
}

struct DictOperand {
  std::int64_t value = 0;
  bool integer = true;
};

// Hands each operator of a DICT (a two-byte one as 0x100 | its second
// byte) with its operands to `on_op`. False when the DICT is not plain: a
// reserved byte, a number or operator cut short, more than 48 operands,
// operands with no operator after them, or `on_op` refusing.
template <class OnOp>
bool walk_dict(Bytes dict, OnOp&& on_op) {
  std::array<DictOperand, 48> stack;
  std::size_t depth = 0;
  std::size_t p = 0;
  const std::size_t n = dict.size();
  while (p < n) {
    const std::uint8_t v = dict[p];
    if (v <= 21) {
      std::uint16_t op = v;
      if (v == 12) {
        if (p + 1 >= n) return false;
        op = static_cast<std::uint16_t>(0x100 | dict[p + 1]);
        ++p;
      }
      ++p;
      if (!on_op(op, std::span<const DictOperand>(stack.data(), depth))) return false;
      depth = 0;
      continue;
    }
    if (depth == stack.size()) return false;
    DictOperand& o = stack[depth++];
    o = DictOperand{};
    if (v == 28) {
      if (p + 3 > n) return false;
      o.value = static_cast<std::int16_t>((dict[p + 1] << 8) | dict[p + 2]);
      p += 3;
    } else if (v == 29) {
      if (p + 5 > n) return false;
      o.value = be_i32(dict, p + 1);
      p += 5;
    } else if (v == 30) {
      // A real: nibbles up to one of 0xF.
      o.integer = false;
      ++p;
      bool ended = false;
      while (p < n && !ended) {
        const std::uint8_t b = dict[p++];
        ended = (b >> 4) == 0xF || (b & 0xF) == 0xF;
      }
      if (!ended) return false;
    } else if (v >= 32 && v <= 246) {
      o.value = std::int64_t{v} - 139;
      ++p;
    } else if (v >= 247 && v <= 254) {
      if (p + 2 > n) return false;
      const std::int64_t magnitude = (std::int64_t{v} - (v <= 250 ? 247 : 251)) * 256 + dict[p + 1] + 108;
      o.value = v <= 250 ? magnitude : -magnitude;
      p += 2;
    } else {
      return false;
    }
  }
  return depth == 0;
}

// One operand that is a whole number of at least 0.
std::optional<std::uint64_t> offset_operand(std::span<const DictOperand> args) {
  if (args.size() != 1 || !args[0].integer || args[0].value < 0) return std::nullopt;
  return static_cast<std::uint64_t>(args[0].value);
}

// The number of glyphs of a CFF table the parser is sure to take as it
// stands: version 1, one font that is neither CID-keyed, synthetic nor a
// multiple master, Type 2 charstrings, every index, dictionary, charset
// and encoding whole within the table and well formed. Nothing otherwise.
std::optional<std::uint32_t> plain_cff_glyphs(TableBytes& bytes, TableEntry entry) {
  const CffTable cff{bytes, entry};
  const auto header = cff.at(0, 4);
  if (!header) return std::nullopt;
  const std::uint8_t major = be_u8(*header, 0);
  const std::uint8_t header_size = be_u8(*header, 2);
  const std::uint8_t off_size = be_u8(*header, 3);
  if (major != 1 || header_size < 4 || off_size < 1 || off_size > 4) return std::nullopt;
  const auto names = read_index(cff, header_size);
  if (!names || names->count != 1) return std::nullopt;
  const auto tops = read_index(cff, names->end);
  if (!tops || tops->count != 1) return std::nullopt;
  const auto strings = read_index(cff, tops->end);
  if (!strings || !read_index(cff, strings->end)) return std::nullopt;
  const auto top = index_element(*tops, cff, 0);
  if (!top) return std::nullopt;

  std::uint64_t charset = 0, encoding = 0, charstrings = 0, private_size = 0, private_offset = 0;
  const bool top_plain = walk_dict(*top, [&](std::uint16_t op, std::span<const DictOperand> args) {
    switch (op) {
      case 15:
      case 16:
      case 17: {
        const auto v = offset_operand(args);
        if (!v) return false;
        (op == 15 ? charset : op == 16 ? encoding : charstrings) = *v;
        return true;
      }
      case 18: {
        if (args.size() != 2) return false;
        const auto size = offset_operand(args.first(1));
        const auto offset = offset_operand(args.last(1));
        if (!size || !offset) return false;
        private_size = *size;
        private_offset = *offset;
        return true;
      }
      case 5: return args.size() == 4;        // FontBBox
      case 0x107: return args.size() == 6;    // FontMatrix
      case 0x106: return offset_operand(args) == 2u;  // CharstringType
      case 0x114:                             // SyntheticBase
      case 0x118:                             // MultipleMaster
        return false;
      default:
        // The CID-keyed operators (ROS to FontName) are refused; any other
        // takes at least one operand.
        return !(op >= 0x11E && op <= 0x126) && !args.empty();
    }
  });
  if (!top_plain || charstrings == 0) return std::nullopt;

  // An empty private dictionary is none; one at offset 0 is refused.
  const auto private_dict = cff.at(private_offset, private_size);
  if (!private_dict || (private_offset == 0 && private_size != 0)) return std::nullopt;
  std::uint64_t subrs = 0;
  const bool private_plain = walk_dict(*private_dict, [&](std::uint16_t op, std::span<const DictOperand> args) {
    switch (op) {
      case 6:
      case 7:
      case 8:
      case 9:
      case 0x10C:
      case 0x10D: return true;  // delta arrays, which may be empty
      case 19: {
        const auto v = offset_operand(args);
        if (!v) return false;
        subrs = *v;
        return true;
      }
      default: return !args.empty();
    }
  });
  if (!private_plain || (subrs != 0 && !read_index(cff, private_offset + subrs))) return std::nullopt;

  const auto glyph_index = read_index(cff, charstrings);
  if (!glyph_index || glyph_index->count == 0) return std::nullopt;
  const std::uint32_t glyphs = glyph_index->count;

  // The charset: a predefined one covers at most its own glyphs.
  if (charset <= 2) {
    const std::uint32_t predefined = charset == 0 ? 229 : charset == 1 ? 166 : 87;
    if (glyphs > predefined) return std::nullopt;
  } else {
    const auto format = cff.at(charset, 1);
    if (!format) return std::nullopt;
    if ((*format)[0] == 0) {
      if (!cff.at(charset + 1, 2 * std::uint64_t{glyphs - 1})) return std::nullopt;
    } else if ((*format)[0] == 1 || (*format)[0] == 2) {
      // Ranges of a first SID and a count of further glyphs, up to the last
      // glyph; each range covers one glyph at least.
      const std::uint64_t record = (*format)[0] == 1 ? 3 : 4;
      std::uint64_t at = charset + 1;
      for (std::uint64_t glyph = 1; glyph < glyphs; at += record) {
        const auto range = cff.at(at, record);
        if (!range) return std::nullopt;
        const std::uint64_t sid = be_u16(*range, 0);
        std::uint64_t left = record == 3 ? be_u8(*range, 2) : be_u16(*range, 2);
        left = std::min(left, 0xFFFF - sid);
        glyph += left + 1;
      }
    } else {
      return std::nullopt;
    }
  }
  // The encoding: predefined, or codes or ranges of codes, then perhaps
  // supplements.
  if (encoding > 1) {
    const auto head = cff.at(encoding, 2);
    if (!head) return std::nullopt;
    const std::uint8_t format = be_u8(*head, 0);
    const std::uint64_t count = be_u8(*head, 1);
    std::uint64_t at = encoding + 2;
    if ((format & 0x7F) == 0) {
      at += count;
    } else if ((format & 0x7F) == 1) {
      at += 2 * count;
    } else {
      return std::nullopt;
    }
    if (at > entry.length) return std::nullopt;
    if ((format & 0x80) != 0) {
      const auto supplements = cff.at(at, 1);
      if (!supplements || !cff.at(at + 1, 3 * std::uint64_t{(*supplements)[0]})) return std::nullopt;
    }
  }
  return glyphs;
}

// Subtable `at` of a cmap table within its own length, as the parser reads
// it; nothing past the table.
std::optional<Bytes> subtable_bytes(Bytes cmap, std::size_t at, std::uint16_t format) {
  const std::uint64_t length = format == 12 ? be_u32(cmap, at + 4) : be_u16(cmap, at + 2);
  if (!in_bounds(cmap, at, length)) return std::nullopt;
  return cmap.subspan(at, length);
}

// A subtable the parser is sure to take as it stands: each check is at
// least as strict as the parser's own. Formats 0, 4, 6, 12 and 14 only;
// the segments and groups of formats 4 and 12 are checked apart, as their
// coverage is counted (subtable_layout_plain, count_subtable_coverage).
bool plain_subtable(Bytes cmap, std::size_t at, std::uint16_t format, std::uint32_t glyphs) {
  switch (format) {
    case 0:
      if (be_u16(cmap, at + 2) >= 262 && in_bounds(cmap, at, 262)) return true;
      return false;
    case 4: {
      const std::size_t length = be_u16(cmap, at + 2);
      const std::size_t seg_x2 = be_u16(cmap, at + 6);
      if (length < 16 + 4 * seg_x2 || !in_bounds(cmap, at, length)) return false;
      return true;
    }
    case 6: {
      const std::size_t length = be_u16(cmap, at + 2);
      const std::size_t count = be_u16(cmap, at + 8);
      if (length >= 10 + 2 * count && in_bounds(cmap, at, length)) return true;
      return false;
    }
    case 12: {
      const std::uint64_t length = be_u32(cmap, at + 4);
      const std::uint64_t groups = be_u32(cmap, at + 12);
      if (be_u16(cmap, at + 2) != 0 || length < 16 + 12 * groups || !in_bounds(cmap, at, length)) {
        return false;
      }
      return true;
    }
    case 14: {
      const std::uint64_t length = be_u32(cmap, at + 2);
      const std::uint64_t records = be_u32(cmap, at + 6);
      if (length < 10 + 11 * records || !in_bounds(cmap, at, length)) return false;
      const Bytes sub = cmap.subspan(at, length);
      std::uint32_t previous = 0;
      for (std::size_t i = 0; i < records; ++i) {
        const std::size_t rec = 10 + 11 * i;
        const std::uint32_t selector = (std::uint32_t{be_u8(sub, rec)} << 16) | be_u16(sub, rec + 1);
        if (i > 0 && selector <= previous) return false;
        previous = selector;
        const std::uint32_t defaults = be_u32(sub, rec + 3);
        const std::uint32_t mappings = be_u32(sub, rec + 7);
        if (defaults != 0) {
          const std::uint64_t ranges = be_u32(sub, defaults);
          if (!in_bounds(sub, defaults, 4 + 4 * ranges)) return false;
          std::uint64_t next = 0;
          for (std::size_t r = 0; r < ranges; ++r) {
            const std::size_t p = defaults + 4 + 4 * r;
            const std::uint64_t first = (std::uint64_t{be_u8(sub, p)} << 16) | be_u16(sub, p + 1);
            const std::uint64_t last = first + be_u8(sub, p + 3);
            if (first < next || last > 0xFFFFFF) return false;
            next = last + 1;
          }
        }
        if (mappings != 0) {
          const std::uint64_t count = be_u32(sub, mappings);
          if (!in_bounds(sub, mappings, 4 + 5 * count)) return false;
          std::uint64_t next = 0;
          for (std::size_t m = 0; m < count; ++m) {
            const std::size_t p = mappings + 4 + 5 * m;
            const std::uint64_t code = (std::uint64_t{be_u8(sub, p)} << 16) | be_u16(sub, p + 1);
            if (code < next || be_u16(sub, p + 3) >= glyphs) return false;
            next = code + 1;
          }
        }
      }
      return true;
    }
    default: return false;
  }
}

}  // namespace

namespace {

std::optional<FaceDescription> describe(TableBytes& bytes, std::string_view fallback) {
  const auto header = bytes.view(0, 12);
  if (!header) return std::nullopt;
  const std::uint32_t version = be_u32(*header, 0);
  // TrueType outlines, or CFF ones of the first version.
  const bool cff_outlines = version == tag('O', 'T', 'T', 'O');
  if (version != 0x00010000u && version != tag('t', 'r', 'u', 'e') && !cff_outlines) return std::nullopt;
  const std::size_t count = be_u16(*header, 4);
  if (count == 0) return std::nullopt;
  const auto directory = bytes.view(0, 12 + 16 * count);
  if (!directory) return std::nullopt;
  const Bytes dir = *directory;
  const std::uint64_t file_size = bytes.size();
  TableEntry head, hhea, hmtx, maxp, name, cmap, os2, glyf, loca, cff;
  std::uint32_t previous = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t rec = 12 + 16 * i;
    const std::uint32_t t = be_u32(dir, rec);
    const TableEntry e{be_u32(dir, rec + 8), be_u32(dir, rec + 12)};
    // Tags in order and unique, every table inside the file.
    if ((i > 0 && t <= previous) || std::uint64_t{e.offset} + e.length > file_size) return std::nullopt;
    previous = t;
    if (t == tag('C', 'F', 'F', '2')) return std::nullopt;
    if (t == tag('C', 'F', 'F', ' ')) cff = e;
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
  // The outlines of the file's own kind only.
  const bool outlines = cff_outlines ? cff.length >= 4 && glyf.length == 0 && loca.length == 0
                                     : cff.length == 0 && glyf.length != 0 && loca.length != 0;
  if (!outlines || head.length < 54 || hhea.length < 36 || hmtx.length == 0 || maxp.length < 6 ||
      name.length < 6 || cmap.length < 4 || os2.length < 78) {
    return std::nullopt;
  }
  const auto h = bytes.view(head.offset, 54);
  if (!h || be_u32(*h, 12) != 0x5F0F3CF5u || be_u16(*h, 18) == 0) return std::nullopt;
  const std::int16_t loca_format = be_i16(*h, 50);
  const auto m = bytes.view(maxp.offset, 6);
  if (!m) return std::nullopt;
  // Version 1 has the TrueType fields; CFF faces may have the short version.
  const std::uint32_t maxp_version = be_u32(*m, 0);
  const bool maxp_plain = maxp_version == 0x00010000u ? maxp.length >= 32 : cff_outlines && maxp_version == 0x00005000u;
  if (!maxp_plain) return std::nullopt;
  const std::uint32_t glyphs = be_u16(*m, 4);
  if (glyphs == 0) return std::nullopt;
  if (cff_outlines) {
    // The parser counts the glyphs of the CFF table; they must be maxp's.
    if (plain_cff_glyphs(bytes, cff) != glyphs) return std::nullopt;
  } else if ((loca_format != 0 && loca_format != 1) ||
             loca.length != std::uint64_t{glyphs + 1} * (loca_format == 0 ? 2 : 4)) {
    return std::nullopt;
  }

  const auto os2_bytes = bytes.view(os2.offset, os2.length);
  if (!os2_bytes) return std::nullopt;
  const Bytes o = *os2_bytes;
  const std::uint16_t os2_version = be_u16(o, 0);
  const std::size_t os2_needed = os2_version == 0 ? 78 : os2_version == 1 ? 86 : os2_version <= 4 ? 96 : 100;
  if (os2_version > 5 || o.size() < os2_needed) return std::nullopt;

  // Names: format 0, every record inside the strings, none empty.
  const auto name_bytes = bytes.view(name.offset, name.length);
  if (!name_bytes) return std::nullopt;
  const Bytes n = *name_bytes;
  const std::size_t records = be_u16(n, 2);
  const std::size_t storage = be_u16(n, 4);
  if (be_u16(n, 0) != 0 || storage < 6 + 12 * records || storage > n.size()) return std::nullopt;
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
  const auto cmap_bytes = bytes.view(cmap.offset, cmap.length);
  if (!cmap_bytes) return std::nullopt;
  const Bytes c = *cmap_bytes;
  const std::size_t encodings = be_u16(c, 2);
  // Real faces have a handful of records; many more are left to the parser
  // rather than compared with one another.
  if (be_u16(c, 0) != 0 || encodings == 0 || encodings > 64 || !in_bounds(c, 4, 8 * encodings)) return std::nullopt;
  bool unicode = false;
  bool bmp_unicode = false;  // a record of platform 0, or of platform 3 encoding 1
  struct Pick {
    std::size_t at = 0;
    std::uint16_t format = 0;
  };
  std::optional<Pick> ucs4, any;
  // Records often share a subtable: each is judged once.
  std::vector<Pick> judged;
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
    if (std::find_if(judged.begin(), judged.end(), [&](const Pick& j) { return j.at == at; }) == judged.end()) {
      if (!plain_subtable(c, at, format, glyphs)) return std::nullopt;
      judged.push_back({at, format});
    }
    if (platform == 0 || (platform == 3 && encoding == 1)) bmp_unicode = true;
    if (platform == 0 || (platform == 3 && encoding == 1) ||
        (platform == 3 && encoding == 10 && (format == 12 || format == 13))) {
      unicode = true;
    }
    const bool unicode_encoding = platform == 0 || (platform == 3 && encoding != 0);
    if (!unicode_encoding || format == 14 || format == 8) continue;
    // The later record wins, a UCS-4 one before any other.
    if ((platform == 3 && encoding == 10) || (platform == 0 && encoding == 4)) ucs4 = Pick{at, format};
    any = Pick{at, format};
  }
  // Without a Unicode subtable the coverage comes from another map; a CFF
  // face without one of these gets a Unicode map made by the parser.
  if (!unicode || (cff_outlines && !bmp_unicode)) return std::nullopt;

  FaceDescription d;
  FontNames font_names = font_names_of(names, fallback);
  d.primary = std::move(font_names.primary);
  d.aliases = std::move(font_names.aliases);
  d.is_cff = cff_outlines;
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
  const std::optional<Pick>& pick = ucs4 ? ucs4 : any;
  if (pick && pick->format != 4 && pick->format != 12) return std::nullopt;
  // The segments or groups of the others are checked without counting.
  for (const Pick& j : judged) {
    if (j.format != 4 && j.format != 12) continue;
    const auto sub = subtable_bytes(c, j.at, j.format);
    if (!sub) return std::nullopt;
    if (pick && j.at == pick->at) {
      const auto covered = count_subtable_coverage(*sub, 0, j.format, glyphs);
      if (!covered) return std::nullopt;
      d.covered = *covered;
    } else if (!subtable_layout_plain(*sub, 0, j.format)) {
      return std::nullopt;
    }
  }
  return d;
}

}  // namespace

std::optional<FaceDescription> describe_sfnt_file(const FontFileReader& reader, std::span<const std::uint8_t> start,
                                                  std::string_view fallback) {
  TableBytes bytes(reader, start);
  return describe(bytes, fallback);
}

std::optional<FaceDescription> describe_sfnt_bytes(std::span<const std::uint8_t> data, std::string_view fallback) {
  TableBytes bytes(data);
  return describe(bytes, fallback);
}

}  // namespace qv::font::detail
