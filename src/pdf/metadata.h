#pragma once
// Profile metadata: page boxes, the document information dictionary, the
// PDF/VT document parts, and the XMP packet, output intent and seed file of
// the profiled PDFs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "canvas/geometry.h"
#include "pdf/options.h"
#include "pdf/pdf_writer.h"

namespace qv::pdf {

// " /TrimBox [...] /BleedBox [...] /CropBox [...]" equal to the media box for
// pdfx4 and pdfvt1, empty for every other profile.
std::string page_boxes(PdfProfile profile, canvas::Pt width, canvas::Pt height);

// Whether the document information dictionary is written.
bool writes_info_dict(const std::optional<std::string>& title, PdfProfile profile);
std::string write_info_dict(const std::optional<std::string>& title, PdfProfile profile);

// The single document part node and the part root (pdfvt1).
std::string dpart_node_body(std::uint64_t first_page, std::uint64_t last_page);
std::string dpart_root_body();

// Which profile objects were written, for the catalog and the records.
struct ProfileObjects {
  std::optional<std::uint64_t> metadata;
  std::optional<std::uint64_t> output_intent;
  std::optional<std::uint64_t> seed_names;
  std::optional<std::uint64_t> seed_filespec;
};

// The XMP metadata stream, the output intent (ICC stream and dictionary) and
// the seed file, as far as the profile asks for them.
util::Result<ProfileObjects, util::IoError> write_profile_metadata(PdfWriter& writer);

}  // namespace qv::pdf
