#pragma once
// The CSS stage of a render call: joins the engine's asset CSS with the
// call's CSS, reconciles the author's @page size and margins with the
// engine's page geometry, builds the page templates the paginator fills and
// compiles the stylesheet. Runs once per call; every document of the call
// reads the result. Never fails.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/geometry.h"
#include "engine/settings.h"
#include "layout/paginate/paginator.h"
#include "style/cascade/stylesheet.h"

namespace qv::engine {

class Engine;

struct PreparedCss {
  style::CompiledStylesheet stylesheet;
  // In page order; page n uses template min(n, count).
  std::vector<layout::PageTemplate> page_templates;
};

// The call's CSS text: the call's CSS alone when there is no asset CSS, the
// asset CSS alone when the call's CSS is blank, otherwise the asset CSS, two
// line feeds and the call's CSS untouched.
std::string prepare_css_text(const Engine& engine, std::string_view css);
std::string prepare_css_text(std::string_view asset_css, std::string_view css);

// `doc_id` is written in the stage's records (null when absent).
PreparedCss prepare_css(const Engine& engine, std::string_view css, std::optional<std::uint64_t> doc_id);

// The frame inside the margins, computed on the thousandth grid; a width or
// height that would be negative is 0.
layout::Frame page_frame(canvas::Size page, const Margins& margins);

// One template per page number from 1 to the largest key of `page_margins`
// (at least one), each with the entry for its number or `defaults`; a single
// "Page1" with `defaults` when the map is empty.
std::vector<layout::PageTemplate> build_page_templates(canvas::Size page, const Margins& defaults,
                                                       const PageMarginMap& page_margins);

}  // namespace qv::engine
