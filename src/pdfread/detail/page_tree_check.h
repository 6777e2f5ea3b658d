#pragma once
// The shape check of a page tree, run on every input before anything walks
// its pages: the object model's own page walk recurses once per level of
// /Kids and visits a subtree once per parent that names it, so a tree that
// is too deep overflows the stack and a tree that shares its subtrees takes
// time exponential in its size. A detail header: it takes the object model
// itself, for the reader and the PDF operations that hold one.

#include <optional>

#include "pdfread/reader.h"

class QPDF;

namespace qv::pdfread {

// Nothing when the tree is within max_page_tree_depth levels and
// max_page_tree_nodes node visits (a shared subtree counted once per
// path to it), else the error. The walk is our own and iterative; a loop
// of /Kids is left for the walkers to report.
std::optional<PdfReadError> check_page_tree_shape(QPDF& qpdf, const ReadLimits& limits);

}  // namespace qv::pdfread
