#include "pdf/metadata.h"

#include "pdf/objects.h"

namespace qv::pdf {

std::string page_boxes(PdfProfile profile, canvas::Pt width, canvas::Pt height) {
  if (!has_page_boxes(profile)) return {};
  const std::string box = "[0 0 " + format_pt(width) + " " + format_pt(height) + "]";
  return " /TrimBox " + box + " /BleedBox " + box + " /CropBox " + box;
}

bool writes_info_dict(const std::optional<std::string>& title, PdfProfile profile) {
  const bool pdfa4 = profile == PdfProfile::Pdfa4 || profile == PdfProfile::Pdfa4e || profile == PdfProfile::Pdfa4f;
  return (title.has_value() && !pdfa4) || has_gts_info(profile);
}

std::string write_info_dict(const std::optional<std::string>& title, PdfProfile profile) {
  std::string entries;
  const auto add = [&](std::string_view e) {
    if (!entries.empty()) entries.push_back(' ');
    entries += e;
  };
  if (title) add("/Title " + pdf_text_string(*title));
  if (has_gts_info(profile)) {
    add("/GTS_PDFXVersion (PDF/X-4)");
    add("/Trapped /False");
  }
  if (is_pdfvt(profile)) add("/GTS_PDFVTVersion (PDF/VT-1)");
  return "<< " + entries + " >>";
}

std::string dpart_node_body(std::uint64_t first_page, std::uint64_t last_page) {
  std::string s = "<< /Type /DPart /Parent " + object_ref(kDPartRootId) + " /Start " + object_ref(first_page);
  if (last_page != first_page) s += " /End " + object_ref(last_page);
  s += " >>";
  return s;
}

std::string dpart_root_body() {
  return "<< /Type /DPartRoot /DPartRootNode " + object_ref(kDPartNodeId) + " /NodeNameList [/Document] >>";
}

// Seam: the XMP packet, the output intent and the seed file are written by
// the profile metadata writer, which is not linked in yet.
util::Result<ProfileObjects, util::IoError> write_profile_metadata(PdfWriter&) { return ProfileObjects{}; }

}  // namespace qv::pdf
