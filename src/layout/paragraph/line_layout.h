#pragma once
// Line breaking of one-style text (paragraphs, and table cells through the
// same entry): the three modes (no-wrap, preserved spaces, collapsing), soft
// hyphens, breaking between characters, the ellipsis of no-wrap lines,
// text-indent, and the per-flowable cache of line layouts by width. The
// collapsing mode is the breaker of mixed content (break_item_lines), which
// inline rows use for their words and boxes.
//
// A line feed is the one forced break; white space is the Unicode
// White_Space set (U+00A0 included), and breaks are offered only there,
// after hyphens between letters, at soft hyphens, and between characters
// where word-break allows.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "canvas/geometry.h"
#include "layout/guarded_cache.h"
#include "layout/paragraph/measure.h"
#include "style/record/text_style.h"

namespace qv::layout {

// One laid-out line.
struct TextLine {
  std::string text;
  canvas::Pt width;       // text_width plus a positive indent; never below 0
  canvas::Pt text_width;  // the measured text; 0 for an empty line
  canvas::Pt indent;      // the resolved text-indent of an indented line (may be negative), else 0
  // The first line of a line-feed segment after a hard line feed. False for
  // the first line and for every line a wrap started.
  bool after_hard_break = false;
  // The line ends where a soft hyphen broke a word; its text ends with the
  // hyphenation character drawn there, and the word goes on on the next line.
  bool soft_hyphen_break = false;

  friend bool operator==(const TextLine&, const TextLine&) = default;
};

// The lines of one text at one width, in reading order; never empty.
using LineLayout = std::shared_ptr<const std::vector<TextLine>>;

// Line layouts by width key, oldest first, at most kCapacity; first in,
// first out (a hit does not make an entry younger, a reinsertion does).
class LineLayoutCache {
 public:
  static constexpr std::size_t kCapacity = 4;

  std::optional<LineLayout> find(std::uint64_t key) const;
  // The caller holds the cache's lock (through LineLayoutCacheBox::with).
  void insert(std::uint64_t key, LineLayout layout);

  const std::vector<std::pair<std::uint64_t, LineLayout>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::uint64_t, LineLayout>> entries_;
};

using LineLayoutCacheBox = GuardedCache<LineLayoutCache>;

// The width lines are laid out against: the given width, or 1 pt for 1 pt
// or less.
canvas::Pt clamp_layout_width(canvas::Pt width);
// The cache key of a clamped width: its thousandths of a point.
std::uint64_t layout_width_key(canvas::Pt clamped_width);

// What the breaker reads besides the measurer.
struct LineBreakRequest {
  std::string_view text;
  const style::TextStyle* style = nullptr;
  bool no_wrap = false;
  bool preserve_spaces = false;
  // The text is the rest of a split: its first line is no first line.
  bool continuation = false;
  // Which line feeds of the text (by their order, from 0) stand for soft
  // wraps of the text the halves of a split were cut from; missing entries
  // are hard line feeds. A segment after a soft one starts as a wrapped line.
  const std::vector<bool>* soft_line_feeds = nullptr;
  // The first line of the text came after a hard line feed (the rest of a
  // split cut just after one).
  bool starts_after_hard_break = false;
  // A word wider than the line is cut between characters even where
  // word-break allows no break inside words.
  bool break_long_words = false;
};

// Record names of the timing records of layout_text_lines.
struct LineRecordNames {
  std::string_view counts = "layout.text.counts";
  std::string_view span = "layout.text.lines";
};

// The lines for `width` through the cache (null: no cache), with the
// counters and span of the thread's layout recorder. Never fails.
LineLayout layout_text_lines(const LineBreakRequest& request, const TextMeasurer& measurer,
                             LineLayoutCacheBox* cache, canvas::Pt width, LineRecordNames names = {});

// The lines without cache or records, for an already clamped width W and
// the resolved text-indent T.
std::vector<TextLine> break_text_lines(const LineBreakRequest& request, const TextMeasurer& measurer,
                                       canvas::Pt clamped_width, canvas::Pt indent);

// The width that keeps one line-feed segment of the request's text on one
// line: at least the segment measured whole, and at least what the breaker
// adds up when it fits the segment to a line (its words and the spaces
// between them in the collapsing mode, its characters one by one with
// preserved spaces). A width measured so is never wrapped again.
canvas::Pt unbroken_segment_width(const LineBreakRequest& request, const TextMeasurer& measurer,
                                  std::string_view segment);

// The word cut at its soft hyphens into fragments that fit the budget, each
// but the last ending in the hyphenate character ("-" by default); nothing
// when hyphens is None, the word has no soft hyphen, or a fragment cannot be
// made to fit (the word's final piece is accepted even when too wide).
std::optional<std::vector<std::string>> soft_hyphen_fragments(const style::TextStyle& style,
                                                              const TextMeasurer& measurer,
                                                              std::string_view word, canvas::Pt budget);

// The word cut between characters into pieces that fit the budget (a
// single character wider than the budget stands alone); one empty piece
// for the empty word.
std::vector<std::string> split_word_at_chars(const TextMeasurer& measurer, std::string_view word,
                                             canvas::Pt budget);

// The byte offset at which every character of the text starts.
std::vector<std::size_t> collect_char_boundaries(std::string_view text);
// The pieces between the soft hyphens of a word, empty pieces included.
std::vector<std::string_view> collect_soft_hyphen_pieces(std::string_view word);

struct MeasuredWord {
  std::string_view text;
  canvas::Pt width;
};
// Word widths of one breaking call, keyed by views into the text laid out.
using WordWidthMap = std::unordered_map<std::string_view, canvas::Pt>;
// The white-space separated words of a segment with their widths; a word
// already in the map is not measured again.
std::vector<MeasuredWord> collect_measured_words(std::string_view segment, WordWidthMap& widths,
                                                 const TextMeasurer& measurer);

// One thing a line of mixed content is made of: a word of some text (no
// white space inside), an atomic box (never cut), or a forced break.
struct LineItem {
  enum class Kind : std::uint8_t { Word, Box, Break };
  Kind kind = Kind::Word;
  std::string_view text;  // a word
  canvas::Pt width;       // the word measured whole, or the box's width
  // What stands before it when it is not the first thing on its line (a
  // collapsed space, a gap between boxes, or nothing). A line may end
  // before any item.
  canvas::Pt space_before;
  // A word's measurer and style (hyphens and the hyphenate character).
  const TextMeasurer* measurer = nullptr;
  const style::TextStyle* style = nullptr;
  // A word too wide for a line alone may be cut between its characters.
  bool word_breaks = false;
  // A Break that finds its line empty ends an empty line (else nothing).
  bool keep_empty_line = false;
};

// Bytes [begin, end) of one item's text placed on a line (0, 0 for a box).
struct LinePiece {
  std::size_t item = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
  // Cut at soft hyphens: shown without them, and with the hyphenate
  // character after it when `hyphen`.
  bool soft_cut = false;
  bool hyphen = false;
  // Its width as the breaker measured it; unknown for pieces of a word cut
  // between characters.
  std::optional<canvas::Pt> width;
};

struct ItemLine {
  std::vector<LinePiece> pieces;
  bool after_hard_break = false;
  // An empty line ended by a Break: that item's index.
  std::optional<std::size_t> empty_break;
};

// The lines of mixed content at one width, as paragraphs break words: a
// thing joins the line when it fits; a word that does not is cut after a
// breaking hyphen where the head fits, and a word too wide for a line alone
// is cut at its soft hyphens or, where allowed, between characters. A
// first thing wider than the line stands alone on it.
std::vector<ItemLine> break_item_lines(const std::vector<LineItem>& items, canvas::Pt width);

// The text a piece shows (soft-hyphen cuts without their soft hyphens and
// with the hyphenate character).
std::string piece_text(const LineItem& item, const LinePiece& piece);

// Breaking inside words is allowed (word-break BreakWord, BreakAll or
// Anywhere, or line-break Anywhere).
bool allows_word_breaks(const style::TextStyle& style);

}  // namespace qv::layout
