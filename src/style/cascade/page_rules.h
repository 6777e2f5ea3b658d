#pragma once
// What plain @page rules say about the page box: its size and its four
// margins, gathered for the render pipeline before layout. The element
// cascade never sees @page rules.
//
// Only @page rules at the top level or inside @media rules that match the
// page are read; @supports, @layer, @container and the rest are not looked
// into. Margin boxes (@top-center ...) are not read. Later declarations
// replace earlier ones, across rules too, whatever their importance.

#include <optional>
#include <string_view>

#include "canvas/geometry.h"
#include "css/rule.h"
#include "diag/diag_log.h"

namespace qv::style {

// Every field starts absent; an absent field leaves the pipeline's own
// setting alone.
struct PageCssOverrides {
  std::optional<canvas::Size> size;
  std::optional<canvas::Pt> margin_top;
  std::optional<canvas::Pt> margin_right;
  std::optional<canvas::Pt> margin_bottom;
  std::optional<canvas::Pt> margin_left;

  friend bool operator==(const PageCssOverrides&, const PageCssOverrides&) = default;
};

// The author CSS text, parsed here once more (without the log, so the
// stylesheet build's own parse is the one that counts dropped rules). An
// empty text gives an empty record. `page_size` is the pipeline's page, the
// environment of @media (0 by 0 when absent, which lets every @media rule
// apply); the print preference is taken from the sheet. With a log the
// @media evaluations add to the css.media.* counters.
PageCssOverrides collect_page_rules(std::string_view css, const diag::DiagLog& log,
                                    std::optional<canvas::Size> page_size);
// The same over a sheet the pipeline has already parsed.
PageCssOverrides collect_page_rules(const css::Stylesheet& sheet, const diag::DiagLog& log,
                                    std::optional<canvas::Size> page_size);

// The walk over one rule list in source order. Nesting deeper than the
// syntax layer's cap is not read.
void collect_page_rules_in(const css::RuleList& rules, PageCssOverrides& overrides,
                           canvas::Pt width, canvas::Pt height, bool prefer_print,
                           const diag::DiagLog& log);

// One declaration of an applicable @page rule: margin-top, -right, -bottom,
// -left, margin and size; everything else (logical margins included) is
// ignored. A margin that is no absolute length (auto, a percentage, em)
// makes its field absent again; a size that does not parse changes nothing.
// `base` is the page a lone orientation turns (A4 when absent).
void apply_page_descriptor(const css::Declaration& declaration, PageCssOverrides& overrides,
                           std::optional<canvas::Size> base = std::nullopt);

// An absolute length in points; nothing for anything else.
std::optional<canvas::Pt> parse_page_margin(std::string_view text);

// One to four pieces in CSS box order (top, right, bottom, left; fewer
// repeat as usual; pieces beyond four are ignored). Every piece takes its
// position, so a piece that is no absolute length leaves its sides absent,
// as in the typed shorthand. An empty text changes nothing.
void parse_page_margin_shorthand(std::string_view text, PageCssOverrides& overrides);

// Two absolute lengths (width, height) or one page-size name (a5, a4, a3,
// letter, legal, ledger, tabloid; any letter case), optionally with
// portrait or landscape anywhere among them; commas and line breaks count
// as white space. An orientation alone turns `base` (A4 when absent) to
// it. Nothing for anything else (a lone length, three lengths).
std::optional<canvas::Size> parse_page_size(std::string_view text,
                                            std::optional<canvas::Size> base = std::nullopt);

}  // namespace qv::style
