#pragma once
// The structure tree of tagged profiles, built from the StructElemRecords that
// the content stream writer recorded.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "canvas/command.h"
#include "pdf/pdf_writer.h"

namespace qv::pdf {

// Takes the recorded elements out of the writer and writes them, the parent
// tree, (for the PDF 2.0 namespace profiles) the namespace and the Document
// element, and the root, all in one block of numbers; returns the root's
// number for the catalog. Table cells are linked to the first header of
// their column: a header that a data cell names gets an /ID, the cell a
// Table attribute object with /Headers, and a header's scope goes into a
// Table attribute object as /Scope.
util::Result<std::optional<std::uint64_t>, util::IoError> write_structure_tree(PdfWriter& writer);

// Under the accessibility claims every figure needs alternative text: the
// first page (nested forms included) with a Figure tag without it fails
// (invalid input); Ok for every other profile.
Status check_figure_alternates(std::span<const canvas::Page> pages, PdfProfile profile);

// The element identifier given to the header of a table column.
std::string table_header_id(std::uint32_t table_id, std::uint16_t col_index);

// The standard structure namespace of PDF 2.0.
inline constexpr std::string_view kPdf2StructureNamespace = "http://iso.org/pdf2/ssn";
// The standard structure namespace of PDF 1.7, for the types PDF 2.0 lacks.
inline constexpr std::string_view kPdf17StructureNamespace = "http://iso.org/pdf/ssn";

}  // namespace qv::pdf
