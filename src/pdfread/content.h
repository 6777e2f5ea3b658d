#pragma once
// Content streams as operations: each operator with the operands that stand
// before it, as plain values of our own. Inline images (BI ... ID ... EI) are
// dropped whole.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pdfread/reader.h"

namespace qv::pdfread {

struct PdfOperandEntry;

// One operand: a direct PDF object of a content stream.
struct PdfOperand {
  PdfObjectKind kind = PdfObjectKind::Null;  // never Stream or Reference
  bool boolean = false;
  std::int64_t integer = 0;
  float real = 0;
  std::string bytes;                                      // name (no slash) or string bytes
  std::vector<PdfOperand> items;                          // array
  std::vector<PdfOperandEntry> entries;                   // dictionary, in stream order

  bool is_number() const { return kind == PdfObjectKind::Integer || kind == PdfObjectKind::Real; }
  float number() const { return kind == PdfObjectKind::Integer ? static_cast<float>(integer) : real; }
  bool is_string() const { return kind == PdfObjectKind::String; }
  bool is_name() const { return kind == PdfObjectKind::Name; }
};

struct PdfOperandEntry {
  std::string key;  // without the slash
  PdfOperand value;
};

struct PdfOperation {
  std::string op;  // the operator, e.g. "Tj"
  std::vector<PdfOperand> operands;
};

// The operations of decoded content bytes. Fails on bad tokens, on operands
// nested deeper than max_operand_depth and past max_operations; operands
// left at the end without an operator are dropped.
ReadResult<std::vector<PdfOperation>> decode_content_operations(std::span<const std::uint8_t> content,
                                                                const ReadLimits& limits = {});

}  // namespace qv::pdfread
