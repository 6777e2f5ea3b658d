#pragma once
// The accessibility and paged-media verification methods, on texts or on artifact files.

#include "python/method_frame.h"

namespace qv::python {

MethodRow verify_accessibility_html_row();
MethodRow verify_accessibility_artifacts_row();
MethodRow verify_paged_media_rank_html_row();
MethodRow verify_paged_media_rank_artifacts_row();

}  // namespace qv::python
