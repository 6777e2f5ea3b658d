/*
 * Turns the engine's settings and a call's CSS text into the page templates and the compiled
 * stylesheet that layout reads. prepare_css drives the stage: it joins the texts, collects the
 * page rules from them, settles page size and margins, and only then builds the templates and the
 * stylesheet, because the stylesheet is compiled for the size of the first template. Size and
 * margins are settled separately by the same rule: a value set explicitly on the engine beats the
 * CSS, otherwise the CSS replaces the default. Lengths are handled in whole thousandths of a
 * point.
 */
#include "engine/css_stage.h"

#include <algorithm>
#include <utility>

#include "diag/perf.h"
#include "engine/engine.h"
#include "engine/record_format.h"
#include "layout/paragraph/font_selection.h"
#include "style/cascade/page_rules.h"
#include "util/utf8.h"

namespace qv::engine {
namespace {

using canvas::Pt;
using canvas::Size;

std::string doc_id_text(std::optional<std::uint64_t> doc_id) {
  return doc_id ? std::to_string(*doc_id) : std::string("null");
}

std::string pt_text(Pt p) { return record_number(p.to_f32()); }

void append_size(std::string& out, Size s) {
  out += "{\"w\":";
  out += pt_text(s.width);
  out += ",\"h\":";
  out += pt_text(s.height);
  out += '}';
}

bool is_blank(std::string_view text) { return util::trim_unicode_white_space(text).empty(); }

// The page length minus two margins on the thousandth grid, never negative.
Pt inner_length(Pt length, Pt a, Pt b) {
  // Widened to 128 bits so that extreme margins cannot overflow the subtraction. A length of 100
  // with margins of 60 and 50 comes to -10000 thousandths and so gives 0.
  const __int128 milli = __int128{length.to_milli()} - a.to_milli() - b.to_milli();
  if (milli <= 0) return Pt();
  return Pt::from_milli(milli);
}

}  // namespace

std::string prepare_css_text(std::string_view asset_css, std::string_view css) {
  // Tested before the blank check, so without asset CSS even a blank text is returned unchanged.
  if (asset_css.empty()) return std::string(css);
  if (is_blank(css)) return std::string(asset_css);
  std::string text;
  text.reserve(asset_css.size() + 2 + css.size());
  text += asset_css;
  text += "\n\n";
  text += css;
  return text;
}

std::string prepare_css_text(const Engine& engine, std::string_view css) {
  return prepare_css_text(engine.asset_css(), css);
}

// Only width and height are held at 0; with margins wider than the page, x and y still carry the
// full left and top margin.
layout::Frame page_frame(Size page, const Margins& margins) {
  layout::Frame frame;
  frame.x = Pt::from_milli(margins.left.to_milli());
  frame.y = Pt::from_milli(margins.top.to_milli());
  frame.width = inner_length(page.width, margins.left, margins.right);
  frame.height = inner_length(page.height, margins.top, margins.bottom);
  return frame;
}

std::vector<layout::PageTemplate> build_page_templates(Size page, const Margins& defaults,
                                                       const PageMarginMap& page_margins) {
  auto make = [&](std::uint64_t n, const Margins& m) {
    layout::PageTemplate t;
    t.name = "Page" + std::to_string(n);
    t.frames.push_back(page_frame(page, m));
    t.page_width = page.width;
    t.page_height = page.height;
    return t;
  };
  std::vector<layout::PageTemplate> templates;
  if (page_margins.empty()) {
    templates.push_back(make(1, defaults));
    return templates;
  }
  // Built engines refuse keys above kMaxPageMarginKey; the bound is applied
  // again here so that no map can make this loop exhaust memory. A map whose
  // only key is 0 still gives one template, so pagination always has one.
  const std::uint64_t last = std::clamp<std::uint64_t>(page_margins.rbegin()->first, 1, kMaxPageMarginKey);
  // The map is ordered, so its last key is the largest. Keys 1 and 3 give three templates, the
  // second with the default margins.
  templates.reserve(static_cast<std::size_t>(last));
  for (std::uint64_t n = 1; n <= last; ++n) {
    auto it = page_margins.find(n);
    templates.push_back(make(n, it != page_margins.end() ? it->second : defaults));
  }
  return templates;
}

PreparedCss prepare_css(const Engine& engine, std::string_view css, std::optional<std::uint64_t> doc_id) {
  const diag::Stopwatch timer;
  const std::string text = prepare_css_text(engine, css);
  // A copy, because margins from the CSS may empty it for this call while the engine's own map
  // stays as it is.
  PageMarginMap page_margins = engine.page_margins();
  const diag::DiagLog& debug_log = engine.debug_log();
  const diag::DiagLog& perf_log = engine.perf_log();

  const style::PageCssOverrides overrides = style::collect_page_rules(text, debug_log, engine.page_size());

  Size page = engine.page_size();
  if (overrides.size) {
    // The engine's size stays in force here, and the record of the ignored CSS size is written
    // even when both sizes are equal.
    if (engine.page_size_explicit()) {
      if (debug_log) {
        std::string rec = "{\"type\":\"jit.known_loss\",\"doc_id\":";
        rec += doc_id_text(doc_id);
        rec += ",\"code\":\"PAGE_SIZE_OVERRIDDEN\",\"runtime\":";
        append_size(rec, engine.page_size());
        rec += ",\"css\":";
        append_size(rec, *overrides.size);
        rec += '}';
        debug_log.write_line(rec);
        debug_log.add_count("jit.known_loss.page_size_overridden", 1);
      }
    } else {
      page = *overrides.size;
    }
  }

  Margins margins = engine.margins();
  const bool margin_present = overrides.margin_top || overrides.margin_right || overrides.margin_bottom ||
                              overrides.margin_left;
  // One side given in the CSS is enough to get here. With explicit engine margins all CSS sides
  // are ignored; otherwise the given sides replace the engine's and the rest stay: margins of 36
  // all round and a CSS top margin of 72 give 72 at the top and 36 elsewhere.
  if (margin_present) {
    if (engine.margins_explicit()) {
      debug_log.add_count("jit.page_margin.css_overridden", 1);
    } else {
      // Entries for single pages win over the defaults in build_page_templates, so they have to go
      // or the CSS margins would not show on those pages.
      page_margins.clear();
      if (overrides.margin_top) margins.top = *overrides.margin_top;
      if (overrides.margin_right) margins.right = *overrides.margin_right;
      if (overrides.margin_bottom) margins.bottom = *overrides.margin_bottom;
      if (overrides.margin_left) margins.left = *overrides.margin_left;
    }
  }

  // Written after size and margins are settled, so it shows the values in force. Margins for
  // single pages are not part of it.
  if (debug_log) {
    std::string rec = "{\"type\":\"jit.page_setup\",\"doc_id\":";
    rec += doc_id_text(doc_id);
    rec += ",\"page_size\":";
    append_size(rec, page);
    rec += ",\"margins\":{\"top\":";
    rec += pt_text(margins.top);
    rec += ",\"right\":";
    rec += pt_text(margins.right);
    rec += ",\"bottom\":";
    rec += pt_text(margins.bottom);
    rec += ",\"left\":";
    rec += pt_text(margins.left);
    rec += "},\"css\":{\"size_present\":";
    rec += record_bool(overrides.size.has_value());
    rec += ",\"margin_present\":";
    rec += record_bool(margin_present);
    rec += "}}";
    debug_log.write_line(rec);
  }

  PreparedCss prepared;
  prepared.page_templates = build_page_templates(page, margins, page_margins);
  // front() is valid because build_page_templates returns at least one template.
  const layout::PageTemplate& first = prepared.page_templates.front();
  prepared.stylesheet = style::build_stylesheet(text, debug_log, Size{first.page_width, first.page_height});
  // The callback holds its own copy of the registry pointer and no reference to the engine or to
  // this function's locals, as it is called after this function has returned.
  prepared.stylesheet.font_units = [fonts = engine.font_registry()](const style::ComputedStyle& style) {
    return layout::font_unit_sizes(fonts.get(), style.text_style());
  };

  if (debug_log) {
    std::string rec = "{\"type\":\"jit.css\",\"doc_id\":";
    rec += doc_id_text(doc_id);
    rec += ",\"css_ms\":";
    rec += record_number(timer.elapsed_ms());
    rec += ",\"bytes\":";
    rec += std::to_string(text.size());
    rec += '}';
    debug_log.write_line(rec);
  }
  if (perf_log) {
    perf_log.perf_span("css.parse", doc_id, timer.elapsed_ms());
    perf_log.perf_counts("css.parse", doc_id, {{"bytes", static_cast<std::uint64_t>(text.size())}});
  }
  return prepared;
}

}  // namespace qv::engine
