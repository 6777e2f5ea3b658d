#pragma once
// The draw-command model: every page is a flat list of Commands in a y-down
// space (origin at the top-left of the page or form box). Commands own their
// texts and lists and are copied and dropped as whole values. A page may
// hold hundreds of thousands of commands, so every alternative is kept to
// at most 56 bytes: names and rarely drawn texts are TinyStrings, glyph
// lists ThinVectors.
//
// The order of the alternatives of Command::v is the command number
// (v.index(), 0..44) that consumers dispatch on and that the spill files
// rely on: never reorder or insert.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "canvas/geometry.h"
#include "util/heap_optional.h"
#include "util/heap_value.h"
#include "util/packed_optional.h"
#include "util/thin_vector.h"
#include "util/tiny_string.h"

namespace qv::canvas {

// Stored in one byte; Normal is the initial state of every page and form.
enum class BlendMode : std::uint8_t {
  Normal,
  Multiply,
  Screen,
  Overlay,
  Darken,
  Lighten,
  ColorDodge,
  ColorBurn,
  HardLight,
  SoftLight,
  Difference,
  Exclusion,
  Hue,
  Saturation,
  Color,
  Luminosity,
  PlusLighter,
  PlusDarker,
};

struct ShadingStop {
  float offset = 0.0f;  // 0..1 along the gradient
  Color color;
  friend bool operator==(const ShadingStop&, const ShadingStop&) = default;
};

namespace shading {
// Geometry in points of the current user space.
struct Axial {
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  std::vector<ShadingStop> stops;
  friend bool operator==(const Axial&, const Axial&) = default;
};
struct Radial {
  float x0 = 0.0f, y0 = 0.0f, r0 = 0.0f, x1 = 0.0f, y1 = 0.0f, r1 = 0.0f;
  std::vector<ShadingStop> stops;
  friend bool operator==(const Radial&, const Radial&) = default;
};
}  // namespace shading

struct Shading {
  std::variant<shading::Axial, shading::Radial> v;

  Shading() = default;
  template <class T>
    requires std::is_constructible_v<decltype(v), T&&>
  Shading(T&& x) : v(std::forward<T>(x)) {}  // NOLINT: implicit by design

  friend bool operator==(const Shading&, const Shading&) = default;
};

struct FilterDropShadowSpec {
  Pt offset_x;
  Pt offset_y;
  Pt blur_radius;
  Color color;
  float opacity = 1.0f;
  bool color_is_current_color = false;  // colour was the current text colour
  friend bool operator==(const FilterDropShadowSpec&, const FilterDropShadowSpec&) = default;
};

// A CSS filter chain reduced to amounts. Default-constructed it is the
// identity filter.
struct PaintFilterSpec {
  float saturate = 1.0f;
  float brightness = 1.0f;
  float contrast = 1.0f;
  float invert = 0.0f;
  float sepia = 0.0f;
  float hue_rotate = 0.0f;  // radians
  float opacity = 1.0f;
  Pt blur_radius;
  std::vector<FilterDropShadowSpec> drop_shadows;
  friend bool operator==(const PaintFilterSpec&, const PaintFilterSpec&) = default;
};

// One background layer of a computed style; not a command.
namespace background {
struct Image {
  std::string source;
  friend bool operator==(const Image&, const Image&) = default;
};
// A stop position as written, kept where the offsets can only be found at
// paint time (a length needs the gradient line's length): a fraction, a
// length in points, or none.
struct StopPosition {
  enum class Kind : std::uint8_t { None, Fraction, Length };
  Kind kind = Kind::None;
  float value = 0.0f;
  friend bool operator==(const StopPosition&, const StopPosition&) = default;
};
// `positions` is empty when the stops' offsets are final; otherwise it
// holds one position per stop and the painter resolves the offsets.
// `repeating`: the stops repeat over the gradient line.
struct LinearGradient {
  float angle_deg = 0.0f;
  std::vector<ShadingStop> stops;
  bool repeating = false;
  std::vector<StopPosition> positions = {};
  friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};
struct RadialGradient {
  float center_x_pct = 0.0f;
  float center_y_pct = 0.0f;
  std::vector<ShadingStop> stops;
  bool repeating = false;
  std::vector<StopPosition> positions = {};
  friend bool operator==(const RadialGradient&, const RadialGradient&) = default;
};
struct ConicGradient {
  float start_angle_deg = 0.0f;
  float center_x_pct = 0.0f;
  float center_y_pct = 0.0f;
  std::vector<ShadingStop> stops;
  friend bool operator==(const ConicGradient&, const ConicGradient&) = default;
};
}  // namespace background

struct BackgroundPaint {
  std::variant<background::Image, background::LinearGradient, background::RadialGradient,
               background::ConicGradient>
      v;

  BackgroundPaint() = default;
  template <class T>
    requires std::is_constructible_v<decltype(v), T&&>
  BackgroundPaint(T&& x) : v(std::forward<T>(x)) {}  // NOLINT: implicit by design

  friend bool operator==(const BackgroundPaint&, const BackgroundPaint&) = default;
};

struct Command;

// One struct per command, named as the command. Fields marked "state"
// change the graphics state that SaveState/RestoreState save and restore.
namespace cmd {
#define QV_CANVAS_EQ(T) friend bool operator==(const T&, const T&) = default

struct SaveState { QV_CANVAS_EQ(SaveState); };
struct RestoreState { QV_CANVAS_EQ(RestoreState); };
struct Translate { Pt dx, dy; QV_CANVAS_EQ(Translate); };
struct Scale { float sx = 1.0f, sy = 1.0f; QV_CANVAS_EQ(Scale); };
struct Rotate { float angle = 0.0f; QV_CANVAS_EQ(Rotate); };  // radians
// [a b c d e f] in PDF order.
struct ConcatMatrix {
  float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f;
  Pt e, f;
  QV_CANVAS_EQ(ConcatMatrix);
};
// Non-drawing diagnostic marker.
struct Meta { util::TinyString key; std::string value; QV_CANVAS_EQ(Meta); };
struct SetFillColor { Color color; QV_CANVAS_EQ(SetFillColor); };      // state
struct SetStrokeColor { Color color; QV_CANVAS_EQ(SetStrokeColor); };  // state
struct SetLineWidth { Pt width; QV_CANVAS_EQ(SetLineWidth); };         // state
// PDF numbering: 0 butt, 1 round, 2 projecting square. Any byte is stored.
struct SetLineCap { std::uint8_t cap = 0; QV_CANVAS_EQ(SetLineCap); };  // state
// PDF numbering: 0 miter, 1 round, 2 bevel. Any byte is stored.
struct SetLineJoin { std::uint8_t join = 0; QV_CANVAS_EQ(SetLineJoin); };  // state
struct SetMiterLimit { Pt limit; QV_CANVAS_EQ(SetMiterLimit); };           // state
// An empty pattern is a solid line.
struct SetDash { std::vector<Pt> pattern; Pt phase; QV_CANVAS_EQ(SetDash); };  // state
struct SetOpacity { float fill = 1.0f, stroke = 1.0f; QV_CANVAS_EQ(SetOpacity); };  // state
struct SetBlendMode { BlendMode mode = BlendMode::Normal; QV_CANVAS_EQ(SetBlendMode); };  // state
// Filters what is already painted inside the rounded rectangle.
// The filters and a tag's texts are on the heap: rare and large, they would
// otherwise make every command of a page as large as themselves.
struct ApplyBackdropFilter {
  Pt x, y, width, height, radius;
  util::HeapValue<PaintFilterSpec> filter;
  QV_CANVAS_EQ(ApplyBackdropFilter);
};
struct SetFontName { std::string name; QV_CANVAS_EQ(SetFontName); };  // state
struct SetFontSize { Pt size; QV_CANVAS_EQ(SetFontSize); };           // state
struct ClipRect { Pt x, y, width, height; QV_CANVAS_EQ(ClipRect); };
// Clips with the current path (even-odd when set) and ends the path.
struct ClipPath { bool evenodd = false; QV_CANVAS_EQ(ClipPath); };
// Paints the gradient over the current clip.
// The shading lives on the heap: a radial one would make every command a
// word larger.
struct ShadingFill {
  util::HeapValue<Shading> shading;
  ShadingFill() = default;
  ShadingFill(Shading s) : shading(std::move(s)) {}  // NOLINT: implicit by design
  QV_CANVAS_EQ(ShadingFill);
};
struct MoveTo { Pt x, y; QV_CANVAS_EQ(MoveTo); };
struct LineTo { Pt x, y; QV_CANVAS_EQ(LineTo); };
struct CurveTo { Pt x1, y1, x2, y2, x, y; QV_CANVAS_EQ(CurveTo); };
struct ClosePath { QV_CANVAS_EQ(ClosePath); };
struct Fill { QV_CANVAS_EQ(Fill); };
struct FillEvenOdd { QV_CANVAS_EQ(FillEvenOdd); };
struct Stroke { QV_CANVAS_EQ(Stroke); };
struct FillStroke { QV_CANVAS_EQ(FillStroke); };
struct FillStrokeEvenOdd { QV_CANVAS_EQ(FillStrokeEvenOdd); };
// y is the top of the line; the baseline lies one font size below it.
// actual_text, when set, is what text extraction reads in place of the
// glyphs (the whole word at a soft-hyphen break, nothing for its rest).
struct DrawString {
  Pt x, y;
  util::TinyString text;
  util::HeapOptional<std::string> actual_text = {};
  QV_CANVAS_EQ(DrawString);
};
// As DrawString with [m00 m01 m10 m11] applied about the text origin.
struct DrawStringTransformed {
  Pt x, y;
  util::TinyString text;
  float m00 = 1.0f, m01 = 0.0f, m10 = 0.0f, m11 = 1.0f;
  QV_CANVAS_EQ(DrawStringTransformed);
};
// Shaped glyphs of the current font; advances[i] steps from glyph i's origin
// to the next one.
struct DrawGlyphRun {
  Pt x, y;
  util::ThinVector<std::uint16_t> glyph_ids;
  util::ThinVector<std::pair<Pt, Pt>> advances;
  float m00 = 1.0f, m01 = 0.0f, m10 = 0.0f, m11 = 1.0f;
  QV_CANVAS_EQ(DrawGlyphRun);
};
// Filled with the fill colour.
struct DrawRect { Pt x, y, width, height; QV_CANVAS_EQ(DrawRect); };
// resource_id is an image source (data URI or path).
struct DrawImage { Pt x, y, width, height; util::TinyString resource_id; QV_CANVAS_EQ(DrawImage); };
// Defines a reusable form; draws nothing by itself.
struct DefineForm {
  util::TinyString resource_id;
  Pt width, height;
  std::vector<Command> commands;
  QV_CANVAS_EQ(DefineForm);
};
// As DefineForm, composited as one isolated transparency group.
struct DefineIsolatedForm {
  util::TinyString resource_id;
  Pt width, height;
  std::vector<Command> commands;
  QV_CANVAS_EQ(DefineIsolatedForm);
};
struct DrawForm { Pt x, y, width, height; util::TinyString resource_id; QV_CANVAS_EQ(DrawForm); };
struct DrawFilteredForm {
  Pt x, y, width, height;
  util::TinyString resource_id;
  util::HeapValue<PaintFilterSpec> filter;
  QV_CANVAS_EQ(DrawFilteredForm);
};
// mcid is the marked-content id within the page, none when group_only.
// lang is the element's language where it differs from its parent's. The
// numbers come first and the texts last, so that the tag takes six words.
struct BeginTag {
  util::TinyString role = {};
  util::PackedOptional<std::uint32_t> mcid = {};
  util::PackedOptional<std::uint32_t> table_id = {};
  std::optional<std::uint16_t> col_index = {};
  bool group_only = false;
  // The columns a table cell covers from col_index on.
  std::uint16_t col_span = 1;
  util::HeapOptional<std::string> alt = {};
  util::HeapOptional<std::string> scope = {};
  util::HeapOptional<std::string> lang = {};
  QV_CANVAS_EQ(BeginTag);
};
struct EndTag { QV_CANVAS_EQ(EndTag); };
// empty_text: what the artifact draws is a copy of text drawn elsewhere (a
// shadow): extraction reads nothing of it.
struct BeginArtifact {
  std::optional<std::string> subtype;
  bool empty_text = false;
  QV_CANVAS_EQ(BeginArtifact);
};
struct BeginOptionalContent { std::string name; QV_CANVAS_EQ(BeginOptionalContent); };
// Closes BeginArtifact or BeginOptionalContent.
struct EndMarkedContent { QV_CANVAS_EQ(EndMarkedContent); };

#undef QV_CANVAS_EQ
}  // namespace cmd

using CommandVariant = std::variant<
    cmd::SaveState, cmd::RestoreState, cmd::Translate, cmd::Scale, cmd::Rotate,
    cmd::ConcatMatrix, cmd::Meta, cmd::SetFillColor, cmd::SetStrokeColor, cmd::SetLineWidth,
    cmd::SetLineCap, cmd::SetLineJoin, cmd::SetMiterLimit, cmd::SetDash, cmd::SetOpacity,
    cmd::SetBlendMode, cmd::ApplyBackdropFilter, cmd::SetFontName, cmd::SetFontSize,
    cmd::ClipRect, cmd::ClipPath, cmd::ShadingFill, cmd::MoveTo, cmd::LineTo, cmd::CurveTo,
    cmd::ClosePath, cmd::Fill, cmd::FillEvenOdd, cmd::Stroke, cmd::FillStroke,
    cmd::FillStrokeEvenOdd, cmd::DrawString, cmd::DrawStringTransformed, cmd::DrawGlyphRun,
    cmd::DrawRect, cmd::DrawImage, cmd::DefineForm, cmd::DefineIsolatedForm, cmd::DrawForm,
    cmd::DrawFilteredForm, cmd::BeginTag, cmd::EndTag, cmd::BeginArtifact,
    cmd::BeginOptionalContent, cmd::EndMarkedContent>;

inline constexpr std::size_t kCommandKinds = 45;
static_assert(std::variant_size_v<CommandVariant> == kCommandKinds);
static_assert(sizeof(CommandVariant) <= 56, "a command grew: keep large or rare members on the heap");

struct Command {
  CommandVariant v;

  Command() = default;  // SaveState
  template <class T>
    requires std::is_constructible_v<CommandVariant, T&&> &&
             (!std::is_same_v<std::remove_cvref_t<T>, Command>)
  Command(T&& x) : v(std::forward<T>(x)) {}  // NOLINT: implicit by design

  // Copying, comparing and dropping walk nested forms with a work list on
  // the heap instead of recursing, so a tree of any depth costs no stack.
  Command(const Command& other);
  Command(Command&&) noexcept = default;
  Command& operator=(const Command& other);
  Command& operator=(Command&&) noexcept = default;
  ~Command();

  // Index 0..44 in the order above.
  std::size_t kind() const { return v.index(); }

  template <class T>
  bool is() const { return std::holds_alternative<T>(v); }
  template <class T>
  const T* get_if() const { return std::get_if<T>(&v); }
  template <class T>
  T* get_if() { return std::get_if<T>(&v); }

  friend bool operator==(const Command&, const Command&);
};

// Form definitions nest at most this deep: a form drawn on a page is at
// level 1, a form defined inside it at level 2. The canvas drops deeper
// definitions where forms are made, and the PDF writer never writes them.
inline constexpr std::size_t kMaxFormNesting = 64;

// Removes every form definition nested more than `max_levels` deep below
// `commands` (whose own forms are at level 1) and returns how many were
// removed; what those forms held goes with them. Linear, without recursion.
std::size_t cap_form_nesting(std::vector<Command>& commands, std::size_t max_levels = kMaxFormNesting);

// The command list of one page, in drawing order.
struct Page {
  std::vector<Command> commands;
  friend bool operator==(const Page&, const Page&) = default;
};

// One page size serves every page.
struct Document {
  Size page_size;
  std::vector<Page> pages;
  friend bool operator==(const Document&, const Document&) = default;
};

}  // namespace qv::canvas
