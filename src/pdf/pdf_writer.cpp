#include "pdf/pdf_writer.h"

#include <charconv>

#include "pdf/content_stream.h"
#include "pdf/deflate/zlib_compress.h"
#include "pdf/detail/text_util.h"
#include "pdf/fonts.h"
#include "pdf/metadata.h"
#include "pdf/objects.h"

namespace qv::pdf {
namespace {

std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Two lengths agree when their thousandths differ by at most 10 (0.01 pt).
bool same_length(canvas::Pt a, canvas::Pt b) {
  const __int128 d = __int128{a.to_milli()} - b.to_milli();
  return d >= -10 && d <= 10;
}

constexpr std::string_view kBinaryComment = "\x25\xE2\xE3\xCF\xD3\x0A";

}  // namespace

std::string object_ref(std::uint64_t n) { return std::to_string(n) + " 0 R"; }

util::Result<PdfWriter, util::IoError> PdfWriter::begin(ByteSink& sink, canvas::Size page_size,
                                                        std::shared_ptr<const font::FontRegistry> registry,
                                                        const PdfOptions& options, diag::DiagLog debug_log,
                                                        diag::DiagLog perf_log) {
  PdfWriter w;
  w.options = options;
  w.options.pdf_version = effective_pdf_version(w.options);
  if (Status st = w.options.check_output_intent(); !st) return util::unexpected(std::move(st).error());
  w.sink = &sink;
  const std::string_view header = w.options.pdf_version == PdfVersion::V2_0 ? "%PDF-2.0\n" : "%PDF-1.7\n";
  if (Status st = w.write_raw(header); !st) return util::unexpected(std::move(st).error());
  if (Status st = w.write_raw(kBinaryComment); !st) return util::unexpected(std::move(st).error());
  if (is_pdfvt(w.options.pdf_profile)) {
    w.offsets.assign(6, 0);
    w.next_id = 6;
    w.dpart_root = kDPartRootId;
    w.dpart_node = kDPartNodeId;
  } else {
    w.offsets.assign(4, 0);
    w.next_id = 4;
  }
  w.page_width = page_size.width;
  w.page_height = page_size.height;
  w.font_registry = std::move(registry);
  w.debug_log = std::move(debug_log);
  w.perf_log = std::move(perf_log);
  return w;
}

std::uint64_t PdfWriter::new_object_ids(std::uint64_t n) {
  const std::uint64_t first = next_id;
  next_id = saturating_add(next_id, n);
  if (offsets.size() < next_id) offsets.resize(next_id, 0);
  return first;
}

Status PdfWriter::write_raw(std::string_view bytes) {
  if (Status st = write_all(*sink, bytes); !st) return st;
  pos += bytes.size();
  return util::Ok{};
}

Status PdfWriter::write_object(std::uint64_t n, std::string_view body) {
  return pdf::write_object(*sink, pos, offsets, n, body);
}

Status PdfWriter::write_stream_object(std::uint64_t n, std::string_view extra, std::span<const std::uint8_t> data) {
  return pdf::write_stream_object(*sink, pos, offsets, n, extra, data);
}

Status PdfWriter::write_stream_object(std::uint64_t n, std::string_view extra, std::string_view data) {
  return write_stream_object(n, extra, as_bytes(data));
}

Status PdfWriter::write_stream(std::uint64_t n, std::string_view extra, std::string_view data) {
  content_raw_bytes = saturating_add(content_raw_bytes, data.size());
  if (options.compress_streams && data.size() >= options.compress_threshold) {
    const std::vector<std::uint8_t> z = deflate::zlib_compress(as_bytes(data));
    content_encoded_bytes = saturating_add(content_encoded_bytes, z.size());
    compressed_streams = saturating_add(compressed_streams, 1);
    const std::string_view trimmed = detail::trim_unicode_whitespace(extra);
    std::string entries(trimmed);
    if (!entries.empty()) entries.push_back(' ');
    entries += "/Filter /FlateDecode";
    return write_stream_object(n, entries, std::span<const std::uint8_t>(z));
  }
  content_encoded_bytes = saturating_add(content_encoded_bytes, data.size());
  return write_stream_object(n, extra, data);
}

Status PdfWriter::check_document(const canvas::Document& document) const {
  if (!same_length(document.page_size.width, page_width) || !same_length(document.page_size.height, page_height)) {
    return util::unexpected(util::IoError{util::IoErrorKind::InvalidInput,
                                          "mixed page sizes are not supported in a single PDF stream"});
  }
  return collect_document_fonts(document.pages, font_registry.get(), options.pdf_profile);
}

Status PdfWriter::write_pages(const canvas::Document& document, std::uint64_t index) {
  document_index = index;
  text_run_cache.clear();

  const PdfProfile profile = options.pdf_profile;
  const std::string media_box = "[0 0 " + format_pt(page_width) + " " + format_pt(page_height) + "]" +
                                page_boxes(profile, page_width, page_height);
  for (const canvas::Page& page : document.pages) {
    if (!current_leaf || current_leaf->kids.size() >= kMaxLeafKids) {
      if (current_leaf) finished_leaves.push_back(std::move(*current_leaf));
      current_leaf = PageTreeLeaf{};
      current_leaf->number = new_object_ids(1);
      current_leaf->kids.reserve(kMaxLeafKids);
    }
    const std::uint64_t c = new_object_ids(2);
    current_leaf->kids.push_back(c + 1);
    const std::uint64_t page_index = pages.size();

    auto content = write_content_stream(*this, page.commands, page_height, true, page_index);
    if (!content) return util::unexpected(std::move(content).error());
    if (Status st = write_stream(c, "", *content); !st) return st;
    pages.push_back(c + 1);

    std::string dict = "<< /Type /Page /Parent " + object_ref(current_leaf->number) + " /MediaBox " + media_box +
                       " /Resources " + object_ref(kResourcesId) + " /Contents " + object_ref(c);
    if (is_pdfvt(profile) && dpart_node) dict += " /DPart " + object_ref(*dpart_node);
    if (is_tagged(profile)) dict += " /StructParents " + std::to_string(page_index) + " /Tabs /S";
    dict += " >>";
    if (Status st = write_object(c + 1, dict); !st) return st;
  }
  return util::Ok{};
}

}  // namespace qv::pdf
