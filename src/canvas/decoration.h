#pragma once
// Decoration marks: what the layout paints between a begin and an end mark
// decorates a box (backgrounds, borders, shadows, outlines, rules, bullets
// drawn as shapes) and carries no content. Tagged files mark it as an
// artifact; as Meta commands the marks draw nothing, so page images and
// untagged files show no trace of them. Marks nest and hold no text.

#include <string_view>

#include "canvas/canvas.h"

namespace qv::canvas {

inline constexpr std::string_view kDecorationKey = "__qv_decoration";
inline constexpr std::string_view kDecorationBegin = "begin";
inline constexpr std::string_view kDecorationEnd = "end";

// Marks what is painted in its scope as decoration; the canvas drops a pair
// around nothing. The same caution about show_page as for ScopedSave
// applies. An end that cannot be recorded for want of memory is left out
// (the PDF writer ends an open decoration at the next tag and at the end of
// its page), so that the guard never throws from its destructor.
class ScopedDecoration {
 public:
  explicit ScopedDecoration(Canvas& canvas) : canvas_(canvas) { canvas_.meta_str(kDecorationKey, kDecorationBegin); }
  ~ScopedDecoration() noexcept {
    try {
      canvas_.meta_str(kDecorationKey, kDecorationEnd);
    } catch (...) {  // out of memory: see above
    }
  }
  ScopedDecoration(const ScopedDecoration&) = delete;
  ScopedDecoration& operator=(const ScopedDecoration&) = delete;

 private:
  Canvas& canvas_;
};

}  // namespace qv::canvas
