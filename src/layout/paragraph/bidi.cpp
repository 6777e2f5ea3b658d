/*
 * Puts a line's text into the order it is drawn, left to right, by resolving it with ICU and
 * mapping the results back to byte ranges of the UTF-8 text. Text goes through to_utf16 and
 * resolve to give either runs or one level per byte, and visual_order turns levels into a drawing
 * order. paragraph_line_levels resolves the joined lines first, and its levels are then handed to
 * the run, segment and drawing functions so that they need not resolve a line alone.
 * draw_bidi_line and place_text_runs cut the ordered runs by font and advance a pen. When ICU
 * declines a text, the functions fall back to one run or to the base level instead of failing.
 */
#include "layout/paragraph/bidi.h"

#include <algorithm>
#include <functional>
#include <memory>

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include "layout/paragraph/measure.h"
#include "util/utf8.h"

namespace qv::layout {
namespace {

struct BidiCloser {
  void operator()(UBiDi* b) const { ubidi_close(b); }
};
using BidiHandle = std::unique_ptr<UBiDi, BidiCloser>;

// The text as UTF-16 with the byte offset of every code unit (and of the
// end), so that ICU's positions map back onto the line.
struct Utf16Text {
  // Holds one entry fewer than byte_at, whose last entry is the text's size. The end of a range
  // can therefore be looked up like its start.
  std::vector<UChar> units;
  std::vector<std::size_t> byte_at;
};

// Byte offsets are repeated for the two halves of a surrogate pair. For "a" followed by a two-byte
// Hebrew letter the offsets are 0, 1, 3; for a lone four-byte character they are 0, 0, 4.
Utf16Text to_utf16(std::string_view text) {
  Utf16Text out;
  out.units.reserve(text.size());
  out.byte_at.reserve(text.size() + 1);
  for (std::size_t pos = 0; pos < text.size();) {
    const util::Utf8Char c = util::decode_utf8(text, pos);
    // A value beyond Unicode's range cannot be written as a surrogate pair, so the replacement
    // character stands in for it. Its byte range is kept.
    const char32_t code = c.code <= 0x10FFFF ? c.code : 0xFFFD;
    if (code >= 0x10000) {
      out.units.push_back(static_cast<UChar>(0xD800 + ((code - 0x10000) >> 10)));
      out.byte_at.push_back(pos);
      out.units.push_back(static_cast<UChar>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      out.units.push_back(static_cast<UChar>(code));
    }
    out.byte_at.push_back(pos);
    // A decoded length of zero would leave the loop at the same byte, so it moves at least one on.
    pos += std::max<std::size_t>(c.length, 1);
  }
  out.byte_at.push_back(text.size());
  return out;
}

// The resolved paragraph, or null when ICU declines it.
BidiHandle resolve(const Utf16Text& t, bool rtl_paragraph) {
  // ICU takes lengths as int32_t, so a longer text is refused before the cast could wrap.
  if (t.units.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  BidiHandle bidi(ubidi_openSized(static_cast<int32_t>(t.units.size()), 0, &status));
  if (U_FAILURE(status) || !bidi) return nullptr;
  // ICU keeps a pointer to the units and does not copy them, so the Utf16Text must outlive the
  // returned handle. The direction constants serve as paragraph levels here: 0 for left to right,
  // 1 for right to left.
  ubidi_setPara(bidi.get(), t.units.data(), static_cast<int32_t>(t.units.size()),
                rtl_paragraph ? UBIDI_RTL : UBIDI_LTR, nullptr, &status);
  if (U_FAILURE(status)) return nullptr;
  return bidi;
}

}  // namespace

bool line_needs_bidi(std::string_view text, bool rtl_paragraph) {
  if (rtl_paragraph) return true;
  for (std::size_t pos = 0; pos < text.size();) {
    // ASCII has no right-to-left characters, so plain text gets through without decoding or a
    // property lookup.
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const util::Utf8Char c = util::decode_utf8(text, pos);
    pos += std::max<std::size_t>(c.length, 1);
    // The explicit right-to-left controls count as well as letters and Arabic digits, since they
    // can reorder text made of otherwise left-to-right characters.
    switch (u_charDirection(static_cast<UChar32>(c.code))) {
      case U_RIGHT_TO_LEFT:
      case U_RIGHT_TO_LEFT_ARABIC:
      case U_ARABIC_NUMBER:
      case U_RIGHT_TO_LEFT_EMBEDDING:
      case U_RIGHT_TO_LEFT_OVERRIDE:
      case U_RIGHT_TO_LEFT_ISOLATE:
        return true;
      default:
        break;
    }
  }
  return false;
}

namespace {

// The level runs of a text whose levels are known, in visual order: runs
// of one level reordered by their levels (reversing a sequence of whole
// runs is what reversing their characters does to the runs).
std::vector<BidiRun> runs_from_levels(std::string_view text, const unsigned char* levels) {
  // Runs are gathered in text order and then permuted. In a left-to-right paragraph, Latin, Hebrew
  // and digits at levels 0, 1 and 2 give runs 0, 1, 2, drawn in the order 0, 2, 1: the digits
  // stand to the left of the Hebrew they follow.
  std::vector<BidiRun> logical;
  std::vector<unsigned char> run_levels;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t len = std::max<std::size_t>(util::decode_utf8(text, pos).length, 1);
    // The level is read at a character's first byte, so a run cannot begin inside a character.
    const unsigned char level = levels[pos];
    if (logical.empty() || run_levels.back() != level) {
      logical.push_back({pos, 0, (level & 1) != 0});
      run_levels.push_back(level);
    }
    // The length is recomputed from the run's start at each character. The clamp keeps a truncated
    // last character from reaching past the text.
    logical.back().length = std::min(pos + len, text.size()) - logical.back().offset;
    pos += len;
  }
  std::vector<BidiRun> runs;
  runs.reserve(logical.size());
  for (std::size_t i : visual_order(run_levels)) runs.push_back(logical[i]);
  return runs;
}

}  // namespace

std::vector<BidiRun> visual_runs(std::string_view text, bool rtl_paragraph, const unsigned char* levels) {
  std::vector<BidiRun> runs;
  if (text.empty()) return runs;
  // Known levels carry the context of neighbouring lines, which resolving this text alone would
  // lose.
  if (levels != nullptr) return runs_from_levels(text, levels);
  const Utf16Text t = to_utf16(text);
  const BidiHandle bidi = resolve(t, rtl_paragraph);
  UErrorCode status = U_ZERO_ERROR;
  // A failed resolve gives -1, which leads to the same single-run fallback as an ICU error. The
  // text is then still drawn, in the paragraph's direction.
  const int32_t count = bidi ? ubidi_countRuns(bidi.get(), &status) : -1;
  if (!bidi || U_FAILURE(status) || count <= 0) {
    runs.push_back({0, text.size(), rtl_paragraph});
    return runs;
  }
  runs.reserve(static_cast<std::size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    int32_t start = 0;
    int32_t length = 0;
    // ICU gives the start as a logical index even for a right-to-left run. The byte range
    // therefore stays in text order, and reversing its characters is left to whoever draws it.
    const UBiDiDirection d = ubidi_getVisualRun(bidi.get(), i, &start, &length);
    if (length <= 0) continue;
    const std::size_t from = t.byte_at[static_cast<std::size_t>(start)];
    const std::size_t to = t.byte_at[static_cast<std::size_t>(start + length)];
    if (to > from) runs.push_back({from, to - from, d == UBIDI_RTL});
  }
  if (runs.empty()) runs.push_back({0, text.size(), rtl_paragraph});
  return runs;
}

namespace {

// The levels of units [from, to) of a resolved paragraph as one line (the
// line's trailing white space at the paragraph level), one per byte of the
// line's text starting at byte `first`; none when ICU declines the line.
std::vector<unsigned char> line_levels(UBiDi* para, UBiDi* line, const Utf16Text& t, int32_t from, int32_t to,
                                       std::size_t first, std::size_t bytes) {
  UErrorCode status = U_ZERO_ERROR;
  // The line object refers to the paragraph's data, so the paragraph must stay open while the
  // levels are read. ICU refuses a range that crosses a paragraph separator, and the result is
  // then empty.
  ubidi_setLine(para, from, to, line, &status);
  const UBiDiLevel* unit_levels = U_SUCCESS(status) ? ubidi_getLevels(line, &status) : nullptr;
  if (U_FAILURE(status) || unit_levels == nullptr) return {};
  std::vector<unsigned char> out(bytes, 0);
  for (int32_t u = from; u < to; ++u) {
    // The first half of a surrogate pair has the same offset as the second, so its range is empty.
    // The second half writes the level to the character's four bytes.
    const std::size_t b0 = t.byte_at[static_cast<std::size_t>(u)] - first;
    const std::size_t b1 = std::min(t.byte_at[static_cast<std::size_t>(u) + 1] - first, bytes);
    for (std::size_t b = b0; b < b1; ++b) out[b] = unit_levels[u - from];
  }
  return out;
}

// The line's text ends in a hyphen it broke after: the word goes on on the
// next line without a space between.
bool ends_in_hyphen(const TextLine& line) {
  const std::string_view t = line.text;
  return line.soft_hyphen_break || t.ends_with('-') || t.ends_with("\u2010");
}

}  // namespace

// The result is either empty or has one entry per line, so a caller must check for empty before
// indexing by line.
std::vector<LineLevels> paragraph_line_levels(std::span<const TextLine> lines, bool rtl_paragraph) {
  bool needed = rtl_paragraph;
  for (std::size_t i = 0; i < lines.size() && !needed; ++i) needed = line_needs_bidi(lines[i].text, false);
  if (!needed) return {};
  std::string joined;
  std::vector<std::size_t> starts;
  starts.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0 && lines[i].after_hard_break) {
      joined.push_back('\n');  // a paragraph separator: the levels start again
    } else if (i > 0 && !ends_in_hyphen(lines[i - 1])) {
      joined.push_back(' ');
    }
    // Recorded after the separator, so the joining character affects the levels but belongs to no
    // line. Lines "ab" and "cd" join as "ab cd" with starts 0 and 3.
    starts.push_back(joined.size());
    joined += lines[i].text;
  }
  std::vector<LineLevels> out(lines.size());
  const Utf16Text t = to_utf16(joined);
  const BidiHandle para = resolve(t, rtl_paragraph);
  // One line object serves the whole loop, as each setLine replaces its contents and line_levels
  // copies the levels out first.
  const BidiHandle line(ubidi_open());
  if (!para || !line) return {};
  // Offsets never decrease, so a binary search finds the first unit at a byte, which is the high
  // half of a surrogate pair. The joined text's size maps to the unit count.
  const auto unit_of = [&](std::size_t byte) {
    return static_cast<int32_t>(std::lower_bound(t.byte_at.begin(), t.byte_at.end(), byte) - t.byte_at.begin());
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view text = lines[i].text;
    if (text.empty()) continue;
    std::vector<unsigned char> levels =
        line_levels(para.get(), line.get(), t, unit_of(starts[i]), unit_of(starts[i] + text.size()), starts[i],
                    text.size());
    if (levels.empty()) {
      // A line ICU will not cut from the paragraph (one holding a paragraph
      // separator of its own) is resolved alone.
      const Utf16Text own = to_utf16(text);
      const BidiHandle alone = resolve(own, rtl_paragraph);
      if (alone) levels = line_levels(alone.get(), line.get(), own, 0, static_cast<int32_t>(own.units.size()), 0,
                                      text.size());
    }
    if (levels.empty()) continue;
    // Level 0 throughout means the line is already in drawing order, so its entry is left empty.
    if (std::all_of(levels.begin(), levels.end(), [](unsigned char l) { return l == 0; })) continue;
    // The entry views the line's characters, which must outlive it.
    out[i] = {text, std::move(levels)};
  }
  return out;
}

// Finds the piece by address and not by content, so an equal string stored elsewhere gets null.
const unsigned char* levels_of_piece(const LineLevels* line, std::string_view piece) {
  if (line == nullptr || line->levels.empty()) return nullptr;
  // Comparing pointers into different arrays with < is unspecified, while std::less gives a total
  // order.
  const std::less<const char*> before;
  const char* begin = line->text.data();
  const char* end = begin + line->text.size();
  if (before(piece.data(), begin) || before(end, piece.data() + piece.size())) return nullptr;
  return line->levels.data() + (piece.data() - begin);
}

std::vector<unsigned char> levels_at(std::string_view text, bool rtl_paragraph,
                                     const std::vector<std::size_t>& offsets, const LineLevels* line) {
  const unsigned char base = rtl_paragraph ? 1 : 0;
  // Offsets at or past the end keep this base level, as does every offset when resolving fails.
  std::vector<unsigned char> levels(offsets.size(), base);
  if (const unsigned char* known = levels_of_piece(line, text)) {
    for (std::size_t i = 0; i < offsets.size(); ++i) {
      if (offsets[i] < text.size()) levels[i] = known[offsets[i]];
    }
    return levels;
  }
  const Utf16Text t = to_utf16(text);
  const BidiHandle bidi = resolve(t, rtl_paragraph);
  if (!bidi) return levels;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    // The end entry is left out of the search, so an offset past the last character yields the
    // unit count and fails the test below. Offsets should be character starts: one inside a
    // character finds the next.
    const auto it = std::lower_bound(t.byte_at.begin(), t.byte_at.end() - 1, offsets[i]);
    const auto unit = static_cast<int32_t>(it - t.byte_at.begin());
    if (unit < static_cast<int32_t>(t.units.size())) levels[i] = ubidi_getLevelAt(bidi.get(), unit);
  }
  return levels;
}

std::vector<BidiRun> visual_segments(std::string_view text, const unsigned char* levels,
                                     std::span<const std::size_t> cuts) {
  std::vector<BidiRun> logical;
  std::vector<unsigned char> seg_levels;
  std::size_t next_cut = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t len = std::max<std::size_t>(util::decode_utf8(text, pos).length, 1);
    const unsigned char level = levels != nullptr ? levels[pos] : 0;
    // Every cut up to this position is consumed, but only one exactly here starts a piece.
    // Duplicates are harmless, and a cut inside a character is dropped.
    bool cut = false;
    while (next_cut < cuts.size() && cuts[next_cut] <= pos) cut = cuts[next_cut++] == pos || cut;
    if (logical.empty() || cut || seg_levels.back() != level) {
      logical.push_back({pos, 0, (level & 1) != 0});
      seg_levels.push_back(level);
    }
    logical.back().length = std::min(pos + len, text.size()) - logical.back().offset;
    pos += len;
  }
  if (levels == nullptr) return logical;
  std::vector<BidiRun> out;
  out.reserve(logical.size());
  for (std::size_t i : visual_order(seg_levels)) out.push_back(logical[i]);
  return out;
}

// "a\tb" gives 1 and 2. Two adjacent tabs give 0, 1, 1, 2, whose repeated cut visual_segments
// accepts.
std::vector<std::size_t> tab_cuts(std::string_view text) {
  std::vector<std::size_t> cuts;
  for (std::size_t i = text.find('\t'); i != std::string_view::npos; i = text.find('\t', i + 1)) {
    cuts.push_back(i);
    cuts.push_back(i + 1);
  }
  return cuts;
}

LineLevels levels_of_text(std::string_view text, bool rtl_paragraph) {
  LineLevels out;
  if (text.empty()) return out;
  const Utf16Text t = to_utf16(text);
  const BidiHandle para = resolve(t, rtl_paragraph);
  const BidiHandle line(ubidi_open());
  if (!para || !line) return out;
  out.levels = line_levels(para.get(), line.get(), t, 0, static_cast<int32_t>(t.units.size()), 0, text.size());
  // The view is set together with the levels, so a failure leaves both empty.
  if (!out.levels.empty()) out.text = text;
  return out;
}

// Reads a level for each byte it keeps or widens, so levels must cover the text. A tab at level 1
// replaced by four spaces writes four level bytes of 1.
RewrittenLevels rewrite_with_levels(std::string_view text, const unsigned char* levels, std::string_view tab,
                                    bool drop_soft_hyphens) {
  RewrittenLevels out;
  out.text.reserve(text.size());
  out.levels.levels.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (drop_soft_hyphens && text.substr(i).starts_with(kSoftHyphen)) {
      i += kSoftHyphen.size();
      continue;
    }
    if (!drop_soft_hyphens && text[i] == '\t') {
      out.text += tab;
      out.levels.levels.insert(out.levels.levels.end(), tab.size(), levels[i]);
    } else {
      out.text.push_back(text[i]);
      out.levels.levels.push_back(levels[i]);
    }
    ++i;
  }
  // levels.text is left unset because a short string may keep its characters inside the object,
  // and moving the record would leave a view dangling.
  return out;
}

std::vector<std::size_t> visual_order(const std::vector<unsigned char>& levels) {
  std::vector<std::size_t> order(levels.size());
  // An empty list, or one too long for ICU's int32_t, keeps logical order.
  if (levels.empty() || levels.size() > static_cast<std::size_t>(INT32_MAX)) {
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    return order;
  }
  std::vector<UBiDiLevel> in(levels.begin(), levels.end());
  std::vector<int32_t> map(levels.size());
  // The map goes from visual position to logical index: levels 0, 1, 1, 0 give 0, 2, 1, 3.
  ubidi_reorderVisual(in.data(), static_cast<int32_t>(in.size()), map.data());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::size_t>(map[i]);
  return order;
}

// Tests code ranges, not ICU's classes, so it can differ from line_needs_bidi: a right-to-left
// mark (U+200F) counts there but not here, and Arabic-Indic digits count here though they run left
// to right.
bool guessed_right_to_left(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const util::Utf8Char c = util::decode_utf8(text, pos);
    pos += std::max<std::size_t>(c.length, 1);
    const char32_t cp = c.code;
    if ((cp >= 0x0590 && cp <= 0x08FF) || (cp >= 0xFB1D && cp <= 0xFDFF) || (cp >= 0xFE70 && cp <= 0xFEFF) ||
        (cp >= 0x1EE00 && cp <= 0x1EEFF)) {
      return true;
    }
  }
  return false;
}

char32_t mirrored(char32_t c) {
  return c <= 0x10FFFF ? static_cast<char32_t>(u_charMirror(static_cast<UChar32>(c))) : c;
}

using canvas::Pt;

namespace {

// The characters of a run one at a time in drawing order, each with its
// text: reversed, and brackets mirrored, in a right-to-left run.
std::vector<std::pair<char32_t, std::string>> visual_characters(std::string_view rt, bool rtl) {
  std::vector<std::pair<char32_t, std::string>> out;
  for (std::size_t pos = 0; pos < rt.size();) {
    const util::Utf8Char c = util::decode_utf8(rt, pos);
    std::string one;
    if (rtl) {
      util::append_utf8(one, mirrored(c.code));
    } else {
      one.assign(rt.substr(pos, c.length));
    }
    // The code kept beside the text is the unmirrored one. For "(a" drawn right to left the texts
    // come out as "a" and then ")".
    out.emplace_back(c.code, std::move(one));
    pos += std::max<std::size_t>(c.length, 1);
  }
  if (rtl) std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace

void draw_bidi_line(const BidiLineDraw& d, Pt x, Pt y, std::string_view text, bool rtl_paragraph,
                    const unsigned char* levels) {
  const style::TextStyle& style = d.style;
  const Pt letter = Pt::from_milli(style.letter_spacing.to_milli());
  const Pt space_gap = letter.add(style.word_spacing);
  const bool spaced = style.letter_spacing != Pt() || style.word_spacing != Pt();
  // Counts down over the whole line, across runs and fonts, so that no gap follows the last
  // character drawn.
  std::size_t remaining = count_scalar_values(text);
  const std::string& primary = *d.fonts.fonts.primary;
  std::vector<font::FallbackSpan> spans;
  for (const BidiRun& run : visual_runs(text, rtl_paragraph, levels)) {
    const std::string_view level_text = text.substr(run.offset, run.length);
    spans.clear();
    if (needs_fallback_runs(d.registry, d.fonts, level_text)) {
      d.registry.split_runs(d.fonts.chain, level_text, spans);
    } else {
      spans.push_back({0, level_text.size(), &d.fonts.chain.names.front()});
    }
    // Spans come in text order; in a right-to-left run the last one is leftmost and must be drawn
    // first.
    if (run.rtl) std::reverse(spans.begin(), spans.end());
    for (const font::FallbackSpan& span : spans) {
      const std::string_view rt = level_text.substr(span.offset, span.length);
      const std::string& run_font = **span.font;
      record_font_resolution(d.canvas, &d.registry, d.requested, run_font, primary);
      d.canvas.set_font_name(run_font);
      const bool registered = d.registry.get(run_font) != nullptr;
      // A run can go out whole when the back end's guess agrees with its level. Arabic-Indic
      // digits form a left-to-right run but are guessed right to left, so with a registered font
      // they are drawn singly. Brackets alone in a right-to-left run are drawn singly too, so that
      // they get mirrored.
      const bool whole = run.rtl ? registered && guessed_right_to_left(rt) : !registered || !guessed_right_to_left(rt);
      // Spacing needs a gap after single characters, so with a registered font it forces the slow
      // path even for a run that could go whole.
      if (whole && (!spaced || !registered)) {
        d.canvas.append(canvas::cmd::DrawString{x, y, std::string(rt)});
        x = x.add(d.registry.measure_text(run_font, style.font_size, rt));
        remaining -= std::min(remaining, count_scalar_values(rt));
        continue;
      }
      for (const auto& [code, one] : visual_characters(rt, run.rtl)) {
        d.canvas.append(canvas::cmd::DrawString{x, y, one});
        const Pt w = d.registry.measure_text(run_font, style.font_size, one);
        Pt gap;
        // At least two left means that another character follows this one. Three characters see 3,
        // 2 and 1, and so get two gaps.
        if (spaced && registered && remaining >= 2) {
          gap = (code == U' ' && style.word_spacing != Pt()) ? space_gap : letter;
        }
        x = x.add(w).add(gap);
        if (remaining > 0) --remaining;
      }
    }
  }
}

std::vector<PlacedRun> place_text_runs(const font::FontRegistry& registry, const font::FontChain& chain,
                                       Pt size, std::string_view text, Pt* width) {
  std::vector<PlacedRun> out;
  Pt x;
  std::vector<BidiRun> level_runs;
  // Plain left-to-right text skips ICU and becomes one run. Empty text has no runs, which gives an
  // empty result and a width of zero.
  if (line_needs_bidi(text, false)) {
    level_runs = visual_runs(text, false);
  } else if (!text.empty()) {
    level_runs.push_back({0, text.size(), false});
  }
  std::vector<font::FallbackSpan> spans;
  for (const BidiRun& run : level_runs) {
    const std::string_view level_text = text.substr(run.offset, run.length);
    spans.clear();
    registry.split_runs(chain, level_text, spans);
    if (run.rtl) std::reverse(spans.begin(), spans.end());
    for (const font::FallbackSpan& span : spans) {
      const std::string_view rt = level_text.substr(span.offset, span.length);
      const std::shared_ptr<const std::string>& f = *span.font;
      const bool registered = registry.get(*f) != nullptr;
      // The same test as in draw_bidi_line; the two must stay in step for both to order text
      // alike.
      const bool whole = run.rtl ? registered && guessed_right_to_left(rt) : !registered || !guessed_right_to_left(rt);
      if (whole) {
        // The run shares ownership of the font name, so it stays valid after the chain is gone.
        out.push_back({f, x, std::string(rt)});
        x = x.add(registry.measure_text(*f, size, rt));
        continue;
      }
      for (const auto& piece : visual_characters(rt, run.rtl)) {
        const std::string& one = piece.second;
        out.push_back({f, x, one});
        x = x.add(registry.measure_text(*f, size, one));
      }
    }
  }
  if (width != nullptr) *width = x;
  return out;
}

}  // namespace qv::layout
