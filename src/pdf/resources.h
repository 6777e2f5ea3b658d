#pragma once
// Shared resources named by content-stream commands: graphics states for
// opacity and blend modes, and shadings (images: pdf/images.h). Each is created once per
// document at first use (its objects written at once) and named on every
// later use. An empty name means the command writes nothing (a Normal blend
// mode); on the streaming writer a failed write is returned.

#include <optional>
#include <string>

#include "canvas/command.h"
#include "pdf/pdf_writer.h"

namespace qv::pdf {

using NameResult = util::Result<std::optional<std::string>, util::IoError>;

NameResult ensure_opacity_state(PdfWriter& writer, float fill, float stroke);
NameResult ensure_blend_state(PdfWriter& writer, canvas::BlendMode mode);
NameResult ensure_shading(PdfWriter& writer, const canvas::Shading& shading);

}  // namespace qv::pdf
