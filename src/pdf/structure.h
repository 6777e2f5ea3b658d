#pragma once
// The structure tree of tagged profiles, built from the StructElemRecords that
// the content stream writer recorded.

#include <cstdint>
#include <optional>

#include "pdf/pdf_writer.h"

namespace qv::pdf {

// Writes the structure elements, the parent tree and the root; returns the
// root's number for the catalog, nothing when no tree was written.
util::Result<std::optional<std::uint64_t>, util::IoError> write_structure_tree(PdfWriter& writer);

}  // namespace qv::pdf
