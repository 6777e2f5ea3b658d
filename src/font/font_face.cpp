#include "font/font_face.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <ft2build.h>
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_ADVANCES_H

#include "font/detail/be_bytes.h"
#include "font/detail/face_impl.h"
#include "font/detail/font_file.h"

namespace qv::font {

namespace detail {

ParserLibrary::~ParserLibrary() {
  if (library) FT_Done_FreeType(library);
}

std::shared_ptr<ParserLibrary> ParserLibrary::make() {
  auto out = std::make_shared<ParserLibrary>();
  if (FT_Init_FreeType(&out->library) != 0) {
    out->library = nullptr;
    return nullptr;
  }
  return out;
}

FaceImpl::~FaceImpl() {
  // Before the library member lets go of its instance.
  if (face) FT_Done_Face(face);
}

std::optional<std::vector<std::uint8_t>> FaceImpl::table(FT_ULong tag) const {
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes(length);
  if (length > 0 && FT_Load_Sfnt_Table(face, tag, 0, bytes.data(), &length) != 0) {
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::span<const std::uint8_t>> FaceImpl::table_view(FT_ULong tag,
                                                                 std::vector<std::uint8_t>& storage) const {
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0) return std::nullopt;
  // The parser's table is the first directory entry of the tag that is not
  // empty and lies in the file; its length confirms the entry. Collections
  // keep their directories elsewhere.
  const Bytes d(data);
  if (be_u32(d, 0) != FT_MAKE_TAG('t', 't', 'c', 'f')) {
    const std::size_t tables = be_u16(d, 4);
    for (std::size_t i = 0; i < tables && in_bounds(d, 12 + 16 * i, 16); ++i) {
      const std::size_t rec = 12 + 16 * i;
      const std::uint32_t offset = be_u32(d, rec + 8);
      const std::uint32_t size = be_u32(d, rec + 12);
      if (be_u32(d, rec) != tag || size == 0 || !in_bounds(d, offset, size)) continue;
      if (size == length) return d.subspan(offset, size);
      break;
    }
  }
  auto copy = table(tag);
  if (!copy) return std::nullopt;
  storage = std::move(*copy);
  return std::span<const std::uint8_t>(storage);
}

long FaceImpl::charmap_format(int charmap) const {
  if (charmap < 0 || static_cast<std::size_t>(charmap) >= charmap_formats.size()) return -1;
  return charmap_formats[static_cast<std::size_t>(charmap)];
}

std::uint32_t FaceImpl::char_index(int charmap, std::uint32_t code) const {
  const long format = charmap_format(charmap);
  if (format < 0 || format == 8 || format == 14) return 0;
  if (face->charmap != face->charmaps[charmap] &&
      FT_Set_Charmap(face, face->charmaps[charmap]) != 0) {
    return 0;
  }
  return FT_Get_Char_Index(face, code);
}

std::vector<std::uint32_t> FaceImpl::codes(int charmap, std::uint32_t max_code) const {
  std::vector<std::uint32_t> out;
  const long format = charmap_format(charmap);
  if (format < 0 || format == 8 || format == 14) return out;
  if (face->charmap != face->charmaps[charmap] &&
      FT_Set_Charmap(face, face->charmaps[charmap]) != 0) {
    return out;
  }
  FT_UInt glyph = 0;
  FT_ULong code = FT_Get_First_Char(face, &glyph);
  // The parser yields codes in increasing order; the bound keeps a subtable
  // that claims billions of codes from being walked to its end.
  while (glyph != 0 && code <= max_code) {
    out.push_back(static_cast<std::uint32_t>(code));
    const FT_ULong next = FT_Get_Next_Char(face, code, &glyph);
    if (glyph != 0 && next <= code) break;
    code = next;
  }
  return out;
}

namespace {

bool has_sfnt_signature(std::span<const std::uint8_t> data) {
  const std::uint32_t tag = be_u32(data, 0);
  return tag == 0x00010000u || tag == FT_MAKE_TAG('O', 'T', 'T', 'O') ||
         tag == FT_MAKE_TAG('t', 'r', 'u', 'e') || tag == FT_MAKE_TAG('t', 't', 'c', 'f');
}

// Matches the encoding records of the raw cmap table with the charmaps the
// parser built from them. The parser builds its charmaps in record order and
// leaves out subtables it cannot read; charmaps it synthesizes itself come
// after all real ones and match no record.
void read_cmap_records(FaceImpl& impl) {
  const auto raw = impl.table_view(TTAG_cmap, impl.cmap_copy);
  impl.has_cmap_table = raw.has_value();
  if (!raw) return;
  impl.cmap_table = *raw;
  const detail::Bytes cmap = *raw;
  const std::size_t count = be_u16(cmap, 2);
  FT_Face face = impl.face;
  impl.charmap_offsets.assign(static_cast<std::size_t>(face->num_charmaps), std::nullopt);
  int next_charmap = 0;
  bool readable_prefix = true;
  std::vector<bool> real(static_cast<std::size_t>(face->num_charmaps), false);
  for (std::size_t i = 0; i < count && in_bounds(cmap, 4 + i * 8, 8); ++i) {
    const std::size_t rec = 4 + i * 8;
    CmapRecord r;
    r.platform = be_u16(cmap, rec);
    r.encoding = be_u16(cmap, rec + 2);
    const std::uint32_t offset = be_u32(cmap, rec + 4);
    const bool format_readable = in_bounds(cmap, offset, 2);
    r.format = be_u16(cmap, offset);
    bool matched = false;
    if (format_readable && next_charmap < face->num_charmaps) {
      FT_CharMap cm = face->charmaps[next_charmap];
      if (cm->platform_id == r.platform && cm->encoding_id == r.encoding &&
          impl.charmap_format(next_charmap) == static_cast<long>(r.format)) {
        r.charmap = next_charmap;
        real[static_cast<std::size_t>(next_charmap)] = true;
        impl.charmap_offsets[static_cast<std::size_t>(next_charmap)] = offset;
        ++next_charmap;
        matched = true;
      }
    }
    if (!matched) readable_prefix = false;
    if (matched && readable_prefix) impl.cmap_records.push_back(r);
  }

  // The Unicode lookup: a UCS-4 subtable if there is one, else any Unicode
  // subtable, the later record winning in both cases.
  const auto usable = [&](int i) {
    FT_CharMap cm = face->charmaps[i];
    const long format = impl.charmap_format(i);
    return real[static_cast<std::size_t>(i)] && cm->encoding == FT_ENCODING_UNICODE &&
           format != 14 && format != 8;
  };
  for (int i = face->num_charmaps - 1; i >= 0 && impl.unicode_charmap < 0; --i) {
    FT_CharMap cm = face->charmaps[i];
    const bool ucs4 = (cm->platform_id == 3 && cm->encoding_id == 10) ||
                      (cm->platform_id == 0 && cm->encoding_id == 4);
    if (ucs4 && usable(i)) impl.unicode_charmap = i;
  }
  for (int i = face->num_charmaps - 1; i >= 0 && impl.unicode_charmap < 0; --i) {
    if (usable(i)) impl.unicode_charmap = i;
  }
}

}  // namespace
}  // namespace detail

FontFace::FontFace(std::unique_ptr<detail::FaceImpl> impl) : impl_(std::move(impl)) {}
FontFace::FontFace(FontFace&&) noexcept = default;
FontFace& FontFace::operator=(FontFace&&) noexcept = default;
FontFace::~FontFace() = default;

std::optional<FontFace> FontFace::parse(std::span<const std::uint8_t> data) {
  // Only sfnt data: the registry embeds the bytes unchanged as a TrueType or
  // OpenType font program and shapes with them, so wrapped formats the
  // parser would unpack (WOFF, WOFF2) and non-sfnt formats are refused.
  if (!detail::has_sfnt_signature(data)) return std::nullopt;
  auto impl = std::make_unique<detail::FaceImpl>();
  impl->library = detail::ParserLibrary::make();
  if (!impl->library) return std::nullopt;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(impl->library->library, data.data(), static_cast<FT_Long>(data.size()), 0,
                         &face) != 0) {
    return std::nullopt;
  }
  impl->face = face;
  impl->data = data;
  return finish_face(std::move(impl));
}

namespace {

// The parser reads a file's header tables field by field (a table
// directory entry, a name record at a time): reads of less than a window
// are served from the last window read, so opening a face costs a few
// reads rather than a hundred. Used by one thread at a time, as the face.
struct StreamWindow {
  static constexpr std::size_t kBytes = 1024;
  std::shared_ptr<const detail::FontFileReader> reader;
  std::uint64_t start = 0;
  std::size_t size = 0;  // bytes of the file from `start` held; 0 before the first read
  std::unique_ptr<std::uint8_t[]> bytes;  // kBytes, left uninitialised until read into
};

unsigned long read_font_stream(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                               unsigned long count) {
  auto* window = static_cast<StreamWindow*>(stream->descriptor.pointer);
  // A count of 0 is a seek: 0 says it succeeded.
  if (count == 0) return offset <= stream->size ? 0 : 1;
  if (count >= StreamWindow::kBytes) return window->reader->read_at(offset, buffer, count);
  const bool inside = offset >= window->start && offset - window->start + count <= window->size;
  if (!inside) {
    if (!window->bytes) window->bytes.reset(new std::uint8_t[StreamWindow::kBytes]);
    window->start = offset;
    window->size = window->reader->read_at(offset, window->bytes.get(), StreamWindow::kBytes);
  }
  const std::uint64_t from = offset - window->start;
  if (from >= window->size) return 0;
  const std::size_t n = std::min<std::size_t>(count, window->size - static_cast<std::size_t>(from));
  std::memcpy(buffer, window->bytes.get() + from, n);
  return n;
}

}  // namespace

std::optional<FontFace> FontFace::parse_file(std::shared_ptr<const detail::FontFileReader> reader,
                                             std::shared_ptr<detail::ParserLibrary> library) {
  std::uint8_t head[4] = {};
  if (reader->read_at(0, head, 4) != 4) return std::nullopt;
  const std::span<const std::uint8_t> signature(head, 4);
  if (!detail::has_sfnt_signature(signature) || detail::be_u32(signature, 0) == FT_MAKE_TAG('t', 't', 'c', 'f')) {
    return std::nullopt;
  }
  auto impl = std::make_unique<detail::FaceImpl>();
  impl->library = library ? std::move(library) : detail::ParserLibrary::make();
  if (!impl->library) return std::nullopt;
  impl->stream = std::make_unique<FT_StreamRec>();
  std::memset(impl->stream.get(), 0, sizeof(FT_StreamRec));
  impl->stream->size = static_cast<unsigned long>(reader->identity().size);
  auto window = std::make_shared<StreamWindow>();
  window->reader = std::move(reader);
  impl->stream->descriptor.pointer = window.get();
  impl->stream->read = read_font_stream;
  impl->stream_owner = std::move(window);
  FT_Open_Args args{};
  args.flags = FT_OPEN_STREAM;
  args.stream = impl->stream.get();
  FT_Face face = nullptr;
  if (FT_Open_Face(impl->library->library, &args, 0, &face) != 0) return std::nullopt;
  impl->face = face;
  return finish_face(std::move(impl));
}

std::optional<FontFace> FontFace::finish_face(std::unique_ptr<detail::FaceImpl> impl) {
  FT_Face face = impl->face;
  if (!FT_IS_SFNT(face)) return std::nullopt;
  for (int i = 0; i < face->num_charmaps; ++i) impl->charmap_formats.push_back(FT_Get_CMap_Format(face->charmaps[i]));
  detail::read_cmap_records(*impl);
  return FontFace(std::move(impl));
}

std::uint16_t FontFace::units_per_em() const { return impl_->face->units_per_EM; }

std::uint32_t FontFace::glyph_count() const {
  return impl_->face->num_glyphs > 0 ? static_cast<std::uint32_t>(impl_->face->num_glyphs) : 0;
}

std::optional<std::uint16_t> FontFace::glyph_advance(std::uint16_t glyph) const {
  if (glyph >= glyph_count()) return std::nullopt;
  FT_Fixed advance = 0;
  if (FT_Get_Advance(impl_->face, glyph, FT_LOAD_NO_SCALE, &advance) != 0) return std::nullopt;
  if (advance < 0) return std::uint16_t{0};
  if (advance > 0xFFFF) return std::uint16_t{0xFFFF};
  return static_cast<std::uint16_t>(advance);
}

bool FontFace::has_cff_outlines() const {
  FT_ULong length = 0;
  return FT_Load_Sfnt_Table(impl_->face, FT_MAKE_TAG('C', 'F', 'F', ' '), 0, nullptr, &length) == 0 ||
         FT_Load_Sfnt_Table(impl_->face, FT_MAKE_TAG('C', 'F', 'F', '2'), 0, nullptr, &length) == 0;
}

}  // namespace qv::font
