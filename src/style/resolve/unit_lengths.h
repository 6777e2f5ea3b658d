#pragma once
// The last step for lengths in ex, ch and the page units (vw, vh, vmin,
// vmax): once an element's style is cascaded, its font and the page are
// known, and each such term becomes em or points, so that what lays out
// and paints the boxes meets only the lengths it always resolved.

#include <functional>

#include "canvas/geometry.h"
#include "style/record/computed_style.h"

namespace qv::style {

// The x-height and the advance of "0" of a face, each as a fraction of the
// font size; half an em where the face has no such metric.
struct FontUnitSizes {
  float ex = 0.5f;
  float ch = 0.5f;
};

// The sizes of the first face a style's text is set in. Called only for a
// style that holds an ex or ch length; may be called from any thread.
using FontUnitSource = std::function<FontUnitSizes(const ComputedStyle&)>;

// `length` with its unit term folded into em (ex, ch: the factor times the
// face's size) or points (the factor times the page side, vmin and vmax
// the smaller and larger side). A length without one comes back unchanged.
Length finish_unit_length(const Length& length, const FontUnitSizes& font, canvas::Pt page_width,
                          canvas::Pt page_height);

// Every length of the style that still carries a unit term, finished as
// finish_unit_length does. `fonts` is asked at most once, and only when some
// length is in ex or ch; without one, both are half an em.
void finish_unit_lengths(ComputedStyle& style, canvas::Pt page_width, canvas::Pt page_height,
                         const FontUnitSource& fonts);

}  // namespace qv::style
