#pragma once
// Image XObjects: an image source drawn by DrawImage becomes one image
// resource "Im<n>" per document, written at first use and named on every
// later use.

#include <optional>
#include <string>
#include <string_view>

#include "pdf/resources.h"

namespace qv::pdf {

// The resource name of the image, nothing when the image is missing (the
// content stream then writes only the fill colour); a failed write is
// returned.
NameResult ensure_image(PdfWriter& writer, std::string_view resource_id);

}  // namespace qv::pdf
