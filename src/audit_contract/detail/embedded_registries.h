#pragma once
// The registry texts as compiled into the library from registries/*.json by
// embed_registries.cmake. Not null-terminated; the sizes are exact.

#include <cstddef>

namespace qv::audit_contract::detail {

extern const unsigned char kAuditRegistryText[];
extern const std::size_t kAuditRegistryTextSize;
extern const unsigned char kWcag20aaRegistryText[];
extern const std::size_t kWcag20aaRegistryTextSize;
extern const unsigned char kSection508HtmlRegistryText[];
extern const std::size_t kSection508HtmlRegistryTextSize;

}  // namespace qv::audit_contract::detail
