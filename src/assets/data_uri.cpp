/*
 * Parses inline data URIs and shortens them for display. Redaction goes through the parser, so
 * both accept the same texts.
 */
#include "assets/data_uri.h"

#include "util/base64.h"

namespace qv::assets {
namespace {

constexpr std::string_view kPrefix = "data:";
constexpr std::string_view kBase64Param = ";base64";

}  // namespace

std::optional<DataUri> parse_data_uri(std::string_view text) {
  if (!text.starts_with(kPrefix)) return std::nullopt;
  // Only the first comma divides header from payload; later ones belong to the payload.
  std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view header = text.substr(kPrefix.size(), comma - kPrefix.size());
  std::string_view payload = text.substr(comma + 1);

  DataUri uri;
  // The type ends at the first semicolon: "data:text/plain;charset=utf-8;base64,QUJD" gives
  // "text/plain" and the bytes "ABC".
  uri.mime = std::string(header.substr(0, header.find(';')));
  if (uri.mime.empty()) uri.mime = "application/octet-stream";
  // RFC 2397: ";base64" is the extension that ends the header. A parameter
  // merely containing the word does not make the payload Base64.
  uri.base64 = header.ends_with(kBase64Param);
  if (uri.base64) {
    auto decoded = util::base64_decode(payload);
    if (!decoded) return std::nullopt;
    uri.bytes = std::move(*decoded);
  } else {
    uri.bytes.assign(payload.begin(), payload.end());
  }
  return uri;
}

std::string redact_data_uri_payload(std::string_view text) {
  auto uri = parse_data_uri(text);
  if (!uri) return std::string(text);
  std::string out(kPrefix);
  // Only the type and the Base64 mark are rebuilt, so other parameters, such as a charset, drop
  // out.
  out += uri->mime;
  if (uri->base64) out += kBase64Param;
  out += ",<payload>";
  return out;
}

}  // namespace qv::assets
