#pragma once
// Bidirectional ordering of text: a paragraph's characters are resolved
// into embedding levels over the whole paragraph (the paragraph level from
// the direction), and each line's level runs put in the order they are
// drawn, left to right, after line breaking. Font runs are cut inside each
// level run afterwards, so a run of one direction keeps its characters
// together whatever fonts draw them.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/canvas.h"
#include "font/font_registry.h"
#include "layout/paragraph/font_selection.h"
#include "layout/paragraph/line_layout.h"

namespace qv::layout {

// The embedding levels of one line as its paragraph resolves them: one per
// byte of the line's text (a character's level on each of its bytes), its
// trailing white space at the paragraph level.
struct LineLevels {
  std::string_view text;
  std::vector<unsigned char> levels;
};

// The levels of each line of a paragraph, resolved over the paragraph's
// text: wrapped lines joined by the space they broke at (by nothing after a
// hyphen), a line after a hard break starting a new paragraph, so that weak
// and neutral characters at a line's ends take their direction from the
// lines around. A line drawn as it comes (every level 0), or one that
// cannot be resolved, has no levels (it is then ordered alone); nothing at
// all when no line needs reordering (left-to-right text without
// right-to-left characters is not resolved).
std::vector<LineLevels> paragraph_line_levels(std::span<const TextLine> lines, bool rtl_paragraph);

// The levels of a piece of a line (a view into the line's text), or null
// when the piece lies outside it (a copy) or there are no levels.
const unsigned char* levels_of_piece(const LineLevels* line, std::string_view piece);

// One level run of a line: a byte range of the line's text, drawn right to
// left when `rtl`.
struct BidiRun {
  std::size_t offset = 0;
  std::size_t length = 0;
  bool rtl = false;
};

// Whether the line needs reordering at all: a right-to-left paragraph, or a
// character of a right-to-left class (or an explicit embedding) in it.
// Left-to-right text without such characters is drawn as it comes.
bool line_needs_bidi(std::string_view text, bool rtl_paragraph);

// The level runs of the line in visual order (left to right); one run of
// the paragraph's direction when the text cannot be resolved. With
// `levels` (one per byte of the text, from its paragraph) the runs are cut
// where those change instead of resolving the text alone.
std::vector<BidiRun> visual_runs(std::string_view text, bool rtl_paragraph,
                                 const unsigned char* levels = nullptr);

// The line's text cut where its levels change and at each of `cuts` (byte
// offsets, ascending), in visual order (left to right). Without levels the
// pieces come in logical order.
std::vector<BidiRun> visual_segments(std::string_view text, const unsigned char* levels,
                                     std::span<const std::size_t> cuts);

// The cuts that give each tab of a text a piece of its own (for
// visual_segments).
std::vector<std::size_t> tab_cuts(std::string_view text);

// Draws a line holding tabs piece by piece in its visual order from `pen`:
// a tab moves the pen `tab` on; any other piece is drawn there by
// draw(pen, piece) and moves it on by measure(piece).
template <class Draw, class Measure>
void draw_tab_pieces(std::string_view text, const unsigned char* levels, canvas::Pt pen, canvas::Pt tab, Draw&& draw,
                     Measure&& measure) {
  for (const BidiRun& piece : visual_segments(text, levels, tab_cuts(text))) {
    if (text[piece.offset] == '\t') {
      pen = pen.add(tab);
      continue;
    }
    const std::string_view shown = text.substr(piece.offset, piece.length);
    draw(pen, shown);
    pen = pen.add(measure(shown));
  }
}

// The levels of a text resolved alone (a piece drawn without its line's),
// one per byte, viewing `text`; none when it cannot be resolved.
LineLevels levels_of_text(std::string_view text, bool rtl_paragraph);

// A text rewritten byte for byte from a piece of a line (soft hyphens
// taken out, or tabs widened to spaces), with the levels its source bytes
// had. Point `levels.text` at `text` once the record stays put.
struct RewrittenLevels {
  std::string text;
  LineLevels levels;
};

// The text with each soft hyphen dropped (`drop_soft_hyphens`), or else
// each tab replaced by `tab`, every written byte taking the level of the
// byte it came from.
RewrittenLevels rewrite_with_levels(std::string_view text, const unsigned char* levels, std::string_view tab,
                                    bool drop_soft_hyphens);

// The visual order of pieces (words) whose levels are given in logical
// order: indices into `levels`, leftmost first.
std::vector<std::size_t> visual_order(const std::vector<unsigned char>& levels);

// The embedding level of the character at each given byte offset: from the
// line's paragraph levels when given, else resolved over the text alone.
std::vector<unsigned char> levels_at(std::string_view text, bool rtl_paragraph,
                                     const std::vector<std::size_t>& offsets,
                                     const LineLevels* line = nullptr);

// Whether a back end that guesses the direction from the characters shapes
// this text right to left (it holds a Hebrew, Arabic or related letter).
bool guessed_right_to_left(std::string_view text);

// The mirrored form of a character drawn right to left ("(" for ")").
char32_t mirrored(char32_t c);

// What drawing a line in visual order reads.
struct BidiLineDraw {
  canvas::Canvas& canvas;
  const font::FontRegistry& registry;
  const ResolvedRunFonts& fonts;
  const style::TextStyle& style;
  std::string_view requested;  // the family asked for, for the font-resolution markers
};

// The line's level runs in visual order, each cut into font runs (placed
// right to left inside a right-to-left run) and drawn with letter and word
// spacing. A font run that the back end would shape in the other direction
// than its level (neutrals only, digits among Arabic, a standard font) is
// drawn character by character in visual order, mirrored in a right-to-left
// run. `levels`, when given, are the text's levels from its paragraph.
void draw_bidi_line(const BidiLineDraw& d, canvas::Pt x, canvas::Pt y, std::string_view text, bool rtl_paragraph,
                    const unsigned char* levels = nullptr);

// One piece of a single-line text in drawing order: the font it is set in,
// its left edge from the text's origin, and its characters.
struct PlacedRun {
  std::shared_ptr<const std::string> font;
  canvas::Pt x;
  std::string text;
};

// A left-to-right line (a header, a footer, a watermark) cut into the
// chain's font runs and ordered as draw_bidi_line orders them, without
// spacing. `width` receives the whole advance.
std::vector<PlacedRun> place_text_runs(const font::FontRegistry& registry, const font::FontChain& chain,
                                       canvas::Pt size, std::string_view text, canvas::Pt* width = nullptr);

}  // namespace qv::layout
