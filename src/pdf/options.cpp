/*
 * Answers what each output profile demands and checks the output intent that some profiles need.
 * The profile questions are settled by bit masks or by ranges of the enum value, so the numeric
 * order of PdfProfile is part of the logic. The ICC checks read big-endian fields at fixed
 * offsets, and each returns the text of a defect or nothing. check_output_intent runs them in a
 * fixed order, in which the earlier checks make the later reads valid, and wraps the first defect
 * in an invalid-input error that starts with the profile name.
 */
#include "pdf/options.h"

#include <array>
#include <string>

#include "pdf/detail/text_util.h"

namespace qv::pdf {
namespace {

// Indexed by the enum value, so the order must follow PdfProfile. A missing entry would still
// compile and leave an empty name at the end.
constexpr std::array<std::string_view, kProfileCount> kProfileNames = {
    "none",   "pdfa1a", "pdfa1b", "pdfa2a", "pdfa2b", "pdfa2u", "pdfa3a",
    "pdfa3b", "pdfa3u", "pdfa4",  "pdfa4e", "pdfa4f", "pdfx4",  "pdfua1",
    "pdfua2", "pdfvt1", "wtpdf1r", "wtpdf1a", "tagged"};

// Profile sets as bit masks over the profile value.
constexpr std::uint32_t bit(PdfProfile p) { return 1u << static_cast<unsigned>(p); }
// A profile added to the enum belongs to none of these sets until its bit is put in. The masks
// have room for values up to 31.
constexpr std::uint32_t kForces20 = bit(PdfProfile::Pdfa4) | bit(PdfProfile::Pdfa4e) |
                                    bit(PdfProfile::Pdfa4f) | bit(PdfProfile::Pdfua2) |
                                    bit(PdfProfile::Wtpdf1r) | bit(PdfProfile::Wtpdf1a);
// Members get /StructParents and /Tabs in their page dictionaries when write_document_pages writes
// them.
constexpr std::uint32_t kTagged = bit(PdfProfile::Pdfa1a) | bit(PdfProfile::Pdfa2a) |
                                  bit(PdfProfile::Pdfa3a) | bit(PdfProfile::Pdfua1) |
                                  bit(PdfProfile::Pdfua2) | bit(PdfProfile::Wtpdf1r) |
                                  bit(PdfProfile::Wtpdf1a) | bit(PdfProfile::Tagged);
constexpr std::uint32_t kPdf2Namespace =
    bit(PdfProfile::Pdfua2) | bit(PdfProfile::Wtpdf1r) | bit(PdfProfile::Wtpdf1a);
constexpr std::uint32_t kPageBoxes = bit(PdfProfile::Pdfx4) | bit(PdfProfile::Pdfvt1);

// The range test comes first because the enum's byte can hold values up to 255, and shifting a
// 32-bit one by 32 or more is undefined.
bool in(PdfProfile p, std::uint32_t mask) { return static_cast<unsigned>(p) < kProfileCount && (bit(p) & mask) != 0; }
unsigned code(PdfProfile p) { return static_cast<unsigned>(p); }

util::IoError invalid(std::string message) {
  return util::IoError{util::IoErrorKind::InvalidInput, std::move(message)};
}

// The caller makes sure that at + 3 lies within b. Each byte is widened before the shift, so a
// high first byte does not overflow a signed int.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
         std::uint32_t{b[at + 3]};
}

// The array length of five admits only four-character literals, so the trailing space in "RGB "
// counts. Being constexpr, the result can serve as a case label: "GRAY" becomes 0x47524159.
constexpr std::uint32_t tag(const char (&s)[5]) {
  return (std::uint32_t{static_cast<unsigned char>(s[0])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(s[1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(s[2])} << 8) | std::uint32_t{static_cast<unsigned char>(s[3])};
}

// Components of an ICC data colour space signature; 0 for one we do not know.
unsigned icc_components(std::uint32_t space) {
  // check_output_intent lets through only counts of 1, 3 and 4, so the 0 of an unknown space can
  // never match there.
  switch (space) {
    case tag("GRAY"): return 1;
    case tag("RGB "):
    case tag("Lab "):
    case tag("XYZ "):
    case tag("YCbr"):
    case tag("Yxy "):
    case tag("Luv "):
    case tag("HSV "):
    case tag("HLS "):
    case tag("CMY "):
    case tag("3CLR"): return 3;
    case tag("CMYK"):
    case tag("4CLR"): return 4;
    default: return 0;
  }
}

// The signature as text when it is printable ASCII, else in hexadecimal.
std::string signature_text(std::uint32_t sig) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<char>((sig >> shift) & 0xFF);
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned, they fail the second. One such byte discards the text gathered so far, and the
    // whole value is shown as eight hex digits.
    if (c < 0x20 || c > 0x7E) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      std::string hex = "0x";
      for (int s = 28; s >= 0; s -= 4) hex.push_back(kHex[(sig >> s) & 0xF]);
      return hex;
    }
    text.push_back(c);
  }
  return "'" + text + "'";
}

constexpr std::size_t kIccHeaderBytes = 128;
constexpr std::size_t kIccTagEntryBytes = 12;

// An output intent names the device the colours are meant for: a display
// or printer profile of a gray, RGB or CMYK space. Input, abstract,
// colour-space and link profiles describe no such device.
std::optional<std::string> output_device_defect(std::span<const std::uint8_t> profile) {
  // Reads without a length test of its own, so icc_profile_defect must have accepted the same
  // bytes first.
  const std::uint32_t device_class = be32(profile, 12);
  if (device_class != tag("mntr") && device_class != tag("prtr")) {
    return "its class " + signature_text(device_class) + " is no output device class ('mntr' or 'prtr')";
  }
  const std::uint32_t space = be32(profile, 16);
  // Narrower than icc_components: a "Lab " profile passes there with three components but is
  // refused here.
  if (space != tag("GRAY") && space != tag("RGB ") && space != tag("CMYK")) {
    return "its data colour space " + signature_text(space) + " is not 'GRAY', 'RGB ' or 'CMYK'";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> icc_profile_defect(std::span<const std::uint8_t> profile, unsigned n_components) {
  // The four extra bytes are the tag count, which is read at offset 128 below.
  if (profile.size() < kIccHeaderBytes + 4) {
    return "the " + std::to_string(profile.size()) + " bytes are too short for an ICC header";
  }
  const std::uint64_t declared = be32(profile, 0);
  if (declared > profile.size()) {
    return "the declared size of " + std::to_string(declared) + " bytes exceeds the " +
           std::to_string(profile.size()) + " bytes given";
  }
  // Held in 64 bits because a count near 2^32 times 12 would wrap in 32 bits and pass the test.
  // Ten tags, for example, need 128 + 4 + 120 = 252 bytes. Only the room for the table is checked,
  // not its entries.
  const std::uint64_t tags = be32(profile, kIccHeaderBytes);
  if (declared < kIccHeaderBytes + 4 + tags * kIccTagEntryBytes) {
    return "the declared size of " + std::to_string(declared) + " bytes does not hold its tag table";
  }
  if (be32(profile, 36) != tag("acsp")) return std::string("the 'acsp' signature is missing");
  const std::uint32_t space = be32(profile, 16);
  const unsigned components = icc_components(space);
  if (components != n_components) {
    return "the data colour space " + signature_text(space) + " does not have " + std::to_string(n_components) +
           " components";
  }
  return std::nullopt;
}

// A value outside the enum reads as "none" instead of indexing past the table.
std::string_view profile_name(PdfProfile p) {
  const auto i = static_cast<std::size_t>(p);
  return i < kProfileNames.size() ? kProfileNames[i] : std::string_view("none");
}

std::string_view version_text(PdfVersion v) { return v == PdfVersion::V2_0 ? "2.0" : "1.7"; }

bool forces_pdf_2_0(PdfProfile p) { return in(p, kForces20); }
// Values 1 to 12 run from Pdfa1a to Pdfx4. Pdfvt1 is named separately because Pdfua1 and Pdfua2,
// which need no intent, lie in between.
bool requires_output_intent(PdfProfile p) { return (code(p) >= 1 && code(p) <= 12) || p == PdfProfile::Pdfvt1; }
// Every profile except None and Tagged, the two ends of the enum.
bool requires_embedded_fonts(PdfProfile p) { return code(p) >= 1 && code(p) <= 17; }
bool is_tagged(PdfProfile p) { return in(p, kTagged); }
bool uses_pdf2_structure_namespace(PdfProfile p) { return in(p, kPdf2Namespace); }
bool writes_profile_metadata(PdfProfile p) { return code(p) >= 1 && code(p) < kProfileCount; }
bool has_page_boxes(PdfProfile p) { return in(p, kPageBoxes); }
bool has_gts_info(PdfProfile p) { return in(p, kPageBoxes); }
bool is_pdfvt(PdfProfile p) { return p == PdfProfile::Pdfvt1; }
bool has_pdf_declaration(PdfProfile p) { return p == PdfProfile::Wtpdf1r || p == PdfProfile::Wtpdf1a; }
bool has_seed_file(PdfProfile p) { return p == PdfProfile::Pdfa4f; }
bool claims_accessibility(PdfProfile p) {
  return p == PdfProfile::Pdfua1 || p == PdfProfile::Pdfua2 || p == PdfProfile::Wtpdf1r || p == PdfProfile::Wtpdf1a;
}

// The profile wins over the requested version: Pdfa4 with V1_7 gives 2.0.
PdfVersion effective_pdf_version(const PdfOptions& options) {
  return forces_pdf_2_0(options.pdf_profile) ? PdfVersion::V2_0 : options.pdf_version;
}

util::Status<util::IoError> PdfOptions::check_output_intent() const {
  if (!requires_output_intent(pdf_profile)) return util::Ok{};
  const std::string name(profile_name(pdf_profile));
  // Has to precede every other check, since they all dereference the optional.
  if (!output_intent) return util::unexpected(invalid(name + " requires an output intent"));
  if (output_intent->icc_profile.empty()) {
    return util::unexpected(invalid(name + " output intent ICC profile cannot be empty"));
  }
  const unsigned n = output_intent->n_components;
  if (n != 1 && n != 3 && n != 4) {
    return util::unexpected(invalid(name + " output intent n_components must be one of 1, 3, or 4 (got " +
                                    std::to_string(n) + ")"));
  }
  // Establishes that the header is long enough, which the device check after it relies on.
  if (const auto defect = icc_profile_defect(output_intent->icc_profile, n)) {
    return util::unexpected(invalid(name + " output intent ICC profile is invalid: " + *defect));
  }
  if (const auto defect = output_device_defect(output_intent->icc_profile)) {
    return util::unexpected(invalid(name + " output intent ICC profile is not an output device profile: " + *defect));
  }
  // An identifier of nothing but whitespace counts as empty.
  if (detail::trim_unicode_whitespace(output_intent->identifier).empty()) {
    return util::unexpected(invalid(name + " output intent identifier cannot be empty"));
  }
  return util::Ok{};
}

}  // namespace qv::pdf
