#pragma once
// Profile metadata: page boxes, the document information dictionary, the
// PDF/VT document parts, and the XMP packet, output intent and seed file of
// the profiled PDFs. Every date is 1970-01-01 at midnight UTC, so equal input
// gives equal bytes.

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

// The five XML special characters as entities. Characters that XML cannot
// carry at all (C0 controls other than tab, line feed and carriage return,
// U+FFFE, U+FFFF) and malformed UTF-8 become U+FFFD, so the packet stays
// well-formed.
std::string xml_escape(std::string_view text);

// Whether the file claims conformance to the profile's standard in its XMP
// identification block. A PDF/A-1, -2 or -3 claim is not made in a PDF 2.0
// file: those standards are built on PDF 1.4 and 1.7, so the file itself
// would contradict it.
bool states_conformance(PdfProfile profile, PdfVersion version);

// The XMP packet (no byte-order mark, read-only trailer); `none` is never
// given one by the writer, `tagged` gets no identification block.
std::string build_xmp_metadata(PdfProfile profile, PdfVersion version, const std::optional<std::string>& language,
                               const std::optional<std::string>& title);

// Appends the PDF Declarations block for one declaration URI.
void write_pdf_declaration(std::string& packet, std::string_view declaration_uri);

// The WTPDF 1.0 conformance declarations.
inline constexpr std::string_view kWtpdfReuseDeclaration = "http://pdfa.org/declarations/wtpdf#reuse1.0";
inline constexpr std::string_view kWtpdfAccessibilityDeclaration =
    "http://pdfa.org/declarations/wtpdf#accessibility1.0";

// The body of the metadata object: an uncompressed XML stream.
std::string metadata_stream_body(std::string_view packet);

// The OutputIntent dictionary naming the ICC stream icc_id: GTS_PDFX for
// pdfx4 and pdfvt1, GTS_PDFA1 for every other profile.
std::string write_output_intent(const OutputIntent& intent, std::uint64_t icc_id, PdfProfile profile);

// The associated seed file of pdfa4f: the embedded file stream, its file
// specification (naming embedded_file) and the name tree (naming filespec).
inline constexpr std::string_view kSeedFileName = "quirevane-pdfa4f-seed.txt";
inline constexpr std::string_view kSeedFileText = "QuireVane deterministic PDF/A-4f associated file seed.";
std::string embedded_seed_file_body();
std::string write_pdfa4f_seed(std::uint64_t embedded_file);
std::string seed_names_tree(std::uint64_t filespec);

// Which profile objects were written, for the catalog and the records.
struct ProfileObjects {
  std::optional<std::uint64_t> metadata;
  std::optional<std::uint64_t> output_intent;
  std::optional<std::uint64_t> seed_names;
  std::optional<std::uint64_t> seed_filespec;
};

// The XMP metadata stream, the output intent (ICC stream and dictionary) and
// the seed file, as far as the profile asks for them, each at the next free
// number. Call only for profiles other than none.
util::Result<ProfileObjects, util::IoError> write_profile_metadata(PdfWriter& writer);

}  // namespace qv::pdf
