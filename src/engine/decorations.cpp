/*
 * Draws what surrounds the body of a document, that is watermark, header and footer, as layers
 * with one page of commands per document page. paint_page_canvas fills one shared overlay in the
 * order watermark, header, footer, so the later ones are drawn over the earlier; a background
 * watermark normally gets a layer of its own. The band functions pick a text by page number, fill
 * in its placeholders and append drawing commands. For tagged files the commands a band added are
 * found by comparing each page's command count before and after, so a band may only append. The
 * last two functions merge a finished layer into a document's pages, above or below what is there.
 */
#include "engine/decorations.h"

#include <algorithm>
#include <cassert>
#include <map>
#include <string_view>
#include <utility>

#include "engine/css_stage.h"
#include "engine/engine.h"
#include "engine/fragment.h"
#include "engine/watermarks.h"
#include "pdf/options.h"
#include "html/story/story.h"

namespace qv::engine {
namespace {

using canvas::Command;
using canvas::Pt;
namespace cmd = canvas::cmd;

const std::optional<std::string> kNoText;

// One band text of an HTML header band, as configured (before substitution).
struct HtmlBandEntry {
  // No placeholder that can change the layout, and no glyph report: laid
  // out once, then only its drawn texts are substituted per page.
  bool is_static = false;
  std::vector<Command> static_commands;
  // Finished content, with placeholders filled in and form ids set, so pages whose text comes out
  // the same share one layout.
  std::map<std::uint64_t, std::vector<Command>> by_hash;  // hash_str of the substituted text
};

using HtmlBandCache = std::map<std::string, HtmlBandEntry, std::less<>>;

// Builds a new list and leaves the input alone, since the same laid out commands serve for every
// page. Forms are followed by recursion down to canvas::kMaxFormNesting levels; deeper ones are
// copied as they are, which bounds the stack use.
std::vector<Command> substitute_at_depth(const std::vector<Command>& commands, std::uint64_t page,
                                         std::uint64_t page_count, const PageData* page_data,
                                         std::size_t depth) {
  std::vector<Command> out;
  out.reserve(commands.size());
  for (const Command& c : commands) {
    if (const auto* s = c.get_if<cmd::DrawString>()) {
      // The position stays the same: a text that gets longer or shorter is not laid out again.
      out.push_back(cmd::DrawString{s->x, s->y, substitute_page_placeholders(s->text, page, page_count, page_data)});
    } else if (const auto* f = c.get_if<cmd::DefineForm>(); f != nullptr && depth < canvas::kMaxFormNesting) {
      out.push_back(cmd::DefineForm{f->resource_id, f->width, f->height,
                                    substitute_at_depth(f->commands, page, page_count, page_data, depth + 1)});
    } else if (const auto* g = c.get_if<cmd::DefineIsolatedForm>(); g != nullptr && depth < canvas::kMaxFormNesting) {
      out.push_back(cmd::DefineIsolatedForm{g->resource_id, g->width, g->height,
                                            substitute_at_depth(g->commands, page, page_count, page_data, depth + 1)});
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void add_text_band(std::vector<canvas::Page>& overlay, const TextBand& band, bool is_footer, Pt page_height,
                   const font::FontRegistry* fonts, const PageData* page_data, font::GlyphReport* glyph_report) {
  const auto page_count = static_cast<std::uint64_t>(overlay.size());
  Pt y = band.y;
  if (is_footer) {
    // A footer's y is a distance from the bottom edge and is turned into one from the top, less
    // the font size. On a page 842 high, y 30 and font size 10 give 802. A result above the top
    // edge becomes 0.
    y = page_height.sub(band.y).sub(band.font_size);
    if (y <= Pt()) y = Pt();
  }
  for (std::size_t i = 0; i < overlay.size(); ++i) {
    const std::uint64_t n = i + 1;
    const std::optional<std::string>& chosen = is_footer ? footer_band_text(band.first, band.each, band.last, n, page_count)
                                                         : header_band_text(band.first, band.each, band.last, n, page_count);
    if (!chosen) continue;
    std::string text = substitute_page_placeholders(*chosen, n, page_count, page_data);
    // Reported after the substitution, because the characters that are drawn are the ones that
    // need glyphs.
    if (glyph_report != nullptr && fonts != nullptr) fonts->glyph_report(band.font_name, {}, text, *glyph_report);
    std::vector<Command>& out = overlay[i].commands;
    out.push_back(cmd::SetFillColor{band.color});
    out.push_back(cmd::SetFontName{band.font_name});
    out.push_back(cmd::SetFontSize{band.font_size});
    append_band_text(out, fonts, band.font_name, band.font_size, band.x, y, std::move(text));
  }
}

// Lays out as seldom as it can. A static text is laid out once and its copies are filled in per
// page; another text is laid out once for each different result of the substitution; with a glyph
// report every page that has a text is laid out, so that the report sees them all.
void add_html_band(std::vector<canvas::Page>& overlay, const HtmlBand& band, const Engine& engine,
                   canvas::Size page_size, const PreparedCss& prepared, const PageData* page_data,
                   font::GlyphReport* glyph_report) {
  const auto page_count = static_cast<std::uint64_t>(overlay.size());
  const FragmentBox box{page_size, canvas::Size{band.width, band.height}};
  auto layout = [&](std::string_view text, font::GlyphReport* report) {
    return wrap_html_fragment(text, prepared, box, engine.font_registry(), engine.assets(), report,
                              engine.svg_form_xobjects(), engine.svg_raster_fallback(), false, engine.perf_log());
  };
  HtmlBandCache cache;
  for (std::size_t i = 0; i < overlay.size(); ++i) {
    const std::uint64_t n = i + 1;
    const std::optional<std::string>& chosen = header_band_text(band.first, band.each, band.last, n, page_count);
    if (!chosen) continue;
    const std::string text = substitute_page_placeholders(*chosen, n, page_count, page_data);

    // Keyed by the configured text, not by the page's, so a band has at most one entry each for
    // its first, each and last text.
    auto entry_it = cache.find(*chosen);
    if (entry_it == cache.end()) {
      HtmlBandEntry entry;
      entry.is_static = glyph_report == nullptr && !html::html_has_page_placeholders(*chosen);
      // Laid out with the placeholders still in it; they are filled in later by
      // substitute_command_placeholders.
      if (entry.is_static) entry.static_commands = layout(*chosen, nullptr);
      entry_it = cache.emplace(*chosen, std::move(entry)).first;
    }
    HtmlBandEntry& entry = entry_it->second;

    // Taken from the substituted text: one that shows the page number differs on each page, while
    // one without placeholders hits the stored content from its second page on.
    const std::uint64_t h = hash_str(text);
    // Forms take ids from their content: a static layout substituted per
    // page, and each job's styling in a batch, draw differently under ids
    // that would otherwise repeat.
    std::vector<Command> content;
    if (glyph_report != nullptr) {
      content = layout(text, glyph_report);
      key_forms_by_content(content);
    } else if (auto hit = entry.by_hash.find(h); hit != entry.by_hash.end()) {
      content = hit->second;
    } else {
      std::vector<Command> made = entry.is_static
                                      ? substitute_command_placeholders(entry.static_commands, n, page_count, page_data)
                                      : layout(text, nullptr);
      key_forms_by_content(made);
      // Copied, because the original goes into the cache and this page's copy is moved into its
      // form.
      content = made;
      entry.by_hash.emplace(h, std::move(made));
    }

    // Must be computed before `content` is moved into the form below.
    std::string id = content_form_id("hdr-", content, band.width, band.height);
    std::vector<Command>& out = overlay[i].commands;
    out.push_back(cmd::DefineForm{id, band.width, band.height, std::move(content)});
    // Saving and restoring the state keeps the shift and the clip from reaching later commands on
    // the page, such as the footer.
    out.push_back(cmd::SaveState{});
    // Translate works upwards in the page's bottom-up space; the band's y
    // is measured down from the top edge.
    out.push_back(cmd::Translate{band.x, Pt().sub(band.y)});
    // Comes after the shift, so the rectangle is in the band's own coordinates and cuts off
    // whatever runs over its width and height.
    out.push_back(cmd::ClipRect{Pt(), Pt(), band.width, band.height});
    out.push_back(cmd::DrawForm{Pt(), Pt(), band.width, band.height, std::move(id)});
    out.push_back(cmd::RestoreState{});
  }
}

// The size of every overlay page before a band is added.
std::vector<std::size_t> page_sizes(const std::vector<canvas::Page>& pages) {
  std::vector<std::size_t> sizes;
  sizes.reserve(pages.size());
  for (const canvas::Page& p : pages) sizes.push_back(p.commands.size());
  return sizes;
}

// Wraps what a band added to each page (from `before` on) as an artifact of
// that subtype (pagination for headers and footers): bands and watermarks
// repeat on every page and belong to no structure element.
void mark_band_artifact(std::vector<canvas::Page>& pages, const std::vector<std::size_t>& before,
                        std::string_view subtype) {
  for (std::size_t i = 0; i < pages.size() && i < before.size(); ++i) {
    std::vector<Command>& out = pages[i].commands;
    // A page the band skipped gets no marks, which avoids an empty artifact.
    if (out.size() <= before[i]) continue;
    // With 5 commands before and 3 added, the begin mark goes to index 5, the added commands move
    // to 6 to 8 and the end mark lands at 9.
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(before[i]), cmd::BeginArtifact{std::string(subtype)});
    out.push_back(cmd::EndMarkedContent{});
  }
}

}  // namespace

// A first page without a text of its own stays without a header: with only `each` set, a document
// of three pages has it on pages 2 and 3, and a single page has none. The result refers to one of
// the arguments, so these must outlive it.
const std::optional<std::string>& header_band_text(const std::optional<std::string>& first,
                                                   const std::optional<std::string>& each,
                                                   const std::optional<std::string>& last, std::uint64_t page,
                                                   std::uint64_t page_count) {
  if (page_count <= 1) return first ? first : last;
  if (page == 1) return first;
  if (page < page_count) return each;
  return last ? last : each;
}

// Falls back more readily than the header: with only `each` set, every page has the footer, a
// single page too. A single page counts as the last one first, so `last` wins over `first`. The
// result refers to one of the arguments here as well.
const std::optional<std::string>& footer_band_text(const std::optional<std::string>& first,
                                                   const std::optional<std::string>& each,
                                                   const std::optional<std::string>& last, std::uint64_t page,
                                                   std::uint64_t page_count) {
  if (page_count <= 1) return last ? last : first ? first : each;
  if (page == 1) return first ? first : each;
  if (page < page_count) return each;
  return last ? last : each;
}

std::vector<Command> substitute_command_placeholders(const std::vector<Command>& commands, std::uint64_t page,
                                                     std::uint64_t page_count, const PageData* page_data) {
  return substitute_at_depth(commands, page, page_count, page_data, 0);
}

// Leaves the document itself unchanged and returns the layers for the caller to merge or plan. A
// layer that nothing asked for stays absent, which is not the same as a layer with empty pages.
DecorationLayers paint_page_canvas(const Engine& engine, const canvas::Document& document,
                                   const PreparedCss& prepared, const PageData* page_data,
                                   font::GlyphReport* glyph_report) {
  DecorationLayers layers;
  canvas::Document overlay;
  overlay.page_size = document.page_size;
  // One overlay page per document page from the start: the bands take both the page number and the
  // page count from this list.
  overlay.pages.resize(document.pages.size());
  bool overlay_used = false;

  // Only tagged files mark the bands; elsewhere the bytes stay as they were.
  const bool mark_bands = pdf::is_tagged(engine.pdf_options().pdf_profile);
  const std::optional<Watermark>& watermark = engine.watermark();
  // A watermark drawn without marks of its own is still decoration in a
  // tagged file: the PDF writer leaves unmarked text untagged, not hidden.
  const auto marked_watermark = [&](canvas::Document layer) {
    if (mark_bands && watermark->semantics == WatermarkSemantics::Visual) {
      // Counts of 0 make the artifact span everything on each page, as the layer holds nothing but
      // the watermark.
      const std::vector<std::size_t> none(layer.pages.size(), 0);
      mark_band_artifact(layer.pages, none, "Watermark");
    }
    return layer;
  };
  if (watermark) {
    const WatermarkInputs inputs{&prepared,          page_data,
                                 glyph_report,       engine.font_registry(),
                                 engine.assets(),    engine.svg_form_xobjects(),
                                 engine.svg_raster_fallback()};
    const bool on_background = watermark->layer == WatermarkLayer::Background;
    // A body that paints the full page would cover a watermark beneath it, so in that case the
    // watermark moves to the overlay.
    const bool moved = on_background && has_full_page_body_background(document);
    if (!on_background || moved) {
      const canvas::Document layer = marked_watermark(build_watermark_layer(document, *watermark, inputs));
      append_layer_commands(overlay.pages, layer.pages);
      overlay_used = true;
      if (moved && engine.debug_log()) {
        engine.debug_log().write_line(
            R"({"type":"jit.watermark","layer":"background","fallback":"overlay","reason":"body_background"})");
      }
    } else {
      layers.background = marked_watermark(build_watermark_layer(document, *watermark, inputs));
    }
  }

  const font::FontRegistry* fonts = engine.font_registry().get();
  std::vector<std::size_t> before;
  // Counted after the watermark has been added, so that its commands stay outside the header's
  // artifact.
  if (mark_bands) before = page_sizes(overlay.pages);
  // The HTML header takes precedence; a text header is not drawn beside it.
  if (engine.header_html()) {
    add_html_band(overlay.pages, *engine.header_html(), engine, document.page_size, prepared, page_data,
                  glyph_report);
    overlay_used = true;
  } else if (engine.header()) {
    add_text_band(overlay.pages, *engine.header(), false, document.page_size.height, fonts, page_data,
                  glyph_report);
    overlay_used = true;
  }
  if (mark_bands) {
    mark_band_artifact(overlay.pages, before, "Header");
    // Counted again because both the header and its marks have lengthened the pages; with the old
    // counts the footer's artifact would start in front of the header.
    before = page_sizes(overlay.pages);
  }
  if (engine.footer()) {
    add_text_band(overlay.pages, *engine.footer(), true, document.page_size.height, fonts, page_data,
                  glyph_report);
    overlay_used = true;
  }
  if (mark_bands) mark_band_artifact(overlay.pages, before, "Footer");

  if (overlay_used) layers.overlay = std::move(overlay);
  return layers;
}

// Puts the layer after the page's own commands, so it is drawn on top. `layer` must not be the
// same vector as `pages`, since a vector cannot insert a range of its own elements.
void append_layer_commands(std::vector<canvas::Page>& pages, const std::vector<canvas::Page>& layer) {
  assert(pages.size() == layer.size() && "a decoration layer has one page per page");
  // With assertions compiled out, lists of different length are merged only as far as the shorter
  // one goes.
  const std::size_t n = std::min(pages.size(), layer.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto& extra = layer[i].commands;
    if (extra.empty()) continue;
    pages[i].commands.insert(pages[i].commands.end(), extra.begin(), extra.end());
  }
}

// The counterpart for layers beneath the body: commands at the front are drawn first, and the
// layer's own order is kept. Here too the two vectors must be different ones.
void prepend_layer_commands(std::vector<canvas::Page>& pages, const std::vector<canvas::Page>& layer) {
  assert(pages.size() == layer.size() && "a decoration layer has one page per page");
  const std::size_t n = std::min(pages.size(), layer.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto& extra = layer[i].commands;
    if (extra.empty()) continue;
    pages[i].commands.insert(pages[i].commands.begin(), extra.begin(), extra.end());
  }
}

}  // namespace qv::engine
