#include <algorithm>
#include <limits>

#include "font/detail/runtime.h"
#include "font/detail/utf8.h"

namespace qv::font::detail {

ShapingFace make_shaping_face(std::span<const std::uint8_t> data) {
  ShapingFace out;
  if (data.size() > std::numeric_limits<unsigned int>::max()) return out;
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data.data()),
                                   static_cast<unsigned int>(data.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_blob_destroy(blob);
  if (hb_face_get_glyph_count(face) == 0) {
    hb_face_destroy(face);
    return out;
  }
  const unsigned int upem = hb_face_get_upem(face);
  hb_font_t* font = hb_font_create(face);
  hb_face_destroy(face);
  hb_font_make_immutable(font);
  out.font.reset(font);
  out.units_per_em = upem == 0 ? 1 : upem;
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
  if (!face.font || text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::nullopt;
  }
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0,
                     static_cast<int>(text.size()));
  hb_buffer_set_direction(buffer, is_rtl_text(text) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(face.font.get(), buffer, nullptr, 0);
  unsigned int count = 0;
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
  std::optional<std::int32_t> result;
  if (count > 0 && pos != nullptr) {
    const std::int64_t units = face.units_per_em;
    std::int64_t sum = 0;
    for (unsigned int i = 0; i < count; ++i) {
      // Thousandths of an em: the half unit added, the division truncating.
      sum += (std::int64_t{pos[i].x_advance} * 1000 + units / 2) / units;
      sum = std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
    }
    result = static_cast<std::int32_t>(sum);
  }
  hb_buffer_destroy(buffer);
  return result;
}

}  // namespace qv::font::detail
