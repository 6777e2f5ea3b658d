#pragma once
// Bidirectional ordering of one line of text: the line's characters are
// resolved into embedding levels (the paragraph level from the direction)
// and its level runs put in the order they are drawn, left to right. Font
// runs are cut inside each level run afterwards, so a run of one direction
// keeps its characters together whatever fonts draw them.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/canvas.h"
#include "font/font_registry.h"
#include "layout/paragraph/font_selection.h"

namespace qv::layout {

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
// the paragraph's direction when the text cannot be resolved.
std::vector<BidiRun> visual_runs(std::string_view text, bool rtl_paragraph);

// The visual order of pieces (words) whose levels are given in logical
// order: indices into `levels`, leftmost first.
std::vector<std::size_t> visual_order(const std::vector<unsigned char>& levels);

// The embedding level of the character at each given byte offset.
std::vector<unsigned char> levels_at(std::string_view text, bool rtl_paragraph,
                                     const std::vector<std::size_t>& offsets);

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
// run.
void draw_bidi_line(const BidiLineDraw& d, canvas::Pt x, canvas::Pt y, std::string_view text, bool rtl_paragraph);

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
