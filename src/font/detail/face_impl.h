#pragma once
// The FreeType face behind a FontFace. Only the font folder includes this.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace qv::font::detail {

// One encoding record of the cmap table that the parser could read, with
// the parser's charmap for it.
struct CmapRecord {
  std::uint16_t platform = 0;
  std::uint16_t encoding = 0;
  std::uint16_t format = 0;
  int charmap = -1;  // index into face->charmaps
};

// A parser library instance. Opening and closing faces changes its state,
// so one instance serves faces opened and closed on one thread at a time.
struct ParserLibrary {
  FT_Library library = nullptr;
  ParserLibrary() = default;
  ParserLibrary(const ParserLibrary&) = delete;
  ParserLibrary& operator=(const ParserLibrary&) = delete;
  ~ParserLibrary();
  // A new instance; nothing when the parser cannot make one.
  static std::shared_ptr<ParserLibrary> make();
};

struct FaceImpl {
  // A face has a library instance of its own, so that faces on different
  // threads never share parser state, unless its opener shares one between
  // faces it uses on one thread (registration).
  std::shared_ptr<ParserLibrary> library;
  FT_Face face = nullptr;
  std::span<const std::uint8_t> data;  // empty for a face read through a stream
  // A face opened on a file reads through this stream, whose reader the
  // owner keeps alive.
  std::unique_ptr<FT_StreamRec> stream;
  std::shared_ptr<const void> stream_owner;

  bool has_cmap_table = false;
  // The readable encoding records in table order, up to (not including) the
  // first one the parser could not read.
  std::vector<CmapRecord> cmap_records;
  // The charmap that answers Unicode lookups, -1 when there is none. Only
  // subtables of the font's own cmap table count, never a synthesized one.
  int unicode_charmap = -1;
  // The format of each of the parser's charmaps (-1 when it cannot say),
  // read once: asking the parser looks its table module up by name.
  std::vector<long> charmap_formats;
  // The cmap table as the parser read it (in `data`, or in cmap_copy), and
  // where in it the subtable of each of the parser's charmaps starts
  // (nothing for a synthesized one).
  std::span<const std::uint8_t> cmap_table;
  std::vector<std::uint8_t> cmap_copy;
  std::vector<std::optional<std::uint32_t>> charmap_offsets;

  FaceImpl() = default;
  FaceImpl(const FaceImpl&) = delete;
  FaceImpl& operator=(const FaceImpl&) = delete;
  ~FaceImpl();

  // A whole sfnt table by tag, nothing when absent.
  std::optional<std::vector<std::uint8_t>> table(FT_ULong tag) const;
  // The same table where it lies in `data`, without a copy; when the
  // directory does not show it plainly there, a copy in `storage`.
  std::optional<std::span<const std::uint8_t>> table_view(FT_ULong tag, std::vector<std::uint8_t>& storage) const;
  // Glyph id of a code in one charmap (0 when none); formats 8 and 14 never
  // give a glyph.
  std::uint32_t char_index(int charmap, std::uint32_t code) const;
  // Every code of a charmap that maps to a glyph, in increasing order, up to
  // and including max_code.
  std::vector<std::uint32_t> codes(int charmap, std::uint32_t max_code) const;
  long charmap_format(int charmap) const;
};

}  // namespace qv::font::detail
