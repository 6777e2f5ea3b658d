/*
 * Builds the dictionary and XML text of a profile's metadata objects and writes them through the
 * PdfWriter. The builders return or append strings; write_profile_metadata is the one function
 * here that changes the writer, taking an object number for each object and returning those the
 * catalog needs. build_xmp_metadata assembles the packet, with states_conformance deciding whether
 * a claim goes in and xml_escape guarding the caller's text. Fixed dates and a document id hashed
 * from the input keep the output the same for the same input.
 */
#include "pdf/metadata.h"

#include "pdf/detail/text_util.h"
#include "pdf/objects.h"
#include "util/siphash.h"
#include "util/utf8.h"

namespace qv::pdf {
namespace {

// The same instant in the two notations needed, ISO 8601 for the XMP packet and the D: form for
// PDF dictionaries. Change both together.
constexpr std::string_view kEpoch = "1970-01-01T00:00:00Z";
constexpr std::string_view kPdfEpoch = "D:19700101000000Z";
constexpr std::string_view kColorRegistry = "http://www.color.org";

// Namespace names of the packet's prefixes.
constexpr std::string_view kNsX = "adobe:ns:meta/";
constexpr std::string_view kNsRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kNsXmp = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view kNsPdf = "http://ns.adobe.com/pdf/1.3/";
constexpr std::string_view kNsPdfaid = "http://www.aiim.org/pdfa/ns/id/";
constexpr std::string_view kNsPdfxid = "http://www.npes.org/pdfx/ns/id/";
constexpr std::string_view kNsPdfuaid = "http://www.aiim.org/pdfua/ns/id/";
constexpr std::string_view kNsPdfvtid = "http://www.npes.org/pdfvt/ns/id/";
constexpr std::string_view kNsDc = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kNsPdfd = "http://pdfa.org/declarations/";
constexpr std::string_view kNsXmpMM = "http://ns.adobe.com/xap/1.0/mm/";

// Adds quotes without escaping, which is enough for the namespace constants: none holds a quote,
// an ampersand or an angle bracket.
std::string quoted(std::string_view ns) {
  std::string s = "\"";
  s += ns;
  s += "\"";
  return s;
}

using util::append_utf8;

// Tab, line feed and carriage return are the C0 controls XML 1.0 accepts; 0x0B, for example, is
// refused and xml_escape replaces it.
bool xml_char(char32_t c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  return c != 0xFFFE && c != 0xFFFF;
}

// The PDF/A part and conformance letter of pdfa1a .. pdfa3u.
struct PdfaId {
  // Kept as characters so that they append to the packet text unchanged: Pdfa2u gives part "2" and
  // conformance "U".
  char part;
  char conformance;
};
// The PDF/A-4 profiles are left out on purpose: their blocks carry a rev attribute and are written
// by append_identification's switch. states_conformance also relies on the empty result, so adding
// them here would drop their claim in PDF 2.0 files.
std::optional<PdfaId> pdfa_id(PdfProfile p) {
  switch (p) {
    case PdfProfile::Pdfa1a: return PdfaId{'1', 'A'};
    case PdfProfile::Pdfa1b: return PdfaId{'1', 'B'};
    case PdfProfile::Pdfa2a: return PdfaId{'2', 'A'};
    case PdfProfile::Pdfa2b: return PdfaId{'2', 'B'};
    case PdfProfile::Pdfa2u: return PdfaId{'2', 'U'};
    case PdfProfile::Pdfa3a: return PdfaId{'3', 'A'};
    case PdfProfile::Pdfa3b: return PdfaId{'3', 'B'};
    case PdfProfile::Pdfa3u: return PdfaId{'3', 'U'};
    default: return std::nullopt;
  }
}

// Shared by pdfx4 and pdfvt1, so both state the same PDF/X version.
void append_pdfx_block(std::string& s) {
  s += "<rdf:Description rdf:about=\"\" xmlns:pdfxid=" + quoted(kNsPdfxid) +
       "><pdfxid:GTS_PDFXVersion>PDF/X-4</pdfxid:GTS_PDFXVersion></rdf:Description>\n";
}

// Parts 1 to 3 share one form and return early through pdfa_id; the switch handles the profiles
// whose blocks differ in shape.
void append_identification(std::string& s, PdfProfile profile, PdfVersion version) {
  if (!states_conformance(profile, version)) return;
  const std::string pdfaid_open = "<rdf:Description rdf:about=\"\" xmlns:pdfaid=" + quoted(kNsPdfaid) + " ";
  const std::string pdfuaid_open = "<rdf:Description rdf:about=\"\" xmlns:pdfuaid=" + quoted(kNsPdfuaid) + " ";
  if (const auto id = pdfa_id(profile)) {
    s += pdfaid_open + "pdfaid:part=\"" + id->part + "\" pdfaid:conformance=\"" + id->conformance + "\"/>\n";
    return;
  }
  switch (profile) {
    case PdfProfile::Pdfa4: s += pdfaid_open + "pdfaid:part=\"4\" pdfaid:rev=\"2020\"/>\n"; break;
    case PdfProfile::Pdfa4e: s += pdfaid_open + "pdfaid:part=\"4\" pdfaid:conformance=\"E\" pdfaid:rev=\"2020\"/>\n"; break;
    case PdfProfile::Pdfa4f: s += pdfaid_open + "pdfaid:part=\"4\" pdfaid:conformance=\"F\" pdfaid:rev=\"2020\"/>\n"; break;
    case PdfProfile::Pdfx4: append_pdfx_block(s); break;
    case PdfProfile::Pdfua1: s += pdfuaid_open + "pdfuaid:part=\"1\"/>\n"; break;
    case PdfProfile::Pdfua2: s += pdfuaid_open + "pdfuaid:part=\"2\" pdfuaid:rev=\"2024\"/>\n"; break;
    case PdfProfile::Pdfvt1:
      // PDF/VT-1 builds on PDF/X-4, so its claim needs both blocks. The modification date comes
      // from the same constant as xmp:ModifyDate, which keeps the two equal.
      append_pdfx_block(s);
      s += "<rdf:Description rdf:about=\"\" xmlns:pdfvtid=" + quoted(kNsPdfvtid) +
           " pdfvtid:GTS_PDFVTVersion=\"PDF/VT-1\" pdfvtid:GTS_PDFVTModDate=\"" + std::string(kEpoch) + "\"/>\n";
      break;
    // WTPDF is claimed through a PDF declaration instead of an identification schema with part
    // numbers.
    case PdfProfile::Wtpdf1r: write_pdf_declaration(s, kWtpdfReuseDeclaration); break;
    case PdfProfile::Wtpdf1a: write_pdf_declaration(s, kWtpdfAccessibilityDeclaration); break;
    default: break;  // tagged (and none) claim nothing
  }
}

// The writer checks the output intent only for the profiles that require
// one; an intent that would give an invalid ICC stream is not written.
bool writable(const OutputIntent& intent) {
  // The component count becomes the /N entry of the ICC stream, where 1, 3 and 4 are the permitted
  // values. A count of 2 is refused before the profile bytes are looked at.
  const unsigned n = intent.n_components;
  return (n == 1 || n == 3 || n == 4) && !icc_profile_defect(intent.icc_profile, n);
}

}  // namespace

// One string serves all three boxes, so they cannot differ. The leading space lets the result be
// appended straight to a page dictionary's entries.
std::string page_boxes(PdfProfile profile, canvas::Pt width, canvas::Pt height) {
  if (!has_page_boxes(profile)) return {};
  const std::string box = "[0 0 " + format_pt(width) + " " + format_pt(height) + "]";
  return " /TrimBox " + box + " /BleedBox " + box + " /CropBox " + box;
}

// For the PDF/A-4 profiles a title alone does not bring the dictionary; it still reaches the XMP
// packet. pdfx4 gets the dictionary even without a title, for its GTS entries. An empty title
// counts as a title, since only its presence is tested.
bool writes_info_dict(const std::optional<std::string>& title, PdfProfile profile) {
  const bool pdfa4 = profile == PdfProfile::Pdfa4 || profile == PdfProfile::Pdfa4e || profile == PdfProfile::Pdfa4f;
  return (title.has_value() && !pdfa4) || has_gts_info(profile);
}

// Does not apply the rule of writes_info_dict itself: called for Pdfa4 with a title it would still
// return a /Title entry. Ask writes_info_dict first.
std::string write_info_dict(const std::optional<std::string>& title, PdfProfile profile) {
  std::string entries;
  // Puts a space between entries but none before the first, whichever of them are present.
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

// Takes the object numbers of the first and last page. Pages 10 and 14 give /Start and /End; a
// document of one page passes the same number twice and gets no /End.
std::string dpart_node_body(std::uint64_t first_page, std::uint64_t last_page) {
  std::string s = "<< /Type /DPart /Parent " + object_ref(kDPartRootId) + " /Start " + object_ref(first_page);
  if (last_page != first_page) s += " /End " + object_ref(last_page);
  s += " >>";
  return s;
}

// Root and node name each other through the fixed numbers kDPartRootId and kDPartNodeId, so they
// can be built in either order, but each must be written under its own constant.
std::string dpart_root_body() {
  return "<< /Type /DPartRoot /DPartRootNode " + object_ref(kDPartNodeId) + " /NodeNameList [/Document] >>";
}

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // next_code_point moves i forward, so the loop has no step of its own; start remembers where the
  // character began, and its length is i - start.
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = detail::next_code_point(text, i);
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default:
        if (!xml_char(c)) {
          append_utf8(out, 0xFFFD);
        } else if (c == 0xFFFD && i - start != 3) {
          // A genuine U+FFFD takes three bytes in UTF-8 and is copied by the branch below. A
          // shorter step means the decoder stood in U+FFFD for bad input, so a stray 0x80 becomes
          // EF BF BD.
          append_utf8(out, 0xFFFD);  // a malformed sequence, one byte at a time
        } else {
          out.append(text.substr(start, i - start));
        }
    }
  }
  return out;
}

// pdfa_id answers for parts 1 to 3, so Pdfa2b in a 2.0 file gives false, while Pdfa4 in the same
// version gives true.
bool states_conformance(PdfProfile profile, PdfVersion version) {
  return !(pdfa_id(profile) && version == PdfVersion::V2_0);
}

// Each call adds a complete description holding a bag of one declaration. The URI is escaped
// because it stands as element text.
void write_pdf_declaration(std::string& packet, std::string_view declaration_uri) {
  packet += "<rdf:Description rdf:about=\"\" xmlns:pdfd=" + quoted(kNsPdfd) + ">";
  packet += "<pdfd:declarations><rdf:Bag><rdf:li rdf:parseType=\"Resource\"><pdfd:conformsTo>";
  packet += xml_escape(declaration_uri);
  packet += "</pdfd:conformsTo></rdf:li></rdf:Bag></pdfd:declarations></rdf:Description>\n";
}

namespace {

// A document id made from what the packet says, so that the same input
// gives the same file: a version 4 layout over two keyed hashes.
std::string xmp_document_id(PdfProfile profile, PdfVersion version, const std::optional<std::string>& language,
                            const std::optional<std::string>& title) {
  std::string input;
  input += profile_name(profile);
  input.push_back('\0');
  input += version_text(version);
  for (const auto* part : {&language, &title}) {
    // The flag byte keeps an absent value apart from an empty one: no language adds 00 00, an
    // empty language adds 01 00. The closing zero byte separates language from title, so text
    // cannot slide from one to the other.
    input.push_back(part->has_value() ? '\1' : '\0');
    if (*part) input += **part;
    input.push_back('\0');
  }
  std::string hex;
  // One hash gives 64 bits and the id needs 128, so the input is hashed twice behind a different
  // first byte, 0 and then 1. Each pass adds 16 hex digits, highest first.
  for (std::uint8_t seed = 0; seed < 2; ++seed) {
    util::SipHasher13 h;
    h.write(std::span<const std::uint8_t>(&seed, 1));
    h.write(input);
    const std::uint64_t v = h.finish();
    static constexpr char kHex[] = "0123456789abcdef";
    for (int shift = 60; shift >= 0; shift -= 4) hex.push_back(kHex[(v >> shift) & 0xF]);
  }
  // Digit 12 is the UUID's version and digit 16 its variant, which must be 8, 9, a or b. The
  // remainder is taken from the character code, not the digit's value: '6' is code 54, 54 % 4 is
  // 2, and the result is 'a'.
  hex[12] = '4';
  hex[16] = "89ab"[hex[16] % 4];
  return "uuid:" + hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) +
         "-" + hex.substr(20);
}

}  // namespace

// In the description with the producer, the version value is left open and its closing quote comes
// from the text after it. That is why the optional pdf:Trapped text starts with a quote and ends
// without one; keep both ends in step when adding an attribute.
std::string build_xmp_metadata(PdfProfile profile, PdfVersion version, const std::optional<std::string>& language,
                               const std::optional<std::string>& title) {
  const std::string epoch(kEpoch);
  std::string s = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
  s += "<x:xmpmeta xmlns:x=" + quoted(kNsX) + ">\n";
  s += "<rdf:RDF xmlns:rdf=" + quoted(kNsRdf) + ">\n";
  s += "<rdf:Description rdf:about=\"\" xmlns:xmp=" + quoted(kNsXmp) + " xmp:CreateDate=\"" + epoch +
       "\" xmp:ModifyDate=\"" + epoch + "\" xmp:MetadataDate=\"" + epoch + "\"/>\n";
  // PDF/X asks for the trapping state (the Info dictionary's /Trapped) and
  // the media management identifiers.
  s += "<rdf:Description rdf:about=\"\" xmlns:pdf=" + quoted(kNsPdf) + " pdf:Producer=\"QuireVane\" pdf:PDFVersion=\"" +
       std::string(version_text(version)) + (has_gts_info(profile) ? "\" pdf:Trapped=\"False" : "") + "\"/>\n";
  // The id is derived from the same four arguments as the packet, so another title or language
  // gives another DocumentID.
  if (has_gts_info(profile)) {
    s += "<rdf:Description rdf:about=\"\" xmlns:xmpMM=" + quoted(kNsXmpMM) + " xmpMM:DocumentID=\"" +
         xmp_document_id(profile, version, language, title) +
         "\" xmpMM:VersionID=\"1\" xmpMM:RenditionClass=\"default\"/>\n";
  }
  append_identification(s, profile, version);
  // Language and title come from the caller and go through xml_escape; a raw "<" or "&" would
  // break the packet.
  if (language) {
    s += "<rdf:Description rdf:about=\"\" xmlns:dc=" + quoted(kNsDc) + "><dc:language><rdf:Bag><rdf:li>" +
         xml_escape(*language) + "</rdf:li></rdf:Bag></dc:language></rdf:Description>\n";
  }
  // XMP stores a title as a list of language alternatives, so the one value is marked x-default
  // even when a document language is set.
  if (title) {
    s += "<rdf:Description rdf:about=\"\" xmlns:dc=" + quoted(kNsDc) +
         "><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xml_escape(*title) +
         "</rdf:li></rdf:Alt></dc:title></rdf:Description>\n";
  }
  s += "</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
  return s;
}

// /Length counts the packet's bytes alone; the line break before endstream is not part of it. The
// result already holds the dictionary and the stream keywords, so it goes to write_object and not
// to write_stream_object.
std::string metadata_stream_body(std::string_view packet) {
  std::string s = "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(packet.size()) + " >>\nstream\n";
  s += packet;
  s += "\nendstream";
  return s;
}

// The identifier also fills /OutputCondition and, when the intent has no info text, /Info.
std::string write_output_intent(const OutputIntent& intent, std::uint64_t icc_id, PdfProfile profile) {
  const std::string identifier = pdf_text_string(intent.identifier);
  const std::string subtype = has_gts_info(profile) ? "GTS_PDFX" : "GTS_PDFA1";
  return "<< /Type /OutputIntent /S /" + subtype + " /DestOutputProfile " + object_ref(icc_id) +
         " /OutputConditionIdentifier " + identifier + " /OutputCondition " + identifier + " /RegistryName (" +
         std::string(kColorRegistry) + ") /Info " + (intent.info ? pdf_text_string(*intent.info) : identifier) +
         " >>";
}

// The text is stored unfiltered, so /Size and /Length are the same number and both follow
// kSeedFileText. In the subtype, #2F is the slash written as a PDF name escape.
std::string embedded_seed_file_body() {
  const std::string size = std::to_string(kSeedFileText.size());
  return "<< /Type /EmbeddedFile /Subtype /text#2Fplain /Params << /Size " + size + " /CreationDate (" +
         std::string(kPdfEpoch) + ") /ModDate (" + std::string(kPdfEpoch) + ") >> /Length " + size +
         " >>\nstream\n" + std::string(kSeedFileText) + "\nendstream";
}

// The file name goes between parentheses without escaping, so kSeedFileName must stay free of
// parentheses and backslashes. /F and /UF name the same stream.
std::string write_pdfa4f_seed(std::uint64_t embedded_file) {
  const std::string ref = object_ref(embedded_file);
  const std::string name(kSeedFileName);
  return "<< /Type /Filespec /F (" + name + ") /UF (" + name +
         ") /Desc (QuireVane PDF/A-4f associated file seed) /AFRelationship /Data /EF << /F " + ref + " /UF " + ref +
         " >> >>";
}

// The key is the file name used in the specification. A name tree must be sorted by key, which a
// single entry meets by itself.
std::string seed_names_tree(std::uint64_t filespec) {
  return "<< /Names [(" + std::string(kSeedFileName) + ") " + object_ref(filespec) + "] >>";
}

// Numbers are taken as the objects are written: if 20 is the next free one, pdfa4f with an output
// intent gets 20 for the packet, 21 and 22 for the ICC stream and its dictionary, and 23 to 25 for
// the seed file, its specification and the name tree. The first failed write ends the function
// with its error.
util::Result<ProfileObjects, util::IoError> write_profile_metadata(PdfWriter& w) {
  const auto fail = [](Status st) { return util::unexpected(std::move(st).error()); };
  const PdfOptions& o = w.options;
  ProfileObjects out;

  const std::string packet = build_xmp_metadata(o.pdf_profile, o.pdf_version, o.document_lang, o.document_title);
  const std::uint64_t metadata = w.new_object_ids(1);
  if (Status st = w.write_object(metadata, metadata_stream_body(packet)); !st) return fail(std::move(st));
  out.metadata = metadata;

  // An intent that is not writable is skipped without an error; output_intent then stays empty in
  // the result.
  if (o.output_intent && writable(*o.output_intent)) {
    const OutputIntent& intent = *o.output_intent;
    // The ICC stream comes first because the dictionary names its number. The dictionary's number
    // is the one returned, since the stream is reached through it.
    const std::uint64_t icc = w.new_object_ids(1);
    if (Status st = w.write_stream_object(icc, "/N " + std::to_string(intent.n_components),
                                          std::span<const std::uint8_t>(intent.icc_profile));
        !st) {
      return fail(std::move(st));
    }
    const std::uint64_t dict = w.new_object_ids(1);
    if (Status st = w.write_object(dict, write_output_intent(intent, icc, o.pdf_profile)); !st) {
      return fail(std::move(st));
    }
    out.output_intent = dict;
  }

  // Written from the inside out, as the name tree refers to the specification and that to the
  // file. The file's own number is not returned; the specification leads to it.
  if (has_seed_file(o.pdf_profile)) {
    const std::uint64_t file = w.new_object_ids(1);
    if (Status st = w.write_object(file, embedded_seed_file_body()); !st) return fail(std::move(st));
    const std::uint64_t spec = w.new_object_ids(1);
    if (Status st = w.write_object(spec, write_pdfa4f_seed(file)); !st) return fail(std::move(st));
    const std::uint64_t names = w.new_object_ids(1);
    if (Status st = w.write_object(names, seed_names_tree(spec)); !st) return fail(std::move(st));
    out.seed_filespec = spec;
    out.seed_names = names;
  }
  return out;
}

}  // namespace qv::pdf
