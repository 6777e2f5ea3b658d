/*
 * Builds a separate document holding one watermark per page of a source document, and holds the
 * text and form-naming helpers this needs. The page geometry is computed once per layer; each page
 * then gets its marked-content opening, a save/restore block that draws text, an HTML form or an
 * image about the page centre, and the matching closings. HTML forms are named from a hash of
 * their commands: nested forms are renamed first, then the outer form is named from the result.
 * Text is measured and drawn through the same choice of font runs, so that the centring fits what
 * is drawn.
 */
#include "engine/watermarks.h"

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "assets/resolution.h"
#include "canvas/debug_text.h"
#include "engine/fragment.h"
#include "image/probe.h"
#include "layout/paragraph/bidi.h"
#include "util/siphash.h"

namespace qv::engine {
namespace {

using canvas::Command;
using canvas::Pt;
namespace cmd = canvas::cmd;

// pi / 180 and the smallest angle worth a Rotate, both as single floats.
constexpr float kDegToRad = 0.017453292f;
constexpr float kMinAngle = 1.1920929e-7f;
constexpr float kImageBoxShare = 0.35f;
constexpr float kBodyShare = 0.85f;
// Largest x and y, in the unit of to_f32(), at which a rectangle still counts as starting in the
// page corner.
constexpr float kBodyCornerSlack = 20.0f;

// What does not depend on the page, computed once per layer.
struct Geometry {
  Pt width, height;
  Pt cx, cy;
  // The y handed to the text draw, chosen for an origin already moved to the page centre; see
  // geometry_of for the sum.
  Pt text_y;
  Pt fallback_w, fallback_h;
  float box_w = 0, box_h = 0;
  // Radians; empty means that no Rotate is emitted.
  std::optional<float> angle;
};

Geometry geometry_of(canvas::Size page, const Watermark& wm) {
  Geometry g;
  g.width = page.width;
  g.height = page.height;
  g.cx = page.width.div_int(2);
  g.cy = page.height.div_int(2);
  // Page height less half the font size: a height of 800 and a size of 48 give 800 + 24 - 48 =
  // 776.
  g.text_y = page.height.add(wm.font_size.div_int(2)).sub(wm.font_size);
  g.fallback_w = page.width.div_int(3);
  g.fallback_h = page.height.div_int(3);
  g.box_w = page.width.to_f32() * kImageBoxShare;
  g.box_h = page.height.to_f32() * kImageBoxShare;
  const float r = wm.rotation_deg * kDegToRad;
  if (std::fabs(r) > kMinAngle) g.angle = r;  // NaN compares false: no Rotate
  return g;
}

// The largest size within the image box keeping the aspect ratio, or the
// fallback when the source gives no readable pixel size.
std::pair<Pt, Pt> image_draw_size(const Geometry& g, const Watermark& wm, const assets::AssetBundle* bundle) {
  const assets::AssetResolution res = assets::resolve_image_source(bundle, wm.value);
  if (res.success && !res.bytes.empty()) {
    if (const auto size = image::probe_size(std::span<const std::uint8_t>(res.bytes))) {
      if (size->width != 0 && size->height != 0) {
        const auto w = static_cast<float>(size->width);
        const auto h = static_cast<float>(size->height);
        // Fit the width first, then switch to the height if that overflows. On a 600 x 800 page
        // the box is 210 x 280: a 1000 x 2000 image starts at 0.21, would be 420 high, and so
        // takes 0.14 and becomes 140 x 280. Images smaller than the box are enlarged by the same
        // rule.
        float s = g.box_w / w;
        if (h * s > g.box_h) s = g.box_h / h;
        return {Pt::from_f32(w * s), Pt::from_f32(h * s)};
      }
    }
  }
  // Reached when the source does not resolve, is empty, cannot be probed or reports a zero side,
  // which would otherwise be a divisor above.
  return {g.fallback_w, g.fallback_h};
}

}  // namespace

std::uint64_t hash_str(std::string_view text) {
  util::SipHasher13 hasher;
  const auto len = static_cast<std::uint64_t>(text.size());
  std::array<std::uint8_t, 8> prefix{};
  // The length goes in first, lowest byte first by shifting, so the bytes do not depend on the
  // host's byte order: 258 gives 2, 1 and six zeros.
  for (std::size_t i = 0; i < prefix.size(); ++i) prefix[i] = static_cast<std::uint8_t>(len >> (8 * i));
  hasher.write(std::span<const std::uint8_t>(prefix));
  hasher.write(text);
  return hasher.finish();
}

std::string hashed_form_id(std::string_view prefix, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::uint64_t h = hash_str(text);
  std::string id(prefix);
  // Highest four bits first, with leading zeros kept, so the suffix is always 16 digits: 0x1f ends
  // in "001f".
  for (int shift = 60; shift >= 0; shift -= 4) id += kHex[(h >> shift) & 0xF];
  return id;
}

namespace {

std::string hex16(std::uint64_t h) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  for (int shift = 60; shift >= 0; shift -= 4) s += kHex[(h >> shift) & 0xF];
  return s;
}

// Hashes the debug text of the commands, one per line. Form ids therefore depend on that text:
// changing its format changes the ids, and a detail it leaves out cannot tell two forms apart.
std::uint64_t hash_commands(const std::vector<Command>& commands) {
  std::string text;
  for (const Command& c : commands) {
    canvas::append_debug_text(text, c);
    text.push_back('\n');
  }
  return hash_str(text);
}

// Points draws of one command type at the new form names. A draw whose id is not in the map keeps
// it.
template <class Form>
void rename_draws(std::vector<Command>& commands, const std::map<std::string, std::string, std::less<>>& renamed) {
  for (Command& c : commands) {
    Form* f = c.get_if<Form>();
    if (f == nullptr) continue;
    const auto it = renamed.find(f->resource_id);
    if (it != renamed.end()) f->resource_id = it->second;
  }
}

// Renames the forms defined in one command list and the draws in that same list. The map is local
// to the list, so a nested list is handled with its own.
void key_forms_at_depth(std::vector<Command>& commands, std::size_t depth) {
  std::map<std::string, std::string, std::less<>> renamed;
  const auto rekey = [&](auto& form) {
    // Inner forms come first, so this form's hash is taken over commands that already carry their
    // new names. Forms at the depth limit are still renamed, but their contents are not entered.
    if (depth < canvas::kMaxFormNesting) key_forms_at_depth(form.commands, depth + 1);
    std::string id = form.resource_id.str() + "~" + hex16(hash_commands(form.commands));
    // The old id must be recorded before the next line overwrites it, since the draws still use
    // it.
    renamed[form.resource_id] = id;
    form.resource_id = std::move(id);
  };
  for (Command& c : commands) {
    if (auto* f = c.get_if<cmd::DefineForm>()) {
      rekey(*f);
    } else if (auto* g = c.get_if<cmd::DefineIsolatedForm>()) {
      rekey(*g);
    }
  }
  if (renamed.empty()) return;
  // Draws are renamed only after the whole list has been walked, so a draw is matched wherever its
  // definition stands in the list.
  rename_draws<cmd::DrawForm>(commands, renamed);
  rename_draws<cmd::DrawFilteredForm>(commands, renamed);
}

}  // namespace

// Call this once per list: a second pass would append another "~" and hash to names that already
// have one.
void key_forms_by_content(std::vector<Command>& commands) { key_forms_at_depth(commands, 0); }

// The size is part of the hashed text, so equal commands in forms of different sizes get different
// ids, while equal content and size give the same id on every page.
std::string content_form_id(std::string_view prefix, const std::vector<Command>& commands, Pt width, Pt height) {
  std::string text = canvas::debug_text(width) + "x" + canvas::debug_text(height) + "\n";
  for (const Command& c : commands) {
    canvas::append_debug_text(text, c);
    text.push_back('\n');
  }
  return std::string(prefix) + hex16(hash_str(text));
}

// True as soon as one page has a large enough rectangle near its corner. On a 600 x 800 page that
// means at least 510 x 680 with x and y no more than 20; negative offsets pass too. Only the
// page's own command list is searched, not the contents of forms, and colour is not considered.
bool has_full_page_body_background(const canvas::Document& document) {
  const float min_w = kBodyShare * document.page_size.width.to_f32();
  const float min_h = kBodyShare * document.page_size.height.to_f32();
  for (const canvas::Page& page : document.pages) {
    for (const Command& c : page.commands) {
      const auto* r = c.get_if<cmd::DrawRect>();
      if (r == nullptr) continue;
      if (r->width.to_f32() >= min_w && r->height.to_f32() >= min_h && r->x.to_f32() <= kBodyCornerSlack &&
          r->y.to_f32() <= kBodyCornerSlack) {
        return true;
      }
    }
  }
  return false;
}

canvas::Document build_watermark_layer(const canvas::Document& document, const Watermark& wm,
                                       const WatermarkInputs& in) {
  const Geometry g = geometry_of(document.page_size, wm);
  const std::size_t n_pages = document.pages.size();
  const auto page_count = static_cast<std::uint64_t>(n_pages);

  canvas::Document layer;
  layer.page_size = document.page_size;
  // Every source page gets a layer page at the same index.
  layer.pages.resize(n_pages);

  // Laid-out HTML by substituted text; only used without a glyph report.
  std::map<std::string, FragmentLayout, std::less<>> html_cache;

  for (std::size_t i = 0; i < n_pages; ++i) {
    const std::uint64_t n = i + 1;
    std::vector<Command>& out = layer.pages[i].commands;

    switch (wm.semantics) {
      case WatermarkSemantics::Visual:
        break;
      case WatermarkSemantics::Artifact:
        out.push_back(cmd::BeginArtifact{std::string("Watermark")});
        break;
      case WatermarkSemantics::Ocg:
        // Two levels are opened here, so the switch at the end of the loop must close two; the
        // artifact kind opens and closes one.
        out.push_back(cmd::BeginOptionalContent{"QVWM"});
        out.push_back(cmd::BeginArtifact{std::string("Watermark")});
        break;
    }

    switch (wm.kind) {
      case WatermarkKind::Text: {
        std::string text = substitute_page_placeholders(wm.value, n, page_count, in.page_data);
        // Measured after substitution, because page numbers change the width and so the centring.
        // Without a font registry the width is zero and the text starts at the centre.
        const Pt width = band_text_width(in.fonts.get(), wm.font_name, wm.font_size, text);
        if (in.glyph_report != nullptr && in.fonts) {
          in.fonts->glyph_report(wm.font_name, {}, text, *in.glyph_report);
        }
        out.push_back(cmd::SaveState{});
        out.push_back(cmd::SetOpacity{wm.opacity, wm.opacity});
        out.push_back(cmd::SetFillColor{wm.color});
        out.push_back(cmd::Translate{g.cx, g.cy});
        if (g.angle) out.push_back(cmd::Rotate{*g.angle});
        // append_band_text expects this font to be current already and emits a font change only
        // where a run differs.
        out.push_back(cmd::SetFontName{wm.font_name});
        out.push_back(cmd::SetFontSize{wm.font_size});
        append_band_text(out, in.fonts.get(), wm.font_name, wm.font_size, Pt().sub(width.div_int(2)), g.text_y,
                         std::move(text));
        out.push_back(cmd::RestoreState{});
        break;
      }
      case WatermarkKind::Html: {
        const std::string text = substitute_page_placeholders(wm.value, n, page_count, in.page_data);
        auto layout = [&](font::GlyphReport* report) {
          if (in.prepared == nullptr) return FragmentLayout{};
          return lay_out_html_fragment(text, *in.prepared, FragmentBox{document.page_size, document.page_size},
                                       in.fonts, in.assets, report, in.svg_form_xobjects, in.svg_raster_fallback,
                                       true, diag::DiagLog());
        };
        FragmentLayout content;
        if (in.glyph_report != nullptr) {
          // A report has to see the text of every page, so the cache is bypassed and each page is
          // laid out again.
          content = layout(in.glyph_report);
          key_forms_by_content(content.commands);
        } else {
          // Keyed by the substituted text: a value without placeholders is laid out once for all
          // pages, one with the page number once per page.
          auto it = html_cache.find(text);
          if (it == html_cache.end()) {
            FragmentLayout made = layout(nullptr);
            key_forms_by_content(made.commands);
            it = html_cache.emplace(text, std::move(made)).first;
          }
          // A copy, because the commands are moved into the form below while the cached layout
          // must stay whole for later pages.
          content = it->second;
        }
        // The fragment fills the page-sized form from its top; moving the
        // form down by half the height left over centres what it filled on
        // the page centre, about which the rotation turns.
        Pt spare = g.height.sub(content.used_height);
        // Content taller than the page stays at the top of the form instead of being shifted up.
        if (spare < Pt()) spare = Pt();
        // Each job's styling draws its own form (see key_forms_by_content).
        std::string id = content_form_id("wm-", content.commands, g.width, g.height);
        // The id was computed before this line because the commands are moved away here.
        out.push_back(cmd::DefineForm{id, g.width, g.height, std::move(content.commands)});
        out.push_back(cmd::SaveState{});
        out.push_back(cmd::SetOpacity{wm.opacity, wm.opacity});
        out.push_back(cmd::Translate{g.cx, g.cy});
        if (g.angle) out.push_back(cmd::Rotate{*g.angle});
        // On a page 800 high with 200 used, the spare height is 600 and y becomes 400 + 300 = 700.
        out.push_back(cmd::DrawForm{Pt().sub(g.cx), g.cy.add(spare.div_int(2)), g.width, g.height, std::move(id)});
        out.push_back(cmd::RestoreState{});
        break;
      }
      case WatermarkKind::Image: {
        // The value is a source, not a text: no placeholders.
        std::optional<std::string> uri = assets::resolve_image_source_uri(in.assets.get(), wm.value);
        std::string source = uri ? std::move(*uri) : wm.value;
        const auto [dw, dh] = image_draw_size(g, wm, in.assets.get());
        out.push_back(cmd::SaveState{});
        out.push_back(cmd::SetOpacity{wm.opacity, wm.opacity});
        out.push_back(cmd::Translate{g.cx, g.cy});
        if (g.angle) out.push_back(cmd::Rotate{*g.angle});
        // Comes after the rotation, so the image turns about the page centre and not about its own
        // corner.
        out.push_back(cmd::Translate{Pt().sub(dw.div_int(2)), Pt().sub(dh.div_int(2))});
        out.push_back(cmd::DrawImage{Pt(), g.height.sub(dh), dw, dh, std::move(source)});
        out.push_back(cmd::RestoreState{});
        break;
      }
    }

    switch (wm.semantics) {
      case WatermarkSemantics::Visual:
        break;
      case WatermarkSemantics::Artifact:
        out.push_back(cmd::EndMarkedContent{});
        break;
      case WatermarkSemantics::Ocg:
        out.push_back(cmd::EndMarkedContent{});
        out.push_back(cmd::EndMarkedContent{});
        break;
    }
  }
  return layer;
}

namespace {

// The font runs of a band text, or nothing when it is one string in its font.
std::optional<std::vector<layout::PlacedRun>> band_runs(const font::FontRegistry* fonts, const std::string& font_name,
                                                       Pt size, std::string_view text, Pt* width) {
  if (fonts == nullptr) return std::nullopt;
  const font::FontChain chain = fonts->make_chain(std::make_shared<const std::string>(font_name), {});
  // One plain string is enough only if the primary font draws every character and no bidirectional
  // reordering is needed.
  if (fonts->primary_draws_all(chain, text) && !layout::line_needs_bidi(text, false)) return std::nullopt;
  return layout::place_text_runs(*fonts, chain, size, text, width);
}

}  // namespace

void append_band_text(std::vector<canvas::Command>& out, const font::FontRegistry* fonts, const std::string& font_name,
                      Pt size, Pt x, Pt y, std::string text) {
  const std::optional<std::vector<layout::PlacedRun>> runs = band_runs(fonts, font_name, size, text, nullptr);
  if (!runs) {
    out.push_back(cmd::DrawString{x, y, std::move(text)});
    return;
  }
  const std::string* current = &font_name;
  for (const layout::PlacedRun& r : *runs) {
    if (*r.font != *current) out.push_back(cmd::SetFontName{*r.font});
    // Points into the runs, which live until the function returns.
    current = r.font.get();
    out.push_back(cmd::DrawString{x.add(r.x), y, r.text});
  }
  // Restores the caller's font, so that text drawn afterwards does not inherit a fallback font.
  if (*current != font_name) out.push_back(cmd::SetFontName{font_name});
}

Pt band_text_width(const font::FontRegistry* fonts, const std::string& font_name, Pt size, std::string_view text) {
  if (fonts == nullptr) return Pt();
  Pt width;
  // When there are no runs, the width has not been filled in, so the string is measured directly
  // in its own font.
  if (!band_runs(fonts, font_name, size, text, &width)) return fonts->measure_text(font_name, size, text);
  return width;
}

}  // namespace qv::engine
