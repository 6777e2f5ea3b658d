// Parse any bytes as an SVG document and replay it as commands. The first
// two bytes choose the box size.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "canvas/canvas.h"
#include "svg/document.h"
#include "svg/emit.h"
#include "svg/raster_fallback.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using qv::canvas::Pt;
  if (size < 2) return 0;
  const float w = static_cast<float>(data[0]) * 4.0f, h = static_cast<float>(data[1]) * 4.0f;
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  const auto doc = qv::svg::SvgDocument::parse(text, Pt::from_f32(w), Pt::from_f32(h));
  qv::canvas::Canvas canvas(Pt::from_f32(w), Pt::from_f32(h));
  qv::svg::emit_svg_commands(doc.items(), canvas, Pt::from_f32(3), Pt::from_f32(4));
  for (const auto& c : canvas.commands()) {
    if (const auto* d = c.get_if<qv::canvas::cmd::SetDash>()) {
      std::int64_t sum = 0;
      for (Pt p : d->pattern) {
        if (p.raw() < 0) std::abort();
        sum += p.to_milli();  // at most 1,000 entries of at most 2^31 pt
      }
      if (!d->pattern.empty() && sum <= 0) std::abort();
    }
    if (const auto* o = c.get_if<qv::canvas::cmd::SetOpacity>()) {
      if (!(o->fill >= 0 && o->fill <= 1 && o->stroke >= 0 && o->stroke <= 1)) std::abort();
    }
  }
  (void)qv::svg::svg_needs_raster_fallback(text);
  return 0;
}
