/*
 * Builds the pagination, font resolution and reading-order reports from small canvas documents and
 * checks the resulting Python objects. Each test assembles pages of commands with doc, where
 * layout events and boxes travel as meta commands, calls a builder, and compares the repr of an
 * expression over the report with the expected text through py_eval. Key lists are compared in
 * order, since a Python dictionary keeps insertion order and the order is part of the report. The
 * font tests run in child processes because they depend on the environment and on a process-wide
 * cache.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "font/font_registry.h"
#include "py_env.h"
#include "python/py_ref.h"
#include "test_util.h"
#include "traces/py_builders.h"
#include "traces/py_common.h"
#include "util/base64.h"

namespace qv::traces {
namespace {

using namespace testing;
using namespace canvas::cmd;
using python::PyRef;

const font::FontRegistry& registry() {
  // Built on first use and shared by the tests; it is const and nothing is registered in it, so
  // the fonts named by the pages have to resolve by other means.
  static const font::FontRegistry r;
  return r;
}

// The default size is A4 in points, an area of about 501160 square points; the coverage ratios
// expected further down are fractions of it.
canvas::Document doc(std::vector<std::vector<canvas::Command>> pages, double w = 595.28, double h = 841.89) {
  canvas::Document d;
  d.page_size = {pt(w), pt(h)};
  for (auto& p : pages) d.pages.push_back({std::move(p)});
  return d;
}

std::string b64(std::string_view s) { return util::base64url_encode(s); }

// Events are written as the paginator's markers are: name=value parts joined by bars, with lengths
// in thousandths of a point.
canvas::Command event(const std::string& fields) { return meta("__qv_pagination_event", fields); }
canvas::Command bbox(const std::string& v) { return meta("__qv_bbox", v); }

PyRef pagination(const canvas::Document& d) {
  PyRef r = PyRef::steal(build_pagination_trace(d, registry()));
  // A helper that returns a value cannot use ASSERT_TRUE, which returns nothing, so a failed build
  // is recorded here and the test goes on.
  EXPECT_TRUE(r);
  return r;
}

TEST(ReportKeys, AReusedTextAddressGivesItsNewText) {
  // Keys are cached by the address of their text: a buffer reused for
  // another key must still give that key.
  char buffer[16] = "alpha";
  PyObject* first = py::key_object(buffer);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(PyUnicode_AsUTF8(first), "alpha");
  // Asking again with the text unchanged gives the very same object, which shows that the key was
  // cached.
  EXPECT_EQ(py::key_object(buffer), first);
  // The text changes in place while its address stays the same, so a lookup by address alone would
  // still answer alpha.
  std::snprintf(buffer, sizeof buffer, "beta");
  PyObject* second = py::key_object(buffer);
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(PyUnicode_AsUTF8(second), "beta");
}

TEST(PaginationTrace, KeyOrdersAndSummaryInvariants) {
  const std::string owner = "|owner_selector_b64=" + b64("section#a") + "|owner_role_b64=" + b64("main");
  auto d = doc({{meta("qv.page_template", "first"), meta("qv.page_template", "body"), Fill{},
                 event("event=layout|source_order=0|segment_index=0|flowable=Paragraph|frame_index=0|is_last_frame=1|"
                       "placed_on_page_before=0|result=split|reason=split_to_fit|overflow_severity=none|cursor_y_before=0|"
                       "avail_w=500000|avail_h=700000|frame_x=1|frame_y=2|frame_w=3|frame_h=4|wrapped_w=5|wrapped_h=6|"
                       "placed_x=0|placed_y=0|placed_w=5000|placed_h=2000" + owner),
                 event("event=transition|from_page=1|to_page=2|from_frame_index=0|to_frame_index=0|reason=flowable_split|"
                       "flowable=Paragraph|source_order=0|segment_index=1" + owner),
                 event("event=layout|result=overflow|overflow_severity=fatal_unplaceable"),
                 event("event=layout|result=overflow"), event("event=transition|reason=frame_exhausted"),
                 event("event=custom")},
                {Fill{}}});
  // The first page carries six events: a split, a page transition, a fatal overflow, an overflow
  // without a severity, a transition without pages, and an unknown type. The second has none.
  PyRef r = pagination(d);
  EXPECT_EQ(py_eval(r.get(), "list(r)"),
            "['schema', 'schema_version', 'extractor', 'source', 'ok', 'page_size', 'pages', 'events', "
            "'page_break_attribution', 'text_overlap_samples', 'summary', 'layout_collapse_diagnostics', "
            "'dominant_break_triggers', 'suspect_flowables', 'warnings', 'generated_at_unix_ms']");
  EXPECT_EQ(py_eval(r.get(), "list(r['pages'][0])"),
            "['page_index', 'page', 'width', 'height', 'template_name', 'layout_event_count', 'event_count', "
            "'visible_command_count', 'flowable_bbox_count', 'flowable_overlap_count', 'text_block_count', "
            "'text_overlap_count', 'text_overlap_samples', 'occupied_area_ratio', 'low_coverage', 'dominant_owner', "
            "'dominant_owner_label', 'dominant_owner_score', 'dominant_owner_source', 'transition_reasons', "
            "'suspect_flowables', 'owner_candidates', 'suspect_cause_codes']");
  EXPECT_EQ(py_eval(r.get(), "list(r['events'][0])"),
            "['event_index', 'event_type', 'page_index', 'page', 'owner', 'owner_label', 'source_order', "
            "'segment_index', 'flowable_name', 'frame_index', 'is_last_frame', 'placed_on_page_before', 'result', "
            "'reason', 'overflow_severity', 'available_before', 'frame_rect', 'wrapped_size', 'placed_rect']");
  EXPECT_EQ(py_eval(r.get(), "list(r['events'][1])"),
            "['event_index', 'event_type', 'page_index', 'page', 'owner', 'owner_label', 'from_page', 'to_page', "
            "'from_frame_index', 'to_frame_index', 'flowable_name', 'source_order', 'segment_index', 'reason']");
  // An event of unknown type is kept, but with just the six keys that the other kinds share.
  EXPECT_EQ(py_eval(r.get(), "list(r['events'][5])"),
            "['event_index', 'event_type', 'page_index', 'page', 'owner', 'owner_label']");
  EXPECT_EQ(py_eval(r.get(), "list(r['page_break_attribution'][0])"),
            "['page', 'from_page', 'to_page', 'reason', 'flowable_name', 'owner', 'owner_label', 'source_order', "
            "'segment_index', 'from_frame_index', 'to_frame_index']");
  // The parts add up: 1 page and 1 frame transition make 2, and 1 recoverable and 1 fatal overflow
  // make 2. A split is not a placement, so placement_count stays 0. An overflow without a severity
  // counts as recoverable.
  EXPECT_EQ(py_eval(r.get(), "r['summary']"),
            "{'page_count': 2, 'event_count': 6, 'transition_count': 2, 'page_transition_count': 1, "
            "'frame_transition_count': 1, 'placement_count': 0, 'split_count': 1, 'overflow_event_count': 2, "
            "'recoverable_overflow_count': 1, 'fatal_overflow_count': 1, 'low_coverage_page_count': 0, "
            "'flowable_overlap_count': 0, 'text_overlap_count': 0, 'layout_collapse_detected': False}");
  // Thousandths become points: placed_w=5000 reads as 5.0 and placed_h=2000 as 2.0.
  EXPECT_EQ(py_eval(r.get(), "r['events'][0]['placed_rect']"), "{'x': 0.0, 'y': 0.0, 'w': 5.0, 'h': 2.0}");
  EXPECT_EQ(py_eval(r.get(), "r['events'][0]['available_before']"),
            "{'width': 500.0, 'height': 700.0, 'cursor_y': 0.0}");
  // The event at index 3 gives no severity and still reads 'none' rather than None.
  EXPECT_EQ(py_eval(r.get(), "(r['events'][0]['owner_label'], r['events'][0]['owner']['role'], r['events'][3]['overflow_severity'])"),
            "('section#a', 'main', 'none')");
  EXPECT_EQ(py_eval(r.get(), "[e['event_index'] for e in r['events']]"), "[0, 1, 2, 3, 4, 5]");
  // A transition that names no pages takes the page it stands on for both ends, here 1 and 1,
  // which is why it counts as a frame transition above.
  EXPECT_EQ(py_eval(r.get(), "(r['events'][4]['from_page'], r['events'][4]['to_page'], r['events'][5]['event_type'])"),
            "(1, 1, 'custom')");
  // Of two template markers on a page the last one wins; a page without one has None.
  EXPECT_EQ(py_eval(r.get(), "r['pages'][0]['template_name'], r['pages'][1]['template_name']"), "('body', None)");
  // The triggers leave out frame_exhausted, since that transition stays on its page; just the move
  // from page 1 to 2 is counted.
  EXPECT_EQ(py_eval(r.get(), "r['dominant_break_triggers'], r['page_break_attribution'][0]['to_page']"),
            "([{'reason': 'flowable_split', 'count': 1}], 2)");
}

TEST(PaginationTrace, LowCoverageAndCauseCodes) {
  PyRef blank = pagination(doc({{meta("k", "v"), SaveState{}, DrawRect{}, RestoreState{}}}));
  // None of these four commands counts as visible, not even the rectangle, so the page is reported
  // as low coverage with one warning and one diagnostic.
  EXPECT_EQ(py_eval(blank.get(), "(r['pages'][0]['visible_command_count'], r['pages'][0]['low_coverage'], "
                                 "[w['code'] for w in r['warnings']], r['summary']['low_coverage_page_count'], "
                                 "r['summary']['layout_collapse_detected'], r['layout_collapse_diagnostics']['page_count'])"),
            "(0, True, ['LOW_COVERAGE_PAGE'], 1, True, 1)");
  EXPECT_EQ(py_eval(blank.get(), "list(r['warnings'][0])"),
            "['code', 'page', 'visible_command_count', 'flowable_bbox_count', 'occupied_area_ratio']");

  PyRef small = pagination(doc({{Fill{}, bbox("0,0,10000,10000")}}));
  // A box of 10 by 10 points covers 100 / 501160, about 0.0002 of the page, which is little enough
  // to yield cause codes.
  EXPECT_EQ(py_eval(small.get(), "round(r['pages'][0]['occupied_area_ratio'], 6), r['pages'][0]['suspect_cause_codes']"),
            "(0.0002, ['content_collapsed_into_small_region', 'root_or_wrapper_sizing_mismatch'])");
  PyRef big = pagination(doc({{Fill{}, bbox("0,0,100000,100000")}}));
  // A box of 100 by 100 points covers 10000 / 501160, about 0.02, and that is already enough to
  // avoid the low coverage mark.
  EXPECT_EQ(py_eval(big.get(), "round(r['pages'][0]['occupied_area_ratio'], 4), r['pages'][0]['low_coverage'], r['warnings']"),
            "(0.02, False, [])");
  // The box is larger than the page, 810000 against 501160 square points, and the ratio is held at
  // 1.0. The second page has text but no box: its ratio is 0.0, yet it gets no diagnostic.
  PyRef full = pagination(doc({{Fill{}, bbox("0,0,900000,900000")}, {draw("x")}}));
  EXPECT_EQ(py_eval(full.get(), "[p['occupied_area_ratio'] for p in r['pages']], r['layout_collapse_diagnostics']['pages']"),
            "([1.0, 0.0], [])");
}

TEST(PaginationTrace, TransitionHintOwnsTheNextPage) {
  const std::string owner = "|owner_selector_b64=" + b64("table.big");
  // The event stands on page 1 but names page 2 as its target. Page 2 has no owner of its own, so
  // it takes the owner of the table that broke onto it.
  PyRef r = pagination(doc({{draw("a"), event("event=transition|from_page=1|to_page=2|reason=frame_overflow|flowable=Table" + owner)},
                            {Fill{}}}));
  // A hint has no measured area behind it and scores a plain 1.0; its source name tells it apart
  // from an owner found in the content.
  EXPECT_EQ(py_eval(r.get(), "r['pages'][1]['dominant_owner_source'], r['pages'][1]['dominant_owner_score'], "
                             "r['pages'][1]['dominant_owner_label'], r['pages'][1]['owner_candidates'][0]['source']"),
            "('page_transition_hint', 1.0, 'table.big', 'page_transition_hint')");
  // The cause code goes to the page where the overflow happened, not to the page that received the
  // rest.
  EXPECT_EQ(py_eval(r.get(), "r['pages'][0]['suspect_cause_codes'], r['layout_collapse_diagnostics']['pages'][0]['page']"),
            "(['overflow_clipping_or_unbreakable_flowable'], 1)");
  // The diagnostic holds the page record's very lists.
  EXPECT_EQ(py_eval(r.get(), "r['layout_collapse_diagnostics']['pages'][0]['suspect_cause_codes'] is "
                             "r['pages'][0]['suspect_cause_codes']"),
            "True");
  EXPECT_EQ(py_eval(r.get(), "list(r['layout_collapse_diagnostics']['pages'][0])"),
            "['page', 'occupied_area_ratio', 'visible_command_count', 'flowable_bbox_count', 'transition_reasons', "
            "'suspect_flowables', 'dominant_owner', 'dominant_owner_label', 'dominant_owner_source', 'owner_candidates', "
            "'suspect_cause_codes']");
}

TEST(PaginationTrace, OwnersSamplesAndSuspects) {
  // Equal sums: the greater key dominates, the smaller comes first among the
  // candidates.
  PyRef tie = pagination(doc({{Fill{}, meta("qv.owner.selector", "a"), bbox("0,0,10000,10000"), meta("qv.owner.selector", "b"),
                               bbox("0,0,10000,10000"), meta("__qv_diag_scope_end", ""), bbox("0,0,1,1")}}));
  // The third box comes after the end of the scope and is 0.001 points on each side. It counts as
  // a box but is too small to overlap, so the one overlap is between the two equal boxes of a and
  // b.
  EXPECT_EQ(py_eval(tie.get(), "r['pages'][0]['dominant_owner_label'], [c['label'] for c in r['pages'][0]['owner_candidates']], "
                               "r['pages'][0]['flowable_bbox_count'], r['pages'][0]['flowable_overlap_count']"),
            "('b', ['a', 'b'], 3, 1)");

  // Four overlapping draws per page on three pages: the report keeps eight.
  std::vector<canvas::Command> page;
  // Four draws at one place make 4 * 3 / 2 = 6 pairs per page, 18 in all. A page keeps four
  // samples, so the first two pages fill the eight places of the report, while the third still has
  // its own four.
  for (int i = 0; i < 4; ++i) page.push_back(draw("overlap"));
  PyRef many = pagination(doc({page, page, page}));
  EXPECT_EQ(py_eval(many.get(), "len(r['text_overlap_samples']), [s['page'] for s in r['text_overlap_samples']], "
                                "len(r['pages'][2]['text_overlap_samples']), r['summary']['text_overlap_count']"),
            "(8, [1, 1, 1, 1, 2, 2, 2, 2], 4, 18)");
  EXPECT_EQ(py_eval(many.get(), "list(r['text_overlap_samples'][0]), list(r['text_overlap_samples'][0]['a'])"),
            "(['page', 'overlap_bbox', 'a', 'b'], ['index', 'command_index', 'top_role', 'text'])");

  std::vector<canvas::Command> splits{Fill{}};
  // Nine names arrive in reverse order, and i then gets a second split. The lists run by name and
  // are cut at eight and five, so i drops out of both although it has the highest count.
  for (char c : std::string("ihgfedcba")) splits.push_back(event(std::string("event=layout|result=split|flowable=") + c));
  splits.push_back(event("event=layout|result=split|flowable=i"));
  PyRef sus = pagination(doc({splits}));
  EXPECT_EQ(py_eval(sus.get(), "[s['flowable_name'] for s in r['suspect_flowables']], "
                               "[s['flowable_name'] for s in r['pages'][0]['suspect_flowables']]"),
            "(['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'], ['a', 'b', 'c', 'd', 'e'])");
}

TEST(PaginationTrace, DrawsWeighTheirOwners) {
  // Squeezed to no width, a draw weighs its trimmed characters (at least
  // one). Draws before any owner weigh nothing, nor do those of an owner
  // without a key (classes alone); the owner met only after them still
  // collects its draws.
  const std::vector<canvas::Command> late = {Scale{0.0f, 1.0f}, draw("zz"), meta("qv.owner.classes", "c"),
                                             draw("zzz"), meta("qv.owner.selector", "s"), draw(" abc "),
                                             draw(""), draw("de")};
  // A page whose draws have no owner: only its box counts.
  const std::vector<canvas::Command> boxes = {draw("zz"), meta("qv.owner.selector", "b"), bbox("0,0,2000,3000"),
                                              meta("__qv_diag_scope_end", ""), draw("zzzz")};
  PyRef r = pagination(doc({late, boxes}));
  // On the first page the owner s collects 3 for the trimmed abc, 1 for the empty draw and 2 for
  // de, which is 6. On the second the box of 2 by 3 points gives b the same 6 as an area.
  EXPECT_EQ(py_eval(r.get(), "[(p['dominant_owner_label'], p['dominant_owner_score'], p['dominant_owner_source']) "
                             "for p in r['pages']]"),
            "[('s', 6.0, 'content_bbox'), ('b', 6.0, 'content_bbox')]");
}

TEST(PaginationTrace, SharedValuesAreEachEventsOwn) {
  // More distinct reasons, names and lengths than the builder keeps: every
  // event still reads its own fields, and no two share a dictionary.
  std::vector<canvas::Command> page;
  // The two moduli differ so that reasons and names drift apart: event 600 has reason r0 again but
  // name F10, so a cached pair of the two would show up as wrong.
  for (int i = 0; i < 1200; ++i) {
    page.push_back(event("event=layout|result=placed|reason=r" + std::to_string(i % 600) + "|flowable=F" +
                         std::to_string(i % 590) + "|frame_x=" + std::to_string(i * 7) + "|frame_w=-" +
                         std::to_string(i % 300) + "|placed_w=5|placed_h=1000"));
  }
  PyRef r = pagination(doc({page}));
  ASSERT_TRUE(r);
  // The expected lengths are rounded to single precision through struct, since 7 / 1000 as a
  // double differs from the float the report holds. The id check is sound because r keeps the
  // dictionaries alive together, so equal ids can only mean one shared object. The missing frame_y
  // has to read as None.
  EXPECT_EQ(py_eval(r.get(),
                    "(lambda ev, f32: all(e['reason'] == 'r%d' % (i % 600) and e['flowable_name'] == 'F%d' % (i % 590) "
                    "and e['frame_rect']['x'] == f32(i * 7 / 1000) and e['frame_rect']['w'] == f32(-(i % 300) / 1000) "
                    "and e['frame_rect']['y'] is None for i, e in enumerate(ev)) and len(ev) == 1200 and "
                    "all(len({id(e[k]) for e in ev}) == len(ev) for k in ('frame_rect', 'available_before', "
                    "'wrapped_size', 'placed_rect')))(r['events'], lambda v: __import__('struct').unpack('f', "
                    "__import__('struct').pack('f', v))[0])"),
            "True");
}

// Kept as a function returning void so that ASSERT_TRUE can be used in it. It changes the
// environment of the whole process, so it has to run in a child, and the variables must be set
// before the first font lookup.
void records_targets_and_warnings() {
  ::unsetenv("QUIREVANE_FONT_DIR");
  ::unsetenv("WINDIR");
  // Nor the platform's font folders: every raster target is unresolved.
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", "/nonexistent-home", 1);
  ::setenv("XDG_DATA_DIRS", "/nonexistent-share", 1);
  // The Arial request and its reason go to draw one alone; draw two is counted under the font's
  // own name. The form draws itself, and that inner draw is not followed again, so Other Missing
  // counts one draw.
  canvas::Document d = doc({{meta("font.requested_name", "Arial"), meta("font.fallback_reason", "glyph_fallback"),
                             font("Helvetica-Bold"), draw("one"), draw("two"), font("Nowhere Sans"), draw("x"),
                             define_form("f", {font("Other Missing"), draw("y"), draw_form("f")}), draw_form("f")}});
  PyRef r = PyRef::steal(build_font_resolution_trace(d.pages, registry()));
  ASSERT_TRUE(r);
  EXPECT_EQ(py_eval(r.get(), "list(r), list(r['summary']), list(r['fonts'][0])"),
            "(['schema', 'schema_version', 'extractor', 'source', 'summary', 'fonts', 'warnings'], "
            "['font_count', 'deterministic_font_count', 'nondeterministic_font_count', 'pdf_viewer_fallback_count', "
            "'raster_system_fallback_count', 'unresolved_target_count'], "
            "['requested_name', 'resolved_name', 'fallback_reason', 'text_draw_count', 'transformed_text_draw_count', "
            "'glyph_run_count', 'sample_text', 'pdf_target', 'raster_target', 'deterministic'])");
  EXPECT_EQ(py_eval(r.get(), "[(f['requested_name'], f['resolved_name'], f['fallback_reason'], f['pdf_target']['outcome'], "
                             "f['raster_target']['outcome'], f['text_draw_count']) for f in r['fonts']]"),
            "[('Arial', 'Helvetica-Bold', 'glyph_fallback', 'base14_fallback', 'unresolved', 1), "
            "('Helvetica-Bold', 'Helvetica-Bold', None, 'base14', 'unresolved', 1), "
            "('Nowhere Sans', 'Nowhere Sans', None, 'viewer_fallback', 'unresolved', 1), "
            "('Other Missing', 'Other Missing', None, 'viewer_fallback', 'unresolved', 1)]");
  // Two fonts, Nowhere Sans and Other Missing, rely on the PDF viewer, while the raster side finds
  // nothing for all four. Each kind of trouble gives one warning with a count, not one per font.
  EXPECT_EQ(py_eval(r.get(), "r['warnings']"),
            "['pdf viewer fallback detected for 2 font request(s)', "
            "'unresolved raster font target detected for 4 font request(s)']");
  // The PDF target repeats the requested name Arial, although the font used is Helvetica-Bold.
  EXPECT_EQ(py_eval(r.get(), "list(r['fonts'][2]['pdf_target']), r['fonts'][2]['pdf_target']['warning'], "
                             "r['fonts'][0]['raster_target']['warning'], r['fonts'][0]['pdf_target']['requested_name']"),
            "(['target', 'outcome', 'source', 'deterministic', 'requested_name', 'resolved_name', 'resolved_file_name', "
            "'program_kind', 'warning'], 'Non-base14 font is not registered; PDF output will rely on viewer substitution.', "
            "'Raster preview could not resolve a font for this logical family.', 'Arial')");

  // Without pages the summary still has its counters, each at 0, and there is no warning.
  PyRef empty = PyRef::steal(build_font_resolution_trace({}, registry()));
  EXPECT_EQ(py_eval(empty.get(), "r['fonts'], sum(r['summary'].values()), r['warnings']"), "([], 0, [])");
}

// In a child process: the fallback cache is process-wide, and other tests
// of this run may have found system fonts for these names.
TEST(FontTrace, RecordsTargetsAndWarnings) {
  // The threadsafe style runs the test binary again for the child, so it starts with an empty
  // cache instead of a copy of this process's memory.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Failed expectations in the child are not seen by the parent, so the exit code carries them: 1
  // if there was a failure, otherwise 0.
  EXPECT_EXIT(
      {
        records_targets_and_warnings();
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(FontTrace, SystemFallbackWithAFontDirectory) {
  // In a child process: the fallback-face cache is process-wide, so the
  // negative answers of the other tests must not be seen here; the child
  // is a fresh run of this test alone.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The font folder is set inside the child, before the first lookup, and so does not affect other
  // tests. The folder has to exist on the machine with usable fonts. The child prints the value it
  // got, which helps when the comparison fails and the exit code is 1.
  EXPECT_EXIT(
      {
        ::setenv("QUIREVANE_FONT_DIR", "/usr/share/fonts/truetype/liberation2", 1);
        canvas::Document d = doc({{draw("hello")}});
        PyRef r = PyRef::steal(build_font_resolution_trace(d.pages, registry()));
        const std::string got = py_eval(r.get(), "r['fonts'][0]['raster_target']['outcome'], "
                                                 "list(r['fonts'][0]['raster_target'])[6:], r['warnings'][0]");
        const std::string want =
            "('system_fallback', ['matched_family', 'resolved_file_name', 'candidate_file_names', 'debug', 'warning'], "
            "'host system raster fallback detected for 1 font request(s)')";
        std::fprintf(stderr, "%s\n", got.c_str());
        std::exit(got == want ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ReadingOrderTrace, KeysFormsAndNaNBoxes) {
  // The form g is never defined, and f is drawn on the first page before its definition on the
  // second. Both draws count as form draws all the same.
  canvas::Document d = doc({{tag("P"), draw("a", 10, 700), EndTag{}, draw("b", 10, 100), draw_form("f"), draw_form("g"),
                             BeginArtifact{}, draw("hdr"), EndMarkedContent{}},
                            {define_form("f", {draw("in")}), draw_form("f"), Scale{std::nanf(""), std::nanf("")}, draw("nan")},
                            {}});
  PyRef r = PyRef::steal(build_render_reading_order_trace(d, registry()));
  ASSERT_TRUE(r);
  EXPECT_EQ(py_eval(r.get(), "list(r), list(r['pages'][0]), list(r['pages'][0]['blocks'][0]), list(r['summary'])"),
            "(['schema', 'schema_version', 'seed_only', 'extractor', 'source', 'ok', 'pages', 'summary', 'warnings', "
            "'generated_at_unix_ms'], ['page_index', 'page', 'width', 'height', 'block_count', 'blocks', "
            "'draw_form_count', 'define_form_count', 'artifact_text_blocks_excluded'], ['index', 'command_index', 'kind', "
            "'text', 'x', 'y', 'w', 'h', 'bbox', 'top_role', 'tag_path', 'owner'], ['page_count', 'total_blocks', "
            "'non_empty_pages', 'artifact_text_blocks_excluded', 'untagged_text_blocks', 'draw_form_count_total', "
            "'define_form_count_total'])");
  // The blocks are a, b and nan. The draw hdr is an artifact and in lies inside a form, so neither
  // is a block; b and nan have no tag, which gives 2 untagged. The empty third page counts as a
  // page but not as a non-empty one.
  EXPECT_EQ(py_eval(r.get(), "r['summary']"),
            "{'page_count': 3, 'total_blocks': 3, 'non_empty_pages': 2, 'artifact_text_blocks_excluded': 1, "
            "'untagged_text_blocks': 2, 'draw_form_count_total': 3, 'define_form_count_total': 1}");
  // Three form draws lead to a single warning for the whole report.
  EXPECT_EQ(py_eval(r.get(), "r['warnings']"),
            "[{'code': 'RENDER_TIME_TRACE_DRAW_FORM_PRESENT', 'message': 'Render-time reading-order trace excludes text "
            "inside drawn form XObjects (seed limitation).'}]");
  EXPECT_EQ(py_eval(r.get(), "[(b['text'], b['index'], b['top_role'], b['tag_path']) for b in r['pages'][0]['blocks']]"),
            "[('a', 0, 'P', ['P']), ('b', 1, None, [])]");
  // The NaN scale would make the width and height NaN; the report gives 0.0 for them, in the block
  // and in its bbox alike.
  EXPECT_EQ(py_eval(r.get(), "[r['pages'][1]['blocks'][0][k] for k in ('w', 'h')], r['pages'][1]['blocks'][0]['bbox']['h']"),
            "([0.0, 0.0], 0.0)");
}

TEST(ReadingOrderTrace, SharedValuesAreEachBlocksOwn) {
  // More distinct words and coordinates than the builder keeps, each word
  // more than once, under two owners and tag states: every block reads its
  // own draw, and no two blocks share a mutable object.
  std::vector<canvas::Command> page = {meta("qv.owner.selector", "p.a"), tag("P")};
  // Draws 5000 to 5999 repeat the words w0 to w999 at another place: w0 has x = 0 at first and x =
  // 1250 later. A block built from a cached word must not bring along the old position.
  for (int i = 0; i < 6000; ++i) {
    // The switch comes before draw 3000, so a repeated word is met first under p.a with tag P and
    // then under p.b with no tag.
    if (i == 3000) {
      page.push_back(EndTag{});
      page.push_back(meta("qv.owner.selector", "p.b"));
    }
    page.push_back(draw("w" + std::to_string(i % 5000), 0.25 * i, 3 * (i % 700)));
  }
  PyRef r = PyRef::steal(build_render_reading_order_trace(doc({page}), registry()));
  ASSERT_TRUE(r);
  // Steps of 0.25 are exact in binary floating point, so x can be compared with ==. The blocks
  // stay alive in the report during the check, so as many ids as blocks proves that each bbox, tag
  // path and owner is an object of its own.
  EXPECT_EQ(py_eval(r.get(),
                    "(lambda b: len(b) == 6000 and all(x['text'] == 'w%d' % (i % 5000) and x['x'] == 0.25 * i and "
                    "x['y'] == 3 * (i % 700) and [x['bbox'][k] for k in 'xywh'] == [x[k] for k in 'xywh'] and "
                    "x['owner']['selector'] == ('p.a' if i < 3000 else 'p.b') and "
                    "x['tag_path'] == (['P'] if i < 3000 else []) for i, x in enumerate(b)) and "
                    "all(len({id(x[k]) for x in b}) == len(b) for k in ('bbox', 'tag_path', 'owner')))"
                    "(r['pages'][0]['blocks'])"),
            "True");
}

}  // namespace
}  // namespace qv::traces
