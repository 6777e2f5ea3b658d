#pragma once
// The streaming writer: one PDF written into the caller's sink one Document
// at a time (begin, write_page per document, finish), so a batch never holds
// the whole file in memory. Same state and bytes as write_pdf.
//
// A writer whose call failed after writing to the sink refuses every later
// call; the sink then holds a truncated file, which is the caller's to remove.

#include <cstdint>
#include <memory>
#include <span>

#include "canvas/command.h"
#include "diag/diag_log.h"
#include "pdf/options.h"
#include "pdf/pdf_writer.h"
#include "pdf/sink.h"

namespace qv::pdf {

class PdfStreamWriter {
 public:
  // Writes the header; an output-intent failure writes nothing.
  static util::Result<PdfStreamWriter, util::IoError> begin(ByteSink& sink, canvas::Pt page_width,
                                                            canvas::Pt page_height,
                                                            std::shared_ptr<const font::FontRegistry> font_registry,
                                                            const PdfOptions& options, diag::DiagLog debug_log = {},
                                                            diag::DiagLog perf_log = {});

  // Appends every page of the document. A page size more than 0.01 pt off
  // the writer's, or a font the profile cannot embed, fails before anything
  // is written and leaves the writer usable.
  Status write_page(std::uint64_t document_index, const canvas::Document& document);
  // write_page for each document in order, with the same bytes; their pages
  // are made in parallel (PdfWriter::write_document_pages). A document that
  // fails its checks is reported after the ones before it are written.
  Status write_pages(std::span<const IndexedDocument> documents);

  // Writes the rest of the file; returns the total number of bytes written.
  util::Result<std::uint64_t, util::IoError> finish() &&;

  const PdfWriter& state() const { return writer_; }

 private:
  explicit PdfStreamWriter(PdfWriter w) : writer_(std::move(w)) {}
  PdfWriter writer_;
  bool failed_ = false;
};

// begin, write_page (document index 0) and finish for one document, with the
// document's own page size.
Status write_pdf_to(const canvas::Document& document, std::shared_ptr<const font::FontRegistry> font_registry,
                    const PdfOptions& options, ByteSink& sink, diag::DiagLog debug_log = {},
                    diag::DiagLog perf_log = {});

}  // namespace qv::pdf
