#pragma once
// Composition: a new PDF built from a catalog of template PDFs, one overlay
// PDF and a plan. Each plan item gives one page: a template page drawn as a
// Form XObject with an overlay page drawn over it, moved by an offset, and
// the template page's links (and widgets on request) carried across. A page
// used by several items is one form that each of their pages refers to.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pdfops/pdf_copy.h"
#include "pdfops/reports.h"

namespace qv::pdfops {

// One page of the result.
struct ComposePlanItem {
  std::string template_id;
  std::uint64_t template_page = 0;
  std::uint64_t overlay_page = 0;
  float dx = 0;
  float dy = 0;
  bool operator==(const ComposePlanItem&) const = default;
};

// Catalog items by their exact template_id, in ascending byte order.
using TemplateIndex = std::map<std::string, TemplateCatalogItem>;

// Adds an item: an id blank after trimming, or one held already (compared
// exactly, untrimmed), is refused. The path is not looked at here.
ComposeResult<util::Ok> index_template_catalog(TemplateIndex& index, const TemplateCatalogItem& item);

// Builds the composed document (version 1.7) and writes it to `out_path`
// through a temporary file in its directory. Returns the number of pages.
ComposeResult<std::uint64_t> compose_pdf(const TemplateIndex& index, const std::string& overlay_path,
                                         const std::string& out_path, const std::vector<ComposePlanItem>& plan,
                                         AnnotationMode mode);

}  // namespace qv::pdfops
