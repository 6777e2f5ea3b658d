#pragma once
// What the registry keeps per font besides the RegisteredFont record: the
// characters the font covers and its shaping face, both made once at
// registration so that neither coverage questions nor cache misses of the
// shaping path parse the font again.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include <hb.h>

#include "font/font_face.h"
#include "font/font_metrics.h"
#include "font/width_cache.h"

namespace qv::font::detail {

// The code points that cmap_glyph_index maps to a glyph, as sorted,
// disjoint, inclusive ranges.
struct Coverage {
  std::vector<std::pair<char32_t, char32_t>> ranges;
  bool covers(char32_t c) const;
};

Coverage compute_coverage(const FontFace& face, const UnicodeCmapChoice& choice);

struct HbFontDeleter {
  void operator()(hb_font_t* f) const { hb_font_destroy(f); }
};

// An immutable shaping font over the registered bytes; HarfBuzz fonts made
// immutable may be shaped with from several threads at once.
struct ShapingFace {
  std::unique_ptr<hb_font_t, HbFontDeleter> font;
  unsigned int units_per_em = 1;
};

// Nothing (font null) when the shaper cannot make a face of the bytes. The
// bytes must outlive the result.
ShapingFace make_shaping_face(std::span<const std::uint8_t> data);

// The sum of the shaped advances in thousandths of an em (32-bit,
// saturating), or nothing when shaping gives no glyphs.
std::optional<std::int32_t> shaped_advance_sum(const ShapingFace& face, std::string_view text);

// Right to left when any character is Hebrew, Arabic or of a related script
// or their presentation forms.
bool is_rtl_text(std::string_view text);

struct FontRuntime {
  Coverage coverage;
  ShapingFace shaper;
};

struct GuardedWidthCache {
  std::mutex mutex;
  // Set when an insertion failed part way (out of memory): the cache is then
  // left alone for good, and every text is measured afresh.
  bool poisoned = false;
  WidthCache cache;
};

}  // namespace qv::font::detail
