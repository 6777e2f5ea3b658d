/*
 * Sorts break values for page breaking and supplies the base answers a box kind inherits when it
 * overrides nothing: uncuttable, invisible, of unknown width, in normal flow.
 */
#include "layout/flowable.h"

namespace qv::layout {

bool forces_page(style::BreakValue value) {
  using style::BreakValue;
  switch (value) {
    case BreakValue::Always:
    case BreakValue::All:
    case BreakValue::Page:
    case BreakValue::Left:
    case BreakValue::Right:
    case BreakValue::Recto:
    case BreakValue::Verso:
      return true;
    // Auto lands here, as does any enumerator added later, without a compiler warning.
    default:
      return false;
  }
}

bool avoids_page_break(style::BreakInside value) {
  return value == style::BreakInside::Avoid || value == style::BreakInside::AvoidPage;
}

std::optional<SplitParts> Flowable::split(const LayoutContext&, Pt, Pt) const { return std::nullopt; }
void Flowable::draw(const LayoutContext&, canvas::Canvas&, Pt, Pt, Pt, Pt) const {}
std::optional<Pt> Flowable::preferred_width() const { return std::nullopt; }
// The call is virtual, so a kind overriding only preferred_width() gets the same minimum, nullopt
// included.
std::optional<Pt> Flowable::min_content_width() const { return preferred_width(); }
bool Flowable::is_absolute() const { return false; }
std::int32_t Flowable::z_index() const { return 0; }
bool Flowable::is_relative() const { return false; }
bool Flowable::is_fixed() const { return false; }
MetaEntries Flowable::meta_entries() const { return {}; }

}  // namespace qv::layout
