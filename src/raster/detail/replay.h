#pragma once
// The draw-command replay onto a cairo image surface. Only this folder
// includes this header.
//
// Points of commands are top-down page points; the replay turns each into
// the bottom-up space (x, H - y), applies the current transformation there
// and then the page transform to device pixels. Clips are cairo's own, kept
// in cairo's state: SaveState and RestoreState pair with cairo_save and
// cairo_restore, and every nested replay runs between a save and a restore
// of its own so that nothing it does to the clip leaks out.

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "canvas/command.h"
#include "font/raster_face.h"
#include "raster/font_fallback.h"

namespace qv::font {
class FontRegistry;
}

namespace qv::raster::detail {

// (x, y) -> (sx*x + kx*y + tx, ky*x + sy*y + ty), in single precision.
struct Affine {
  float sx = 1.0f, ky = 0.0f, kx = 0.0f, sy = 1.0f, tx = 0.0f, ty = 0.0f;
};

// outer o inner: inner applied first.
Affine compose(const Affine& outer, const Affine& inner);
// Finite entries and a non-zero determinant: what cairo accepts without
// entering its error state.
bool usable(const Affine& m);
cairo_matrix_t to_cairo(const Affine& m);
// The lengths of (sx, kx) and (ky, sy), and their mean.
float x_scale(const Affine& m);
float y_scale(const Affine& m);
float device_scale(const Affine& m);

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using SharedSurface = std::shared_ptr<cairo_surface_t>;

// Decoded images by resource id, least recently used dropped first once the
// decoded bytes pass the budget; a dropped id is decoded again when drawn
// again. Failures are remembered too (at a nominal cost).
class ImageCache {
 public:
  explicit ImageCache(std::uint64_t budget_bytes) : budget_(budget_bytes) {}
  // Nothing when the id has no entry; a null surface for an undecodable id.
  std::optional<SharedSurface> find(std::string_view id);
  void insert(const std::string& id, SharedSurface surface);
  std::uint64_t bytes() const { return bytes_; }
  std::size_t decodes() const { return decodes_; }
  void count_decode() { ++decodes_; }

 private:
  struct Entry {
    SharedSurface surface;
    std::uint64_t cost = 0;
    std::list<std::string>::iterator order;
  };
  std::uint64_t budget_;
  std::uint64_t bytes_ = 0;
  std::size_t decodes_ = 0;
  std::list<std::string> order_;  // most recent first
  std::map<std::string, Entry, std::less<>> entries_;
};

inline constexpr std::uint64_t kImageCacheBytes = std::uint64_t{256} << 20;
// Decoded images larger than this are not drawn (a quarter of the live
// pixel cap).
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 26;
inline constexpr int kMaxFormDepth = 64;

// The surface of the image behind a resource id, premultiplied ARGB32, or
// null when it cannot be loaded or decoded.
SharedSurface load_raster_image(const std::string& resource_id);
// Bytes to premultiplied ARGB32 with the media-type hint rule of DrawImage.
SharedSurface decode_raster_image(std::span<const std::uint8_t> bytes, std::optional<std::string_view> hint);

// One glyph outline as a face delivered it to an OutlineSink: the calls in
// order, with their arguments.
struct GlyphOutline {
  enum class Step : std::uint8_t { Move, Line, Cubic, Close };
  struct Call {
    Step step;
    float v[6];
  };
  bool has_outline = false;  // what decompose_outline answered
  std::vector<Call> calls;
  // Hands the recorded calls to `sink` as the face did.
  void replay(font::OutlineSink& sink) const;
};

// Recorded outlines of one call hold at most this many bytes; glyphs past
// it are decomposed each time they are drawn.
inline constexpr std::size_t kMaxRecordedOutlineBytes = std::size_t{32} << 20;

// The outcome of drawing one glyph.
enum class GlyphResult { Drawn, NoOutline, Unusable };

// One glyph rasterised to 8-bit coverage at one device scale and one
// quarter-pixel phase. Its pixel (0, 0) lies `left` and `top` pixels from
// the whole device pixel at or before the glyph's origin.
struct GlyphMask {
  GlyphResult result = GlyphResult::Drawn;
  bool too_large = false;  // drawn as a path instead
  int left = 0, top = 0, width = 0, height = 0, stride = 0;  // width 0: no ink
  std::vector<std::uint8_t> coverage;                        // height rows of `stride` bytes
};

// The glyph masks of one call, by face bytes, glyph id, device scale and
// phase. A mask is the same whether it is found here or made afresh, so
// which pages share a set never shows in their pixels. Used by one draw at
// a time.
class GlyphMasks {
 public:
  struct Key {
    const std::uint8_t* face = nullptr;
    double scale_x = 0, scale_y = 0;
    std::uint16_t glyph = 0;
    std::uint8_t phase_x = 0, phase_y = 0;
    bool operator==(const Key&) const = default;
  };
  const GlyphMask* find(const Key& key) const;
  // The stored mask; null once the set holds its budget (the caller keeps
  // the mask for its own draw).
  const GlyphMask* store(const Key& key, GlyphMask&& mask);
  // Holds face bytes for as long as their masks are kept.
  void keep(const FontBytes& bytes);

 private:
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  std::unordered_map<Key, GlyphMask, KeyHash> masks_;
  std::vector<FontBytes> kept_;
  std::size_t bytes_ = 0;
};

// Glyph masks of one call hold at most this many bytes.
inline constexpr std::size_t kGlyphMaskBytes = std::size_t{8} << 20;

struct RasterForm {
  std::vector<canvas::Command> commands;
  float width = 0.0f;
  float height = 0.0f;
  bool isolated = false;
};
using FormTable = std::map<std::string, std::shared_ptr<const RasterForm>>;

// The form that a DefineForm or DefineIsolatedForm stores under its id.
std::shared_ptr<const RasterForm> stored_form(const canvas::cmd::DefineForm& d);
std::shared_ptr<const RasterForm> stored_form(const canvas::cmd::DefineIsolatedForm& d);

// Everything one call shares between its pages and nested form replays.
struct CallContext {
  const font::FontRegistry* fonts = nullptr;
  bool shape_text = true;
  int width_px = 0;
  int height_px = 0;
  FormTable forms;
  ImageCache images{kImageCacheBytes};
  // Faces parsed for this call, by the address of their bytes.
  std::map<const std::uint8_t*, std::unique_ptr<std::optional<font::RasterFace>>> faces;
  // System-font bytes by font name, looked up once per call; holding them
  // here also keeps the faces parsed from them valid.
  std::map<std::string, FontBytes> fallback_by_name;
  // The folders of the registry's fonts, searched for system fonts after
  // the fixed folders; gathered on the first fallback lookup.
  std::optional<std::vector<std::filesystem::path>> engine_font_dirs;
  std::uint64_t live_pixels = 0;
  std::vector<std::string> active_forms;
  // Glyph outlines by face and glyph id, decomposed once per call.
  std::map<const font::RasterFace*, std::unordered_map<std::uint16_t, GlyphOutline>> outlines;
  std::size_t outline_bytes = 0;
  // Rasterised glyphs (made on first use), and the coverage buffer in which
  // queued glyphs are combined before they are painted.
  std::unique_ptr<GlyphMasks> glyph_masks;
  std::vector<std::uint8_t> coverage;

  // Reserves a full-size layer in the live pixel budget.
  bool reserve_layer();
  void release_layer();
  std::uint64_t layer_pixels() const {
    return static_cast<std::uint64_t>(width_px) * static_cast<std::uint64_t>(height_px);
  }
  const font::RasterFace* face_for(std::span<const std::uint8_t> bytes);
  const FontBytes& fallback_face(const std::string& font_name);
  // Keeps system-font bytes alive for as long as masks of them are.
  void keep_for_masks(const FontBytes& bytes);
  // The outline of a glyph, recorded on first use while the cap allows;
  // `scratch` holds it otherwise.
  const GlyphOutline& outline_of(const font::RasterFace& face, std::uint16_t glyph, GlyphOutline& scratch);
};

// Holds one full-size layer of the budget for its lifetime.
class LayerBudget {
 public:
  explicit LayerBudget(CallContext& call) : call_(call), held_(call.reserve_layer()) {}
  ~LayerBudget() {
    if (held_) call_.release_layer();
  }
  LayerBudget(const LayerBudget&) = delete;
  LayerBudget& operator=(const LayerBudget&) = delete;
  explicit operator bool() const { return held_; }

 private:
  CallContext& call_;
  bool held_;
};

struct RasterState {
  std::vector<canvas::Pt> dash;
  std::string font_name = "Helvetica";
  bool clipped = false;  // the clip itself lives in cairo's state
  Affine ctm;
  canvas::Pt line_width = canvas::Pt::from_milli(1000);
  canvas::Pt miter_limit = canvas::Pt::from_milli(4000);
  canvas::Pt dash_phase;
  canvas::Pt font_size = canvas::Pt::from_milli(12000);
  canvas::Color fill;
  canvas::Color stroke;
  float fill_opacity = 1.0f;
  float stroke_opacity = 1.0f;
  canvas::BlendMode blend = canvas::BlendMode::Normal;
  std::uint8_t line_cap = 0;
  std::uint8_t line_join = 0;
};

// A path in bottom-up points.
struct RasterPath {
  enum class Op : std::uint8_t { Move, Line, Curve, Close };
  struct Segment {
    Op op;
    float p[6];
  };
  std::vector<Segment> segments;
  float start_x = 0.0f, start_y = 0.0f;
  bool has_current = false;

  void move_to(float x, float y);
  void line_to(float x, float y);
  void curve_to(float x1, float y1, float x2, float y2, float x, float y);
  void close();
  // At least one segment after a first point.
  bool drawable() const;
  // Adds the path to cairo's current path (under cairo's current matrix).
  void emit(cairo_t* cr) const;
};

// A solid paint with its blend mode.
struct FillPaint {
  double r = 0, g = 0, b = 0, a = 1;
  canvas::BlendMode blend = canvas::BlendMode::Normal;
  bool operator==(const FillPaint&) const = default;
};

// Glyphs queued to be painted together with one paint: their coverage is
// combined (as the glyphs drawn one over the other would cover the pixels)
// and painted in one go, when a command that is not text or a text-state
// change comes, when the paint changes, or when the replay ends.
struct PendingGlyphs {
  struct Item {
    const GlyphMask* mask = nullptr;
    int x = 0, y = 0;  // device pixel of the mask's pixel (0, 0)
  };
  FillPaint paint;
  std::vector<Item> items;
  std::vector<std::unique_ptr<GlyphMask>> loose;  // masks past the set's budget
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;             // the items' device box
  std::uint64_t mask_pixels = 0;
};
FillPaint fill_paint(canvas::Color color, float opacity, canvas::BlendMode blend);

cairo_operator_t cairo_operator_for(canvas::BlendMode mode);

// The replay of one command list (a page, or a form in its own space).
class Replay {
 public:
  // H and W are the height and width in points of the page or form.
  Replay(CallContext& call, cairo_t* cr, float page_height, float page_width, const Affine& page,
         RasterState& state);
  ~Replay();
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  void run(std::span<const canvas::Command> commands);

  // The paint operation: `draw` paints with the operator it is given; for
  // PlusDarker it paints source-over into a layer that is then composited
  // with the plus-darker rule.
  template <class Draw>
  void paint(canvas::BlendMode mode, Draw&& draw);

  Affine full_transform() const { return compose(page_, state_.ctm); }
  cairo_t* cr() const { return cr_; }
  CallContext& call() const { return call_; }
  RasterState& state() const { return state_; }
  float page_height() const { return h_; }

 private:
  void dispatch(const canvas::Command& c);
  void consume_path(int kind);
  void fill_path(const RasterPath& path, bool evenodd);
  void stroke_path(const RasterPath& path);
  void clip_path(const RasterPath* path, bool evenodd);
  void clip_everything();

  // Paints, shadings, rectangles and images.
  void shading_fill(const canvas::Shading& shading);
  void draw_rect(const canvas::cmd::DrawRect& c);
  void draw_image(const canvas::cmd::DrawImage& c);

  // Forms and filters.
  void draw_form(const canvas::cmd::DrawForm& c);
  void draw_filtered_form(const canvas::cmd::DrawFilteredForm& c);
  void backdrop_filter(const canvas::cmd::ApplyBackdropFilter& c);
  // Replays a stored form with a child state; false when the cycle guard or
  // the depth cap refused it.
  bool replay_form(const std::string& id, const RasterForm& form, const Affine& placement,
                   RasterState child);

  // Text.
  // Draws one glyph: queued as a mask when the transform neither rotates nor
  // skews it, filled as a path otherwise.
  GlyphResult draw_glyph(const font::RasterFace& face, std::span<const std::uint8_t> face_bytes,
                         std::uint16_t glyph, float ox, float oy, float scale, const Affine& transform,
                         const FillPaint& p);
  void queue_glyph(const GlyphMask* mask, int x, int y, const FillPaint& p);
  void flush_glyphs();
  void draw_string(const canvas::cmd::DrawString& c);
  void draw_string_transformed(const canvas::cmd::DrawStringTransformed& c);
  void draw_glyph_run(const canvas::cmd::DrawGlyphRun& c);

  CallContext& call_;
  cairo_t* cr_;
  float h_, w_;
  Affine page_;
  RasterState& state_;
  std::vector<RasterState> stack_;
  RasterPath path_;
  bool path_pending_ = false;
  int cairo_saves_ = 0;  // saves of this replay still open
  PendingGlyphs glyphs_;
};

// A premultiplied plus-darker composite of `layer` (a pattern surface from
// cairo_pop_group) onto the current target of `cr`.
void composite_plus_darker(cairo_t* cr, cairo_surface_t* layer);

template <class Draw>
void Replay::paint(canvas::BlendMode mode, Draw&& draw) {
  if (mode != canvas::BlendMode::PlusDarker) {
    cairo_set_operator(cr_, cairo_operator_for(mode));
    draw();
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    return;
  }
  LayerBudget budget(call_);
  if (!budget) return;
  cairo_push_group(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
  draw();
  cairo_pattern_t* layer = cairo_pop_group(cr_);
  cairo_surface_t* surface = nullptr;
  if (cairo_pattern_get_surface(layer, &surface) == CAIRO_STATUS_SUCCESS) {
    composite_plus_darker(cr_, surface);
  }
  cairo_pattern_destroy(layer);
}

class SurfacePool;

// One page: a surface of the call's pixel size (fresh, or from `surfaces`),
// opaque white, with the commands replayed onto it. Null when the surface
// cannot be made.
SurfacePtr render_page(CallContext& call, std::span<const canvas::Command> commands, float page_width,
                       float page_height, const Affine& page_transform, SurfacePool* surfaces = nullptr);

// The pen position of each glyph of a glyph run, starting at the origin:
// the command's advance for index i when it has one, else the face's
// advance through the first row of the glyph matrix, else half the size;
// a non-finite part of an advance leaves that coordinate where it was.
std::vector<std::pair<float, float>> glyph_run_pens(const font::RasterFace& face,
                                                    const canvas::cmd::DrawGlyphRun& run, float size,
                                                    float origin_x, float origin_y);

// Pixel access to image surfaces in device coordinates.
struct PixelView {
  std::uint8_t* data = nullptr;
  int width = 0, height = 0, stride = 0;
  int offset_x = 0, offset_y = 0;  // surface pixel = device pixel + offset
  cairo_format_t format = CAIRO_FORMAT_ARGB32;
  std::uint32_t* argb_row(int y) const { return reinterpret_cast<std::uint32_t*>(data + y * stride); }
};
// Flushed; nothing for a surface that is not an ARGB32 or A8 image.
std::optional<PixelView> pixel_view(cairo_surface_t* surface);

// The Conventions' premultiply of one channel.
inline std::uint8_t premultiply(std::uint32_t c, std::uint32_t a) {
  const std::uint32_t x = c * a;
  return static_cast<std::uint8_t>((x + ((x + 127) >> 8) + 127) >> 8);
}

}  // namespace qv::raster::detail
