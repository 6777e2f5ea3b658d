#pragma once
// Colour spaces of existing PDF files, reduced to RGB: the device spaces
// (ICC-based ones count as the device space of the same component count),
// palettes over a device space, and Separation spaces evaluated once into a
// table of 256 colours. Anything else is unsupported (none).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "pdfread/reader.h"

namespace qv::pdfread {

enum class DeviceColorKind : std::uint8_t { Gray = 0, Rgb = 1, Cmyk = 2 };

inline unsigned component_count(DeviceColorKind k) {
  return k == DeviceColorKind::Gray ? 1u : k == DeviceColorKind::Rgb ? 3u : 4u;
}

using Rgb8 = std::array<std::uint8_t, 3>;
using SeparationTable = std::array<Rgb8, 256>;

struct PdfColorSpace {
  struct Device {
    DeviceColorKind kind = DeviceColorKind::Gray;
    bool operator==(const Device&) const = default;
  };
  struct Indexed {
    std::vector<std::uint8_t> palette;
    DeviceColorKind base = DeviceColorKind::Rgb;
    bool operator==(const Indexed&) const = default;
  };
  struct Separation {
    SeparationTable table{};
    bool operator==(const Separation&) const = default;
  };
  std::variant<Device, Indexed, Separation> v;
  bool operator==(const PdfColorSpace&) const = default;

  static PdfColorSpace device(DeviceColorKind k) { return PdfColorSpace{Device{k}}; }
  const Device* as_device() const { return std::get_if<Device>(&v); }
};

std::optional<DeviceColorKind> device_color_kind_from_name(std::string_view name);
std::optional<std::vector<float>> read_number_array(PdfDocument& doc, const PdfObject& object);
std::optional<DeviceColorKind> icc_based_device_kind(PdfDocument& doc, const PdfObject& array);
std::optional<std::vector<std::uint8_t>> indexed_lookup_bytes(PdfDocument& doc, const PdfObject& lookup);
SeparationTable exponential_tint_table(DeviceColorKind alternate, PdfDocument& doc, const PdfObject& function);
std::optional<SeparationTable> build_separation_table(PdfDocument& doc, const PdfObject& array);
std::optional<PdfColorSpace> parse_pdf_color_space(PdfDocument& doc, const PdfObject& object);
// Component bytes to RGB; none when fewer bytes than the kind's components.
std::optional<Rgb8> device_color_to_rgb8(DeviceColorKind kind, std::span<const std::uint8_t> bytes);

}  // namespace qv::pdfread
