#pragma once
// Inline "data:" URIs: parsing, and the redacted form that traces show.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::assets {

struct DataUri {
  std::string mime;                 // "application/octet-stream" when the header names none
  std::vector<std::uint8_t> bytes;  // the payload, decoded when `base64`
  bool base64 = false;
  bool operator==(const DataUri&) const = default;
};

// Parses text that begins with "data:" (lower case) and holds a comma. The
// payload is strict standard Base64 only when ";base64" is the header's last
// parameter; otherwise it is taken byte for byte, without percent-decoding.
// nullopt when the text is no data URI, has no comma, or declares Base64 that
// does not decode.
std::optional<DataUri> parse_data_uri(std::string_view text);

// The text with a data URI's payload replaced by the marker "<payload>":
// "data:{mime};base64,<payload>" or "data:{mime},<payload>", decided by the
// same test as parse_data_uri. Any other text comes back unchanged.
std::string redact_data_uri_payload(std::string_view text);

}  // namespace qv::assets
