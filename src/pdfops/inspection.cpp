/*
 * Turns the bytes of a PDF into one flat record of facts, the profile claims its metadata makes,
 * and the reasons those claims would not hold. Two sources feed the record: plain token searches
 * over the raw bytes, and the object reader, which also reaches objects the bytes do not show in
 * clear. The XMP metadata is parsed into a set of namespace-keyed facts, from which the claims and
 * then the blockers are derived. That order matters, because the claims read presence flags
 * already in the record and the blockers read both flags and claims. Missing or malformed
 * structure leaves flags false; an error comes back only when the file cannot be read or loaded.
 */
#include "pdfops/inspection.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>

#include <pugixml.hpp>

#include "util/utf8.h"

namespace qv::pdfops {

using pdfread::ObjectId;
using pdfread::PdfDocument;
using pdfread::PdfObject;
using pdfread::PdfObjectKind;

namespace {

// Indexed by the numeric value of PdfInspectErrorKind, so the order here must follow the enum:
// Parse 0, Encrypted 1, NoPages 2, Io 3.
constexpr std::array<std::string_view, 4> kCodes = {"PDF_PARSE_FAILED", "PDF_ENCRYPTED_UNSUPPORTED",
                                                     "PDF_EMPTY_OR_NO_PAGES", "PDF_IO_ERROR"};

// One claim and the two XMP properties that must both be stated for it. second_attr is spelled
// with a "pdfaid:" prefix and a trailing "=", which derive_claims cuts off by position, so a new
// row must keep exactly that shape.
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

// Matched whole against a conformsTo value, so a single differing character loses the claim; the
// assertion below pins both lengths against accidental edits.
constexpr std::string_view kWtpdfReuse = "http://pdfa.org/declarations/wtpdf#reuse1.0";
constexpr std::string_view kWtpdfAccessibility = "http://pdfa.org/declarations/wtpdf#accessibility1.0";
static_assert(kWtpdfReuse.size() == 43 && kWtpdfAccessibility.size() == 51);

bool has_claim(const std::vector<std::string>& claims, std::string_view c) {
  return std::find(claims.begin(), claims.end(), c) != claims.end();
}

bool any_claim(const std::vector<std::string>& claims, std::initializer_list<std::string_view> set) {
  return std::any_of(set.begin(), set.end(), [&](std::string_view c) { return has_claim(claims, c); });
}

// Namespace URIs are compared character by character, so the closing "#" or "/" belongs to the
// name.
constexpr std::string_view kNsRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kNsDc = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kNsXmp = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view kNsPdfaid = "http://www.aiim.org/pdfa/ns/id/";
constexpr std::string_view kNsPdfuaid = "http://www.aiim.org/pdfua/ns/id/";
constexpr std::string_view kNsPdfxid = "http://www.npes.org/pdfx/ns/id/";
constexpr std::string_view kNsPdfvtid = "http://www.npes.org/pdfvt/ns/id/";
constexpr std::string_view kNsPdfd = "http://pdfa.org/declarations/";

// XMP larger than this is not read for claims: a packet is a few kilobytes.
constexpr std::uint64_t kMaxXmpBytes = std::uint64_t{16} << 20;
// Bounds the recursion of collect_xmp and has_text, so deeply nested XML cannot exhaust the stack.
constexpr unsigned kMaxXmpDepth = 256;

// The soft hyphen, joiners, direction marks and the byte order mark show
// nothing, so text made of them and white space says nothing.
bool invisible(char32_t c) {
  return c == 0xAD || c == 0x34F || c == 0x180E || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF;
}

// An empty string counts as blank; the first visible character ends the scan with false.
bool blank_text(std::string_view s) {
  for (std::size_t pos = 0; pos < s.size();) {
    const util::Utf8Char c = util::decode_utf8(s, pos);
    if (!util::is_unicode_white_space(c.code) && !invisible(c.code)) return false;
    pos += c.length;
  }
  return true;
}

// Properties of an XMP packet as RDF states them, keyed by namespace URI and
// local name whatever the prefixes, in attribute or element form.
struct XmpFacts {
  // A set of pairs, not a map, because one property may be stated with several values and each
  // must stay findable.
  std::set<std::pair<std::string, std::string>> values;  // (namespace + ' ' + local name, value)
  bool title = false;
  bool declarations = false;

  bool has(std::string_view ns, std::string_view local, std::string_view value) const {
    return values.count({std::string(ns) + ' ' + std::string(local), std::string(value)}) != 0;
  }
  bool has_any(std::string_view ns, std::string_view local) const {
    const std::string key = std::string(ns) + ' ' + std::string(local);
    // Pairs sort by key and then by value, and the empty string sorts before other values, so this
    // lands on the first entry of the key if there is one. An entry whose value is empty still
    // counts.
    auto it = values.lower_bound({key, std::string()});
    return it != values.end() && it->first == key;
  }
  // With several values for one property this gives the smallest in byte order, not the first in
  // the document: "b" stated before "a" yields "a".
  std::optional<std::string> first(std::string_view ns, std::string_view local) const {
    const std::string key = std::string(ns) + ' ' + std::string(local);
    auto it = values.lower_bound({key, std::string()});
    if (it == values.end() || it->first != key) return std::nullopt;
    return it->second;
  }
};

// The namespace a prefix stands for where the node stands, or nothing.
std::optional<std::string> namespace_of(pugi::xml_node node, std::string_view prefix) {
  // An empty prefix looks up the default namespace declaration.
  const std::string attr = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
  // The nearest declaration wins, as XML scoping requires. collect_xmp examines elements up to 257
  // levels below the document node, and the 258 steps allowed here (depth 0 to 257) are just
  // enough to climb from such an element to the top.
  for (unsigned depth = 0; node && depth <= kMaxXmpDepth + 1; node = node.parent(), ++depth) {
    if (node.type() != pugi::node_element) continue;
    if (pugi::xml_attribute a = node.attribute(attr.c_str())) return std::string(a.value());
  }
  return std::nullopt;
}

// (namespace, local name) of a qualified name, or nothing when its prefix is
// not declared.
std::optional<std::pair<std::string, std::string>> expand(pugi::xml_node scope, std::string_view qname) {
  // Splits at the first colon: "dc:title" gives prefix "dc" and local name "title", while a name
  // without a colon gets the empty prefix.
  const std::size_t colon = qname.find(':');
  const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
  const std::string_view local = colon == std::string_view::npos ? qname : qname.substr(colon + 1);
  auto ns = namespace_of(scope, prefix);
  if (!ns) return std::nullopt;
  return std::make_pair(std::move(*ns), std::string(local));
}

// Searches the whole subtree, because an XMP title normally keeps its text in list items inside
// the element rather than directly in it. Text below the depth limit is not seen.
bool has_text(pugi::xml_node node, unsigned depth) {
  if (depth > kMaxXmpDepth) return false;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if ((c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) && !blank_text(c.value())) return true;
    if (c.type() == pugi::node_element && has_text(c, depth + 1)) return true;
  }
  return false;
}

// The text directly inside an element, trimmed; nothing when it holds
// elements.
std::optional<std::string> simple_value(pugi::xml_node node) {
  // Text and CDATA pieces are joined before trimming. An element with no content gives an empty
  // string, not nothing, and so is still recorded as a stated property.
  std::string text;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element) return std::nullopt;
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) text += c.value();
  }
  return std::string(util::trim_unicode_white_space(text));
}

// Visits the elements depth first and adds to f without clearing it, so several packets can be
// gathered into one set of facts. Properties are taken wherever they stand in the tree; their
// place in the RDF structure is not checked.
void collect_xmp(pugi::xml_node node, unsigned depth, XmpFacts& f) {
  if (depth > kMaxXmpDepth) return;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    const auto name = expand(c, c.name());
    // An undeclared prefix drops only the element's own name; its attributes and children are
    // still examined below.
    if (name) {
      if (name->first == kNsDc && name->second == "title" && has_text(c, depth + 1)) f.title = true;
      if (name->first == kNsPdfd && name->second == "declarations") f.declarations = true;
      // RDF elements such as rdf:li are containers, so their text is not stored as a property. For
      // example, a pdfaid:part element holding " 2 " is stored under its namespace and "part" with
      // the value "2".
      if (name->first != kNsRdf) {
        if (auto v = simple_value(c)) f.values.insert({name->first + ' ' + name->second, std::move(*v)});
      }
    }
    // Properties in attribute form; RDF's own attributes and namespace
    // declarations are not properties.
    for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
      const std::string_view an = a.name();
      // An attribute without a prefix belongs to no namespace, even where a default one is
      // declared, so it must not go through expand, which would give it the default.
      if (an == "xmlns" || an.starts_with("xmlns:") || an.find(':') == std::string_view::npos) continue;
      const auto attr = expand(c, an);
      if (!attr || attr->first == kNsRdf) continue;
      f.values.insert({attr->first + ' ' + attr->second, std::string(util::trim_unicode_white_space(a.value()))});
    }
    collect_xmp(c, depth + 1, f);
  }
}

// Facts of every well-formed packet given; a packet that is not well formed
// states nothing.
XmpFacts read_xmp(const std::vector<std::string_view>& packets) {
  // Facts from all packets land in one set, so a part stated in one packet and a conformance
  // stated in another together satisfy a table row.
  XmpFacts f;
  for (std::string_view xmp : packets) {
    if (xmp.empty() || xmp.size() > kMaxXmpBytes) continue;
    pugi::xml_document doc;
    // The parsed document lives for one round of the loop, which works because collect_xmp stores
    // copies of names and values. A failed parse can leave a partial tree, and skipping here keeps
    // it out of the facts.
    if (!doc.load_buffer(xmp.data(), xmp.size(), pugi::parse_default, pugi::encoding_auto)) continue;
    collect_xmp(doc, 0, f);
  }
  return f;
}

// Packets stored uncompressed in the file's bytes, for a file whose catalog
// gives no readable metadata.
std::vector<std::string_view> raw_packets(std::string_view buf) {
  // The views point into buf, so buf must outlive them. At most 64 packets are taken, which bounds
  // the parsing work on a file full of such tags.
  std::vector<std::string_view> out;
  constexpr std::string_view kOpen = "<x:xmpmeta";
  constexpr std::string_view kClose = "</x:xmpmeta>";
  std::size_t at = buf.find(kOpen);
  while (at != std::string_view::npos && out.size() < 64) {
    const std::size_t end = buf.find(kClose, at);
    // An opening tag with no closing tag after it ends the search, since no later opening tag
    // could be closed either.
    if (end == std::string_view::npos) break;
    // The slice includes the closing tag. With the opening tag at 100 and the closing tag at 500,
    // the length is 500 + 12 - 100 = 412.
    out.push_back(buf.substr(at, end + kClose.size() - at));
    at = buf.find(kOpen, end);
  }
  return out;
}

// Besides the XMP facts this reads struct_tree_root_present and mark_info_present from r, so both
// must be final before the call. Values are compared case-sensitively: a conformance of "b" does
// not match the row for "B".
std::vector<std::string> derive_claims(const XmpFacts& x, const PdfInspection& r) {
  std::vector<std::string> claims;
  const bool any_conformance = x.has_any(kNsPdfaid, "conformance");
  for (const PdfaRow& row : kPdfaRows) {
    if (!x.has(kNsPdfaid, "part", row.part)) continue;
    // Drops the 7 characters of "pdfaid:" and the final "=": the 19 characters of
    // "pdfaid:conformance=" leave the 11 of "conformance", and "pdfaid:rev=" leaves "rev".
    const std::string_view second = row.second_attr.substr(7, row.second_attr.size() - 8);  // "pdfaid:" ... "="
    if (!x.has(kNsPdfaid, second, row.second_value)) continue;
    // Plain pdfa4 means part 4 with no conformance stated at all. Part 4, revision 2020 and
    // conformance "E" therefore give pdfa4e alone, not both claims.
    if (row.claim == "pdfa4" && any_conformance) continue;
    claims.emplace_back(row.claim);
  }
  if (x.has(kNsPdfuaid, "part", "1")) claims.emplace_back("pdfua1");
  if (x.has(kNsPdfuaid, "part", "2")) claims.emplace_back("pdfua2");
  if (x.has(kNsPdfxid, "GTS_PDFXVersion", "PDF/X-4")) claims.emplace_back("pdfx4");
  if (x.has(kNsPdfvtid, "GTS_PDFVTVersion", "PDF/VT-1")) claims.emplace_back("pdfvt1");
  if (x.has(kNsPdfd, "conformsTo", kWtpdfReuse)) claims.emplace_back("wtpdf1r");
  if (x.has(kNsPdfd, "conformsTo", kWtpdfAccessibility)) claims.emplace_back("wtpdf1a");
  // A fallback drawn from the file's structure, not from its metadata; a PDF/UA claim already
  // implies tagging and replaces it.
  if (r.struct_tree_root_present && r.mark_info_present && !has_claim(claims, "pdfua1") &&
      !has_claim(claims, "pdfua2")) {
    claims.emplace_back("tagged");
  }
  // std::unique removes only neighbouring duplicates, so the sort has to come first; the record
  // also promises sorted claims.
  std::sort(claims.begin(), claims.end());
  claims.erase(std::unique(claims.begin(), claims.end()), claims.end());
  return claims;
}

// Fills the document-part flags from the catalog down to a single root node. The page list must
// not be empty, because its first and last entries are read. Each early return leaves the flags
// not yet reached at false, which derive_blockers later reports for a pdfvt1 claim.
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
    // The list must hold exactly one name, "Document"; a longer list fails even if it contains
    // that name.
    name_list = items.size() == 1 && items[0].is_name("Document");
  }
  // Stored before the root node is looked up, so these two results survive when that node is
  // missing or is not a dictionary.
  r.dpart_root_present = root_type;
  r.pdfvt_dpart_node_name_list_valid = name_list;
  auto node_ref = dict_reference(doc, *part_root, "DPartRootNode");
  if (!node_ref) return;
  auto node = doc.lookup(*node_ref);
  if (!node || !node->is(PdfObjectKind::Dictionary)) return;
  r.dpart_present = dict_type_is(doc, *node, "DPart");
  r.page_dpart_present = pages_reference_dpart(pages, doc, *node_ref);
  // part_root_ref holds a value at this point, so a missing /Parent compares as unequal and gives
  // false.
  r.pdfvt_dpart_parent_valid = dict_reference(doc, *node, "Parent") == part_root_ref;
  const auto start = dict_reference(doc, *node, "Start");
  const auto end = dict_reference(doc, *node, "End");
  // The node must span the whole document. With pages 4, 7 and 9 it needs Start 4 and End 9; with
  // a single page, End must be absent, and even an End naming that page fails.
  r.pdfvt_dpart_page_range_valid =
      start == pages.front() && (pages.size() == 1 ? !end.has_value() : end == pages.back());
  // A leaf points at pages itself and has no child parts, so a tree with more levels under this
  // node does not pass.
  r.pdfvt_dpart_leaf_valid = !doc.get(*node, "DParts").has_value() && start.has_value();
  r.pdfvt_dpart_root_node_valid = root_type && r.dpart_present;
  r.pdfvt_dpart_graph_valid = r.pdfvt_dpart_root_node_valid && r.pdfvt_dpart_parent_valid &&
                              r.pdfvt_dpart_node_name_list_valid && r.page_dpart_present &&
                              r.pdfvt_dpart_leaf_valid && r.pdfvt_dpart_page_range_valid;
}

// Works from r.claims and the presence flags, so it must run after both are final. Blockers are
// appended in the order of the checks, not sorted.
void derive_blockers(const XmpFacts& x, PdfInspection& r) {
  const bool xmp_title = x.title;
  const auto& c = r.claims;
  // Keeps the first occurrence of each id, so the order of the checks sets the order of the list.
  auto add = [&](const char* id) {
    if (std::find(r.seed_blockers.begin(), r.seed_blockers.end(), id) == r.seed_blockers.end()) {
      r.seed_blockers.emplace_back(id);
    }
  };
  // Covers the PDF/A claims of the table, PDF/X-4 and PDF/VT-1; PDF/UA, WTPDF and plain tagged
  // files need no output intent here.
  if (any_claim(c, {"pdfa1a", "pdfa1b", "pdfa2a", "pdfa2b", "pdfa2u", "pdfa3a", "pdfa3b", "pdfa3u", "pdfa4",
                    "pdfa4e", "pdfa4f", "pdfx4", "pdfvt1"}) &&
      !r.output_intent_present) {
    add("profile_requires_output_intent");
  }
  if (has_claim(c, "pdfa4f") && !r.embedded_files_present) add("pdfa4f_missing_embedded_files");
  // Only conformance level A demands structure, marking and language; the B and U levels skip
  // these three checks.
  const bool pdfa_a = any_claim(c, {"pdfa1a", "pdfa2a", "pdfa3a"});
  if (pdfa_a && !r.struct_tree_root_present) add("pdfa_missing_struct_tree_root");
  if (pdfa_a && !r.mark_info_present) add("pdfa_missing_mark_info");
  if (pdfa_a && !r.lang_present) add("pdfa_missing_lang");
  // WTPDF claims share the accessibility checks and also report them under the pdfua ids.
  const bool ua = any_claim(c, {"pdfua1", "pdfua2", "wtpdf1r", "wtpdf1a"});
  if (ua && !r.struct_tree_root_present) add("pdfua_missing_struct_tree_root");
  if (ua && !r.mark_info_present) add("pdfua_missing_mark_info");
  if (ua && !r.lang_present) add("pdfua_missing_lang");
  // The title a UA claim needs is the XMP one, with some text in it.
  if (ua && !xmp_title) add("pdfua_missing_title");
  if (any_claim(c, {"wtpdf1r", "wtpdf1a"}) && !r.pdf_declaration_present) add("wtpdf_missing_pdf_declaration");
  // Returning here leaves pdfvt_mod_date_matches_xmp empty for other files, which tells "not
  // checked" apart from "does not match".
  if (!has_claim(c, "pdfvt1")) return;
  const auto vt = x.first(kNsPdfvtid, "GTS_PDFVTModDate");
  const auto xmp = x.first(kNsXmp, "ModifyDate");
  // Both dates must be present and equal as text. The same instant written once with "Z" and once
  // with "+00:00" is a mismatch.
  r.pdfvt_mod_date_matches_xmp = vt && xmp && *vt == *xmp;
  if (!*r.pdfvt_mod_date_matches_xmp) add("pdfvt_mod_date_mismatch");
  // The graph flag combines the other checks, so any failure in this list also brings the graph
  // id. A pdfvt1 claim without a document-part root gets all nine ids.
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

// The mask keeps the index inside the four entries even for a value outside the enum; adding a
// kind means changing both the table and the mask.
std::string_view inspect_error_code(PdfInspectErrorKind kind) { return kCodes[static_cast<std::size_t>(kind) & 3]; }

// Example: "PDF_EMPTY_OR_NO_PAGES: pdf has no pages".
std::string PdfInspectError::display() const { return std::string(inspect_error_code(kind)) + ": " + message; }

namespace {

// The first occurrence of `token` at or after `from`, or npos. The C
// library's search is much faster on large buffers than a byte-table search.
std::size_t find_token(std::string_view buffer, std::string_view token, std::size_t from) {
  // The first test must come before the subtraction, which is unsigned and would wrap to a huge
  // number. With 10 bytes, from 8 and a 5-byte token, 2 bytes remain and the answer is npos.
  if (from > buffer.size() || buffer.size() - from < token.size()) return std::string_view::npos;
  // An empty buffer may have no storage at all, which the C library's
  // search must not be given.
  if (token.empty()) return from;
  const void* hit = ::memmem(buffer.data() + from, buffer.size() - from, token.data(), token.size());
  return hit == nullptr ? std::string_view::npos : static_cast<std::size_t>(static_cast<const char*>(hit) - buffer.data());
}

}  // namespace

// Moving on by one byte rather than by the token's length is what counts overlaps: "aa" occurs 3
// times in "aaaa". An empty token is answered first, as it would otherwise match at every
// position.
std::uint64_t count_occurrences(std::string_view buffer, std::string_view token) {
  if (token.empty()) return 0;
  std::uint64_t n = 0;
  for (std::size_t at = find_token(buffer, token, 0); at != std::string_view::npos;
       at = find_token(buffer, token, at + 1)) {
    ++n;
  }
  return n;
}

// An empty token is contained in any buffer, although count_occurrences gives 0 for it.
bool contains(std::string_view buffer, std::string_view token) {
  if (token.empty()) return true;
  return find_token(buffer, token, 0) != std::string_view::npos;
}

// Looks only at the first occurrence of the token: if no quote follows directly, the answer is
// nothing, even when a later occurrence has one. The value ends at the next quote of the same
// kind, so the other kind may appear inside it.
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
    // The replacement character is accepted only where its own three bytes stand in the text;
    // otherwise the code marks bytes that did not decode, and the whole value is refused.
    if (c.code == 0xFFFD && !(value.size() - i >= 3 && value.substr(i, 3) == "\xEF\xBF\xBD")) return std::nullopt;
    i += c.length;
  }
  return std::string(value);
}

bool xmp_has_title(std::string_view xmp) { return read_xmp({xmp}).title; }

std::optional<CatalogFacts> read_catalog_facts(PdfDocument& doc) {
  auto root = doc.get(doc.trailer(), "Root");
  if (!root) return std::nullopt;
  auto catalog = doc.resolve(*root);
  if (!catalog || !catalog->is(PdfObjectKind::Dictionary)) return std::nullopt;
  CatalogFacts f;
  // These entries count by being present; their type and content are not examined. Only the
  // language, the embedded files and the metadata are looked into further.
  f.struct_tree_root = doc.get(*catalog, "StructTreeRoot").has_value();
  f.mark_info = doc.get(*catalog, "MarkInfo").has_value();
  f.lang = doc.get(*catalog, "Lang").has_value();
  if (auto lang = doc.get(*catalog, "Lang")) {
    auto v = doc.resolve(*lang);
    f.lang_text = v && v->is(PdfObjectKind::String) && !blank_text(PdfDocument::text_string(v->bytes()));
  }
  if (auto names = doc.get(*catalog, "Names")) {
    auto d = doc.resolve(*names);
    f.embedded_files = d && d->is_dictionary_like() && doc.get(*d, "EmbeddedFiles").has_value();
  }
  f.output_intents = doc.get(*catalog, "OutputIntents").has_value();
  if (auto m = doc.get(*catalog, "Metadata")) {
    // Set before the stream is resolved, so metadata can be true while xmp stays empty;
    // inspect_pdf_bytes then falls back to packets found in the raw bytes.
    f.metadata = true;
    auto stream = doc.resolve(*m);
    if (stream && stream->is(PdfObjectKind::Stream)) {
      auto length = doc.get(*stream, "Length");
      // Checks the stored length before spending work on decoding. A length that is missing or not
      // a direct integer passes, a negative one does not.
      const bool small = !length || !length->is(PdfObjectKind::Integer) ||
                         (length->integer() >= 0 && static_cast<std::uint64_t>(length->integer()) <= kMaxXmpBytes);
      if (small) {
        auto data = doc.decoded_stream(*stream);
        // The stored length says little about the decoded size, since a small compressed stream
        // can expand greatly, so the limit is applied again.
        if (data && data->size() <= kMaxXmpBytes) f.xmp.assign(data->begin(), data->end());
      }
    }
  }
  return f;
}

// Gives the reference itself, not the object behind it, so callers can compare identities. A value
// written inline counts as absent.
std::optional<ObjectId> dict_reference(PdfDocument& doc, const PdfObject& dict, std::string_view key) {
  auto v = doc.get(dict, key);
  if (!v || !v->is(PdfObjectKind::Reference)) return std::nullopt;
  return v->reference();
}

bool dict_type_is(PdfDocument& doc, const PdfObject& dict, std::string_view name) {
  auto v = doc.get(dict, "Type");
  return v && v->is_name(name);
}

// Each page must name this very node in its /DPart; one missing or different entry fails the whole
// check. An empty page list gives true, so callers have to rule that case out.
bool pages_reference_dpart(const std::vector<ObjectId>& pages, PdfDocument& doc, ObjectId node) {
  for (const ObjectId& p : pages) {
    auto page = doc.lookup(p);
    if (!page || !page->is(PdfObjectKind::Dictionary)) return false;
    if (dict_reference(doc, *page, "DPart") != node) return false;
  }
  return true;
}

namespace {

// Limits the resource dictionaries taken from the work list: the loop runs at most 99,999 times,
// and a larger document gets a partial count.
constexpr std::size_t kMaxFontWalk = 100000;

// Font descriptors holding an embedded font program, reached from the
// resources of the pages and of the forms they draw, each counted once.
std::uint64_t embedded_fonts_read(PdfDocument& doc, const std::vector<ObjectId>& pages) {
  std::set<ObjectId> seen_resources;
  std::set<ObjectId> seen_forms;
  std::set<ObjectId> descriptors;
  std::uint64_t direct = 0;  // descriptors written inline, not by reference
  std::size_t steps = 0;
  std::vector<PdfObject> pending;
  for (const ObjectId& p : pages) {
    auto page = doc.lookup(p);
    if (page && page->is_dictionary_like()) {
      if (auto res = doc.get(*page, "Resources")) pending.push_back(*res);
    }
  }
  auto count_descriptor = [&](const PdfObject& font) {
    auto fd = doc.get(font, "FontDescriptor");
    if (!fd) return;
    auto d = doc.resolve(*fd);
    if (!d || !d->is_dictionary_like()) return;
    const bool embedded = doc.get(*d, "FontFile") || doc.get(*d, "FontFile2") || doc.get(*d, "FontFile3");
    if (!embedded) return;
    // A descriptor shared by reference between fonts is counted once through the set. An inline
    // one has no identity to compare, so it is counted each time a font holding it is met.
    if (fd->is(PdfObjectKind::Reference)) {
      descriptors.insert(fd->reference());
    } else {
      ++direct;
    }
  };
  // Inline resources carry no id and cannot be remembered. A Type 3 font whose inline resources
  // name the font itself would queue them again on every round, and the step limit is what ends
  // that.
  while (!pending.empty() && ++steps < kMaxFontWalk) {
    PdfObject res_obj = std::move(pending.back());
    pending.pop_back();
    if (res_obj.is(PdfObjectKind::Reference) && !seen_resources.insert(res_obj.reference()).second) continue;
    auto res = doc.resolve(res_obj);
    if (!res || !res->is_dictionary_like()) continue;
    if (auto fonts = doc.get(*res, "Font")) {
      auto fd = doc.resolve(*fonts);
      if (fd && fd->is_dictionary_like()) {
        for (auto& [name, f] : doc.entries(*fd)) {
          auto font = doc.resolve(f);
          if (!font || !font->is_dictionary_like()) continue;
          count_descriptor(*font);
          // A composite font keeps its descriptor on the descendant font, so looking at the outer
          // font alone would miss the embedded program.
          if (auto desc = doc.get(*font, "DescendantFonts")) {
            auto arr = doc.resolve(*desc);
            if (arr && arr->is(PdfObjectKind::Array)) {
              for (const PdfObject& d : doc.array_items(*arr)) {
                auto cid = doc.resolve(d);
                if (cid && cid->is_dictionary_like()) count_descriptor(*cid);
              }
            }
          }
          // A Type 3 font's glyphs draw with resources of their own.
          if (auto r3 = doc.get(*font, "Resources")) pending.push_back(*r3);
        }
      }
    }
    if (auto xobjects = doc.get(*res, "XObject")) {
      auto xd = doc.resolve(*xobjects);
      if (xd && xd->is_dictionary_like()) {
        for (auto& [name, x] : doc.entries(*xd)) {
          // Marking the form as seen before following it breaks cycles of forms that draw each
          // other. Images pass through here as well but normally have no resources to queue.
          if (!x.is(PdfObjectKind::Reference) || !seen_forms.insert(x.reference()).second) continue;
          auto form = doc.resolve(x);
          if (!form || !form->is(PdfObjectKind::Stream)) continue;
          if (auto sub = doc.get(*form, "Resources")) pending.push_back(*sub);
        }
      }
    }
  }
  return descriptors.size() + direct;
}

}  // namespace

// Any failure to read becomes an Io error; later failures keep the kind inspect_pdf_bytes gives
// them.
util::Result<PdfInspection, PdfInspectError> inspect_pdf_path(const std::string& path) {
  auto bytes = pdfread::read_regular_file(path);
  if (!bytes) return util::unexpected(PdfInspectError{PdfInspectErrorKind::Io, bytes.error().message});
  return inspect_pdf_bytes(*bytes);
}

// The reader gets its own copy of the bytes, while the token searches use the caller's span, which
// must stay valid for the whole call.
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
  // part_checks reads the first and last page, so it must not run on an empty list.
  if (!pages.empty()) part_checks(doc, pages, r);

  const std::string_view buf(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // These searches match anywhere in the file, inside unrelated objects too, and also match longer
  // names that start with the token.
  r.metadata_present = contains(buf, "/Metadata");
  r.output_intent_present = contains(buf, "/OutputIntents");
  r.struct_tree_root_present = contains(buf, "/StructTreeRoot");
  r.mark_info_present = contains(buf, "/MarkInfo");
  r.lang_present = contains(buf, "/Lang");
  // The token is also the start of /FontFile2 and /FontFile3, so one search counts all three
  // kinds.
  r.embedded_font_count = count_occurrences(buf, "/FontFile");
  r.embedded_files_present = contains(buf, "/EmbeddedFiles");
  r.pdf_declaration_present = contains(buf, "<pdfd:declarations>");
  // The catalog as the reader sees it: its keys count where the bytes do
  // not show them (a catalog inside a compressed object stream).
  const std::optional<CatalogFacts> catalog = read_catalog_facts(doc);
  // A view into the string held by catalog, which therefore has to stay alive until read_xmp is
  // done.
  std::string_view xmp;
  if (catalog) {
    r.metadata_present = r.metadata_present || catalog->metadata;
    r.output_intent_present = r.output_intent_present || catalog->output_intents;
    r.struct_tree_root_present = r.struct_tree_root_present || catalog->struct_tree_root;
    r.mark_info_present = r.mark_info_present || catalog->mark_info;
    // The document's language is the catalog's, with some text in it: a
    // /Lang of a structure element or an annotation is not.
    r.lang_present = catalog->lang_text;
    r.embedded_files_present = r.embedded_files_present || catalog->embedded_files;
    xmp = catalog->xmp;
  }
  // Claims are the metadata's own statements read as XML, so a title that
  // quotes a claim claims nothing and a claim in element form counts.
  const XmpFacts facts = read_xmp(xmp.empty() ? raw_packets(buf) : std::vector<std::string_view>{xmp});
  r.pdf_declaration_present = r.pdf_declaration_present || facts.declarations;
  // Each count can miss fonts the other finds: the byte search cannot see compressed objects, and
  // the walk sees only what pages reach. With 0 found in the bytes and 3 by the walk, the result
  // is 3.
  r.embedded_font_count = std::max(r.embedded_font_count, embedded_fonts_read(doc, pages));
  // Comes after the flags above are merged, and the result must be stored before derive_blockers,
  // which reads it from the record.
  r.claims = derive_claims(facts, r);
  derive_blockers(facts, r);
  r.file_size_bytes = bytes.size();
  return r;
}

std::vector<PdfInspectErrorKind> composition_issues(const PdfInspection& inspection) {
  std::vector<PdfInspectErrorKind> out;
  // Both issues can apply at once, as when an encrypted file has an unreadable page tree;
  // pdf_asset_rejection_message relies on Encrypted being first.
  if (inspection.encrypted) out.push_back(PdfInspectErrorKind::Encrypted);
  if (inspection.page_count == 0) out.push_back(PdfInspectErrorKind::NoPages);
  return out;
}

// Reports a single reason. An encrypted file with no readable pages is rejected for its
// encryption, since the missing pages may only follow from it.
std::optional<PdfInspectError> pdf_asset_rejection_message(const PdfInspection& inspection) {
  const auto issues = composition_issues(inspection);
  if (issues.empty()) return std::nullopt;
  if (issues.front() == PdfInspectErrorKind::Encrypted) {
    return PdfInspectError{PdfInspectErrorKind::Encrypted, "encrypted pdf assets are not supported"};
  }
  return PdfInspectError{PdfInspectErrorKind::NoPages, "pdf has no pages"};
}

}  // namespace qv::pdfops
