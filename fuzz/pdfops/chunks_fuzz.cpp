// Text chunks of every page of arbitrary bytes, and of the bytes as a content
// stream of their own, with small caps so that bombs end quickly.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pdfread/content.h"
#include "pdfread/text_chunks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::pdfread::ReadLimits limits;
  limits.max_stream_bytes = 1 << 22;
  limits.max_decoded_bytes = 1 << 24;
  limits.max_operations_per_stream = 100'000;
  (void)qv::pdfread::decode_content_operations(std::span(data, size), limits);
  auto doc = qv::pdfread::PdfDocument::load(std::vector<std::uint8_t>(data, data + size), limits);
  if (!doc) return 0;
  auto pages = doc->pages();
  if (!pages) return 0;
  for (std::size_t i = 0; i < pages->size() && i < 64; ++i) (void)qv::pdfread::extract_page_text_chunks(*doc, (*pages)[i]);
  return 0;
}
