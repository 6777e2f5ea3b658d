#include "pdf/structure.h"

// Seam: the structure tree writer is not linked in yet; the recorded elements
// stay in PdfWriter::struct_elems and no tree is written.

namespace qv::pdf {

util::Result<std::optional<std::uint64_t>, util::IoError> write_structure_tree(PdfWriter&) {
  return std::optional<std::uint64_t>();
}

}  // namespace qv::pdf
