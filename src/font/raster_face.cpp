/*
 * Draws on two libraries over the same font bytes: FreeType supplies the outlines, HarfBuzz the
 * shaping. parse builds the FreeType side at once and keeps the span, from which shape makes the
 * HarfBuzz font on its first call. decompose_outline loads a glyph unscaled and lets FreeType call
 * the on_ functions, which pass each segment to the caller's sink through a Decomposer. Both paths
 * change state inside the face, even though the methods are const.
 */
#include "font/raster_face.h"

#include <limits>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb.h>

#include "font/detail/face_impl.h"
#include "font/font_face.h"
#include "font/shaping.h"

namespace qv::font {

namespace detail {

struct HbFontFree {
  void operator()(hb_font_t* f) const { hb_font_destroy(f); }
};
struct HbBufferFree {
  void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
};

struct RasterFaceImpl {
  FontFace face;
  // Kept for the shaper, which reads these bytes in place without a copy, so they must stay valid
  // as long as the HarfBuzz font does.
  std::span<const std::uint8_t> data;
  // Made at the first shaping request; a null font after the attempt means
  // the shaper refused the bytes.
  mutable bool shaper_tried = false;
  mutable std::unique_ptr<hb_font_t, HbFontFree> shaper;
  mutable unsigned int shaper_upem = 1;

  RasterFaceImpl(FontFace f, std::span<const std::uint8_t> d) : face(std::move(f)), data(d) {}
};

namespace {

// Walks an outline, raising quadratic segments to cubics: the control
// points of the cubic lie two thirds of the way from each end to the
// quadratic's control point.
struct Decomposer {
  OutlineSink* sink = nullptr;
  float cx = 0.0f, cy = 0.0f;  // current point
  // Set by the first on_move and not cleared again, so after the walk it also tells whether
  // anything reached the sink.
  bool open = false;
};

// FreeType reports no end of a contour, so the start of the next one closes the last. Returning 0
// tells FreeType to go on; another value would stop the walk.
int on_move(const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  if (d->open) d->sink->close();
  d->cx = static_cast<float>(to->x);
  d->cy = static_cast<float>(to->y);
  d->sink->move_to(d->cx, d->cy);
  d->open = true;
  return 0;
}

int on_line(const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  d->cx = static_cast<float>(to->x);
  d->cy = static_cast<float>(to->y);
  d->sink->line_to(d->cx, d->cy);
  return 0;
}

int on_conic(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  const float qx = static_cast<float>(control->x), qy = static_cast<float>(control->y);
  const float x = static_cast<float>(to->x), y = static_cast<float>(to->y);
  // The start point is still in cx and cy here, so they may be updated only after both controls
  // are computed. With start 0, control 300 and end 600, the cubic's controls fall at 200 and 400.
  const float x1 = d->cx + 2.0f / 3.0f * (qx - d->cx);
  const float y1 = d->cy + 2.0f / 3.0f * (qy - d->cy);
  const float x2 = x + 2.0f / 3.0f * (qx - x);
  const float y2 = y + 2.0f / 3.0f * (qy - y);
  d->sink->cubic_to(x1, y1, x2, y2, x, y);
  d->cx = x;
  d->cy = y;
  return 0;
}

int on_cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  d->cx = static_cast<float>(to->x);
  d->cy = static_cast<float>(to->y);
  d->sink->cubic_to(static_cast<float>(c1->x), static_cast<float>(c1->y), static_cast<float>(c2->x),
                    static_cast<float>(c2->y), d->cx, d->cy);
  return 0;
}

}  // namespace
}  // namespace detail

RasterFace::RasterFace(std::unique_ptr<detail::RasterFaceImpl> impl) : impl_(std::move(impl)) {}
// The moves and the destructor are defined here because RasterFaceImpl is an incomplete type in
// the header, and unique_ptr needs the full type to delete it.
RasterFace::RasterFace(RasterFace&&) noexcept = default;
RasterFace& RasterFace::operator=(RasterFace&&) noexcept = default;
RasterFace::~RasterFace() = default;

std::optional<RasterFace> RasterFace::parse(std::span<const std::uint8_t> data) {
  std::optional<FontFace> face = FontFace::parse(data);
  if (!face) return std::nullopt;
  return RasterFace(std::make_unique<detail::RasterFaceImpl>(std::move(*face), data));
}

std::uint16_t RasterFace::units_per_em() const { return impl_->face.units_per_em(); }

std::optional<std::uint16_t> RasterFace::glyph_advance(std::uint16_t glyph) const {
  return impl_->face.glyph_advance(glyph);
}

std::uint16_t RasterFace::glyph_for_char(char32_t c) const {
  const detail::FaceImpl& impl = impl_->face.impl();
  if (impl.unicode_charmap < 0) return 0;
  const std::uint32_t g = impl.char_index(impl.unicode_charmap, static_cast<std::uint32_t>(c));
  // An id that does not fit 16 bits becomes 0, the missing glyph; a plain cast would turn 0x10005
  // into the unrelated glyph 5.
  return g <= 0xFFFF ? static_cast<std::uint16_t>(g) : 0;
}

bool RasterFace::decompose_outline(std::uint16_t glyph, OutlineSink& sink) const {
  FT_Face face = impl_->face.impl().face;
  if (glyph >= impl_->face.glyph_count()) return false;
  // FT_LOAD_NO_SCALE keeps the points in font units, so no size has to be set first. The load
  // overwrites the face's single glyph slot, and the outline below is valid only until the next
  // load.
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
    return false;
  }
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_contours <= 0 ||
      slot->outline.n_points <= 0) {
    return false;
  }
  // Zeroing the struct also sets its shift and delta to 0, so coordinates reach the callbacks
  // unchanged.
  FT_Outline_Funcs funcs{};
  funcs.move_to = detail::on_move;
  funcs.line_to = detail::on_line;
  funcs.conic_to = detail::on_conic;
  funcs.cubic_to = detail::on_cubic;
  detail::Decomposer d;
  d.sink = &sink;
  if (FT_Outline_Decompose(&slot->outline, &funcs, &d) != 0) {
    // Whatever arrived before the error stays; the contour is still closed.
    if (d.open) sink.close();
    return d.open;
  }
  // The last contour has no on_move after it and is closed here.
  if (d.open) sink.close();
  return d.open;
}

std::optional<ShapedRun> RasterFace::shape(std::string_view text, TextDirection direction) const {
  // This bound also makes the narrowing of the length to int below lossless.
  if (text.size() > kMaxShapedTextBytes) return std::nullopt;
  detail::RasterFaceImpl& impl = *impl_;
  if (!impl.shaper_tried) {
    // Set before the attempt, so bytes the shaper refuses are not tried again on each call.
    impl.shaper_tried = true;
    const auto size = impl.data.size();
    if (size <= std::numeric_limits<unsigned int>::max()) {
      hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(impl.data.data()),
                                       static_cast<unsigned int>(size), HB_MEMORY_MODE_READONLY,
                                       nullptr, nullptr);
      hb_face_t* face = hb_face_create(blob, 0);
      hb_blob_destroy(blob);
      // HarfBuzz answers unusable bytes with an empty face rather than null, so the glyph count is
      // what reveals a failure.
      if (hb_face_get_glyph_count(face) > 0) {
        const unsigned int upem = hb_face_get_upem(face);
        impl.shaper_upem = upem == 0 ? 1 : upem;
        // A new HarfBuzz font is scaled to the face's units per em, which makes the advances and
        // offsets come out in font units. It takes its own reference to the face, so the local one
        // can be dropped below.
        impl.shaper.reset(hb_font_create(face));
      }
      hb_face_destroy(face);
    }
  }
  if (!impl.shaper) return std::nullopt;

  std::unique_ptr<hb_buffer_t, detail::HbBufferFree> buffer(hb_buffer_create());
  const int length = static_cast<int>(text.size());
  hb_buffer_add_utf8(buffer.get(), text.data(), length, 0, length);
  hb_buffer_set_direction(buffer.get(), direction == TextDirection::RightToLeft ? HB_DIRECTION_RTL
                                                                                : HB_DIRECTION_LTR);
  // Fills in only what is still unset, so the caller's direction stands and just script and
  // language are guessed.
  hb_buffer_guess_segment_properties(buffer.get());
  hb_shape(impl.shaper.get(), buffer.get(), nullptr, 0);
  if (!hb_buffer_allocation_successful(buffer.get())) return std::nullopt;

  unsigned int count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer.get(), nullptr);
  ShapedRun out;
  out.units_per_em = impl.shaper_upem;
  // An empty text ends here as a run without glyphs, which is distinct from the nullopt of a
  // failure.
  if (count == 0 || infos == nullptr || pos == nullptr) return out;
  out.glyphs.reserve(count);
  for (unsigned int i = 0; i < count; ++i) {
    // After hb_shape the codepoint field holds a glyph id, no longer a character.
    out.glyphs.push_back({infos[i].codepoint, pos[i].x_advance, pos[i].y_advance, pos[i].x_offset,
                          pos[i].y_offset});
  }
  return out;
}

}  // namespace qv::font
