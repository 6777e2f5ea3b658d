#pragma once
// Text measurement of paragraphs and table cells: one style, the font
// registry when there is one (a fixed 0.6 em per character otherwise),
// letter and word spacing, tabs and soft hyphens, and a small width cache
// per flowable.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/geometry.h"
#include "font/font_registry.h"
#include "layout/guarded_cache.h"
#include "layout/paragraph/font_selection.h"
#include "style/record/text_style.h"
#include "util/utf8.h"

namespace qv::layout {

// Measured widths by exact text bytes, oldest first. A lookup does not
// reorder; storing a text again moves it to the end; beyond kCapacity the
// oldest entry goes. Texts longer than kMaxTextBytes are never stored: the
// long segments that the ellipsis search and the preferred width measure
// would otherwise pin dozens of copies of themselves.
class MeasureCache {
 public:
  static constexpr std::size_t kCapacity = 64;
  static constexpr std::size_t kMaxTextBytes = 4096;

  struct Entry {
    // Held in place: most measured texts are words short enough to need
    // no allocation of their own.
    std::string text;
    canvas::Pt width;
    std::size_t hash = 0;  // of the text: most keys are rejected on it
  };

  std::optional<canvas::Pt> find(std::string_view text) const;
  // The caller holds the cache's lock (through MeasureCacheBox::with).
  void insert(std::string_view text, canvas::Pt width);

  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

using MeasureCacheBox = GuardedCache<MeasureCache>;

// Letters and digits for the hyphen rule below: ASCII letters and digits,
// and every character from U+00C0 on outside the punctuation, symbol and
// white-space blocks (a close approximation of the Unicode classes that
// needs no tables).
bool is_letter_or_digit(char32_t code);

// Whether a line may break just after the character `code` at byte `pos`
// of `text` (`length` bytes long): a hyphen-minus (U+002D) after a letter or
// digit and before a letter (never before a digit, so "2018-05-10" and
// "-5" stay whole), or a hyphen (U+2010) between letters or digits.
bool breaks_after_hyphen(std::string_view text, std::size_t pos, std::size_t length, char32_t code);

// The byte offsets just after the hyphens of a word where a line may
// break, ascending.
std::vector<std::size_t> hyphen_break_offsets(std::string_view word);

// The widest piece of `text` as `measure` (string_view -> Pt) gives it,
// pieces ending at white space and after hyphens that offer a break: the
// least width the text wraps to. Zero for empty text or white space only.
template <class Measure>
canvas::Pt widest_word(std::string_view text, const Measure& measure) {
  canvas::Pt widest;
  std::size_t start = std::string_view::npos;
  for (std::size_t pos = 0; pos <= text.size();) {
    bool space = true;
    std::size_t len = 1;
    char32_t code = 0;
    if (pos < text.size()) {
      const util::Utf8Char c = util::decode_utf8(text, pos);
      space = util::is_unicode_white_space(c.code);
      len = c.length;
      code = c.code;
    }
    if (space && start != std::string_view::npos) {
      widest = std::max(widest, measure(text.substr(start, pos - start)));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = pos;
    }
    if ((code == U'-' || code == 0x2010) && breaks_after_hyphen(text, pos, len, code)) {
      widest = std::max(widest, measure(text.substr(start, pos + len - start)));
      start = std::string_view::npos;
    }
    pos += len;
  }
  return widest;
}

// Letter spacing between characters (none after the last) and word spacing
// per U+0020; the result is never below 0.
canvas::Pt apply_text_spacing(canvas::Pt width, canvas::Pt letter_spacing, canvas::Pt word_spacing,
                              std::string_view text);

// The advance of one TAB for a space of `space_width`: a number of spaces,
// 8 when not set (or not finite), or a length (a percentage gives 0). Never
// below 0.
canvas::Pt tab_width(const style::TextStyle& style, canvas::Pt space_width);

// The text with each TAB replaced by n spaces, when the tab size is a whole
// number n from 0 to 64 (within 0.0001); nothing when the text has no TAB or
// the tab size is anything else (the caller then places TABs itself).
std::optional<std::string> expand_tabs(const style::TabSize& tab_size, std::string_view text);

// Number of Unicode scalar values (an invalid byte counts as one).
std::size_t count_scalar_values(std::string_view text);

// What one measuring call needs. `fonts` must be the style's choice for
// `registry` when a registry is given (select_run_font is called per text
// otherwise); a space width they carry is taken as the width of " ".
// Without a cache nothing is looked up or stored.
struct TextMeasurer {
  const style::TextStyle* style = nullptr;
  const font::FontRegistry* registry = nullptr;
  const ResolvedRunFonts* fonts = nullptr;
  MeasureCacheBox* cache = nullptr;
  // Name of the "perf.counts" record written per lookup outcome.
  std::string_view counts_name = "layout.text.width";

  // The width of the text in the style; never negative, never fails. Soft
  // hyphens measure as nothing; a TAB advances by tab_width.
  canvas::Pt measure(std::string_view text) const;

 private:
  canvas::Pt measure_run(std::string_view text) const;
  void count(std::string_view outcome) const;
};

// The soft hyphen (U+00AD) in UTF-8, and a text with every one removed:
// soft hyphens are break chances, never drawn or measured.
inline constexpr std::string_view kSoftHyphen = "\xC2\xAD";
std::string without_soft_hyphens(std::string_view text);

}  // namespace qv::layout
