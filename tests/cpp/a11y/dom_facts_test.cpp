/*
 * Feeds short HTML snippets to collect_dom_facts and compares the counts, strings and lists it
 * returns; the language tag and ARIA word checks are also called directly. Many tests loop over a
 * table of rows, each holding an input and its expected results. The checks are non-fatal and
 * print the input, so one failing row is named and the rest still run. Rows often differ from a
 * neighbour in a single detail, and that pair is what pins a rule down.
 */
#include "a11y/dom_facts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::a11y {
namespace {

TEST(DomFacts, EmptyTextAndFragmentsGiveEmptyFacts) {
  // No input must equal a default-constructed DomFacts, so any new field needs a default that
  // matches what an empty document yields.
  EXPECT_EQ(collect_dom_facts(""), DomFacts{});
  const DomFacts fragment = collect_dom_facts("just text");
  EXPECT_EQ(fragment.body_text, "just text");
  // A missing language is an unset optional, whereas a missing title is an empty string.
  EXPECT_FALSE(fragment.html_lang);
  EXPECT_EQ(fragment.title, "");
  // The two figure limits are reported even when the text has no figure at all.
  EXPECT_EQ(fragment.figure_alt_length_budget, 150u);
  EXPECT_DOUBLE_EQ(fragment.figure_caption_redundancy_threshold, 0.8);
}

TEST(DomFacts, TitleIsTheFirstTitleElementAnywhere) {
  struct Case {
    const char* html;
    const char* title;
  };
  // Titles are trimmed, the first in document order wins, and a blank one gives an empty string.
  const Case cases[] = {
      {"<head><title>  Annual report \n</title></head>", "Annual report"},
      // An inline SVG title stands in for a missing document title.
      {"<body><svg><title>Chart</title></svg></body>", "Chart"},
      {"<head><title>First</title></head><body><svg><title>Second</title></svg></body>", "First"},
      {"<head><title> </title></head>", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(collect_dom_facts(c.html).title, c.title) << c.html;
}

TEST(DomFacts, DocumentLanguageAndLanguageOfParts) {
  struct Case {
    const char* html;
    // Unset for a missing or blank attribute on html, so blank never shows up as an empty string.
    std::optional<std::string> html_lang;
    std::uint64_t parts;
    std::uint64_t invalid_parts;
  };
  // In the last row all five lang attributes count as parts, blank ones included. Only 'de--x'
  // passes the tag grammar, which leaves four invalid: the underscore, the two blanks and the
  // leading hyphen.
  const Case cases[] = {
      {"<html lang=' en-US '>", "en-US", 0, 0},
      {"<html lang='   '>", std::nullopt, 0, 0},
      {"<html>", std::nullopt, 0, 0},
      // "lang" on body is a part language; on html it never is.
      {"<html lang=en><body lang=fr>", "en", 1, 0},
      {"<p lang='en_GB'></p><p lang=' '></p><p lang='-x'></p><p lang='de--x'></p><p lang=''></p>", std::nullopt, 5,
       4},
  };
  for (const Case& c : cases) {
    const DomFacts f = collect_dom_facts(c.html);
    EXPECT_EQ(f.html_lang, c.html_lang) << c.html;
    EXPECT_EQ(f.part_lang_attr_count, c.parts) << c.html;
    EXPECT_EQ(f.invalid_part_lang_attr_count, c.invalid_parts) << c.html;
  }
}

TEST(DomFacts, LanguageTagGrammar) {
  struct Case {
    const char* tag;
    bool valid;
  };
  // Outer blanks are ignored; what remains must be ASCII letters, digits and hyphens, with no
  // hyphen at either end. The check is about shape only, so a doubled hyphen or a tag such as
  // "x1-2" passes.
  const Case cases[] = {
      {"en", true},      {"en-US", true},   {" en-US ", true}, {"zh-Hant-TW", true}, {"de--x", true},
      {"x1-2", true},    {"", false},       {"   ", false},    {"-en", false},       {"en-", false},
      {"en_GB", false},  {"en US", false},  {"-", false},      {"\xC3\xA9n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_lang_tag(c.tag), c.valid) << '"' << c.tag << '"';
}

TEST(DomFacts, AriaValueTests) {
  struct Case {
    const char* value;
    bool is_true;
    bool invalid;
  };
  // The two checks are not opposites. true, 1, yes and on satisfy both, and false, 0, no, off and
  // blank satisfy neither, whatever their case or outer blanks. Other words, such as "spelling" or
  // "2", mark a field as invalid without being true.
  const Case cases[] = {
      {"true", true, true},   {"TRUE ", true, true}, {"1", true, true},     {" Yes", true, true},
      {"on", true, true},     {"false", false, false}, {" False ", false, false}, {"0", false, false},
      {"NO", false, false},   {"off", false, false}, {"", false, false},    {"  ", false, false},
      {"spelling", false, true}, {"grammar", false, true}, {"2", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_aria_true(c.value), c.is_true) << '"' << c.value << '"';
    EXPECT_EQ(is_aria_invalid_value(c.value), c.invalid) << '"' << c.value << '"';
  }
}

TEST(DomFacts, TabindexGrammar) {
  struct Case {
    const char* value;
    std::uint64_t positive;
    std::uint64_t invalid;
  };
  // Accepts an optional single sign and decimal digits within the signed 32-bit range, after
  // trimming. 2147483647 is positive, while 2147483648 is invalid and not counted as positive as
  // well. Zero and negative values raise neither count.
  const Case cases[] = {
      {"0", 0, 0},          {"-1", 0, 0},          {" +4 ", 1, 0},          {"007", 1, 0},
      {"2147483647", 1, 0}, {"-2147483648", 0, 0}, {"2147483648", 0, 1},    {"-2147483649", 0, 1},
      {"", 0, 1},           {"  ", 0, 1},          {"1.5", 0, 1},           {"1e3", 0, 1},
      {"+", 0, 1},          {"-", 0, 1},           {"+-1", 0, 1},           {"1 2", 0, 1},
      {"\xD9\xA3", 0, 1},   {"99999999999999999999999", 0, 1},
  };
  for (const Case& c : cases) {
    // Double quotes around the value let rows hold blanks or nothing at all.
    const DomFacts f = collect_dom_facts(std::string("<div tabindex=\"") + c.value + "\"></div>");
    // The attribute is counted even when its value is invalid.
    EXPECT_EQ(f.tabindex_attr_count, 1u) << c.value;
    EXPECT_EQ(f.positive_tabindex_count, c.positive) << '"' << c.value << '"';
    EXPECT_EQ(f.invalid_tabindex_count, c.invalid) << '"' << c.value << '"';
  }
}

TEST(DomFacts, DuplicateIdsAndReferences) {
  // After trimming, the ids run b, a, a, b, a and two blanks. The second a comes before the second
  // b, so a is listed first although b appeared first, and the third a adds nothing.
  const DomFacts f = collect_dom_facts(
      "<i id=b></i><i id=' a '></i><i id=a></i><i id=b></i><i id=a></i><i id='  '></i><i id='  '></i>"
      "<p aria-describedby='later'></p>"
      "<p aria-labelledby='a gone' aria-describedby='b  missing'></p>"
      "<span id=later></span>");
  // Listed once each, in the order of their second occurrence; blank ids
  // are ignored.
  EXPECT_EQ(f.duplicate_ids, (std::vector<std::string>{"a", "b"}));
  // A forward reference resolves; labelledby tokens come before
  // describedby tokens of the same element.
  EXPECT_EQ(f.missing_idrefs,
            (std::vector<IdRef>{{"aria-labelledby", "gone"}, {"aria-describedby", "missing"}}));
}

TEST(DomFacts, Images) {
  struct Case {
    const char* html;
    std::uint64_t missing;
    std::uint64_t title_only;
    std::uint64_t conflict;
  };
  // An empty alt declares a decorative image, but an alt of blanks counts as missing unless a
  // title can stand in, which moves the image to the title-only count. A conflict is an image
  // hidden or marked presentational that still carries a name. An aria-labelledby is enough to
  // name an image even though its target does not exist in the snippet.
  const Case cases[] = {
      {"<img alt=''>", 0, 0, 0},  // decorative
      {"<img alt=' '>", 1, 0, 0},
      {"<img alt=' ' title='Chart'>", 0, 1, 0},
      {"<img title=' '>", 1, 0, 0},
      {"<img>", 1, 0, 0},
      {"<img alt='Chart'>", 0, 0, 0},
      {"<img aria-hidden='TRUE ' alt='Chart'>", 0, 0, 1},
      {"<img aria-hidden='false' alt='Chart'>", 0, 0, 0},
      {"<img role=' Presentation ' aria-label='x'>", 0, 0, 1},
      {"<img role='none'>", 0, 0, 0},
      {"<img data-qv-a11y-decorative='yes'>", 0, 0, 0},
      {"<img aria-labelledby=' t '>", 0, 0, 0},
      {"<img aria-label=' '>", 1, 0, 0},
      {"<svg></svg>", 1, 0, 0},
      {"<svg aria-label='Map'><title>ignored</title></svg>", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const DomFacts f = collect_dom_facts(c.html);
    // Decorative and hidden images are still images, so each row expects exactly one.
    EXPECT_EQ(f.image_count, 1u) << c.html;
    EXPECT_EQ(f.image_missing_alt_count, c.missing) << c.html;
    EXPECT_EQ(f.image_title_only_count, c.title_only) << c.html;
    EXPECT_EQ(f.image_semantic_conflict_count, c.conflict) << c.html;
  }
}

TEST(DomFacts, Links) {
  struct Case {
    const char* html;
    std::uint64_t links;
    std::uint64_t unnamed;
    std::uint64_t generic;
  };
  // Link text is compared as a whole phrase, after folding case and collapsing blanks. So "Read \n
  // MORE" is generic while "read more." with its full stop is not, and "click<b> here</b>" differs
  // from "click<b>here</b>", which joins to "clickhere". The alt text of an image inside does not
  // name the link here; an aria-label does. Without a non-blank href an anchor is not counted as a
  // link.
  const Case cases[] = {
      {"<a href='x'><img alt='Logo'></a>", 1, 1, 0},
      {"<a href='x' aria-label='Home'><img alt='Logo'></a>", 1, 0, 0},
      {"<a href='x'>  Read \n  MORE </a>", 1, 0, 1},
      {"<a href='x'>read more.</a>", 1, 0, 0},
      {"<a href='x'>More...</a>", 1, 0, 1},
      {"<a href='x'>click<b> here</b></a>", 1, 0, 1},
      {"<a href='x'>click<b>here</b></a>", 1, 0, 0},
      {"<a href='x' aria-label='Home'> </a>", 1, 0, 0},
      {"<a href='x'> </a>", 1, 1, 0},
      {"<a href='x'>Annual report for the year</a>", 1, 0, 0},
      {"<a href=' '>here</a>", 0, 0, 0},
      {"<a>here</a>", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const DomFacts f = collect_dom_facts(c.html);
    EXPECT_EQ(f.link_count, c.links) << c.html;
    EXPECT_EQ(f.unnamed_link_count, c.unnamed) << c.html;
    EXPECT_EQ(f.generic_link_text_count, c.generic) << c.html;
  }
}

TEST(DomFacts, FormControlsLabelsAndErrors) {
  struct Case {
    const char* html;
    std::uint64_t controls;
    std::uint64_t unlabeled;
    std::uint64_t invalid;
    std::uint64_t unidentified;
  };
  // Hidden inputs and buttons are not counted as controls. A label may wrap the control at any
  // depth shown or point to its id, before or after it in the document. An invalid control counts
  // as identified once one referenced id exists: in 'x err' only err does, and that suffices. With
  // aria-invalid ' FALSE ' the control is not invalid, so its dangling description does not matter
  // here.
  const Case cases[] = {
      {"<input type='hidden'><input type=' HIDDEN '><input type='Hidden '>", 0, 0, 0, 0},
      {"<input>", 1, 1, 0, 0},
      {"<input type='text'><select></select><textarea></textarea>", 3, 3, 0, 0},
      {"<button>Send</button>", 0, 0, 0, 0},
      {"<label>Name <span><input></span></label>", 1, 0, 0, 0},
      {"<label for='n'>Name</label><input id='n'>", 1, 0, 0, 0},
      {"<input id=' n '><label for=' n '>Name</label>", 1, 0, 0, 0},
      {"<label for='other'>Name</label><input id='n'>", 1, 1, 0, 0},
      {"<input aria-labelledby='missing'>", 1, 0, 0, 0},
      {"<input aria-label=' '>", 1, 1, 0, 0},
      {"<input aria-label='Name' aria-invalid='true'>", 1, 0, 1, 1},
      {"<input aria-label='Name' aria-invalid='1' aria-describedby='x err'><p id='err'>Bad</p>", 1, 0, 1, 0},
      {"<input aria-label='Name' aria-invalid='spelling' aria-errormessage='e'><p id='e'>Bad</p>", 1, 0, 1, 0},
      {"<input aria-label='Name' aria-invalid=' FALSE ' aria-describedby='gone'>", 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const DomFacts f = collect_dom_facts(c.html);
    EXPECT_EQ(f.form_control_count, c.controls) << c.html;
    EXPECT_EQ(f.unlabeled_form_control_count, c.unlabeled) << c.html;
    EXPECT_EQ(f.invalid_form_control_count, c.invalid) << c.html;
    EXPECT_EQ(f.unidentified_error_form_control_count, c.unidentified) << c.html;
  }
  // A labelledby token naming nothing still labels the control but is a
  // broken reference.
  EXPECT_EQ(collect_dom_facts("<input aria-labelledby='missing'>").missing_idrefs,
            (std::vector<IdRef>{{"aria-labelledby", "missing"}}));
}

TEST(DomFacts, StylesheetReferences) {
  // rel is read as a list of words without regard to case, so 'alternate STYLESHEET' matches and
  // 'stylesheets' does not. The element may also be an anchor. Blank hrefs are dropped and the
  // others trimmed, in document order.
  const DomFacts f = collect_dom_facts(
      "<head><link rel='stylesheet' href=' a.css '><link rel='stylesheet' href=' '>"
      "<link rel='stylesheets' href='no.css'><link rel='alternate STYLESHEET' href='b.css'></head>"
      "<body><a rel='Stylesheet' href='c.css'>x</a></body>");
  EXPECT_EQ(f.stylesheet_hrefs, (std::vector<std::string>{"a.css", "b.css", "c.css"}));
  EXPECT_TRUE(f.has_stylesheet_link);
  EXPECT_FALSE(collect_dom_facts("<link rel='icon' href='i.png'>").has_stylesheet_link);
}

TEST(DomFacts, ClickHandlersAndEventAttributes) {
  struct Case {
    const char* html;
    std::uint64_t custom;
    std::uint64_t pointer_only;
    std::uint64_t handler_attrs;
  };
  // A click handler is custom when the element is not interactive by itself, which here includes
  // an anchor without href and a hidden input. It is pointer-only when neither a tabindex nor a
  // key handler accompanies it, as the first three rows show. The last count covers attributes,
  // not elements: onclick with onkeyup gives 2.
  const Case cases[] = {
      {"<div onclick='f()' tabindex='0'></div>", 1, 0, 1},
      {"<span onclick='f()' onkeyup='g()'></span>", 1, 0, 2},
      {"<div onclick='f()'></div>", 1, 1, 1},
      {"<button onclick='f()'></button><select onclick='f()'></select><a href='x' onclick='f()'></a>", 0, 0, 3},
      {"<a onclick='f()'></a>", 1, 1, 1},
      {"<input type='hidden' onclick='f()'>", 1, 1, 1},
      {"<summary onclick='f()'></summary><textarea onclick='f()'></textarea>", 0, 0, 2},
      // "on" alone is too short to be a handler name.
      {"<div on='x' onx='y'></div>", 0, 0, 1},
  };
  for (const Case& c : cases) {
    const DomFacts f = collect_dom_facts(c.html);
    EXPECT_EQ(f.custom_click_handler_count, c.custom) << c.html;
    EXPECT_EQ(f.pointer_only_click_handler_count, c.pointer_only) << c.html;
    EXPECT_EQ(f.inline_event_handler_attr_count, c.handler_attrs) << c.html;
  }
}

TEST(DomFacts, RolesRegionsAndStates) {
  struct Case {
    const char* html;
    std::uint64_t regions;
    std::uint64_t redundant_roles;
    std::uint64_t redundant_states;
  };
  // The value 'region main' is not counted as an unlabeled region, yet 'navigation banner' on nav
  // still counts as redundant. A native role needs the native element in its native form: the
  // anchor with href has a redundant link role, the one without has not. A state is redundant only
  // when the ARIA value is true and the native attribute applies, so checked counts on a checkbox
  // but not on a text input.
  const Case cases[] = {
      {"<div role='region'></div>", 1, 0, 0},
      {"<div role=' Region '></div>", 1, 0, 0},
      {"<div role='region main'></div>", 0, 0, 0},
      {"<section role='region' aria-label='Summary'></section>", 0, 0, 0},
      {"<nav role='navigation banner'></nav>", 0, 1, 0},
      {"<a href='x' role='link'>x</a><a role='link'>x</a>", 0, 1, 0},
      {"<ul role='LIST'><li role='listitem'>x</li></ul><div role='list'></div>", 0, 2, 0},
      {"<main role='main'></main><table role='table'></table>", 0, 2, 0},
      {"<input type=' Checkbox ' checked aria-checked='true' disabled aria-disabled='yes'>", 0, 0, 2},
      {"<input type='text' checked aria-checked='true'>", 0, 0, 0},
      {"<select><option selected aria-selected='1'>x</option></select>", 0, 0, 1},
      {"<button disabled aria-disabled='false'></button><p required aria-required='on'></p>", 0, 0, 1},
  };
  for (const Case& c : cases) {
    const DomFacts f = collect_dom_facts(c.html);
    EXPECT_EQ(f.unlabeled_region_count, c.regions) << c.html;
    EXPECT_EQ(f.redundant_role_native_count, c.redundant_roles) << c.html;
    EXPECT_EQ(f.redundant_state_native_count, c.redundant_states) << c.html;
  }
}

TEST(DomFacts, ActiveContentAndCounts) {
  // Near misses sit beside real matches: 'refresh-later' is no refresh, and the second video has
  // no autoplay. An empty autoplay or signature status still counts, because presence decides,
  // whereas a label of blanks counts as empty.
  const DomFacts f = collect_dom_facts(
      "<head><meta http-equiv=' Refresh ' content='5'><meta http-equiv='refresh-later'>"
      "<script>var a</script></head><body><main></main><main></main>"
      "<iframe></iframe><embed><object></object><video autoplay></video><video></video>"
      "<audio autoplay=''></audio><marquee>m</marquee><blink>b</blink>"
      "<div data-qv-a11y-signature-status=''></div><p aria-label=' '></p></body>");
  EXPECT_EQ(f.meta_refresh_count, 1u);
  EXPECT_EQ(f.script_element_count, 1u);
  // iframe, embed and object; the script has its own count.
  EXPECT_EQ(f.embedded_active_content_count, 3u);
  EXPECT_EQ(f.autoplay_media_count, 2u);
  EXPECT_EQ(f.blink_marquee_count, 2u);
  EXPECT_EQ(f.main_count, 2u);
  EXPECT_EQ(f.signature_semantic_count, 1u);
  EXPECT_EQ(f.empty_aria_label_count, 1u);
}

TEST(DomFacts, EmptyHeadingsAndLabelsAndBodyText) {
  // The empty headings are h1 and h2, since an image's alt text does not fill a heading. h4 holds
  // script text and so is not empty, and h7 is no heading. The label holding only a no-break space
  // is empty too, and that character, collapsed to a plain space, is what separates "Titlex" from
  // "Name" in the body text.
  const DomFacts f = collect_dom_facts(
      "<body><h1> </h1><h2><img alt='x'></h2><h3>Title</h3><h4><script>x</script></h4><h7></h7>"
      "<label>\xC2\xA0</label><label>Name</label>\n  tail <style>p{}</style></body>");
  EXPECT_EQ(f.empty_heading_count, 2u);
  EXPECT_EQ(f.empty_label_count, 1u);
  // Script and style text are part of the body text.
  // Text nodes join without a separator: "Title" and "x" make one word.
  EXPECT_EQ(f.body_text, "Titlex Name tail p{}");
}

TEST(DomFacts, Tables) {
  const DomFacts f = collect_dom_facts(
      "<table><caption>C</caption><tr><th>a</th><th scope='col'>b</th></tr></table>"
      "<table><tr><td><table><tr><th scope=''>n</th></tr></table></td></tr></table>"
      "<table><tr><td>x</td></tr></table>");
  // Four tables give four entries. The header cell of the nested table also counts for the table
  // around it, so the two middle entries are equal. Only the first table has a caption, and the
  // last has no header cells.
  const std::vector<TableFacts> expected = {{2, 1, true}, {1, 1, false}, {1, 1, false}, {0, 0, false}};
  EXPECT_EQ(f.tables, expected);
}

TEST(DomFacts, DeepDocumentsStayWithinBounds) {
  // Nests 100,000 elements, chosen from kinds that affect what is inside them, with an image at
  // the bottom and a link after everything is closed.
  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += "<div><label><figure><dl><dd>";
  deep += "<img>";
  for (int i = 0; i < 20000; ++i) deep += "</dd></dl></figure></label></div>";
  deep += "<a href='x'>read more</a>";
  const DomFacts f = collect_dom_facts(deep);
  // The parser keeps a bounded depth; the rest of the document is counted.
  EXPECT_EQ(f.link_count, 1u);
  // The link's text must come out as exactly "read more", so nothing from the deep part may leak
  // into it.
  EXPECT_EQ(f.generic_link_text_count, 1u);
  // Figures and lists are only checked to be present, as their exact number would tie the test to
  // the parser's depth limit.
  EXPECT_GT(f.figure_informative_count, 0u);
  EXPECT_GT(f.dl_block_count, 0u);
  EXPECT_EQ(f.image_count, 1u);
  // A second run must give equal facts, so no state may carry over between calls.
  EXPECT_EQ(collect_dom_facts(deep), f);
}

}  // namespace
}  // namespace qv::a11y
