#pragma once
// Whole-document writing: a recorded Document becomes the complete bytes of
// one PDF file in memory, or an error (never part of a file).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/command.h"
#include "diag/diag_log.h"
#include "pdf/options.h"
#include "pdf/pdf_writer.h"

namespace qv::pdf {

util::Result<std::vector<std::uint8_t>, util::IoError> write_pdf(
    const canvas::Document& document, std::shared_ptr<const font::FontRegistry> font_registry,
    const PdfOptions& options, diag::DiagLog debug_log = {}, diag::DiagLog perf_log = {});

// The trailer's /ID: 32 upper-case hex digits, a 64-bit FNV-1a over the
// fields (each followed by 0xFF; absent texts feed nothing), then the second
// half after "secondary".
std::string compute_document_id(PdfProfile profile, PdfVersion version,
                                const std::optional<std::string>& document_lang,
                                const std::optional<std::string>& document_title, std::uint64_t page_count,
                                std::uint64_t highest_object, std::uint64_t xref_offset);

}  // namespace qv::pdf
