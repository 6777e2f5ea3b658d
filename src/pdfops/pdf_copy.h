#pragma once
// Shared building blocks of stamping and composition: the compose error, the check of
// an input file through inspection, the annotation mode, and the number text
// of content-stream offsets. The object-model work lives in the .cpp files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error/engine_error.h"
#include "pdfops/inspection.h"
#include "util/result.h"

namespace qv::pdfops {

template <typename T>
using ComposeResult = util::Result<T, engine::EngineError>;

// Which annotations of a template page composition carries.
enum class AnnotationMode : std::uint8_t { None, LinkOnly, CarryWidgets };

// "none", "link_only", "carry_widgets".
std::string_view annotation_mode_name(AnnotationMode mode);
// Trims Unicode white space, lower-cases ASCII letters and accepts "off",
// "none", "default", "link_only", "link-only", "widgets", "carry_widgets",
// "carry-widgets" and "link_and_widgets"; anything else gives nothing.
std::optional<AnnotationMode> parse_annotation_mode(std::string_view text);

// InvalidConfig "pdf compose error: " + message.
engine::EngineError compose_error(std::string_view message);

// Inspects an input of stamping or composition; `label` ("template" or
// "overlay") names it in the encrypted and no-pages messages.
ComposeResult<PdfInspection> check_pdf_for_compose(const std::string& path, std::string_view label);

// The shortest decimal that reads back as the same float, never in exponent
// form: 0, 1.5, -2, 0.0000001, -0. The caller refuses NaN and infinities.
std::string format_pdf_number(float value);

// Refuses a NaN or infinite offset: an invalid number in a content stream.
std::optional<engine::EngineError> check_finite_offsets(float dx, float dy);

}  // namespace qv::pdfops
