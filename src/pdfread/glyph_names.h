#pragma once
// The Unicode text of a glyph name from an Encoding's Differences array: the
// uniXXXX and uXXXX[XX] forms, one-byte names, suffixes after a full stop
// (".sc" upper-cases) and a small fixed table. Not the full glyph list.

#include <optional>
#include <string>
#include <string_view>

namespace qv::pdfread {

std::optional<std::string> glyph_name_to_unicode(std::string_view name);

}  // namespace qv::pdfread
