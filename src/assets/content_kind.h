#pragma once
// What a source holds: a media type guessed from a name's extension, and
// the content kind ("svg", "raster_image" or "unknown") judged from the
// media type, the name and the bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv::assets {

// By the ending of the text, once cut at "#" and then "?", ASCII case
// ignored: .png, .jpg/.jpeg, .gif, .webp, .bmp, .svg/.svgz. Texts of three
// characters or fewer give nullopt.
std::optional<std::string> mime_from_extension(std::string_view text);

// "svg" when the mime contains "svg", the name ends in ".svg", or the bytes
// are UTF-8 that begins with "<svg" or "<!DOCTYPE svg" after byte-order
// marks, white space, an XML declaration, comments and processing
// instructions; "raster_image" when the bytes carry a known raster
// signature; otherwise "unknown".
std::string sniff_content_kind(const std::optional<std::string>& mime, std::string_view name,
                               std::span<const std::uint8_t> bytes);

}  // namespace qv::assets
