#include "pdfops/inspection.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <pugixml.hpp>

#include "util/utf8.h"

namespace qv::pdfops {

using pdfread::ObjectId;
using pdfread::PdfDocument;
using pdfread::PdfObject;
using pdfread::PdfObjectKind;

namespace {

constexpr std::array<std::string_view, 4> kCodes = {"PDF_PARSE_FAILED", "PDF_ENCRYPTED_UNSUPPORTED",
                                                     "PDF_EMPTY_OR_NO_PAGES", "PDF_IO_ERROR"};

std::string attribute(std::string_view name, std::string_view value) {
  return std::string(name) + '"' + std::string(value) + '"';
}

struct PdfaRow {
  std::string_view claim;
  std::string_view part;
  std::string_view second_attr;
  std::string_view second_value;
};

constexpr std::array<PdfaRow, 11> kPdfaRows = {{
    {"pdfa1a", "1", "pdfaid:conformance=", "A"},
    {"pdfa1b", "1", "pdfaid:conformance=", "B"},
    {"pdfa2a", "2", "pdfaid:conformance=", "A"},
    {"pdfa2b", "2", "pdfaid:conformance=", "B"},
    {"pdfa2u", "2", "pdfaid:conformance=", "U"},
    {"pdfa3a", "3", "pdfaid:conformance=", "A"},
    {"pdfa3b", "3", "pdfaid:conformance=", "B"},
    {"pdfa3u", "3", "pdfaid:conformance=", "U"},
    {"pdfa4", "4", "pdfaid:rev=", "2020"},
    {"pdfa4e", "4", "pdfaid:conformance=", "E"},
    {"pdfa4f", "4", "pdfaid:conformance=", "F"},
}};

constexpr std::string_view kWtpdfReuse = "http://pdfa.org/declarations/wtpdf#reuse1.0";
constexpr std::string_view kWtpdfAccessibility = "http://pdfa.org/declarations/wtpdf#accessibility1.0";
static_assert(kWtpdfReuse.size() == 43 && kWtpdfAccessibility.size() == 51);

bool has_claim(const std::vector<std::string>& claims, std::string_view c) {
  return std::find(claims.begin(), claims.end(), c) != claims.end();
}

bool any_claim(const std::vector<std::string>& claims, std::initializer_list<std::string_view> set) {
  return std::any_of(set.begin(), set.end(), [&](std::string_view c) { return has_claim(claims, c); });
}

// A token of the file's bytes or of its decoded catalog XMP (which may be
// compressed, or in a file whose bytes never show it).
bool either_contains(std::string_view buf, std::string_view xmp, std::string_view token) {
  return contains(buf, token) || (!xmp.empty() && contains(xmp, token));
}

std::vector<std::string> derive_claims(std::string_view buf, std::string_view xmp, const PdfInspection& r) {
  std::vector<std::string> claims;
  const bool any_conformance = either_contains(buf, xmp, "pdfaid:conformance=");
  for (const PdfaRow& row : kPdfaRows) {
    if (!either_contains(buf, xmp, attribute("pdfaid:part=", row.part))) continue;
    if (!either_contains(buf, xmp, attribute(row.second_attr, row.second_value))) continue;
    if (row.claim == "pdfa4" && any_conformance) continue;
    claims.emplace_back(row.claim);
  }
  const std::pair<std::string_view, std::string> singles[] = {
      {"pdfua1", attribute("pdfuaid:part=", "1")},
      {"pdfua2", attribute("pdfuaid:part=", "2")},
      {"pdfx4", "<pdfxid:GTS_PDFXVersion>PDF/X-4</pdfxid:GTS_PDFXVersion>"},
      {"pdfvt1", attribute("pdfvtid:GTS_PDFVTVersion=", "PDF/VT-1")},
      {"wtpdf1r", std::string(kWtpdfReuse)},
      {"wtpdf1a", std::string(kWtpdfAccessibility)},
  };
  for (const auto& [claim, token] : singles) {
    if (either_contains(buf, xmp, token)) claims.emplace_back(claim);
  }
  if (r.struct_tree_root_present && r.mark_info_present && !has_claim(claims, "pdfua1") &&
      !has_claim(claims, "pdfua2")) {
    claims.emplace_back("tagged");
  }
  std::sort(claims.begin(), claims.end());
  claims.erase(std::unique(claims.begin(), claims.end()), claims.end());
  return claims;
}

void part_checks(PdfDocument& doc, const std::vector<ObjectId>& pages, PdfInspection& r) {
  auto root_ref = dict_reference(doc, doc.trailer(), "Root");
  if (!root_ref) return;
  auto catalog = doc.lookup(*root_ref);
  if (!catalog || !catalog->is(PdfObjectKind::Dictionary)) return;
  auto part_root_ref = dict_reference(doc, *catalog, "DPartRoot");
  if (!part_root_ref) return;
  auto part_root = doc.lookup(*part_root_ref);
  if (!part_root || !part_root->is(PdfObjectKind::Dictionary)) return;
  const bool root_type = dict_type_is(doc, *part_root, "DPartRoot");
  bool name_list = false;
  if (auto nl = doc.get(*part_root, "NodeNameList"); nl && nl->is(PdfObjectKind::Array)) {
    auto items = doc.array_items(*nl);
    name_list = items.size() == 1 && items[0].is_name("Document");
  }
  r.dpart_root_present = root_type;
  r.pdfvt_dpart_node_name_list_valid = name_list;
  auto node_ref = dict_reference(doc, *part_root, "DPartRootNode");
  if (!node_ref) return;
  auto node = doc.lookup(*node_ref);
  if (!node || !node->is(PdfObjectKind::Dictionary)) return;
  r.dpart_present = dict_type_is(doc, *node, "DPart");
  r.page_dpart_present = pages_reference_dpart(pages, doc, *node_ref);
  r.pdfvt_dpart_parent_valid = dict_reference(doc, *node, "Parent") == part_root_ref;
  const auto start = dict_reference(doc, *node, "Start");
  const auto end = dict_reference(doc, *node, "End");
  r.pdfvt_dpart_page_range_valid =
      start == pages.front() && (pages.size() == 1 ? !end.has_value() : end == pages.back());
  r.pdfvt_dpart_leaf_valid = !doc.get(*node, "DParts").has_value() && start.has_value();
  r.pdfvt_dpart_root_node_valid = root_type && r.dpart_present;
  r.pdfvt_dpart_graph_valid = r.pdfvt_dpart_root_node_valid && r.pdfvt_dpart_parent_valid &&
                              r.pdfvt_dpart_node_name_list_valid && r.page_dpart_present &&
                              r.pdfvt_dpart_leaf_valid && r.pdfvt_dpart_page_range_valid;
}

void derive_blockers(std::string_view buf, bool xmp_title, PdfInspection& r) {
  const auto& c = r.claims;
  auto add = [&](const char* id) {
    if (std::find(r.seed_blockers.begin(), r.seed_blockers.end(), id) == r.seed_blockers.end()) {
      r.seed_blockers.emplace_back(id);
    }
  };
  if (any_claim(c, {"pdfa1a", "pdfa1b", "pdfa2a", "pdfa2b", "pdfa2u", "pdfa3a", "pdfa3b", "pdfa3u", "pdfa4",
                    "pdfa4e", "pdfa4f", "pdfx4", "pdfvt1"}) &&
      !r.output_intent_present) {
    add("profile_requires_output_intent");
  }
  if (has_claim(c, "pdfa4f") && !r.embedded_files_present) add("pdfa4f_missing_embedded_files");
  const bool pdfa_a = any_claim(c, {"pdfa1a", "pdfa2a", "pdfa3a"});
  if (pdfa_a && !r.struct_tree_root_present) add("pdfa_missing_struct_tree_root");
  if (pdfa_a && !r.mark_info_present) add("pdfa_missing_mark_info");
  if (pdfa_a && !r.lang_present) add("pdfa_missing_lang");
  const bool ua = any_claim(c, {"pdfua1", "pdfua2", "wtpdf1r", "wtpdf1a"});
  if (ua && !r.struct_tree_root_present) add("pdfua_missing_struct_tree_root");
  if (ua && !r.mark_info_present) add("pdfua_missing_mark_info");
  if (ua && !r.lang_present) add("pdfua_missing_lang");
  // The title a UA claim needs is the XMP one, with some text in it.
  if (ua && !xmp_title) add("pdfua_missing_title");
  if (any_claim(c, {"wtpdf1r", "wtpdf1a"}) && !r.pdf_declaration_present) add("wtpdf_missing_pdf_declaration");
  if (!has_claim(c, "pdfvt1")) return;
  const auto vt = quoted_value_after(buf, "pdfvtid:GTS_PDFVTModDate=");
  const auto xmp = quoted_value_after(buf, "xmp:ModifyDate=");
  r.pdfvt_mod_date_matches_xmp = vt && xmp && *vt == *xmp;
  if (!*r.pdfvt_mod_date_matches_xmp) add("pdfvt_mod_date_mismatch");
  const std::pair<bool, const char*> vt_checks[] = {
      {r.dpart_root_present, "pdfvt_missing_dpart_root"},
      {r.dpart_present, "pdfvt_missing_dpart"},
      {r.page_dpart_present, "pdfvt_missing_page_dpart"},
      {r.pdfvt_dpart_root_node_valid, "pdfvt_invalid_dpart_root_node"},
      {r.pdfvt_dpart_parent_valid, "pdfvt_invalid_dpart_parent"},
      {r.pdfvt_dpart_node_name_list_valid, "pdfvt_invalid_dpart_node_name_list"},
      {r.pdfvt_dpart_leaf_valid, "pdfvt_invalid_dpart_leaf"},
      {r.pdfvt_dpart_page_range_valid, "pdfvt_invalid_dpart_page_range"},
      {r.pdfvt_dpart_graph_valid, "pdfvt_invalid_dpart_graph"},
  };
  for (const auto& [ok, id] : vt_checks) {
    if (!ok) add(id);
  }
}

}  // namespace

std::string_view inspect_error_code(PdfInspectErrorKind kind) { return kCodes[static_cast<std::size_t>(kind) & 3]; }

std::string PdfInspectError::display() const { return std::string(inspect_error_code(kind)) + ": " + message; }

namespace {

// The first occurrence of `token` at or after `from`, or npos. The C
// library's search is much faster on large buffers than a byte-table search.
std::size_t find_token(std::string_view buffer, std::string_view token, std::size_t from) {
  if (from > buffer.size() || buffer.size() - from < token.size()) return std::string_view::npos;
  // An empty buffer may have no storage at all, which the C library's
  // search must not be given.
  if (token.empty()) return from;
  const void* hit = ::memmem(buffer.data() + from, buffer.size() - from, token.data(), token.size());
  return hit == nullptr ? std::string_view::npos : static_cast<std::size_t>(static_cast<const char*>(hit) - buffer.data());
}

}  // namespace

std::uint64_t count_occurrences(std::string_view buffer, std::string_view token) {
  if (token.empty()) return 0;
  std::uint64_t n = 0;
  for (std::size_t at = find_token(buffer, token, 0); at != std::string_view::npos;
       at = find_token(buffer, token, at + 1)) {
    ++n;
  }
  return n;
}

bool contains(std::string_view buffer, std::string_view token) {
  if (token.empty()) return true;
  return find_token(buffer, token, 0) != std::string_view::npos;
}

std::optional<std::string> quoted_value_after(std::string_view buffer, std::string_view token) {
  const std::size_t at = find_token(buffer, token, 0);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t q = at + token.size();
  if (q >= buffer.size() || (buffer[q] != '"' && buffer[q] != '\'')) return std::nullopt;
  const std::size_t end = buffer.find(buffer[q], q + 1);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view value = buffer.substr(q + 1, end - q - 1);
  for (std::size_t i = 0; i < value.size();) {
    const auto c = util::decode_utf8(value, i);
    if (c.code == 0xFFFD && !(value.size() - i >= 3 && value.substr(i, 3) == "\xEF\xBF\xBD")) return std::nullopt;
    i += c.length;
  }
  return std::string(value);
}

namespace {

// XMP larger than this is not read for claims: a packet is a few kilobytes.
constexpr std::uint64_t kMaxXmpBytes = std::uint64_t{16} << 20;
constexpr unsigned kMaxXmpDepth = 256;

bool blank_text(std::string_view t) { return util::trim_unicode_white_space(t).empty(); }

// Some text below the node, within the depth cap.
bool has_text(pugi::xml_node node, unsigned depth) {
  if (depth > kMaxXmpDepth) return false;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if ((c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) && !blank_text(c.value())) return true;
    if (c.type() == pugi::node_element && has_text(c, depth + 1)) return true;
  }
  return false;
}

bool find_title(pugi::xml_node node, unsigned depth) {
  if (depth > kMaxXmpDepth) return false;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (std::string_view(c.name()) == "dc:title") {
      if (has_text(c, depth + 1)) return true;
      continue;
    }
    if (find_title(c, depth + 1)) return true;
  }
  return false;
}

}  // namespace

bool xmp_has_title(std::string_view xmp) {
  if (xmp.empty()) return false;
  pugi::xml_document doc;
  if (!doc.load_buffer(xmp.data(), xmp.size(), pugi::parse_default, pugi::encoding_auto)) return false;
  return find_title(doc, 0);
}

std::optional<CatalogFacts> read_catalog_facts(PdfDocument& doc) {
  auto root = doc.get(doc.trailer(), "Root");
  if (!root) return std::nullopt;
  auto catalog = doc.resolve(*root);
  if (!catalog || !catalog->is(PdfObjectKind::Dictionary)) return std::nullopt;
  CatalogFacts f;
  f.struct_tree_root = doc.get(*catalog, "StructTreeRoot").has_value();
  f.mark_info = doc.get(*catalog, "MarkInfo").has_value();
  f.lang = doc.get(*catalog, "Lang").has_value();
  f.output_intents = doc.get(*catalog, "OutputIntents").has_value();
  if (auto m = doc.get(*catalog, "Metadata")) {
    f.metadata = true;
    auto stream = doc.resolve(*m);
    if (stream && stream->is(PdfObjectKind::Stream)) {
      auto length = doc.get(*stream, "Length");
      const bool small = !length || !length->is(PdfObjectKind::Integer) ||
                         (length->integer() >= 0 && static_cast<std::uint64_t>(length->integer()) <= kMaxXmpBytes);
      if (small) {
        auto data = doc.decoded_stream(*stream);
        if (data && data->size() <= kMaxXmpBytes) f.xmp.assign(data->begin(), data->end());
      }
    }
  }
  return f;
}

std::optional<ObjectId> dict_reference(PdfDocument& doc, const PdfObject& dict, std::string_view key) {
  auto v = doc.get(dict, key);
  if (!v || !v->is(PdfObjectKind::Reference)) return std::nullopt;
  return v->reference();
}

bool dict_type_is(PdfDocument& doc, const PdfObject& dict, std::string_view name) {
  auto v = doc.get(dict, "Type");
  return v && v->is_name(name);
}

bool pages_reference_dpart(const std::vector<ObjectId>& pages, PdfDocument& doc, ObjectId node) {
  for (const ObjectId& p : pages) {
    auto page = doc.lookup(p);
    if (!page || !page->is(PdfObjectKind::Dictionary)) return false;
    if (dict_reference(doc, *page, "DPart") != node) return false;
  }
  return true;
}

util::Result<PdfInspection, PdfInspectError> inspect_pdf_path(const std::string& path) {
  auto bytes = pdfread::read_regular_file(path);
  if (!bytes) return util::unexpected(PdfInspectError{PdfInspectErrorKind::Io, bytes.error().message});
  return inspect_pdf_bytes(*bytes);
}

util::Result<PdfInspection, PdfInspectError> inspect_pdf_bytes(std::span<const std::uint8_t> bytes) {
  auto loaded = PdfDocument::load(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  if (!loaded) return util::unexpected(PdfInspectError{PdfInspectErrorKind::Parse, loaded.error().message});
  PdfDocument& doc = *loaded;
  PdfInspection r;
  r.pdf_version = doc.version();
  // A page tree the reader cannot walk counts as no pages: an encrypted file
  // whose tree is unreadable is still inspected, as the composition issues
  // expect.
  std::vector<ObjectId> pages;
  if (auto p = doc.pages()) pages = std::move(*p);
  r.page_count = pages.size();
  r.encrypted = doc.encrypted();
  if (!pages.empty()) part_checks(doc, pages, r);

  const std::string_view buf(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  r.metadata_present = contains(buf, "/Metadata");
  r.output_intent_present = contains(buf, "/OutputIntents");
  r.struct_tree_root_present = contains(buf, "/StructTreeRoot");
  r.mark_info_present = contains(buf, "/MarkInfo");
  r.lang_present = contains(buf, "/Lang");
  r.embedded_font_count = count_occurrences(buf, "/FontFile");
  r.embedded_files_present = contains(buf, "/EmbeddedFiles");
  r.pdf_declaration_present = contains(buf, "<pdfd:declarations>");
  // The catalog as the reader sees it: its keys count where the bytes do
  // not show them (a catalog inside a compressed object stream).
  const std::optional<CatalogFacts> catalog = read_catalog_facts(doc);
  std::string_view xmp;
  if (catalog) {
    r.metadata_present = r.metadata_present || catalog->metadata;
    r.output_intent_present = r.output_intent_present || catalog->output_intents;
    r.struct_tree_root_present = r.struct_tree_root_present || catalog->struct_tree_root;
    r.mark_info_present = r.mark_info_present || catalog->mark_info;
    r.lang_present = r.lang_present || catalog->lang;
    xmp = catalog->xmp;
    r.pdf_declaration_present = r.pdf_declaration_present || contains(xmp, "<pdfd:declarations>");
  }
  r.claims = derive_claims(buf, xmp, r);
  derive_blockers(buf, catalog && xmp_has_title(catalog->xmp), r);
  r.file_size_bytes = bytes.size();
  return r;
}

std::vector<PdfInspectErrorKind> composition_issues(const PdfInspection& inspection) {
  std::vector<PdfInspectErrorKind> out;
  if (inspection.encrypted) out.push_back(PdfInspectErrorKind::Encrypted);
  if (inspection.page_count == 0) out.push_back(PdfInspectErrorKind::NoPages);
  return out;
}

std::optional<PdfInspectError> pdf_asset_rejection_message(const PdfInspection& inspection) {
  const auto issues = composition_issues(inspection);
  if (issues.empty()) return std::nullopt;
  if (issues.front() == PdfInspectErrorKind::Encrypted) {
    return PdfInspectError{PdfInspectErrorKind::Encrypted, "encrypted pdf assets are not supported"};
  }
  return PdfInspectError{PdfInspectErrorKind::NoPages, "pdf has no pages"};
}

}  // namespace qv::pdfops
