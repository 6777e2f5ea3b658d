#include "pdf/resources.h"

// Seam: graphics states and shadings are created by the resource
// writer, which is not linked in yet. Until then these commands name no
// resource: opacity, blend modes and shadings write nothing.

namespace qv::pdf {

NameResult ensure_opacity_state(PdfWriter&, float, float) { return std::optional<std::string>(); }

NameResult ensure_blend_state(PdfWriter&, canvas::BlendMode) { return std::optional<std::string>(); }

NameResult ensure_shading(PdfWriter&, const canvas::Shading&) { return std::optional<std::string>(); }

}  // namespace qv::pdf
