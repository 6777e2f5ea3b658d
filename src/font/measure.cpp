/*
 * Works out how wide a UTF-8 text is at a given size. measure_text sends a name that is not
 * registered to the standard font widths or to a flat estimate. For a registered font it asks the
 * shared width cache first, then loads the font and sums either shaped advances or the entries of
 * the font's own table. Shaping that yields no sum falls back to the table, and the result is
 * cached on the way out.
 */
#include <algorithm>
#include <limits>

#include "font/detail/runtime.h"
#include "font/detail/utf8.h"
#include "font/font_registry.h"
#include "font/standard_fonts.h"
#include "font/text_width.h"
#include "util/saturating.h"

namespace qv::font {

using canvas::Pt;

namespace {

// Inclusive limit in bytes, not characters: 20,000 entries of this length hold about 82 MB of
// text.
constexpr std::size_t kMaxCachedTextBytes = 4096;

using util::saturating_add;

// Width of a text in a font that is not registered: 0.6 em per character,
// at least 1 pt.
Pt estimate_width(Pt size, std::string_view text) {
  Pt per_char = Pt::from_f32(0.6f * size.to_f32());
  if (per_char < Pt::from_milli(1000)) per_char = Pt::from_milli(1000);
  __int128 count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) pos += detail::decode_utf8(text, pos).length;
  return Pt::from_milli(count * per_char.to_milli());
}

// One character outside the range is enough to make the whole text a candidate for shaping; an
// empty text counts as inside.
bool within_tables(const FontMetrics& m, std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const detail::Utf8Char c = detail::decode_utf8(text, pos);
    if (c.code < m.first_char || c.code > m.last_char) return false;
    pos += c.length;
  }
  return true;
}

}  // namespace

Pt table_text_width(const FontMetrics& metrics, Pt size, std::string_view text) {
  if (text.empty()) return Pt();
  std::int32_t sum = 0;
  std::uint16_t previous_glyph = 0;
  const bool kerning = !metrics.kerning.empty();
  for (std::size_t pos = 0, n = 0; pos < text.size(); ++n) {
    const detail::Utf8Char c = detail::decode_utf8(text, pos);
    pos += c.length;
    std::int32_t width = metrics.missing_width;
    std::uint16_t glyph = 0;
    if (c.code >= 32 && c.code <= 255) {
      width = metrics.widths[c.code - 32];
      glyph = metrics.glyph_ids[c.code - 32];
    }
    sum = saturating_add(sum, width);
    // Glyph 0 means there is no glyph to pair, so a character outside U+0020 to U+00FF also breaks
    // the kerning between its neighbours.
    if (n > 0 && kerning && previous_glyph != 0 && glyph != 0) {
      const auto it = metrics.kerning.find({previous_glyph, glyph});
      if (it != metrics.kerning.end()) sum = saturating_add(sum, it->second);
    }
    previous_glyph = glyph;
  }
  if (sum <= 0) return Pt();
  const __int128 product = __int128{size.to_milli()} * sum;
  // Half a unit is added before the truncating division: 10,500 thousandths of a point times 333
  // is 3,496,500, which gives 3,497 and not 3,496.
  const __int128 width_milli = (product + (product >= 0 ? 500 : -500)) / 1000;
  return Pt::from_milli(width_milli);
}

std::optional<Pt> FontRegistry::cached_width(const WidthCacheKeyView& key) const {
  return width_cache_->cache.find(key);
}

Pt FontRegistry::measure_text(std::string_view font_name, Pt size, std::string_view text) const {
  const auto index = index_of(font_name);
  if (!index) {
    if (const auto standard = standard_font(font_name)) return standard_text_width(*standard, size, text);
    return estimate_width(size, text);
  }
  const WidthCacheKeyView key{text, *index, size.to_milli()};
  detail::GuardedWidthCache& cache = *width_cache_;
  // A hit returns before loaded() is called on the font.
  if (const auto hit = cache.cache.find(key)) return *hit;

  const detail::LoadedFont& runtime = runtime_[*index]->loaded();
  // A file refused at first use has no widths to give.
  if (!runtime.metrics_known) return estimate_width(size, text);
  std::optional<Pt> width;
  if (unicode_metrics_ && !within_tables(runtime.metrics, text)) {
    std::optional<std::int32_t> sum;
    if (has_unshapable_mark_run(text)) {
      shaping_counters_->mark_run_texts.fetch_add(1, std::memory_order_relaxed);
      sum = detail::unshaped_advance_sum(runtime.shaper, runtime.coverage, text);
    } else {
      sum = detail::shaped_advance_sum(runtime.shaper, text, shaping_counters_.get());
    }
    if (sum) {
      width = *sum <= 0 ? Pt() : size.mul_div(*sum, 1000);
    }
  }
  if (!width) width = table_text_width(runtime.metrics, size, text);

  // Each entry keeps its text: long texts are not kept, so the 20,000
  // entries stay bounded in memory whatever the input.
  if (text.size() > kMaxCachedTextBytes) return *width;
  // Only allocation can fail here; the width is still right, and a failed
  // insertion gives the cache up.
  try {
    // Building the key copies the text and may throw; cache_width itself is noexcept, so the
    // handler below serves that copy alone.
    cache.cache.cache_width(WidthCacheKey{std::string(text), *index, key.size_milli}, *width);
  } catch (...) {
    cache.cache.give_up();
  }
  return *width;
}

}  // namespace qv::font
