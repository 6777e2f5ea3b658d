#pragma once
// Artifact emission: the HTML and CSS files a render can be reproduced from.

#include "python/method_frame.h"

namespace qv::python {

MethodRow emit_html_row();
MethodRow emit_css_row();
MethodRow emit_artifacts_row();

}  // namespace qv::python
