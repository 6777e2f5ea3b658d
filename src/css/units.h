#pragma once
// CSS units of lengths, angles, times and resolutions, matched by name in any
// ASCII case, and the conversion of absolute lengths to CSS pixels.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qv::css {

enum class LengthUnit : std::uint8_t {
  // Absolute.
  Px, Cm, Mm, Q, In, Pt, Pc,
  // Font-relative.
  Em, Rem, Ex, Rex, Ch, Rch, Cap, Rcap, Ic, Ric, Lh, Rlh,
  // Viewport-relative (default, small, large and dynamic viewports).
  Vw, Vh, Vi, Vb, Vmin, Vmax,
  Svw, Svh, Svi, Svb, Svmin, Svmax,
  Lvw, Lvh, Lvi, Lvb, Lvmin, Lvmax,
  Dvw, Dvh, Dvi, Dvb, Dvmin, Dvmax,
  // Container-relative.
  Cqw, Cqh, Cqi, Cqb, Cqmin, Cqmax,
};

enum class AngleUnit : std::uint8_t { Deg, Rad, Grad, Turn };
enum class TimeUnit : std::uint8_t { S, Ms };
// Dppx also stands for the "x" spelling.
enum class ResolutionUnit : std::uint8_t { Dpi, Dpcm, Dppx };

std::optional<LengthUnit> length_unit_from_name(std::string_view unit);
std::optional<AngleUnit> angle_unit_from_name(std::string_view unit);
std::optional<TimeUnit> time_unit_from_name(std::string_view unit);
std::optional<ResolutionUnit> resolution_unit_from_name(std::string_view unit);

// Lower-case canonical names ("px", "q", "deg", "ms", "dppx"; the resolution
// Dppx is written "x", as the serialisers do).
std::string_view unit_name(LengthUnit unit);
std::string_view unit_name(AngleUnit unit);
std::string_view unit_name(TimeUnit unit);
std::string_view unit_name(ResolutionUnit unit);

bool is_absolute(LengthUnit unit);

// An absolute length in CSS pixels, computed in single precision with the
// factors px 1, in 96, cm 37.795277, mm 3.7795277, Q 0.9448819,
// pt 1.3333334, pc 16. Absent for every relative unit. The product is not
// clamped: a value near the float limit may give an infinity, which the
// callers' own rounding rules handle.
std::optional<float> absolute_length_to_px(float value, LengthUnit unit);

}  // namespace qv::css
