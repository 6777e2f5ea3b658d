/*
 * Feeds shape and image items to emit_svg_commands and checks the canvas commands it records. The
 * emit helper runs the items on a fresh canvas; kinds then reduces the result to short names where
 * only the order matters, and other checks compare single commands by position. The expected lists
 * show that colours, width, cap and join are sent only when they differ from the current state, so
 * they depend on what was emitted before and on what a restore has undone.
 */
#include "svg/emit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "canvas/debug_text.h"
#include "svg/document.h"

namespace qv::svg {
namespace {

using canvas::Color;
using canvas::Pt;
namespace cmd = canvas::cmd;

// The commands are returned by value because the canvas ends with this call.
std::vector<canvas::Command> emit(const std::vector<SvgItem>& items, float x = 0, float y = 0) {
  canvas::Canvas c(Pt::from_f32(500), Pt::from_f32(500));
  emit_svg_commands(items, c, Pt::from_f32(x), Pt::from_f32(y));
  return c.commands();
}

// Command kinds as short names, for order checks.
std::string kinds(const std::vector<canvas::Command>& cs) {
  std::string out;
  for (const auto& c : cs) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          // A type not listed here prints as "?" and so breaks the comparison. Each name is
          // followed by a blank, which is why the expected strings end in one.
          const char* n = std::is_same_v<T, cmd::SaveState>           ? "q"
                          : std::is_same_v<T, cmd::RestoreState>      ? "Q"
                          : std::is_same_v<T, cmd::ClipPath>          ? "clip"
                          : std::is_same_v<T, cmd::SetMiterLimit>     ? "miter"
                          : std::is_same_v<T, cmd::SetDash>           ? "dash"
                          : std::is_same_v<T, cmd::SetOpacity>        ? "alpha"
                          : std::is_same_v<T, cmd::SetFillColor>      ? "fillc"
                          : std::is_same_v<T, cmd::SetStrokeColor>    ? "strokec"
                          : std::is_same_v<T, cmd::SetLineWidth>      ? "width"
                          : std::is_same_v<T, cmd::SetLineCap>        ? "cap"
                          : std::is_same_v<T, cmd::SetLineJoin>       ? "join"
                          : std::is_same_v<T, cmd::MoveTo>            ? "m"
                          : std::is_same_v<T, cmd::LineTo>            ? "l"
                          : std::is_same_v<T, cmd::CurveTo>           ? "c"
                          : std::is_same_v<T, cmd::ClosePath>         ? "h"
                          : std::is_same_v<T, cmd::Fill>              ? "f"
                          : std::is_same_v<T, cmd::FillEvenOdd>       ? "f*"
                          : std::is_same_v<T, cmd::Stroke>            ? "S"
                          : std::is_same_v<T, cmd::FillStroke>        ? "B"
                          : std::is_same_v<T, cmd::FillStrokeEvenOdd> ? "B*"
                          : std::is_same_v<T, cmd::ShadingFill>       ? "sh"
                          : std::is_same_v<T, cmd::DrawImage>         ? "img"
                                                                      : "?";
          out += n;
          out += ' ';
        },
        c.v);
  }
  return out;
}

SvgShapeItem square(SvgStyle style) {
  SvgShapeItem s;
  s.path = {SvgPathSegment::move_to(0, 0), SvgPathSegment::line_to(10, 0), SvgPathSegment::close_path()};
  s.style = std::move(style);
  return s;
}

SvgStyle stroked(Color fill_colour, bool with_fill = true) {
  SvgStyle s;
  // A new SvgStyle already has a black fill, so "no fill" means resetting it.
  if (with_fill) s.fill = fill_colour;
  else s.fill.reset();
  s.stroke = Color{1, 0, 0};
  // Width, cap and join differ from the canvas defaults, otherwise their commands would be left
  // out, as in the shaded case below, which strokes with default values.
  s.stroke_width = 2;
  s.line_cap = 1;
  s.line_join = 2;
  return s;
}

TEST(SvgEmit, CommandOrder) {
  SvgStyle evenodd;
  evenodd.fill_evenodd = true;
  SvgStyle zero_width = stroked(Color{});
  zero_width.stroke_width = 0;
  SvgStyle zero_stroke_only = zero_width;
  zero_stroke_only.fill.reset();
  SvgShapeItem clipped = square(SvgStyle{});
  clipped.clip = std::vector<SvgPathSegment>{SvgPathSegment::move_to(1, 1), SvgPathSegment::line_to(2, 2)};
  clipped.clip_evenodd = true;
  SvgStyle shaded;
  shaded.fill.reset();
  shaded.fill_ref = "g";
  shaded.fill_shading = canvas::Shading(canvas::shading::Axial{0, 0, 1, 0, {}});
  shaded.stroke = Color{0, 0, 1};

  struct Case {
    const char* name;
    std::vector<SvgItem> items;
    const char* expected;
  };
  // Black is the starting fill colour, so the first rows send no fillc, while alpha is repeated
  // for each shape. A stroke of zero width sends neither miter nor dash and the path is only
  // filled, or not emitted at all without a fill. For a gradient the path becomes a clip around
  // the shading, between q and Q. That uses the path up, so it is built again for the stroke, and
  // the stroke colour follows Q because the restore would undo it.
  const Case cases[] = {
      {"empty", {}, ""},
      {"black fill twice", {square(SvgStyle{}), square(SvgStyle{})}, "alpha m l h f alpha m l h f "},
      {"even-odd fill", {square(evenodd)}, "alpha m l h f* "},
      {"fill and stroke", {square(stroked(Color{0, 1, 0}))},
       "miter dash alpha fillc strokec width cap join m l h B "},
      {"stroke only", {square(stroked(Color{}, false))}, "miter dash alpha strokec width cap join m l h S "},
      {"zero-width stroke fills but updates the stroke state", {square(zero_width)},
       "alpha strokec width cap join m l h f "},
      {"zero-width stroke only", {square(zero_stroke_only)}, ""},
      {"clipped", {clipped}, "q m l clip alpha m l h f Q "},
      {"shaded and stroked", {square(shaded)}, "miter dash alpha q m l h clip sh Q strokec m l h S "},
      {"image", {SvgImageItem{"a.png", 1, 2, 3, 4}}, "img "},
  };
  for (const Case& c : cases) EXPECT_EQ(kinds(emit(c.items)), c.expected) << c.name;
}

TEST(SvgEmit, ValuesAndOffsets) {
  SvgStyle s = stroked(Color{}, false);
  s.fill_opacity = 1.5f;
  s.stroke_opacity = -0.2f;
  s.dash_array = {3, 1};
  s.dash_offset = 0.5f;
  s.miter_limit = -3;
  SvgShapeItem item = square(s);
  item.path = {SvgPathSegment::move_to(NAN, INFINITY), SvgPathSegment::curve_to(1, 2, 3, 4, 5, 6)};
  const auto out = emit({item}, 10, 20);
  // A negative miter limit is raised to 0. Without a fill colour the order is miter, dash, alpha,
  // strokec, width, cap, join, so the path starts at index 7.
  EXPECT_EQ(out[0], canvas::Command(cmd::SetMiterLimit{Pt()}));
  EXPECT_EQ(out[1], canvas::Command(cmd::SetDash{{Pt::from_f32(3), Pt::from_f32(1)}, Pt::from_f32(0.5f)}));
  // Opacities are clamped to the range 0 to 1: 1.5 becomes 1 and -0.2 becomes 0.
  EXPECT_EQ(out[2], canvas::Command(cmd::SetOpacity{1.0f, 0.0f}));
  // Non-finite coordinates turn into 0 before the offset is added, which leaves the offset itself,
  // (10, 20).
  EXPECT_EQ(out[7], canvas::Command(cmd::MoveTo{Pt::from_f32(10), Pt::from_f32(20)}));
  EXPECT_EQ(out[8], canvas::Command(cmd::CurveTo{Pt::from_f32(11), Pt::from_f32(22), Pt::from_f32(13),
                                                 Pt::from_f32(24), Pt::from_f32(15), Pt::from_f32(26)}));

  SvgStyle r;
  r.fill.reset();
  r.fill_shading = canvas::Shading(canvas::shading::Radial{1, 2, 0, 1, 2, 5, {}});
  const auto rad = emit({square(r)}, 10, 20);
  bool found = false;
  for (const auto& c : rad) {
    if (const auto* sh = c.get_if<cmd::ShadingFill>()) {
      // Both circle centres move by the offset, (1 + 10, 2 + 20), while the radii stay as they
      // are.
      EXPECT_EQ(sh->shading, canvas::Shading(canvas::shading::Radial{11, 22, 0, 11, 22, 5, {}}));
      found = true;
    }
  }
  // Without this check the loop would pass even if no shading had been emitted.
  EXPECT_TRUE(found);

  const auto img = emit({SvgImageItem{"a.png", 1, 2, 3, 4}}, 10, 20);
  // Only the position moves; the size is left alone.
  EXPECT_EQ(img[0], canvas::Command(cmd::DrawImage{Pt::from_f32(11), Pt::from_f32(22), Pt::from_f32(3),
                                                   Pt::from_f32(4), "a.png"}));
}

TEST(SvgEmit, InvalidDashesAreSolid) {
  std::vector<float> many(100000, 1.0f);
  // All zeros, a negative entry, entries near zero and a very long list: each falls back to a
  // solid line.
  const std::vector<float> cases[] = {{0, 0}, {-5, 5}, {1e-5f, 1e-5f}, many};
  for (const auto& dashes : cases) {
    SvgStyle s = stroked(Color{}, false);
    s.dash_array = dashes;
    s.dash_offset = 3;
    const auto out = emit({square(s)});
    // Comparing with a default SetDash also shows that the offset of 3 is dropped along with the
    // pattern.
    EXPECT_EQ(out[1], canvas::Command(cmd::SetDash{})) << dashes.size();
  }
}

TEST(SvgEmit, StateIsReappliedAfterAClipRestore) {
  SvgShapeItem red = square(SvgStyle{});
  red.style.fill = Color{1, 0, 0};
  red.clip = std::vector<SvgPathSegment>{SvgPathSegment::move_to(0, 0)};
  const auto out = emit({red, square(red.style)});
  // Q takes the canvas back to the black it had before q. The second square is the same red, so an
  // emitter that still remembered red would skip fillc and paint it black.
  EXPECT_EQ(kinds(out), "q m clip alpha fillc m l h f Q alpha fillc m l h f ");
}

}  // namespace
}  // namespace qv::svg
