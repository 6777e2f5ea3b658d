#pragma once
// The options of one PDF: output profile, version, output intent, document
// language and title, and the writer switches. Every profile-dependent
// decision of the writer is one of the profile predicates below.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/io_error.h"
#include "util/result.h"

namespace qv::pdf {

enum class PdfProfile : std::uint8_t {
  None = 0,
  Pdfa1a = 1,
  Pdfa1b = 2,
  Pdfa2a = 3,
  Pdfa2b = 4,
  Pdfa2u = 5,
  Pdfa3a = 6,
  Pdfa3b = 7,
  Pdfa3u = 8,
  Pdfa4 = 9,
  Pdfa4e = 10,
  Pdfa4f = 11,
  Pdfx4 = 12,
  Pdfua1 = 13,
  Pdfua2 = 14,
  Pdfvt1 = 15,
  Wtpdf1r = 16,
  Wtpdf1a = 17,
  Tagged = 18,
};
inline constexpr std::uint8_t kProfileCount = 19;

// The name used in messages and records ("none", "pdfa1a", ...).
std::string_view profile_name(PdfProfile p);

// PDF 1.7 or 2.0, held as one flag.
enum class PdfVersion : bool { V1_7 = false, V2_0 = true };
std::string_view version_text(PdfVersion v);  // "1.7" or "2.0"

enum class OutputColorSpace : std::uint8_t { Rgb = 0, Cmyk = 1 };

struct OutputIntent {
  std::vector<std::uint8_t> icc_profile;
  std::string identifier;
  std::optional<std::string> info;  // the identifier stands in when absent
  std::uint8_t n_components = 3;    // valid: 1, 3, 4
  bool operator==(const OutputIntent&) const = default;
};

// Copied by value (deep) when a writer starts a PDF.
struct PdfOptions {
  std::optional<OutputIntent> output_intent;
  std::optional<std::string> document_lang;
  std::optional<std::string> document_title;
  std::uint64_t compress_threshold = 128;
  bool reuse_xobjects = true;
  bool unicode_support = true;
  bool shape_text = true;
  PdfVersion pdf_version = PdfVersion::V1_7;
  OutputColorSpace color_space = OutputColorSpace::Rgb;
  bool compress_streams = true;
  PdfProfile pdf_profile = PdfProfile::None;

  // Accepts the options, or the invalid-input error of the first failed
  // check; only profiles that require an output intent are checked.
  util::Status<util::IoError> check_output_intent() const;

  bool operator==(const PdfOptions&) const = default;
};

// Why the bytes cannot be the ICC profile of an output intent with
// `n_components` colour components, or nothing when their header holds: at
// least a 128-byte header and a tag count, a declared size within the bytes
// that covers the tag table, the "acsp" signature, and a data colour space
// of that many components.
std::optional<std::string> icc_profile_defect(std::span<const std::uint8_t> profile, unsigned n_components);

// 2.0 when the profile forces it, else the options' version.
PdfVersion effective_pdf_version(const PdfOptions& options);

// The profile sets.
bool forces_pdf_2_0(PdfProfile p);
bool requires_output_intent(PdfProfile p);
bool requires_embedded_fonts(PdfProfile p);
bool is_tagged(PdfProfile p);
bool uses_pdf2_structure_namespace(PdfProfile p);
bool writes_profile_metadata(PdfProfile p);
bool has_page_boxes(PdfProfile p);
bool has_gts_info(PdfProfile p);
bool is_pdfvt(PdfProfile p);
bool has_pdf_declaration(PdfProfile p);
bool has_seed_file(PdfProfile p);
// pdfua1, pdfua2, wtpdf1r and wtpdf1a: the claims of accessible output,
// which need a title, a language and alternative text for every figure.
bool claims_accessibility(PdfProfile p);

}  // namespace qv::pdf
