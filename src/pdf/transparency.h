#pragma once
// The PDF/A-1 refusal of transparency: ISO 19005-1 allows no constant
// alpha below 1, no blend mode but Normal, no soft mask and no transparency
// group. A document that needs one of them is refused before any of its
// pages is written; what can be drawn exactly without transparency (opacity
// 1, opaque images) passes.

#include <span>

#include "canvas/command.h"
#include "pdf/options.h"
#include "pdf/pdf_writer.h"

namespace qv::pdf {

// pdfa1a and pdfa1b.
bool forbids_transparency(PdfProfile p);

// Ok for every other profile; else the first page (in page order, nested
// forms included) that needs transparency fails with "{profile} forbids
// transparency; {what} on page {n}. ..." (invalid input).
Status check_transparency(std::span<const canvas::Page> pages, PdfProfile profile);

}  // namespace qv::pdf
