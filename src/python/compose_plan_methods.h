#pragma once
// Template compose planning: which template page each rendered page lands on.

#include "python/method_frame.h"

namespace qv::python {

MethodRow plan_template_compose_row();

}  // namespace qv::python
