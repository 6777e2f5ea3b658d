/*
 * Guesses a media type from a name's ending and judges content as SVG, raster image or unknown.
 * The SVG tests run first, from the media type through the name to the bytes, so a declared SVG
 * type wins even over a raster signature.
 */
#include "assets/content_kind.h"

#include <array>
#include <utility>

#include "assets/detail/text.h"
#include "image/format.h"

namespace qv::assets {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kExtensions = {{
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".bmp", "image/bmp"},
    {".svg", "image/svg+xml"},
    {".svgz", "image/svg+xml"},
}};

// Past the XML declaration, comments, processing instructions and white
// space that may come before a document's root or its DOCTYPE.
std::string_view after_prolog_items(std::string_view text) {
  while (true) {
    text = detail::trim_white_space_front(text);
    std::string_view close;
    if (text.starts_with("<?")) {
      close = "?>";
    } else if (text.starts_with("<!--")) {
      close = "-->";
    } else {
      return text;
    }
    // Searching from offset 2 keeps the "?" of "<?" from serving as part of its own end mark, as
    // it would in "<?>".
    const std::size_t end = text.find(close, 2);
    // An item that never closes leaves nothing to examine, so the text cannot count as SVG.
    if (end == std::string_view::npos) return {};
    text.remove_prefix(end + close.size());
  }
}

}  // namespace

std::optional<std::string> mime_from_extension(std::string_view text) {
  // "a.png?v=1#x" is cut to "a.png?v=1" and then to "a.png"; without a mark the text stays whole.
  text = text.substr(0, text.find('#'));
  text = text.substr(0, text.find('?'));
  if (text.size() <= 3) return std::nullopt;
  std::string lower = detail::ascii_lower(text);
  for (const auto& [ending, mime] : kExtensions)
    if (lower.ends_with(ending)) return std::string(mime);
  return std::nullopt;
}

std::string sniff_content_kind(const std::optional<std::string>& mime, std::string_view name,
                               std::span<const std::uint8_t> bytes) {
  if (mime && mime->find("svg") != std::string::npos) return "svg";
  if (detail::ascii_lower(name).ends_with(".svg")) return "svg";
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (detail::is_valid_utf8(text)) {
    while (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
    text = after_prolog_items(text);
    if (text.starts_with("<svg") || text.starts_with("<!DOCTYPE svg")) return "svg";
  }
  if (image::sniff_format(bytes)) return "raster_image";
  return "unknown";
}

}  // namespace qv::assets
