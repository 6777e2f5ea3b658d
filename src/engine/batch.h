#pragma once
// Batch rendering: many HTML documents into one PDF, in memory or into a
// file, with one CSS text for all of them or one per job, one after the other
// on the calling thread or in parallel on the worker pool. The position of a
// document in the input list is its document index (from 0); results are put
// back in index order, so neither the output nor the reported error depends
// on which worker finishes first.
//
// Outputs that go to a path are written under a temporary name and moved into
// place only when the whole PDF is complete: a failed call leaves no file and
// an earlier file at the path untouched.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/command.h"
#include "engine/engine.h"
#include "engine/engine_error.h"
#include "engine/page_data.h"
#include "util/result.h"

namespace qv::engine {

// One document of a job-list batch with its own CSS text.
struct BatchJob {
  std::string html;
  std::string css;
  bool operator==(const BatchJob&) const = default;
};

// The first document's page size with the pages of all documents in list
// order (moved, not copied). NoDocuments for an empty list,
// InconsistentPageSizes when a page width or height differs from the first
// document's (exact comparison). Table ids of later documents are shifted
// past those of earlier ones, so tables of different documents never share
// an id (and their header ids never collide).
util::Result<canvas::Document, EngineError> merge_document_set(std::vector<canvas::Document> documents);

// Sequential, merged, written in memory; "render_many_to_buffer" summary.
util::Result<PdfBytes, EngineError> render_many_to_buffer(const Engine& engine,
                                                          const std::vector<std::string>& html_documents,
                                                          std::string_view css);

// Sequential, streamed page by page into `output`; an empty list gives a PDF
// without pages. "render_many_to_writer" summary.
// The file methods take an optional tap that sees every byte written.
util::Status<EngineError> render_many_to_writer(const Engine& engine, const std::vector<std::string>& html_documents,
                                                std::string_view css, const std::filesystem::path& output,
                                                OutputTap* tap = nullptr);

// As render_many_to_buffer with one CSS text per job; no summary record.
util::Result<PdfBytes, EngineError> render_many_with_css_to_buffer(const Engine& engine,
                                                                   const std::vector<BatchJob>& jobs);

// As render_many_to_writer with one CSS text per job; an empty list gives a
// PDF without pages at the engine's page size. No summary record.
util::Status<EngineError> render_many_with_css_to_writer(const Engine& engine, const std::vector<BatchJob>& jobs,
                                                         const std::filesystem::path& output,
                                                         OutputTap* tap = nullptr);

// Every document rendered on the worker pool, then merged and written in
// memory; the error of the failing document with the lowest index wins.
util::Result<PdfBytes, EngineError> render_many_parallel_to_buffer(const Engine& engine,
                                                                   const std::vector<std::string>& html_documents,
                                                                   std::string_view css);

// As render_many_parallel_to_buffer, written into `output`; returns one
// optional PageData per document in input order (absent without a
// paginated_context).
util::Result<std::vector<std::optional<PageData>>, EngineError> render_many_parallel_to_writer_with_page_data(
    const Engine& engine, const std::vector<std::string>& html_documents, std::string_view css,
    const std::filesystem::path& output, OutputTap* tap = nullptr);

// The pipelined parallel writer (file_pipeline.h): documents render on the
// worker pool while the calling thread appends them to the file in index
// order. Returns the size of the finished PDF in bytes. NoDocuments for an
// empty list (no file is left).
util::Result<std::uint64_t, EngineError> render_many_parallel_to_writer(
    const Engine& engine, const std::vector<std::string>& html_documents, std::string_view css,
    const std::filesystem::path& output, OutputTap* tap = nullptr);

}  // namespace qv::engine
