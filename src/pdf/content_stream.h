#pragma once
// Turns one command list (a page, or the body of a form) into the bytes of a
// PDF content stream, creating the shared resources it names on the way.
//
// Every stream is balanced: an unmatched RestoreState or end of marked content
// is dropped, and saved states and marked-content sequences still open at the
// end are closed there, innermost first. RestoreState also restores the
// writer's current font, font size and fill colour, as the canvas expects.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "canvas/command.h"
#include "canvas/geometry.h"
#include "pdf/options.h"
#include "pdf/pdf_writer.h"

namespace qv::pdf {

// The stream bytes, or the first error of a font registration, a resource
// write (streaming sink) or a form body. height flips the y axis; page_index
// is recorded in structure elements (tagged pages, and the forms that
// `form` marks as tagged). A form body (is_page false) records what it
// names, and the elements of its content, in `form` when given.
util::Result<std::string, util::IoError> write_content_stream(PdfWriter& writer,
                                                              std::span<const canvas::Command> commands,
                                                              canvas::Pt height, bool is_page,
                                                              std::uint64_t page_index, FormWalk* form = nullptr);

// The same bytes made without changing the writer, for a page (tagged as
// write_content_stream tags pages) of the document with that index; what the
// ordinary walk would have registered is added to `effects`. Nothing when
// the page needs something the writer does not hold yet, or an error: the
// caller then makes it with write_content_stream. Any number of threads may
// call this while nobody changes the writer.
std::optional<std::string> write_content_stream_readonly(const PdfWriter& writer,
                                                         std::span<const canvas::Command> commands, canvas::Pt height,
                                                         std::uint64_t page_index, std::uint64_t document_index,
                                                         StreamEffects& effects);

// Applies a read-only walk's effects, as its page (of that index in the
// whole PDF) is written.
void apply_stream_effects(PdfWriter& writer, const StreamEffects& effects, std::uint64_t document_index,
                          std::uint64_t page_index);

struct Cmyk {
  float c = 0.0f, m = 0.0f, y = 0.0f, k = 1.0f;
  bool operator==(const Cmyk&) const = default;
};

// Components clamped to [0, 1] (NaN as 0), k = 1 - max; near-black is pure K.
Cmyk rgb_to_cmyk(canvas::Color color);

// "r g b rg\n" / "c m y k k\n" and the stroking twins.
std::string fill_color_operator(canvas::Color color, OutputColorSpace space);
std::string stroke_color_operator(canvas::Color color, OutputColorSpace space);

}  // namespace qv::pdf
