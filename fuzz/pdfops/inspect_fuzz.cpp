// Inspection of arbitrary bytes: never crashes, always ends.
#include <cstddef>
#include <cstdint>
#include <span>

#include "pdfops/inspection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto r = qv::pdfops::inspect_pdf_bytes(std::span(data, size));
  if (r) (void)qv::pdfops::composition_issues(*r);
  return 0;
}
