#include <algorithm>
#include <limits>

#include "font/detail/runtime.h"
#include "font/detail/utf8.h"

namespace qv::font::detail {
namespace {

struct HbBufferDeleter {
  void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
};
using Buffer = std::unique_ptr<hb_buffer_t, HbBufferDeleter>;

// A buffer holding the text shaped as one run: the direction as given, or
// guessed with the script and language when none is given. Nothing without a
// face, for a text longer than the shaper's lengths allow, or when the
// buffer could not be allocated.
std::optional<Buffer> shape_buffer(const ShapingFace& face, std::string_view text,
                                   std::optional<hb_direction_t> direction) {
  if (!face.font || text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::nullopt;
  }
  Buffer buffer(hb_buffer_create());
  const int length = static_cast<int>(text.size());
  hb_buffer_add_utf8(buffer.get(), text.data(), length, 0, length);
  if (direction) hb_buffer_set_direction(buffer.get(), *direction);
  hb_buffer_guess_segment_properties(buffer.get());
  hb_shape(face.font.get(), buffer.get(), nullptr, 0);
  if (!hb_buffer_allocation_successful(buffer.get())) return std::nullopt;
  return buffer;
}

}  // namespace

ShapingFace make_shaping_face(std::span<const std::uint8_t> data) {
  ShapingFace out;
  if (data.size() > std::numeric_limits<unsigned int>::max()) return out;
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data.data()),
                                   static_cast<unsigned int>(data.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_blob_destroy(blob);
  const unsigned int glyph_count = hb_face_get_glyph_count(face);
  if (glyph_count == 0) {
    hb_face_destroy(face);
    return out;
  }
  const unsigned int upem = hb_face_get_upem(face);
  hb_blob_t* hmtx = hb_face_reference_table(face, HB_TAG('h', 'm', 't', 'x'));
  out.has_hmtx = hb_blob_get_length(hmtx) > 0;
  hb_blob_destroy(hmtx);
  hb_font_t* font = hb_font_create(face);
  hb_face_destroy(face);
  hb_font_make_immutable(font);
  out.font.reset(font);
  out.units_per_em = upem == 0 ? 1 : upem;
  out.glyph_count = glyph_count;
  return out;
}

bool is_rtl_text(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = decode_utf8(text, pos);
    pos += c.length;
    const char32_t cp = c.code;
    if ((cp >= 0x0590 && cp <= 0x08FF) || (cp >= 0xFB1D && cp <= 0xFDFF) ||
        (cp >= 0xFE70 && cp <= 0xFEFF) || (cp >= 0x1EE00 && cp <= 0x1EEFF)) {
      return true;
    }
  }
  return false;
}

std::optional<std::int32_t> shaped_advance_sum(const ShapingFace& face, std::string_view text) {
  const auto buffer =
      shape_buffer(face, text, is_rtl_text(text) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  if (!buffer) return std::nullopt;
  unsigned int count = 0;
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer->get(), &count);
  if (count == 0 || pos == nullptr) return std::nullopt;
  const std::int64_t units = face.units_per_em;
  std::int64_t sum = 0;
  for (unsigned int i = 0; i < count; ++i) {
    // Thousandths of an em: the half unit added, the division truncating.
    sum += (std::int64_t{pos[i].x_advance} * 1000 + units / 2) / units;
    sum = std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max());
  }
  return static_cast<std::int32_t>(sum);
}

std::optional<std::int32_t> unshaped_advance_sum(const ShapingFace& face, const Coverage& coverage,
                                                 std::string_view text) {
  if (!face.font) return std::nullopt;
  const std::int64_t units = face.units_per_em;
  std::int64_t sum = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = decode_utf8(text, pos);
    pos += c.length;
    const std::uint16_t glyph = coverage.glyph(c.code);
    if (!face.has_hmtx || glyph >= face.glyph_count) continue;
    const std::int64_t advance = hb_font_get_glyph_h_advance(face.font.get(), glyph);
    sum += (advance * 1000 + units / 2) / units;
    sum = std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max());
  }
  return static_cast<std::int32_t>(sum);
}

std::optional<ShapedText> shape_run(const ShapingFace& face, std::string_view text) {
  if (text.size() > kMaxShapedTextBytes) return std::nullopt;
  const auto buffer = shape_buffer(face, text, std::nullopt);
  if (!buffer) return std::nullopt;
  unsigned int count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer->get(), &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer->get(), nullptr);
  ShapedText out;
  out.units_per_em = face.units_per_em;
  if (count == 0 || infos == nullptr || positions == nullptr) return out;
  out.glyphs.reserve(count);
  for (unsigned int i = 0; i < count; ++i) {
    ShapedGlyph g;
    g.glyph = infos[i].codepoint;
    g.cluster = infos[i].cluster;
    g.x_advance = positions[i].x_advance;
    g.x_offset = positions[i].x_offset;
    g.y_offset = positions[i].y_offset;
    // Without an hmtx table the shaper would make advances up; the font's
    // own metrics have none.
    if (face.has_hmtx && g.glyph < face.glyph_count) {
      g.glyph_advance = hb_font_get_glyph_h_advance(face.font.get(), g.glyph);
    }
    out.glyphs.push_back(g);
  }
  return out;
}

}  // namespace qv::font::detail
