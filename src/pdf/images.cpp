#include "pdf/images.h"

// Seam: image XObjects are not written yet; every image counts as missing.

namespace qv::pdf {

NameResult ensure_image(PdfWriter&, std::string_view) { return std::optional<std::string>(); }

}  // namespace qv::pdf
