#pragma once
// Stamping: pages of an overlay PDF drawn on top of pages of a template PDF,
// each overlay page used becoming a Form XObject of the template, written to
// a new file. The template keeps its pages, catalog, trailer and version.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdfops/pdf_copy.h"

namespace qv::pdfops {

// (template page index, overlay page index), both from 0.
struct StampPair {
  std::uint64_t template_page = 0;
  std::uint64_t overlay_page = 0;
  bool operator==(const StampPair&) const = default;
};

// A profile claim of the template that the stamped file no longer keeps,
// and why; the claim is taken out of the file's XMP.
struct RemovedClaim {
  std::string claim;   // as inspection names it: "pdfa1b", "pdfua1", ...
  std::string reason;
  bool operator==(const RemovedClaim&) const = default;
};

struct StampResult {
  std::uint64_t pages_written = 0;  // pairs applied
  std::vector<RemovedClaim> removed_claims;
};

// Applies the pairs in order (without a map, page i onto page i when the
// page counts agree), each overlay moved by (dx, dy) points, and writes the
// result to `out_path` through a temporary file in its directory, so the
// out path may be the template path.
//
// Each overlay page used becomes one form, drawn by every pair that uses it.
// In a tagged template the stamp is drawn as an /Artifact. A claim the
// stamp would break (transparency under PDF/A-1, a font not embedded under
// a profile that needs embedded fonts) is removed from the XMP and reported.
ComposeResult<StampResult> stamp_pdf(const std::string& template_path, const std::string& overlay_path,
                                       const std::string& out_path,
                                       const std::optional<std::vector<StampPair>>& page_map, float dx, float dy);

}  // namespace qv::pdfops
