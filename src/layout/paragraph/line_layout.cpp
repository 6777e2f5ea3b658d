/*
 * Breaks text, or a row of measured items, into lines that fit a width, and keeps finished layouts
 * by width. layout_text_lines clamps the width, asks the cache, and on a miss has Breaker split
 * the text at line feeds and treat each segment as unwrapped, space-preserving or collapsing.
 * Collapsing segments become word items for ItemBreaker, which break_item_lines also uses directly
 * for rows of mixed items. Fitting adds up the widths of separately measured pieces, while the
 * finished lines are measured again as whole strings, so the two can differ slightly. The indent
 * depends on a line's index and on whether a hard break precedes it, so lines must be added in
 * order.
 */
#include "layout/paragraph/line_layout.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "layout/recorder.h"
#include "util/utf8.h"

namespace qv::layout {
namespace {

using canvas::Pt;

// Also the floor for the width left after an indent, so a large indent still leaves a positive
// width to break against.
constexpr Pt kOnePt = Pt::from_milli(1000);
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// A width equal to the space available still fits.
bool fits(Pt width, Pt available) { return width <= available; }
Pt max_pt(Pt a, Pt b) { return a < b ? b : a; }

// Sets `length` on both paths, so callers can step by it whatever the answer. `pos` must be inside
// `s`, whose byte there is read unchecked.
bool is_white_space_at(std::string_view s, std::size_t pos, std::size_t* length) {
  const auto b = static_cast<unsigned char>(s[pos]);
  if (b < 0x80) {
    *length = 1;
    return b == ' ' || (b >= 0x09 && b <= 0x0D);
  }
  const util::Utf8Char c = util::decode_utf8(s, pos);
  *length = c.length;
  return util::is_unicode_white_space(c.code);
}

bool breaks_after_hyphen_at(std::string_view s, std::size_t pos, std::size_t length) {
  const auto b = static_cast<unsigned char>(s[pos]);
  // A cheap test of the first byte: other characters are turned down without being decoded.
  if (b != '-' && b != 0xE2) return false;
  return breaks_after_hyphen(s, pos, length, util::decode_utf8(s, pos).code);
}

// A word's cut at its soft hyphens: bytes [begin, end) of the word, the
// hyphenate character after it unless it is the last, and its width.
struct SoftCut {
  // Both offsets count from the start of the word given to soft_hyphen_cuts. The soft hyphen at
  // the cut lies outside the range, but those between joined pieces stay inside it and are dropped
  // when the text is built.
  std::size_t begin = 0;
  std::size_t end = 0;
  bool hyphen = false;
  Pt width;
};

// Fragments that fit the budget, each but the last ending in the hyphenate
// character; nothing when hyphens is None, the word has no soft hyphen, or
// a fragment cannot be made to fit (the final piece is accepted even when
// too wide).
std::optional<std::vector<SoftCut>> soft_hyphen_cuts(const style::TextStyle& style, const TextMeasurer& measurer,
                                                     std::string_view word, Pt budget) {
  if (style.hyphens == style::Hyphens::None || word.find(kSoftHyphen) == std::string_view::npos) {
    return std::nullopt;
  }
  const std::vector<std::string_view> pieces = collect_soft_hyphen_pieces(word);
  if (pieces.size() < 2) return std::nullopt;
  const std::string hyphen = style.hyphenate_character.value_or("-");
  // Works by pointer difference, so the pieces must be views into `word` and not copies.
  const auto offset = [&](std::string_view piece) { return static_cast<std::size_t>(piece.data() - word.data()); };
  std::vector<SoftCut> cuts;
  std::string acc;
  std::string candidate;
  for (std::size_t i = 0; i < pieces.size();) {
    const std::size_t start = i;
    acc.clear();
    std::optional<SoftCut> best;
    while (i < pieces.size()) {
      acc.append(pieces[i]);
      const bool last = i + 1 == pieces.size();
      // Measured as one string with its hyphen, not as a sum, because the hyphen counts against
      // the budget on all but the last piece.
      candidate = acc;
      if (!last) candidate.append(hyphen);
      const Pt w = measurer.measure(candidate);
      const SoftCut cut{offset(pieces[start]), offset(pieces[i]) + pieces[i].size(), !last, w};
      if (fits(w, budget)) {
        best = cut;
        ++i;
      } else if (i > start) {
        break;
      } else if (last && !cuts.empty()) {
        best = cut;
        ++i;
      } else {
        // One piece that cannot fit discards the cuts made so far, and the caller falls back to
        // another way of breaking the whole word.
        return std::nullopt;
      }
    }
    // `best` is set here: the inner loop ends normally only after at least one piece was accepted,
    // since a first piece that fails returns instead.
    cuts.push_back(*best);
  }
  return cuts;
}

// A piece that is not a soft cut is copied as it stands, with its soft hyphens still in the text.
// Only a soft cut loses them and may gain the hyphenate character.
void append_piece_text(std::string& out, const LineItem& item, const LinePiece& piece) {
  const std::string_view text = item.text.substr(piece.begin, piece.end - piece.begin);
  if (!piece.soft_cut) {
    out.append(text);
    return;
  }
  for (const std::string_view part : collect_soft_hyphen_pieces(text)) out.append(part);
  if (piece.hyphen) out.append(item.style->hyphenate_character.value_or("-"));
}

// The breaking of one run of mixed content (a line-feed segment of a
// paragraph, or an inline row) into lines. `Available` gives the width of
// the line with the given index among those this run made, and whether it
// follows a hard break.
template <class Available>
class ItemBreaker {
 public:
  ItemBreaker(const std::vector<LineItem>& items, Available available, Pt wrapped_width, WordWidthMap* widths)
      : items_(items), available_(std::move(available)), wrapped_width_(wrapped_width), widths_(widths) {}

  // Greedy filling, one item at a time, with `line_` as the open line and `used_` as its width.
  // `pending` tells whether the first line follows a hard break. The result is moved out of
  // `out_`, so a breaker serves for one run.
  std::vector<ItemLine> run(bool pending) {
    pending_ = pending;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const LineItem& item = items_[i];
      if (item.kind == LineItem::Kind::Break) {
        if (!line_.empty()) {
          // A break after content only closes that line. An empty line comes from a break that
          // meets no open line, and records which item made it.
          emit();
        } else if (item.keep_empty_line) {
          ItemLine empty;
          empty.after_hard_break = pending_;
          empty.empty_break = i;
          out_.push_back(std::move(empty));
        }
        pending_ = true;
        continue;
      }
      const Pt avail = available();
      const std::size_t size = item.text.size();
      // The first item on a line ignores its space_before; the space counts only when an item
      // joins others.
      if (line_.empty()) {
        start_line_with(i, 0, item.width);
        continue;
      }
      const Pt joined = used_.add(item.space_before).add(item.width);
      if (fits(joined, avail)) {
        line_.push_back(LinePiece{i, 0, size, false, false, item.width});
        used_ = joined;
        continue;
      }
      // What fits of a hyphenated word ends this line; the rest starts the
      // next.
      std::size_t rest = 0;
      Pt rest_width = item.width;
      if (item.kind == LineItem::Kind::Word) {
        // The budget is what remains after the line's content and the space before this word. With
        // 10 available, 6 used and a space of 1, a head may be at most 3 wide.
        if (const auto head = hyphen_head(item, 0, avail.sub(used_).sub(item.space_before))) {
          line_.push_back(LinePiece{i, 0, head->first, false, false, head->second});
          rest = head->first;
          rest_width = piece_width(item, rest, size);
        }
      }
      emit();
      // emit() has just cleared `pending_`, so the next line is a wrapped one and wrapped_width_
      // is its width. A rest that is still too wide goes on to be cut further.
      if (fits(rest_width, wrapped_width_)) {
        line_.push_back(LinePiece{i, rest, size, false, false, rest_width});
        used_ = rest_width;
      } else {
        start_line_with(i, rest, rest_width);
      }
    }
    if (!line_.empty()) emit();
    return std::move(out_);
  }

 private:
  // Depends on the number of lines already made and on `pending_`, so it has to be asked again
  // after each emit().
  Pt available() const { return available_(out_.size(), pending_); }

  void emit() {
    out_.push_back(ItemLine{std::move(line_), pending_, std::nullopt});
    // The vector was moved from, which leaves its content unspecified; clearing makes it a known
    // empty line.
    line_.clear();
    used_ = Pt();
    // Only the first line after a hard break carries the mark; the ones wrapped from it do not.
    pending_ = false;
  }
  void emit_alone(LinePiece piece) {
    line_.push_back(piece);
    emit();
  }

  // The width of bytes [begin, end) of a word, through the call's word
  // widths when there are any: a hyphenated word repeated in a paragraph is
  // measured in pieces once.
  Pt piece_width(const LineItem& item, std::size_t begin, std::size_t end) {
    // Offsets count from the start of the item's text, as in LinePiece.
    const std::string_view piece = item.text.substr(begin, end - begin);
    if (widths_ == nullptr) return item.measurer->measure(piece);
    auto it = widths_->find(piece);
    if (it == widths_->end()) it = widths_->emplace(piece, item.measurer->measure(piece)).first;
    return it->second;
  }

  // The longest head of the word from `begin` that ends just after one of
  // its breaking hyphens and fits `budget`: its length from `begin` and its
  // width; nothing when none fits.
  std::optional<std::pair<std::size_t, Pt>> hyphen_head(const LineItem& item, std::size_t begin, Pt budget) {
    const std::string_view word = item.text.substr(begin);
    if (word.find('-') == std::string_view::npos && word.find("\xE2\x80\x90") == std::string_view::npos) {
      return std::nullopt;
    }
    std::optional<std::pair<std::size_t, Pt>> best;
    for (const std::size_t cut : hyphen_break_offsets(word)) {
      const Pt w = piece_width(item, begin, begin + cut);
      // Cuts are tried from short to long, and the first that is too wide ends the search.
      if (!fits(w, budget)) break;
      best = std::make_pair(begin + cut, w);
    }
    return best;
  }

  // A thing that starts a line: whole when it fits (a box always), else a
  // word cut after its hyphens as far as each line holds, the piece left
  // over broken as a word too wide for its line.
  void start_line_with(std::size_t index, std::size_t begin, Pt width) {
    const LineItem& item = items_[index];
    const std::size_t size = item.text.size();
    for (;;) {
      const Pt avail = available();
      if (fits(width, avail) || item.kind != LineItem::Kind::Word) {
        line_.push_back(LinePiece{index, begin, size, false, false, width});
        used_ = width;
        return;
      }
      const std::optional<std::pair<std::size_t, Pt>> head = hyphen_head(item, begin, avail);
      if (!head) {
        break_word(index, begin, avail);
        return;
      }
      emit_alone(LinePiece{index, begin, head->first, false, false, head->second});
      begin = head->first;
      width = piece_width(item, begin, size);
    }
  }

  // Bytes from `begin` of a word too wide for its line, each piece a line
  // of its own.
  void break_word(std::size_t index, std::size_t begin, Pt budget) {
    const LineItem& item = items_[index];
    const std::string_view word = item.text.substr(begin);
    if (auto cuts = soft_hyphen_cuts(*item.style, *item.measurer, word, budget)) {
      for (const SoftCut& c : *cuts) emit_alone(LinePiece{index, begin + c.begin, begin + c.end, true, c.hyphen, c.width});
    } else if (item.word_breaks) {
      std::size_t at = begin;
      for (const std::string& piece : split_word_at_chars(*item.measurer, word, budget)) {
        // The pieces joined together are the word's bytes unchanged, so adding up their sizes
        // gives the offsets into the item. They carry no width, as split_word_at_chars returns
        // text alone.
        emit_alone(LinePiece{index, at, at + piece.size(), false, false, std::nullopt});
        at += piece.size();
      }
    } else {
      emit_alone(LinePiece{index, begin, item.text.size(), false, false, std::nullopt});
    }
  }

  const std::vector<LineItem>& items_;
  Available available_;
  const Pt wrapped_width_;
  // Keyed by text alone, so a map may be given only when all items are measured alike. Null means
  // measuring each time.
  WordWidthMap* widths_;
  std::vector<ItemLine> out_;
  std::vector<LinePiece> line_;
  Pt used_;
  bool pending_ = false;
};

// A line before finishing: its text and whether it follows a hard break.
struct RawLine {
  std::string text;
  bool after_hard_break = false;
  bool soft_hyphen_break = false;
};

// Holds references to the request, its style and the measurer, which must outlive it.
class Breaker {
 public:
  Breaker(const LineBreakRequest& request, const TextMeasurer& measurer, Pt width, Pt indent)
      : req_(request),
        style_(*request.style),
        measure_(measurer),
        width_(width),
        indent_(indent),
        word_breaks_(allows_word_breaks(style_) || request.break_long_words) {}

  std::vector<TextLine> run() {
    for_each_segment();
    // A segment of nothing but white space yields no words and so no line; the result still has at
    // least one.
    if (lines_.empty()) lines_.push_back(RawLine{});  // the wrapping modes may emit nothing
    return finish();
  }

 private:
  // A first line is indented unless the indent hangs, and a continuation has no such first line.
  // With each-line, lines after a hard break count as first lines too: a normal indent applies to
  // them and a hanging one to the wrapped lines instead. Without each-line, only a hanging indent
  // reaches the later lines.
  bool indented(std::size_t index, bool after_hard_break) const {
    if (index == 0 && !req_.continuation) return !style_.text_indent_hanging;
    if (style_.text_indent_each_line) return after_hard_break != style_.text_indent_hanging;
    return style_.text_indent_hanging;
  }
  Pt indent_of(std::size_t index, bool after_hard_break) const {
    return indented(index, after_hard_break) ? indent_ : Pt();
  }
  // The width available to the line being filled.
  Pt available(bool pending) const { return max_pt(width_.sub(indent_of(lines_.size(), pending)), kOnePt); }

  void emit(std::string text, bool after_hard_break) {
    lines_.push_back(RawLine{std::move(text), after_hard_break});
  }

  // Whether the segment after line feed number `n` starts after a hard one.
  bool hard_line_feed(std::size_t n) const {
    const std::vector<bool>* soft = req_.soft_line_feeds;
    // A line feed with no entry in the list counts as hard.
    return soft == nullptr || n >= soft->size() || !(*soft)[n];
  }

  void for_each_segment() {
    const std::string_view text = req_.text;
    if (!req_.no_wrap && !req_.preserve_spaces) space_ = measure_.measure(" ");
    if (!req_.no_wrap && !req_.preserve_spaces) {
      const Pt hanging = style_.text_indent_hanging ? indent_ : Pt();
      // A wrapped line is never a first line and follows no hard break, so by indented() it has
      // the indent just when the indent hangs. This must stay in step with that method.
      wrapped_width_ = max_pt(width_.sub(hanging), kOnePt);
    }
    std::size_t start = 0;
    // A trailing line feed gives one more, empty segment: "a\n" is "a" and "". Empty text is a
    // single empty segment.
    for (std::size_t number = 0;; ++number) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      const bool pending = number == 0 ? req_.starts_after_hard_break : hard_line_feed(number - 1);
      const std::string_view segment = text.substr(start, end - start);
      if (req_.no_wrap) {
        no_wrap_segment(segment, pending);
      } else if (req_.preserve_spaces) {
        preserved_segment(segment, pending);
      } else {
        collapsing_segment(segment, pending);
      }
      if (end == text.size()) break;
      start = end + 1;
    }
  }

  // ---- no-wrap

  void no_wrap_segment(std::string_view segment, bool pending) {
    if (style_.text_overflow != style::TextOverflow::Ellipsis || segment.empty()) {
      emit(std::string(segment), pending);
      return;
    }
    const Pt avail = available(pending);
    if (fits(measure_.measure(segment), avail)) {
      emit(std::string(segment), pending);
      return;
    }
    const Pt ellipsis = measure_.measure(kEllipsis);
    // An ellipsis that leaves no room beside it is set alone, even when it is itself too wide.
    if (!(ellipsis < avail)) {
      emit(std::string(kEllipsis), pending);
      return;
    }
    std::vector<std::size_t> cuts = collect_char_boundaries(segment);
    cuts.push_back(segment.size());
    // Binary search for the longest prefix that fits with the ellipsis, taking the width to grow
    // with the prefix. For "abcdef" with every character and the ellipsis 1 wide and 4 available,
    // it tries 3 (fits), 5 and 4 (too wide), and gives three letters and the ellipsis. Index 0 is
    // the empty prefix, already known to fit.
    std::size_t lo = 0, hi = cuts.size() - 1, best = 0;
    std::string candidate;
    while (lo <= hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      candidate.assign(segment.substr(0, cuts[mid])).append(kEllipsis);
      if (fits(measure_.measure(candidate), avail)) {
        best = mid;
        lo = mid + 1;
      } else {
        // `hi` is unsigned: going below 0 would wrap round to a huge index.
        if (mid == 0) break;
        hi = mid - 1;
      }
    }
    candidate.assign(segment.substr(0, cuts[best])).append(kEllipsis);
    emit(std::move(candidate), pending);
  }

  // ---- preserved spaces

  // The offset just after the last white-space character of `line` and the
  // sum of the widths of the characters up to there, each measured alone.
  std::optional<std::pair<std::size_t, Pt>> scan_break_point(std::string_view line) const {
    std::optional<std::size_t> after;
    for (std::size_t pos = 0; pos < line.size();) {
      std::size_t len = 0;
      if (is_white_space_at(line, pos, &len) || breaks_after_hyphen_at(line, pos, len)) after = pos + len;
      pos += len;
    }
    if (!after) return std::nullopt;
    Pt sum;
    for (std::size_t pos = 0; pos < *after;) {
      const std::size_t len = util::decode_utf8(line, pos).length;
      sum = sum.add(measure_.measure(line.substr(pos, len)));
      pos += len;
    }
    return std::make_pair(*after, sum);
  }

  // Fills the line character by character and remembers the last place it may break, with the
  // width up to there. With unit widths and 4 available, "ab cd" reaches "ab c", fails on "d",
  // emits "ab " with its space, and carries "c" over with a used width of 4 - 3 = 1.
  void preserved_segment(std::string_view segment, bool pending) {
    if (segment.empty()) {
      emit(std::string(), pending);
      return;
    }
    std::string line;
    Pt used;
    std::optional<std::pair<std::size_t, Pt>> break_point;
    for (std::size_t pos = 0; pos < segment.size();) {
      std::size_t len = 0;
      const bool white = is_white_space_at(segment, pos, &len);
      const std::string_view c = segment.substr(pos, len);
      pos += len;
      const Pt cw = measure_.measure(c);
      if (!line.empty() && !fits(used.add(cw), available(pending))) {
        if (break_point) {
          const auto [b, used_b] = *break_point;
          if (b < line.size()) {
            std::string rest = line.substr(b);
            line.resize(b);
            emit(std::move(line), pending);
            line = std::move(rest);
            used = max_pt(used.sub(used_b), Pt());
            break_point = scan_break_point(line);
          } else {
            emit(std::move(line), pending);
            line.clear();
            used = Pt();
            break_point.reset();
          }
          // Lines from here on are wrapped ones, which may have a different indent and so a
          // different width.
          pending = false;
        } else if (word_breaks_) {
          emit(std::move(line), pending);
          line.clear();
          used = Pt();
          pending = false;
        }
      }
      line.append(c);
      used = used.add(cw);
      // Recorded after the character is appended, so the white space or hyphen stays at the end of
      // the line it closes.
      if (white || breaks_after_hyphen_at(segment, pos - len, len)) break_point = std::make_pair(line.size(), used);
    }
    if (!line.empty()) emit(std::move(line), pending);
  }

  // ---- collapsing

  void collapsing_segment(std::string_view segment, bool pending) {
    if (segment.empty()) {
      emit(std::string(), pending);
      return;
    }
    // A guess of one word per six bytes, with a cap so that a very long segment does not reserve a
    // huge table. The widths are kept from one segment to the next.
    if (word_widths_.empty()) word_widths_.reserve(std::min<std::size_t>(segment.size() / 6 + 1, 4096));
    const std::vector<MeasuredWord> words = collect_measured_words(segment, word_widths_, measure_);
    std::vector<LineItem> items;
    items.reserve(words.size());
    for (const MeasuredWord& word : words) {
      LineItem item;
      item.text = word.text;
      item.width = word.width;
      item.space_before = space_;
      item.measurer = &measure_;
      item.style = &style_;
      item.word_breaks = word_breaks_;
      items.push_back(item);
    }
    // ItemBreaker counts its lines from 0. Adding the lines of earlier segments gives the index in
    // the whole text, on which the indent depends. `lines_` does not grow until the run is over,
    // so the base holds throughout.
    const std::size_t base = lines_.size();
    const auto avail = [this, base](std::size_t made, bool p) {
      return max_pt(width_.sub(indent_of(base + made, p)), kOnePt);
    };
    ItemBreaker<decltype(avail)> breaker(items, avail, wrapped_width_, &word_widths_);
    std::string text;
    for (const ItemLine& line : breaker.run(pending)) {
      text.clear();
      for (const LinePiece& piece : line.pieces) {
        // Whatever white space stood between two words becomes one space here.
        if (!text.empty()) text.push_back(' ');
        append_piece_text(text, items[piece.item], piece);
      }
      emit(std::move(text), line.after_hard_break);
      // True only when the line ends in a hyphenate character added at a soft hyphen, not in a
      // hyphen from the text itself.
      lines_.back().soft_hyphen_break =
          !line.pieces.empty() && line.pieces.back().soft_cut && line.pieces.back().hyphen;
    }
  }

  // ---- finishing

  std::vector<TextLine> finish() {
    std::vector<TextLine> out;
    out.reserve(lines_.size());
    for (std::size_t k = 0; k < lines_.size(); ++k) {
      RawLine& raw = lines_[k];
      TextLine line;
      // Measured on the joined text, not added up from the pieces, and before the text is moved
      // out below.
      line.text_width = raw.text.empty() ? Pt() : measure_.measure(raw.text);
      line.indent = indent_of(k, raw.after_hard_break);
      // A negative indent is kept in the line but does not make its width smaller.
      line.width = line.indent > Pt() ? line.text_width.add(line.indent) : line.text_width;
      if (line.width < Pt()) line.width = Pt();
      line.after_hard_break = raw.after_hard_break;
      line.soft_hyphen_break = raw.soft_hyphen_break;
      line.text = std::move(raw.text);
      out.push_back(std::move(line));
    }
    return out;
  }

  const LineBreakRequest& req_;
  const style::TextStyle& style_;
  const TextMeasurer& measure_;
  const Pt width_;
  const Pt indent_;
  const bool word_breaks_;
  Pt space_;
  Pt wrapped_width_;
  WordWidthMap word_widths_;
  std::vector<RawLine> lines_;
};

void write_line_records(const LineRecordNames& names, const std::optional<std::chrono::steady_clock::time_point>& start,
                        std::size_t bytes, std::size_t lines, bool hit) {
  const std::optional<LayoutRecorder> recorder = current_layout_recorder();
  // Without a recorder nothing is written. Without a start time the counts are written but no time
  // span.
  if (!recorder) return;
  recorder->perf_log.perf_counts(names.counts, recorder->doc_id,
                                 {{"bytes", bytes}, {"lines", lines}, {hit ? "cache_hit" : "cache_miss", 1}});
  if (start) {
    const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - *start;
    recorder->perf_log.perf_span(names.span, recorder->doc_id, ms.count());
  }
}

}  // namespace

// A hit does not move the entry, so entries age by when they were inserted, not by when they were
// last used.
std::optional<LineLayout> LineLayoutCache::find(std::uint64_t key) const {
  for (const auto& [k, layout] : entries_) {
    if (k == key) return layout;
  }
  return std::nullopt;
}

void LineLayoutCache::insert(std::uint64_t key, LineLayout layout) {
  // Replacing an entry of the same key keeps keys unique and makes the new entry the youngest. The
  // front is therefore the oldest, and it goes when the capacity is passed.
  const auto same = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
  if (same != entries_.end()) entries_.erase(same);
  entries_.emplace_back(key, std::move(layout));
  if (entries_.size() > kCapacity) entries_.erase(entries_.begin());
}

Pt clamp_layout_width(Pt width) { return width <= kOnePt ? kOnePt : width; }

// The key is the width in thousandths: one of 72000 milli gives 72000, and widths that differ by
// one thousandth are separate entries.
std::uint64_t layout_width_key(Pt clamped_width) {
  const std::int64_t m = clamped_width.to_milli();
  return m < 0 ? 0 : static_cast<std::uint64_t>(m);
}

bool allows_word_breaks(const style::TextStyle& style) {
  using style::WordBreak;
  return style.word_break == WordBreak::BreakWord || style.word_break == WordBreak::BreakAll ||
         style.word_break == WordBreak::Anywhere || style.line_break == style::LineBreak::Anywhere;
}

// Gives the start of each character but not the end of the text; a caller that needs the end as a
// cut adds it.
std::vector<std::size_t> collect_char_boundaries(std::string_view text) {
  std::vector<std::size_t> out;
  for (std::size_t pos = 0; pos < text.size(); pos += util::decode_utf8(text, pos).length) out.push_back(pos);
  return out;
}

// There is always one piece more than there are soft hyphens, and pieces may be empty: a word
// ending in a soft hyphen has an empty last piece.
std::vector<std::string_view> collect_soft_hyphen_pieces(std::string_view word) {
  std::vector<std::string_view> out;
  for (std::size_t start = 0;;) {
    const std::size_t hit = word.find(kSoftHyphen, start);
    if (hit == std::string_view::npos) {
      out.push_back(word.substr(start));
      return out;
    }
    out.push_back(word.substr(start, hit - start));
    start = hit + kSoftHyphen.size();
  }
}

// The words are views into `segment`, which must outlive them. Runs of white space, also at the
// start and end, only separate words and leave no empty ones.
std::vector<MeasuredWord> collect_measured_words(std::string_view segment, WordWidthMap& widths,
                                                 const TextMeasurer& measurer) {
  std::vector<MeasuredWord> out;
  out.reserve(segment.size() / 6 + 1);
  std::size_t word_start = std::string_view::npos;
  const auto finish_word = [&](std::size_t end) {
    const std::string_view word = segment.substr(word_start, end - word_start);
    auto it = widths.find(word);
    if (it == widths.end()) it = widths.emplace(word, measurer.measure(word)).first;
    out.push_back(MeasuredWord{word, it->second});
    word_start = std::string_view::npos;
  };
  for (std::size_t pos = 0; pos < segment.size();) {
    std::size_t len = 0;
    const bool white = is_white_space_at(segment, pos, &len);
    if (white && word_start != std::string_view::npos) finish_word(pos);
    if (!white && word_start == std::string_view::npos) word_start = pos;
    pos += len;
  }
  if (word_start != std::string_view::npos) finish_word(segment.size());
  return out;
}

std::optional<std::vector<std::string>> soft_hyphen_fragments(const style::TextStyle& style,
                                                              const TextMeasurer& measurer,
                                                              std::string_view word, Pt budget) {
  const std::optional<std::vector<SoftCut>> cuts = soft_hyphen_cuts(style, measurer, word, budget);
  if (!cuts) return std::nullopt;
  std::vector<std::string> fragments;
  fragments.reserve(cuts->size());
  // Building the text reads only the item's text and style, so the other fields are left unset.
  LineItem item;
  item.text = word;
  item.style = &style;
  for (const SoftCut& c : *cuts) {
    std::string fragment;
    append_piece_text(fragment, item, LinePiece{0, c.begin, c.end, true, c.hyphen, c.width});
    fragments.push_back(std::move(fragment));
  }
  return fragments;
}

// Every line has the same width, with no indent. No width map is passed, because each item brings
// its own measurer and equal text may differ in width between items.
std::vector<ItemLine> break_item_lines(const std::vector<LineItem>& items, Pt width) {
  const Pt w = clamp_layout_width(width);
  const auto avail = [w](std::size_t, bool) { return w; };
  return ItemBreaker<decltype(avail)>(items, avail, w, nullptr).run(false);
}

std::string piece_text(const LineItem& item, const LinePiece& piece) {
  std::string out;
  append_piece_text(out, item, piece);
  return out;
}

// Adds up the widths of single characters, each distinct one measured once. With unit widths and a
// budget of 3, "abcdefg" gives "abc", "def" and "g". A character wider than the budget still gets
// a piece of its own, so the loop always moves on, and an empty word gives one empty piece.
std::vector<std::string> split_word_at_chars(const TextMeasurer& measurer, std::string_view word, Pt budget) {
  std::array<std::optional<Pt>, 128> ascii{};
  std::unordered_map<std::string_view, Pt> others;
  const auto width_of = [&](std::string_view c) -> Pt {
    const auto b = static_cast<unsigned char>(c[0]);
    if (c.size() == 1 && b < 0x80) {
      if (!ascii[b]) ascii[b] = measurer.measure(c);
      return *ascii[b];
    }
    auto it = others.find(c);
    if (it == others.end()) it = others.emplace(c, measurer.measure(c)).first;
    return it->second;
  };
  std::vector<std::string> out;
  std::string piece;
  Pt used;
  for (std::size_t pos = 0; pos < word.size();) {
    const std::size_t len = util::decode_utf8(word, pos).length;
    const std::string_view c = word.substr(pos, len);
    pos += len;
    const Pt w = width_of(c);
    const Pt next = used.add(w);
    if (!piece.empty() && !fits(next, budget)) {
      out.push_back(std::move(piece));
      piece.clear();
      used = w;
    } else {
      used = next;
    }
    piece.append(c);
  }
  if (!piece.empty() || out.empty()) out.push_back(std::move(piece));
  return out;
}

// The width a segment needs to stay on one line. Breaking compares sums of separately measured
// characters or words, while the finished line is measured whole, so the larger of the two is
// taken. With unit widths, "a" and "b" parted by two spaces are 4 whole but 3 as words, giving 4.
// Unwrapped text needs no sum.
Pt unbroken_segment_width(const LineBreakRequest& request, const TextMeasurer& measurer, std::string_view segment) {
  const Pt whole = measurer.measure(segment);
  if (request.no_wrap) return whole;
  Pt fitted;
  if (request.preserve_spaces) {
    for (std::size_t pos = 0; pos < segment.size();) {
      const std::size_t len = util::decode_utf8(segment, pos).length;
      fitted = fitted.add(measurer.measure(segment.substr(pos, len)));
      pos += len;
    }
  } else {
    WordWidthMap widths;
    const std::vector<MeasuredWord> words = collect_measured_words(segment, widths, measurer);
    if (!words.empty()) {
      const Pt space = measurer.measure(" ");
      fitted = words.front().width;
      for (std::size_t i = 1; i < words.size(); ++i) fitted = fitted.add(space).add(words[i].width);
    }
  }
  return max_pt(whole, fitted);
}

std::vector<TextLine> break_text_lines(const LineBreakRequest& request, const TextMeasurer& measurer,
                                       Pt clamped_width, Pt indent) {
  return Breaker(request, measurer, clamped_width, indent).run();
}

LineLayout layout_text_lines(const LineBreakRequest& request, const TextMeasurer& measurer,
                             LineLayoutCacheBox* cache, Pt width, LineRecordNames names) {
  std::optional<std::chrono::steady_clock::time_point> start;
  if (current_layout_recorder()) start = std::chrono::steady_clock::now();
  const Pt w = clamp_layout_width(width);
  const std::uint64_t key = layout_width_key(w);
  const style::TextStyle& style = *request.style;
  // Resolved against the clamped width, so the same key always goes with the same indent.
  const Pt indent = style.text_indent.resolve(w, style.font_size, style.root_font_size);

  if (cache != nullptr) {
    const auto hit = cache->with([&](LineLayoutCache& c) -> std::optional<LineLayout> {
      std::optional<LineLayout> found = c.find(key);
      if (found) write_line_records(names, start, request.text.size(), (*found)->size(), true);
      return found;
    });
    // Two levels: the outer is empty when the call gave no result, the inner when the width was
    // not found. Either way the lines are broken afresh.
    if (hit && *hit) return **hit;
  }

  LineLayout layout = std::make_shared<const std::vector<TextLine>>(break_text_lines(request, measurer, w, indent));
  // Breaking happens between the two cache calls, not inside one. Should the same width be
  // inserted in the meantime, insert() replaces that entry.
  if (cache != nullptr) cache->with([&](LineLayoutCache& c) { c.insert(key, layout); });
  write_line_records(names, start, request.text.size(), layout->size(), false);
  return layout;
}

}  // namespace qv::layout
