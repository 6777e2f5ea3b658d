#pragma once
// A parsed OpenType face: face 0 of a TrueType or OpenType file (or of a
// collection). The font code of this folder reads names, metrics, character
// maps and advances through it; nothing of the parsing library shows here.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace qv::font {

namespace detail {
struct FaceImpl;
class FontFileReader;
struct ParserLibrary;
}

class FontFace {
 public:
  // Face 0 of the bytes, or nothing when they are not a TrueType/OpenType
  // font (or collection) that parses. The bytes are borrowed, not copied:
  // they must outlive the face. Malformed input never crashes.
  static std::optional<FontFace> parse(std::span<const std::uint8_t> data);
  // Face 0 of a file read through `reader`: only what the parser asks for
  // (the table directory and the tables it opens a face with) is read.
  // Collections are refused here. A face opened on a shared `library` must
  // be used and destroyed on the thread that uses the library's other
  // faces; without one it has a library of its own.
  static std::optional<FontFace> parse_file(std::shared_ptr<const detail::FontFileReader> reader,
                                            std::shared_ptr<detail::ParserLibrary> library = nullptr);

  FontFace(FontFace&&) noexcept;
  FontFace& operator=(FontFace&&) noexcept;
  ~FontFace();

  // unitsPerEm of the head table.
  std::uint16_t units_per_em() const;
  std::uint32_t glyph_count() const;
  // The horizontal advance of a glyph in font units (default instance of a
  // variable font); nothing for a glyph id the face does not have.
  std::optional<std::uint16_t> glyph_advance(std::uint16_t glyph) const;
  // True when the face has CFF (or CFF2) outlines.
  bool has_cff_outlines() const;

  // For the code of this folder. A face is used by one thread at a time.
  const detail::FaceImpl& impl() const { return *impl_; }

 private:
  explicit FontFace(std::unique_ptr<detail::FaceImpl> impl);
  static std::optional<FontFace> finish_face(std::unique_ptr<detail::FaceImpl> impl);
  std::unique_ptr<detail::FaceImpl> impl_;
};

}  // namespace qv::font
