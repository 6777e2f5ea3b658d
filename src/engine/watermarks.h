#pragma once
// The page watermark: its commands on every page (text, HTML fragment or
// image, centred on the page and turned about the centre, with its own
// opacity and marking), the test that moves a background watermark onto the
// overlay, and the fixed-key string hash behind form ids.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset.h"
#include "canvas/command.h"
#include "engine/page_data.h"
#include "engine/settings.h"
#include "font/font_registry.h"

namespace qv::engine {

struct PreparedCss;

// SipHash-1-3 with keys 0 over the length (8 bytes, little-endian) followed by
// the bytes: equal texts give equal values in every call and every process.
std::uint64_t hash_str(std::string_view text);

// `prefix` followed by hash_str(text) as 16 lower-case hex digits.
std::string hashed_form_id(std::string_view prefix, std::string_view text);

// Gives every form defined in `commands` (nested ones too) an id that also
// names its content, and renames its draws to match: a band or watermark laid
// out once and substituted per page, or drawn with each batch job's styling,
// keeps ids that otherwise name different drawings, and the PDF writer
// defines a form once per id. Equal content keeps equal ids.
void key_forms_by_content(std::vector<canvas::Command>& commands);

// `prefix` followed by a hash of the drawn content (its commands, nested
// forms included, and the form size) as 16 lower-case hex digits.
std::string content_form_id(std::string_view prefix, const std::vector<canvas::Command>& commands,
                            canvas::Pt width, canvas::Pt height);

// True when some top-level DrawRect of some page starts within 20 pt of the
// top-left corner and covers at least 85 % of the page width and height
// (single-precision comparisons). Colour, clip and transform are not looked at.
bool has_full_page_body_background(const canvas::Document& document);

struct WatermarkInputs {
  const PreparedCss* prepared = nullptr;  // needed for HTML watermarks
  const PageData* page_data = nullptr;
  font::GlyphReport* glyph_report = nullptr;  // only when the call reports glyphs
  std::shared_ptr<const font::FontRegistry> fonts;
  std::shared_ptr<const assets::AssetBundle> assets;
  bool svg_form_xobjects = false;
  bool svg_raster_fallback = true;
};

// One page of watermark commands per page of `document`, same page size.
// Never fails: unresolved images take a third of each page side, text no
// font covers is still drawn. An HTML fragment is laid out once per distinct
// substituted text when no glyph report is collected, and on every page when
// one is (so its characters are reported page by page).
canvas::Document build_watermark_layer(const canvas::Document& document, const Watermark& watermark,
                                       const WatermarkInputs& inputs);

// Appends the commands that set a one-line text (a header, a footer, a
// watermark) at (x, y) in `font_name` with `size` already set: one string
// when that font draws every character and nothing needs reordering, else
// the text's font runs (stand-in faces included) in drawing order, the
// font set back to `font_name` after them.
void append_band_text(std::vector<canvas::Command>& out, const font::FontRegistry* fonts,
                      const std::string& font_name, canvas::Pt size, canvas::Pt x, canvas::Pt y, std::string text);
// The advance of such a text as append_band_text places it.
canvas::Pt band_text_width(const font::FontRegistry* fonts, const std::string& font_name, canvas::Pt size,
                           std::string_view text);

}  // namespace qv::engine
