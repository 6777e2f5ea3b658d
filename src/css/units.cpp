/*
 * Maps CSS unit names to enum values and back, and turns absolute lengths into CSS pixels. The
 * lookups by name ignore ASCII case and give nothing for an unknown unit, so the caller decides
 * what an unknown one means. Lengths use one table for both directions, while the smaller sets of
 * units are spelled out in each function.
 */
#include "css/units.h"

#include <array>
#include <utility>

#include "css/token.h"

namespace qv::css {

namespace {

// Each LengthUnit needs an entry here: a missing one could not be read, and unit_name would write
// it as "px". Names are lower case because unit_name returns them as they stand. The table is
// searched in sequence, so its order carries no meaning.
constexpr std::pair<std::string_view, LengthUnit> kLengthUnits[] = {
    {"px", LengthUnit::Px},       {"cm", LengthUnit::Cm},       {"mm", LengthUnit::Mm},
    {"q", LengthUnit::Q},         {"in", LengthUnit::In},       {"pt", LengthUnit::Pt},
    {"pc", LengthUnit::Pc},       {"em", LengthUnit::Em},       {"rem", LengthUnit::Rem},
    {"ex", LengthUnit::Ex},       {"rex", LengthUnit::Rex},     {"ch", LengthUnit::Ch},
    {"rch", LengthUnit::Rch},     {"cap", LengthUnit::Cap},     {"rcap", LengthUnit::Rcap},
    {"ic", LengthUnit::Ic},       {"ric", LengthUnit::Ric},     {"lh", LengthUnit::Lh},
    {"rlh", LengthUnit::Rlh},     {"vw", LengthUnit::Vw},       {"vh", LengthUnit::Vh},
    {"vi", LengthUnit::Vi},       {"vb", LengthUnit::Vb},       {"vmin", LengthUnit::Vmin},
    {"vmax", LengthUnit::Vmax},   {"svw", LengthUnit::Svw},     {"svh", LengthUnit::Svh},
    {"svi", LengthUnit::Svi},     {"svb", LengthUnit::Svb},     {"svmin", LengthUnit::Svmin},
    {"svmax", LengthUnit::Svmax}, {"lvw", LengthUnit::Lvw},     {"lvh", LengthUnit::Lvh},
    {"lvi", LengthUnit::Lvi},     {"lvb", LengthUnit::Lvb},     {"lvmin", LengthUnit::Lvmin},
    {"lvmax", LengthUnit::Lvmax}, {"dvw", LengthUnit::Dvw},     {"dvh", LengthUnit::Dvh},
    {"dvi", LengthUnit::Dvi},     {"dvb", LengthUnit::Dvb},     {"dvmin", LengthUnit::Dvmin},
    {"dvmax", LengthUnit::Dvmax}, {"cqw", LengthUnit::Cqw},     {"cqh", LengthUnit::Cqh},
    {"cqi", LengthUnit::Cqi},     {"cqb", LengthUnit::Cqb},     {"cqmin", LengthUnit::Cqmin},
    {"cqmax", LengthUnit::Cqmax},
};

}  // namespace

std::optional<LengthUnit> length_unit_from_name(std::string_view unit) {
  for (const auto& [name, value] : kLengthUnits) {
    if (ascii_iequals(name, unit)) return value;
  }
  return std::nullopt;
}

// The number is not looked at, so a unitless zero angle is a matter for the caller.
std::optional<AngleUnit> angle_unit_from_name(std::string_view unit) {
  if (ascii_iequals(unit, "deg")) return AngleUnit::Deg;
  if (ascii_iequals(unit, "rad")) return AngleUnit::Rad;
  if (ascii_iequals(unit, "grad")) return AngleUnit::Grad;
  if (ascii_iequals(unit, "turn")) return AngleUnit::Turn;
  return std::nullopt;
}

std::optional<TimeUnit> time_unit_from_name(std::string_view unit) {
  if (ascii_iequals(unit, "s")) return TimeUnit::S;
  if (ascii_iequals(unit, "ms")) return TimeUnit::Ms;
  return std::nullopt;
}

std::optional<ResolutionUnit> resolution_unit_from_name(std::string_view unit) {
  if (ascii_iequals(unit, "dpi")) return ResolutionUnit::Dpi;
  if (ascii_iequals(unit, "dpcm")) return ResolutionUnit::Dpcm;
  // Two spellings share one value, so which was written is lost: "2dppx" comes back from unit_name
  // as "x".
  if (ascii_iequals(unit, "dppx") || ascii_iequals(unit, "x")) return ResolutionUnit::Dppx;
  return std::nullopt;
}

std::string_view unit_name(LengthUnit unit) {
  for (const auto& [name, value] : kLengthUnits) {
    if (value == unit) return name;
  }
  // Reached only for a value that has no table entry.
  return "px";
}

std::string_view unit_name(AngleUnit unit) {
  switch (unit) {
    case AngleUnit::Deg: return "deg";
    case AngleUnit::Rad: return "rad";
    case AngleUnit::Grad: return "grad";
    case AngleUnit::Turn: return "turn";
  }
  // Follows a switch that covers each enumerator; it serves a value cast from outside the enum.
  return "deg";
}

std::string_view unit_name(TimeUnit unit) { return unit == TimeUnit::S ? "s" : "ms"; }

std::string_view unit_name(ResolutionUnit unit) {
  switch (unit) {
    case ResolutionUnit::Dpi: return "dpi";
    case ResolutionUnit::Dpcm: return "dpcm";
    case ResolutionUnit::Dppx: return "x";
  }
  return "x";
}

// Must list the same units as absolute_length_to_px, which gives a value for exactly these.
bool is_absolute(LengthUnit unit) {
  switch (unit) {
    case LengthUnit::Px:
    case LengthUnit::Cm:
    case LengthUnit::Mm:
    case LengthUnit::Q:
    case LengthUnit::In:
    case LengthUnit::Pt:
    case LengthUnit::Pc:
      return true;
    default:
      return false;
  }
}

// The factors follow from 96 pixels to the inch: a centimetre is 96 / 2.54, a millimetre a tenth
// of that, a Q a quarter of a millimetre, a point 96 / 72 and a pica 12 points. So 72pt, 6pc and
// 1in all come to about 96 pixels.
std::optional<float> absolute_length_to_px(float value, LengthUnit unit) {
  switch (unit) {
    case LengthUnit::Px: return value;
    case LengthUnit::In: return value * 96.0f;
    case LengthUnit::Cm: return value * 37.795277f;
    case LengthUnit::Mm: return value * 3.7795277f;
    case LengthUnit::Q: return value * 0.9448819f;
    case LengthUnit::Pt: return value * 1.3333334f;
    case LengthUnit::Pc: return value * 16.0f;
    // Relative units need a font, viewport or container size, which is not known here.
    default: return std::nullopt;
  }
}

}  // namespace qv::css
