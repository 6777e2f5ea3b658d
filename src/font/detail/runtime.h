#pragma once
// What the registry keeps per font besides the RegisteredFont record: its
// metrics, character map and shaping face, all made once, on first use, so
// that neither measuring, coverage questions, glyph lookups nor shaping
// parse the font again.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <hb.h>

#include "font/font_face.h"
#include "font/font_metrics.h"
#include "font/font_registry.h"
#include "font/shaping.h"
#include "font/width_cache.h"

namespace qv::font::detail {

// The code points that cmap_glyph_index maps to a glyph, and the glyph of
// each, as sorted, disjoint, inclusive ranges of code points whose glyph ids
// run up by one from the range's first glyph.
struct Coverage {
  struct Range {
    char32_t first = 0;
    char32_t last = 0;
    std::uint16_t glyph = 0;  // the glyph of `first`
    friend bool operator==(const Range&, const Range&) = default;
  };
  std::vector<Range> ranges;
  bool covers(char32_t c) const { return glyph(c) != 0; }
  // 0 when the character is not covered.
  std::uint16_t glyph(char32_t c) const;
};

// The characters a format 4 or 12 subtable at `at` of a cmap table covers
// with glyphs below `glyphs`, read as read_coverage reads it; nothing where
// that gives up.
std::optional<std::uint64_t> count_subtable_coverage(std::span<const std::uint8_t> cmap, std::size_t at, long format,
                                                     std::uint32_t glyphs);
// Whether count_subtable_coverage would answer for such a subtable but for
// the glyph ids it maps, checked at the cost of its segments or groups
// rather than its codes.
bool subtable_layout_plain(std::span<const std::uint8_t> cmap, std::size_t at, long format);

// Made by listing the codes of the character maps through the parser and
// looking each one up.
Coverage compute_coverage(const FontFace& face, const UnicodeCmapChoice& choice);

// The same ranges read straight off the segments (format 4) or groups
// (format 12) of the face's Unicode subtable. Nothing when the answer needs
// more than that: a choice with a subtable of its own, another format,
// segments out of order or overlapping, glyph ids the face does not have,
// reads past the table.
std::optional<Coverage> read_coverage(const FontFace& face, const UnicodeCmapChoice& choice);
// The number of characters covered, read the same way without keeping the
// ranges.
std::optional<std::uint64_t> count_coverage(const FontFace& face, const UnicodeCmapChoice& choice);
// read_coverage where it answers, else compute_coverage.
Coverage make_coverage(const FontFace& face, const UnicodeCmapChoice& choice);

struct HbFontDeleter {
  void operator()(hb_font_t* f) const { hb_font_destroy(f); }
};

// An immutable shaping font over the registered bytes; HarfBuzz fonts made
// immutable may be shaped with from several threads at once, each call with
// its own buffer.
struct ShapingFace {
  std::unique_ptr<hb_font_t, HbFontDeleter> font;
  unsigned int units_per_em = 1;
  unsigned int glyph_count = 0;
  bool has_hmtx = false;
};

// Nothing (font null) when the shaper cannot make a face of the bytes. The
// bytes must outlive the result.
ShapingFace make_shaping_face(std::span<const std::uint8_t> data);

// What a registry's shaping did, counted from any thread.
struct ShapingCounters {
  std::atomic<std::uint64_t> shaper_runs{0};
  std::atomic<std::uint64_t> shaped_pieces{0};
  std::atomic<std::uint64_t> mark_run_texts{0};
};

// The sum of the shaped advances in thousandths of an em (32-bit,
// saturating), or nothing when shaping gives no glyphs. A text longer than
// kMaxShapedTextBytes is shaped in pieces. The caller keeps texts with an
// unshapable run of marks away (has_unshapable_mark_run).
std::optional<std::int32_t> shaped_advance_sum(const ShapingFace& face, std::string_view text,
                                               ShapingCounters* counters = nullptr);

// The sum of the fonts' own advances of the characters' glyphs from the
// character map, unshaped, in thousandths of an em (32-bit, saturating);
// nothing without a face.
std::optional<std::int32_t> unshaped_advance_sum(const ShapingFace& face, const Coverage& coverage,
                                                 std::string_view text);

// The output glyphs of the whole text shaped as one run, script, direction
// and language guessed by the shaper (in pieces past kMaxShapedTextBytes,
// as shaped_advance_sum); nothing without a face or for a text the shaper
// cannot take.
std::optional<ShapedText> shape_run(const ShapingFace& face, std::string_view text,
                                    ShapingCounters* counters = nullptr);

// Right to left when any character is Hebrew, Arabic or of a related script
// or their presentation forms.
bool is_rtl_text(std::string_view text);

// The metrics, character map and shaping face of a registered font.
struct LoadedFont {
  FontMetrics metrics;
  bool metrics_known = false;  // the bytes parsed as a face
  Coverage coverage;
  ShapingFace shaper;
};

class FontRuntime {
 public:
  // `data` are the font's registered bytes (read here first, for a file
  // registered by path).
  FontRuntime(FontData data, bool styled) : data_(std::move(data)), styled_(styled) {}

  // Made on the first call, from any thread; later calls wait for it.
  const LoadedFont& loaded() const;
  // Bold or italic by the face's own style flags: its claim on a shared
  // name (the family) gives way to a plain face of that name.
  bool styled() const { return styled_; }

 private:
  FontData data_;
  bool styled_ = false;
  mutable std::once_flag once_;
  mutable LoadedFont loaded_;
};

struct GuardedWidthCache {
  // Locks inside: see SharedWidthCache.
  SharedWidthCache cache;
};

}  // namespace qv::font::detail
