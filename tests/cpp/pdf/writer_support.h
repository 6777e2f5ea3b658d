/*
 * Feeds canvas commands to write_content_stream and returns the resulting operators as text, with
 * no document built around them. All runs of one harness share a single PdfWriter, and written
 * shows what has reached the sink so far.
 */
#pragma once
// A writer over a memory sink, for driving the content stream writer alone.

#include <string>
#include <vector>

#include "canvas/command.h"
#include "pdf/content_stream.h"
#include "pdf/pdf_writer.h"
#include "pdf_support.h"

namespace qv::pdf::testing {

inline canvas::cmd::BeginTag tag(std::string role, std::optional<std::uint32_t> mcid = std::nullopt,
                                 std::optional<std::string> alt = std::nullopt) {
  canvas::cmd::BeginTag t;
  t.role = std::move(role);
  t.mcid = mcid;
  t.alt = std::move(alt);
  return t;
}

struct WriterHarness {
  explicit WriterHarness(PdfOptions options = {}, diag::DiagLog debug_log = {})
      : writer(PdfWriter::begin(sink, a4(), nullptr, options, std::move(debug_log), {}).value()) {}

  // The content stream of one page (or form body) of the given height.
  util::Result<std::string, util::IoError> try_run(const std::vector<canvas::Command>& commands,
                                                   double height = 842, bool is_page = true,
                                                   std::uint64_t page_index = 0) {
    return write_content_stream(writer, commands, pt(height), is_page, page_index);
  }
  // A failure is recorded but the test goes on with an empty string; tests that expect an error
  // use try_run instead.
  std::string run(const std::vector<canvas::Command>& commands, double height = 842, bool is_page = true) {
    auto r = try_run(commands, height, is_page);
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    return r ? *r : std::string();
  }
  std::string written() const { return as_string(sink.bytes()); }

  // Must stay declared before writer: members are initialized in declaration order, and the
  // constructor passes sink to PdfWriter::begin.
  MemorySink sink;
  PdfWriter writer;
};

}  // namespace qv::pdf::testing
