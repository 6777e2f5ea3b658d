/*
 * Holds the built-in default style sheet as one block of CSS text and hands it out as a view. The
 * defaults build on each other through inheritance: html sets 16px, so an h1 whose parent keeps
 * that size gets 2em, or 32px. Tables, row groups, rows and cells are given display: block here,
 * so their display value alone does not tell them from other blocks. Presentational attributes are
 * covered by attribute selectors that list the accepted spellings one by one: align in lower and
 * upper case, dir also as Rtl and Ltr.
 */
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
/* The align attribute of blocks, rows and cells places their inline content (a table's own align is not read). */
div[align=left], div[align=LEFT], p[align=left], p[align=LEFT], h1[align=left], h1[align=LEFT],
h2[align=left], h2[align=LEFT], h3[align=left], h3[align=LEFT], h4[align=left], h4[align=LEFT],
h5[align=left], h5[align=LEFT], h6[align=left], h6[align=LEFT], caption[align=left],
caption[align=LEFT], thead[align=left], thead[align=LEFT], tbody[align=left], tbody[align=LEFT],
tfoot[align=left], tfoot[align=LEFT], tr[align=left], tr[align=LEFT], td[align=left],
td[align=LEFT], th[align=left], th[align=LEFT] { text-align: left; }
div[align=center], div[align=CENTER], p[align=center], p[align=CENTER], h1[align=center],
h1[align=CENTER], h2[align=center], h2[align=CENTER], h3[align=center], h3[align=CENTER],
h4[align=center], h4[align=CENTER], h5[align=center], h5[align=CENTER], h6[align=center],
h6[align=CENTER], caption[align=center], caption[align=CENTER], thead[align=center],
thead[align=CENTER], tbody[align=center], tbody[align=CENTER], tfoot[align=center],
tfoot[align=CENTER], tr[align=center], tr[align=CENTER], td[align=center], td[align=CENTER],
th[align=center], th[align=CENTER] { text-align: center; }
div[align=right], div[align=RIGHT], p[align=right], p[align=RIGHT], h1[align=right],
h1[align=RIGHT], h2[align=right], h2[align=RIGHT], h3[align=right], h3[align=RIGHT],
h4[align=right], h4[align=RIGHT], h5[align=right], h5[align=RIGHT], h6[align=right],
h6[align=RIGHT], caption[align=right], caption[align=RIGHT], thead[align=right],
thead[align=RIGHT], tbody[align=right], tbody[align=RIGHT], tfoot[align=right], tfoot[align=RIGHT],
tr[align=right], tr[align=RIGHT], td[align=right], td[align=RIGHT], th[align=right], th[align=RIGHT] { text-align: right; }
div[align=justify], div[align=JUSTIFY], p[align=justify], p[align=JUSTIFY], h1[align=justify],
h1[align=JUSTIFY], h2[align=justify], h2[align=JUSTIFY], h3[align=justify], h3[align=JUSTIFY],
h4[align=justify], h4[align=JUSTIFY], h5[align=justify], h5[align=JUSTIFY], h6[align=justify],
h6[align=JUSTIFY], caption[align=justify], caption[align=JUSTIFY], thead[align=justify],
thead[align=JUSTIFY], tbody[align=justify], tbody[align=JUSTIFY], tfoot[align=justify],
tfoot[align=JUSTIFY], tr[align=justify], tr[align=JUSTIFY], td[align=justify], td[align=JUSTIFY],
th[align=justify], th[align=JUSTIFY] { text-align: justify; }
/* The dir attribute sets the direction the element's text is ordered and aligned in (auto is read by the story builder). */
[dir=rtl], [dir=RTL], [dir=Rtl] { direction: rtl; }
[dir=ltr], [dir=LTR], [dir=Ltr] { direction: ltr; }
)css";

}  // namespace

// The view points at a string literal with static storage, so it stays valid for the whole run and
// callers need not copy it. Everything between the raw string delimiters is part of the CSS, its
// comments included: notes added there must use the CSS comment form, since a C++ line comment
// would become CSS text and spoil the rule after it. The text must also not contain the closing
// delimiter sequence. An element may match several rules: pre takes its white-space from one and
// its display from the long block list.
std::string_view user_agent_stylesheet() { return kUserAgentSheet; }

}  // namespace qv::style
