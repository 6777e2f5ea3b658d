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

// Applies the pairs in order (without a map, page i onto page i when the
// page counts agree), each overlay moved by (dx, dy) points, and writes the
// result to `out_path` through a temporary file in its directory, so the
// out path may be the template path. Returns the number of pairs applied.
ComposeResult<std::uint64_t> stamp_pdf(const std::string& template_path, const std::string& overlay_path,
                                       const std::string& out_path,
                                       const std::optional<std::vector<StampPair>>& page_map, float dx, float dy);

}  // namespace qv::pdfops
