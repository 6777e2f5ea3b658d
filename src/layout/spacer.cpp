/*
 * Reserves vertical room through its measurements alone: wrap answers with the offered width and a
 * height floored at zero, while draw emits no commands.
 */
#include "layout/spacer.h"

#include <algorithm>
#include <memory>

namespace qv::layout {

FlowablePtr Spacer::clone_box() const { return std::make_unique<Spacer>(*this); }

Size Spacer::wrap(const LayoutContext&, Pt available_width, Pt) const { return Size{available_width, std::max(height, Pt())}; }

void Spacer::draw(const LayoutContext&, canvas::Canvas&, Pt, Pt, Pt, Pt) const {}

std::optional<Pt> Spacer::preferred_width() const { return Pt(); }

}  // namespace qv::layout
