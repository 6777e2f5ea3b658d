#pragma once
// Font selection for runs of text: the bold and italic variant of each
// requested family, the usable names among them (primary first, then the
// fallbacks for characters the primary cannot draw), and the two markers
// that say why a run was drawn in another font than the one requested.
// Paragraphs, their drawing and table cells all choose fonts through here.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/canvas.h"
#include "font/font_registry.h"
#include "style/record/text_style.h"
#include "style/resolve/unit_lengths.h"

namespace qv::layout {

using SharedString = style::SharedString;

// The fonts a run is measured and drawn with.
struct RunFonts {
  SharedString primary;
  std::vector<SharedString> fallbacks;  // in order of preference, possibly empty
};

// Marker keys and the four reasons of record_font_resolution.
inline constexpr std::string_view kFontRequestedNameKey = "font.requested_name";
inline constexpr std::string_view kFontFallbackReasonKey = "font.fallback_reason";

// True for the 14 standard PDF font names, compared in normalised form.
bool is_base14_font_name(std::string_view name);

// The variant of `name` for the weight and style (italic or oblique).
// Courier, Helvetica and Times-Roman have fixed variants (bold from 600). A
// family the registry groups by its typographic name gets the face font
// matching picks (FontRegistry::match_family_face; a bold slanted request
// keeps an upright bold face over a slanted face that is not bold), spelled
// as the family plus the first " Bold", " Italic", ... suffix that names
// that face, else as its primary name. Other names try the registry's
// suffixes in a fixed order for bold (from 600) and slanted requests and
// stay unchanged when none is registered (or when there is no registry).
// Returns the same shared string when nothing changes.
SharedString resolve_font_variant(const font::FontRegistry* registry, const SharedString& name,
                                  std::uint16_t weight, style::FontStyleValue font_style);

// resolve_font_variant of every further family name of the style, in order.
std::vector<SharedString> collect_font_candidates(const font::FontRegistry* registry,
                                                  const style::TextStyle& style);

// The primary and fallback fonts of the style. Without a registry the
// variants pass unchecked; with one, only registered or standard names are
// kept, a name of the family alias table (font_class_of_family) that is
// neither becomes the standard family of its class, and "Helvetica" alone
// stands when nothing is kept.
RunFonts select_run_font(const font::FontRegistry* registry, const style::TextStyle& style);

// The x-height and the advance of "0" of the face select_run_font picks
// first, as fractions of the font size: a registered face's own metrics, the
// standard fonts' published ones; half an em for a metric the face lacks.
style::FontUnitSizes font_unit_sizes(const font::FontRegistry* registry, const style::TextStyle& style);

// select_run_font's choice with the fallback names also as plain strings,
// and resolved against the registry once (the chain the registry's cutting
// and measuring take). Made once per paragraph or cell.
struct ResolvedRunFonts {
  RunFonts fonts;
  std::vector<std::string> fallback_names;
  font::FontChain chain;  // empty without a registry
  // The registry they were resolved against, for a holder that keeps this
  // record in its place (a paragraph); resolve_run_fonts leaves it null.
  std::shared_ptr<const font::FontRegistry> registry;
  // The width of one space in the style they were resolved for, when the
  // holder measured it up front: every paragraph of the style breaks its
  // lines with it, and would otherwise keep it in a width cache of its own.
  std::optional<canvas::Pt> space_width;
};
ResolvedRunFonts resolve_run_fonts(const font::FontRegistry* registry, const style::TextStyle& style);

// How far below the top of its line a line of text has its baseline: the
// font's ascent plus half the leading, the line height less the ascent and
// descent (negative when the line is shorter than the text), so the glyph
// box is centred in the line as CSS does. A face that is not registered is
// the standard Helvetica, whose ascender and descender are taken. Without a
// registry the baseline is one font size below the top.
canvas::Pt line_baseline(const font::FontRegistry* registry, const ResolvedRunFonts* fonts,
                         const style::TextStyle& style, canvas::Pt line_height);

// Whether a text is measured and drawn as fallback runs
// (FontRegistry::split_runs) rather than as one run in the primary: some
// character of it goes to another font than the primary.
bool needs_fallback_runs(const font::FontRegistry& registry, const ResolvedRunFonts& fonts, std::string_view text);

// Appends nothing when the requested name, the run's font and the primary
// are the same bytes; otherwise "font.requested_name" with the request and
// "font.fallback_reason" with "variant_resolution", "glyph_fallback",
// "unregistered_primary_fallback" or "unregistered_primary_glyph_fallback".
// A null registry finds no font.
void record_font_resolution(canvas::Canvas& canvas, const font::FontRegistry* registry,
                            std::string_view requested, std::string_view run_font,
                            std::string_view primary);

}  // namespace qv::layout
