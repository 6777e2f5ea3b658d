#include <string_view>

#include "style/cascade/stylesheet.h"

namespace qv::style {

namespace {

// Parsed like author CSS on every build. Kept free of at-rules, !important,
// layers and positional or sibling selectors, so that it costs the cascade
// no snapshots and the sheet flags stay off for documents without them.
constexpr std::string_view kUserAgentSheet = R"css(/* Built-in defaults: the type scale of headings, preformatted text and
   the display of the elements the story builder knows how to lay out.
   The text defaults sit on the root, so that what an author sets on html
   reaches body by inheritance. */
html { font-size: 16px; line-height: 1.2; color: #000; }
h1 { font-size: 2em; }
h2 { font-size: 1.5em; }
h3 { font-size: 1.17em; }
h4 { font-size: 1em; }
h5 { font-size: 0.83em; }
h6 { font-size: 0.67em; }
pre { white-space: pre; }
code, kbd, samp, tt { white-space: pre; }
span, a, em, strong, i, b, u, small, label { display: inline; }
svg { display: inline-block; }
img { display: inline-block; }
div, p, section, article, header, footer, aside, nav, main, blockquote,
h1, h2, h3, h4, h5, h6, ul, ol, dl, dt, dd, li, table, thead, tbody, tfoot,
tr, td, th, pre, hr, form, fieldset, legend, address, figure, figcaption, center,
details, summary, dialog, hgroup, menu, search, optgroup { display: block; }
/* Tables and their header groups are kept whole on one page wherever that page leaves them some room. */
table { break-inside: avoid; }
thead { break-inside: avoid; }
hr { border-top: 1px solid gray; margin: 0.5em 0; }
)css";

}  // namespace

std::string_view user_agent_stylesheet() { return kUserAgentSheet; }

}  // namespace qv::style
