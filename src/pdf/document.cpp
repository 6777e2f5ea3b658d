/*
 * Closes a PDF once its pages are recorded: finish() writes the objects that could not be written
 * before the whole document was known, then the catalog, the cross-reference table and the
 * trailer. Each step leaves object numbers or flags that the catalog, the trailer and the log
 * records read later, so the order of the steps matters. The table is built from the offsets of
 * the objects written so far, so no object may follow it. The first failing write ends the work
 * and its error is returned. write_pdf runs the whole process into memory.
 */
#include "pdf/document.h"

#include <charconv>

#include "diag/perf.h"
#include "pdf/fonts.h"
#include "pdf/forms.h"
#include "pdf/metadata.h"
#include "pdf/objects.h"
#include "pdf/stream_writer.h"
#include "pdf/structure.h"
#include "pdf/text.h"

namespace qv::pdf {
namespace {

// Joins the references with single spaces; an empty span gives an empty string, which leaves a
// valid empty /Kids array.
std::string refs(std::span<const std::uint64_t> ids) {
  std::string s;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) s.push_back(' ');
    s += object_ref(ids[i]);
  }
  return s;
}

// Pads with zeros on the left, so 1234 becomes 0000001234. Cross-reference entries have a fixed
// length that readers rely on to find entry n directly. A value of more than ten digits is not
// cut.
std::string ten_digits(std::uint64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  const std::size_t len = static_cast<std::size_t>(r.ptr - buf);
  std::string s(len < 10 ? 10 - len : 0, '0');
  s.append(buf, len);
  return s;
}

const char* flag(bool b) { return b ? "true" : "false"; }

class Fnv {
 public:
  void feed(std::string_view bytes) {
    for (unsigned char b : bytes) {
      h_ ^= b;
      h_ *= 0x100000001b3ULL;
    }
    // The separator is a byte that UTF-8 text never contains, so the fields "ab" and "c" feed
    // other bytes than "a" and "bc".
    h_ ^= 0xFF;
    h_ *= 0x100000001b3ULL;
  }
  std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_ = 0x611baf68ff3836cULL;
};

std::string hex16(std::uint64_t v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s(16, '0');
  // Fills from the last digit to the first, so a small value keeps its leading zeros and the two
  // halves of the identifier always make 32 digits.
  for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = kHex[v & 0xF];
  return s;
}

}  // namespace

std::string compute_document_id(PdfProfile profile, PdfVersion version,
                                const std::optional<std::string>& document_lang,
                                const std::optional<std::string>& document_title, std::uint64_t page_count,
                                std::uint64_t highest_object, std::uint64_t xref_offset) {
  Fnv h;
  h.feed(profile_name(profile));
  h.feed(version_text(version));
  // A text that is present but empty still feeds its separator, and so hashes differently from an
  // absent one.
  if (document_lang) h.feed(*document_lang);
  if (document_title) h.feed(*document_title);
  h.feed(std::to_string(page_count));
  h.feed(std::to_string(highest_object));
  h.feed(std::to_string(xref_offset));
  // Reading the value does not reset the state: the second half carries on from here and depends
  // on all the fields as well.
  const std::uint64_t first = h.value();
  h.feed("secondary");
  return hex16(first) + hex16(h.value());
}

// Returns the total number of bytes in the file. Numbers taken with new_object_ids must all be
// taken before the table is sized from next_id.
util::Result<std::uint64_t, util::IoError> PdfWriter::finish() {
  const diag::Stopwatch stopwatch;
  // The last leaf may still be open. It has to join the finished ones before the page tree is
  // written, or its pages would be missing from /Kids and /Count. The reset is needed because
  // moving out of an optional leaves it engaged.
  if (current_leaf) {
    finished_leaves.push_back(std::move(*current_leaf));
    current_leaf.reset();
  }
  const PdfProfile profile = options.pdf_profile;
  // Turns a failed Status into the error side of the Result; it may only be called with a Status
  // that holds an error.
  const auto fail = [](Status st) { return util::unexpected(std::move(st).error()); };

  write_winansi_losses(*this);
  if (Status st = write_font_objects(*this); !st) return fail(std::move(st));

  std::vector<NamedObject> groups;
  std::vector<std::uint64_t> group_ids;
  for (const std::string& name : optional_content_groups) {
    // A group that was numbered earlier keeps its number, so references already made to it stay
    // right; the others get a new one here.
    const auto numbered = optional_content_ids.find(name);
    const std::uint64_t id = numbered != optional_content_ids.end() ? numbered->second : new_object_ids(1);
    if (Status st = write_object(id, ocg_object_body(name)); !st) return fail(std::move(st));
    // The same number goes into two lists: with its key for /Properties in the resources, and
    // alone for /OCProperties in the catalog.
    groups.push_back({optional_content_keys.key_for(name), id});
    group_ids.push_back(id);
  }

  {
    const std::vector<NamedObject> font_entries = font_resource_entries(*this);
    // /Font is written even when there are no fonts, while the other categories are left out when
    // empty.
    std::string dict = "<< /Font " + build_resource_subdict(font_entries, false);
    if (!image_resources.empty() || !form_resources.empty()) {
      // Images and forms share the one /XObject dictionary, so their names must not clash. The
      // copy leaves image_resources unchanged for the separate counts reported at the end.
      std::vector<NamedObject> xobjects = image_resources;
      xobjects.insert(xobjects.end(), form_resources.begin(), form_resources.end());
      dict += " /XObject " + build_resource_subdict(xobjects, false);
    }
    if (!ext_gstate_resources.empty()) dict += " /ExtGState " + build_resource_subdict(ext_gstate_resources, false);
    if (!shading_resources.empty()) dict += " /Shading " + build_resource_subdict(shading_resources, false);
    if (!groups.empty()) dict += " /Properties " + build_resource_subdict(groups, false);
    dict += " >>";
    if (Status st = write_object(kResourcesId, dict); !st) return fail(std::move(st));
  }

  std::uint64_t page_count = 0;
  std::vector<std::uint64_t> leaf_ids;
  for (const PageTreeLeaf& leaf : finished_leaves) {
    // The tree has two levels: each leaf points to the fixed root, and its kids are pages, so
    // their number is also its /Count.
    const std::string body = "<< /Type /Pages /Parent " + object_ref(kPageTreeRootId) + " /Count " +
                             std::to_string(leaf.kids.size()) + " /Kids [" + refs(leaf.kids) + "] >>";
    if (Status st = write_object(leaf.number, body); !st) return fail(std::move(st));
    page_count += leaf.kids.size();
    leaf_ids.push_back(leaf.number);
  }
  // The root comes after the leaves because its /Count is the sum of theirs: leaves of 3 and 2
  // pages give 5.
  if (Status st = write_object(kPageTreeRootId, "<< /Type /Pages /Count " + std::to_string(page_count) +
                                                    " /Kids [" + refs(leaf_ids) + "] >>");
      !st) {
    return fail(std::move(st));
  }

  // Their parent-tree keys follow the pages'.
  if (Status st = write_tagged_forms(*this, pages.size()); !st) return fail(std::move(st));

  // Stays empty for a profile that is not tagged, which later keeps /StructTreeRoot and /MarkInfo
  // out of the catalog.
  std::optional<std::uint64_t> struct_root;
  if (is_tagged(profile)) {
    auto r = write_structure_tree(*this);
    if (!r) return util::unexpected(std::move(r).error());
    struct_root = *r;
  }

  bool dparts = false;
  // Both numbers must have been set, and there must be a page, because the node body is built from
  // the first and the last one. Only then does the catalog name the root.
  if (is_pdfvt(profile) && dpart_node && dpart_root && !pages.empty()) {
    if (Status st = write_object(*dpart_node, dpart_node_body(pages.front(), pages.back())); !st) {
      return fail(std::move(st));
    }
    if (Status st = write_object(*dpart_root, dpart_root_body()); !st) return fail(std::move(st));
    dparts = true;
  }

  // Its members stay unset when the profile writes no metadata; the catalog and the log test each
  // of them separately.
  ProfileObjects meta;
  if (writes_profile_metadata(profile)) {
    auto r = write_profile_metadata(*this);
    if (!r) return util::unexpected(std::move(r).error());
    meta = *r;
  }

  std::optional<std::uint64_t> info;
  if (writes_info_dict(options.document_title, profile)) {
    info = new_object_ids(1);
    if (Status st = write_object(*info, write_info_dict(options.document_title, profile)); !st) {
      return fail(std::move(st));
    }
  }

  // The catalog is the last object, since it gathers the numbers the steps above returned. Each
  // optional key appears only if its object was written or its option is set.
  std::string catalog = "<< /Type /Catalog /Pages " + object_ref(kPageTreeRootId);
  if (options.document_lang) catalog += " /Lang " + pdf_text_string(*options.document_lang);
  if (options.document_title) catalog += " /ViewerPreferences << /DisplayDocTitle true >>";
  if (meta.metadata) catalog += " /Metadata " + object_ref(*meta.metadata);
  if (meta.output_intent) catalog += " /OutputIntents [" + object_ref(*meta.output_intent) + "]";
  if (dparts) catalog += " /DPartRoot " + object_ref(*dpart_root);
  // Both are required together: the name tree makes the file findable as an attachment and /AF
  // associates it with the document.
  if (meta.seed_names && meta.seed_filespec) {
    catalog += " /Names << /EmbeddedFiles " + object_ref(*meta.seed_names) + " >> /AF [" +
               object_ref(*meta.seed_filespec) + "]";
  }
  if (!group_ids.empty()) catalog += " /OCProperties " + build_oc_properties(group_ids, profile);
  if (struct_root) catalog += " /StructTreeRoot " + object_ref(*struct_root) + " /MarkInfo << /Marked true >>";
  catalog += " >>";
  if (Status st = write_object(kCatalogId, catalog); !st) return fail(std::move(st));

  // Cross-reference table. Numbers that were reserved but never written are
  // free entries, chained from entry 0 in increasing order.
  const std::uint64_t xref = pos;
  // Entry 0 always exists as the head of the free list, so the size is at least 1 and next_free[0]
  // below is valid.
  const std::uint64_t size = next_id == 0 ? 1 : next_id;
  // Offset 0 means never written, and so does a number beyond the end of the offsets.
  const auto offset_of = [&](std::uint64_t n) { return n < offsets.size() ? offsets[n] : 0; };
  std::vector<std::uint64_t> next_free(size, 0);
  {
    std::uint64_t following = 0;
    // Walking down lets each free entry point to the next higher one. With size 6 and objects 2
    // and 4 unwritten, 4 gets 0, 2 gets 4 and 0 gets 2, so the chain reads 0, 2, 4 and back to 0.
    for (std::uint64_t n = size; n-- > 0;) {
      if (n == 0 || offset_of(n) == 0) {
        next_free[n] = following;
        following = n;
      }
    }
  }
  if (Status st = write_raw("xref\n0 " + std::to_string(size) + "\n"); !st) return fail(std::move(st));
  // The space before the newline is part of the format: it makes a two-character line end and
  // brings each entry to exactly 20 bytes. Generation 65535 marks the head of the free list.
  if (Status st = write_raw(ten_digits(next_free[0]) + " 65535 f \n"); !st) return fail(std::move(st));
  for (std::uint64_t n = 1; n < size; ++n) {
    const std::uint64_t off = offset_of(n);
    const std::string entry = off == 0 ? ten_digits(next_free[n]) + " 00000 f \n" : ten_digits(off) + " 00000 n \n";
    if (Status st = write_raw(entry); !st) return fail(std::move(st));
  }

  std::string trailer = "trailer\n<< /Size " + std::to_string(size) + " /Root " + object_ref(kCatalogId);
  if (info) trailer += " /Info " + object_ref(*info);
  // PDF 2.0 requires the file identifier in every trailer, profile or not.
  if (profile != PdfProfile::None || options.pdf_version == PdfVersion::V2_0) {
    // No clock or random value goes in, so equal fields give an equal identifier. Object 0 is
    // counted in the size, hence size - 1 for the highest number. Both strings of /ID are the
    // same, as is usual for a file that has not been updated since it was first written.
    const std::string id = compute_document_id(profile, options.pdf_version, options.document_lang,
                                               options.document_title, pages.size(), size - 1, xref);
    trailer += " /ID [<" + id + "> <" + id + ">]";
  }
  // startxref gives the position taken before the table was written, where a reader starts looking
  // for it.
  trailer += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF";
  if (Status st = write_raw(trailer); !st) return fail(std::move(st));

  const std::uint64_t total = pos;
  const double ms = stopwatch.elapsed_ms();
  // Encoded size in millionths of the raw size: 500 of 2000 bytes gives 250000, and no content at
  // all counts as 1000000. The 128-bit product cannot overflow, where a 64-bit one would for very
  // large sizes.
  const std::uint64_t ratio_ppm =
      content_raw_bytes == 0
          ? 1000000
          : static_cast<std::uint64_t>(static_cast<unsigned __int128>(content_encoded_bytes) * 1000000u /
                                       content_raw_bytes);
  // Matched by position with kCountNames below: a count added, removed or moved here needs the
  // same change there, as both logs index the two arrays together.
  const std::uint64_t counts[] = {total,
                                  pages.size(),
                                  fonts.size(),
                                  image_resources.size(),
                                  form_resources.size(),
                                  shading_resources.size(),
                                  ext_gstate_resources.size(),
                                  image_bytes,
                                  content_raw_bytes,
                                  content_encoded_bytes,
                                  compressed_streams,
                                  ratio_ppm};
  static constexpr std::string_view kCountNames[] = {
      "bytes",      "pages",      "fonts",       "images",
      "forms",      "shadings",   "extgstates",  "image_bytes",
      "content_stream_raw_bytes", "content_stream_encoded_bytes", "content_stream_compressed",
      "content_stream_ratio_ppm"};
  if (debug_log) {
    std::string rec = R"({"type":"jit.link","ms":)" + diag::format_ms(ms);
    for (std::size_t i = 0; i < std::size(counts); ++i) {
      rec += ",\"";
      rec += kCountNames[i];
      rec += "\":" + std::to_string(counts[i]);
    }
    rec += "}";
    debug_log.write_line(rec);
    std::string prof = R"({"type":"jit.pdf_profile","pdf_version":")" + std::string(version_text(options.pdf_version)) +
                       R"(","pdf_profile":")" + std::string(profile_name(profile)) + "\"";
    // Some flags tell what was really written (metadata, struct_tree_root, pdfvt_dpart_root),
    // others only what the profile asks for (tagged_structure, page_boxes).
    prof += std::string(R"(,"metadata":)") + flag(meta.metadata.has_value());
    prof += std::string(R"(,"output_intent":)") + flag(meta.output_intent.has_value());
    prof += std::string(R"(,"tagged_structure":)") + flag(is_tagged(profile));
    prof += std::string(R"(,"struct_tree_root":)") + flag(struct_root.has_value());
    prof += std::string(R"(,"page_boxes":)") + flag(has_page_boxes(profile));
    prof += std::string(R"(,"pdfvt_dpart_root":)") + flag(dparts);
    prof += std::string(R"(,"embedded_files":)") + flag(meta.seed_filespec.has_value());
    prof += std::string(R"(,"pdf_declaration":)") + flag(has_pdf_declaration(profile));
    prof += std::string(R"(,"requires_output_intent":)") + flag(requires_output_intent(profile));
    prof += std::string(R"(,"requires_embedded_fonts":)") + flag(requires_embedded_fonts(profile));
    prof += "}";
    debug_log.write_line(prof);
  }
  if (perf_log) {
    perf_log.perf_span("pdf.link", std::nullopt, ms);
    std::vector<diag::PerfCount> pc;
    for (std::size_t i = 0; i < std::size(counts); ++i) pc.push_back({kCountNames[i], counts[i]});
    // The yes or no facts go in as counts of 1 or 0, since a perf record holds numbers only.
    pc.push_back({"profile_metadata", meta.metadata ? 1u : 0u});
    pc.push_back({"profile_output_intent", meta.output_intent ? 1u : 0u});
    pc.push_back({"profile_tagged_structure", struct_root ? 1u : 0u});
    pc.push_back({"profile_pdfvt_dpart_root", dparts ? 1u : 0u});
    pc.push_back({"profile_embedded_files", meta.seed_filespec ? 1u : 0u});
    perf_log.perf_counts("pdf.link", std::nullopt, pc);
  }
  return total;
}

util::Result<std::vector<std::uint8_t>, util::IoError> write_pdf(
    const canvas::Document& document, std::shared_ptr<const font::FontRegistry> font_registry,
    const PdfOptions& options, diag::DiagLog debug_log, diag::DiagLog perf_log) {
  // The sink lives only as long as this call, so after a failure the bytes written so far are
  // dropped with it and the caller gets just the error.
  MemorySink sink;
  if (Status st = write_pdf_to(document, std::move(font_registry), options, sink, std::move(debug_log),
                               std::move(perf_log));
      !st) {
    return util::unexpected(std::move(st).error());
  }
  return sink.take();
}

}  // namespace qv::pdf
