/*
 * Drives one PdfWriter through a header, any number of documents and a closing finish, with
 * failed_ as the latch between calls. Checks made before output return their error and leave the
 * latch clear. An error while pages are written sets it, because the sink may already hold part of
 * an object, and later writes and finish are then refused.
 */
#include "pdf/stream_writer.h"

namespace qv::pdf {
namespace {

util::IoError already_failed() {
  return util::IoError{util::IoErrorKind::Other, "pdf stream writer cannot continue after a failed write"};
}

}  // namespace

util::Result<PdfStreamWriter, util::IoError> PdfStreamWriter::begin(
    ByteSink& sink, canvas::Pt page_width, canvas::Pt page_height,
    std::shared_ptr<const font::FontRegistry> font_registry, const PdfOptions& options, diag::DiagLog debug_log,
    diag::DiagLog perf_log) {
  auto w = PdfWriter::begin(sink, canvas::Size{page_width, page_height}, std::move(font_registry), options,
                            std::move(debug_log), std::move(perf_log));
  if (!w) return util::unexpected(std::move(w).error());
  return PdfStreamWriter(std::move(*w));
}

Status PdfStreamWriter::write_page(std::uint64_t document_index, const canvas::Document& document) {
  if (failed_) return util::unexpected(already_failed());
  if (Status st = writer_.check_document(document); !st) return st;
  Status st = writer_.write_pages(document, document_index);
  if (!st) failed_ = true;
  return st;
}

Status PdfStreamWriter::write_pages(std::span<const IndexedDocument> documents) {
  if (failed_) return util::unexpected(already_failed());
  std::size_t checked = 0;
  Status check = util::Ok{};
  for (; checked < documents.size(); ++checked) {
    check = writer_.check_document(*documents[checked].document);
    if (!check) break;
  }
  // If the second of three documents fails its check, checked is 1: the first is written, the
  // second's error is returned and the third is not looked at. The latch stays clear.
  if (checked > 0) {
    Status st = writer_.write_document_pages(documents.first(checked));
    // A write error hides the pending check error, since it is the one that ends the writer's use.
    if (!st) {
      failed_ = true;
      return st;
    }
  }
  return check;
}

util::Result<std::uint64_t, util::IoError> PdfStreamWriter::finish() && {
  if (failed_) return util::unexpected(already_failed());
  failed_ = true;  // finish takes the writer over, whatever its outcome
  return writer_.finish();
}

Status write_pdf_to(const canvas::Document& document, std::shared_ptr<const font::FontRegistry> font_registry,
                    const PdfOptions& options, ByteSink& sink, diag::DiagLog debug_log, diag::DiagLog perf_log) {
  auto w = PdfStreamWriter::begin(sink, document.page_size.width, document.page_size.height,
                                  std::move(font_registry), options, std::move(debug_log), std::move(perf_log));
  if (!w) return util::unexpected(std::move(w).error());
  // On failure finish is not called, so the sink keeps whatever it was given.
  if (Status st = w->write_page(0, document); !st) return st;
  auto total = std::move(*w).finish();
  if (!total) return util::unexpected(std::move(total).error());
  return util::Ok{};
}

}  // namespace qv::pdf
