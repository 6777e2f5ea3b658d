#pragma once
// Laying declared records over an element's computed style, undoing
// revert-layer declarations from the layer snapshot, finishing borders, and
// the container facts an element offers the @container rules of its
// descendants.
//
// Every operation here changes only the style (or element entry) it is
// given; none keeps state, logs or fails.

#include <cstdint>

#include "style/cascade/match_element.h"
#include "style/cascade/registrations.h"
#include "style/record/computed_style.h"
#include "style/record/declared_style.h"
#include "style/record/revert_flags.h"
#include "style/resolve/box_deferred.h"
#include "style/resolve/unit_lengths.h"

namespace qv::style {

// Applies one declared record (a rule's normal or important declarations,
// a style attribute, the :root records) onto `target`, in the fixed step
// order later steps rely on: font size and line height, colour, the other
// inherited text properties, quotes before content, direction and writing
// mode before the logical sides, the box and effect properties, then the
// custom properties (checked against `registered`) and the box shorthands
// that reference them. A property the record does not set is left alone.
//
// `parent` is the parent's computed style (for the document root, its
// starting style); parent_font_size, parent_line_height and root_font_size
// are that style's font_size, line_height and root_font_size. Only the
// element's attributes are read (content: attr()). The viewport sides feed
// viewport units of font sizes (0 without a page size).
void cascade_from(ComputedStyle& target, const DeclaredStyle& declared, const PropertyRegistrations& registered,
                  const ComputedStyle& parent, Pt parent_font_size, const LineHeight& parent_line_height,
                  Pt root_font_size, const MatchElement& element, Pt viewport_width, Pt viewport_height);

// The steps of cascade_from as bits. A step reads only its own group of the
// record's fields and changes nothing while they are all not set, so a
// record needs just the steps of the groups it declares. Records are large
// and most declare a few properties: skipping the other groups spares
// reading most of the record for every element it styles.
using RecordSteps = std::uint32_t;
inline constexpr RecordSteps kEveryRecordStep = ~RecordSteps{0};

// The steps `declared` needs; worked out once per record (the stylesheet
// keeps it beside each compiled rule).
RecordSteps record_steps(const DeclaredStyle& declared);

// The step of letter- and word-spacing: a record whose steps lack it
// declares neither.
inline constexpr RecordSteps kSpacingRecordStep = RecordSteps{1} << 13;

// cascade_from running only `steps`, which must cover record_steps of this
// very record (kEveryRecordStep always does): the result is the same.
// `font_units` gives the face of spacings in ex and ch (the style's as the
// record applies); without one both are half an em.
void cascade_from(ComputedStyle& target, const DeclaredStyle& declared, const PropertyRegistrations& registered,
                  const ComputedStyle& parent, Pt parent_font_size, const LineHeight& parent_line_height,
                  Pt root_font_size, const MatchElement& element, Pt viewport_width, Pt viewport_height,
                  RecordSteps steps, const FontUnitSource* font_units = nullptr);

// Copies every property the rule declared revert-layer for back from the
// layer snapshot. A rule without flags costs one test of the flag bytes and
// changes nothing; a reverted border width or style runs
// zero_hidden_border_widths afterwards.
void restore_reverted(ComputedStyle& style, const RevertFlags& flags, const ComputedStyle& snapshot);

// The inset of one side and its pending text, from the snapshot.
void restore_inset_side(ComputedStyle& style, PhysicalSide side, const ComputedStyle& snapshot);

// One border side colour from the snapshot as that side effectively was:
// its own colour, else the border_color, else the text colour (never unset);
// its pending text likewise, else none.
void restore_border_side_color(ComputedStyle& style, PhysicalSide side, const ComputedStyle& snapshot);

// Border finishing: a side styled none or hidden has width 0 pt; an outline
// that is not visible has width 0 pt; and when no border_color is set but
// every side with a width carries the same colour, that colour becomes the
// border_color.
void zero_hidden_border_widths(ComputedStyle& style);

// Writes the container facts of the element's computed style into its
// matcher entry: names, type, and the width and height the style alone fixes
// (points, em, rem, calc without a percentage; absent otherwise), with the
// inline and block sizes swapped in vertical writing modes.
void set_container_state(MatchElement& element, const ComputedStyle& style);

}  // namespace qv::style
