/*
 * Tests the building of a new PDF from template pages with overlay pages drawn on top. Most tests
 * write small PDFs to temporary files, index the templates by id with index_of, and run a plan
 * through compose_ok or compose_error_text. The output is then read back with the project's
 * reader, with pdftotext or as rendered pixels. Each plan item makes one output page and holds the
 * template id, template page, overlay page, dx and dy, with pages counted from 0.
 */
#include "pdfops/compose.h"

#include <gtest/gtest.h>

#include <limits>

#include "compose_support.h"

namespace qv::pdfops {
namespace {

using namespace testing;
using pdfread::PdfObjectKind;

// Indexing does not need the files to exist: ErrorsInOrder indexes a missing path here without an
// error, and the failure comes only from compose_pdf.
TemplateIndex index_of(const std::vector<std::pair<std::string, std::filesystem::path>>& items) {
  TemplateIndex index;
  for (const auto& [id, path] : items) {
    auto r = index_template_catalog(index, TemplateCatalogItem{id, path});
    EXPECT_TRUE(r) << r.error().display();
  }
  return index;
}

// Returns the path even when composing failed, after recording the failure, so callers load the
// output with load_output and assert on that before they use it.
std::filesystem::path compose_ok(const TemplateIndex& index, const std::filesystem::path& overlay,
                                 const std::vector<ComposePlanItem>& plan,
                                 AnnotationMode mode = AnnotationMode::LinkOnly) {
  const auto out = temp_file("composed");
  auto r = compose_pdf(index, overlay, out, plan, mode);
  // gtest evaluates the streamed message only when the expectation fails, so error() is not called
  // on a successful result.
  EXPECT_TRUE(r) << r.error().display();
  if (r) {
    EXPECT_EQ(*r, plan.size());
  }
  EXPECT_TRUE(qpdf_check(out));
  return out;
}

// An unexpected success comes back as "ok", which matches none of the expected messages, so the
// caller's comparison fails.
std::string compose_error_text(const TemplateIndex& index, const std::filesystem::path& overlay,
                               const std::vector<ComposePlanItem>& plan) {
  const auto out = temp_file("compose_err");
  auto r = compose_pdf(index, overlay, out, plan, AnnotationMode::LinkOnly);
  if (r) return "ok";
  // A failed call must not leave a file at the output path, not even a partial one.
  EXPECT_FALSE(std::filesystem::exists(out));
  return r.error().message();
}

TEST(Compose, AnnotationModeParse) {
  // The text is trimmed and compared without regard to case, and trimming covers Unicode spaces
  // such as U+3000. After that the whole word must match: "link_only_" and "links" are refused,
  // and an empty text does not fall back to the default mode.
  const struct {
    const char* text;
    std::optional<AnnotationMode> mode;
  } cases[] = {
      {"off", AnnotationMode::None},
      {" NONE ", AnnotationMode::None},
      {"default", AnnotationMode::LinkOnly},
      {"\t Link-Only \n", AnnotationMode::LinkOnly},
      {"link_only", AnnotationMode::LinkOnly},
      {"widgets", AnnotationMode::CarryWidgets},
      {"carry-widgets", AnnotationMode::CarryWidgets},
      {"carry_widgets", AnnotationMode::CarryWidgets},
      {"  Link_And_Widgets\u3000", AnnotationMode::CarryWidgets},
      {"links", std::nullopt},
      {"link_only_", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_annotation_mode(c.text), c.mode) << c.text;
  // Several spellings are read but one is written, always with underscores, and each of these
  // names parses back to its own mode.
  EXPECT_EQ(annotation_mode_name(AnnotationMode::None), "none");
  EXPECT_EQ(annotation_mode_name(AnnotationMode::LinkOnly), "link_only");
  EXPECT_EQ(annotation_mode_name(AnnotationMode::CarryWidgets), "carry_widgets");
}

TEST(Compose, CatalogIndex) {
  TemplateIndex index;
  EXPECT_TRUE(index_template_catalog(index, {"a", "x.pdf"}));
  EXPECT_TRUE(index_template_catalog(index, {" a", "y.pdf"}));  // distinct: ids are not trimmed
  const struct {
    std::string id;
    // placeholder
    std::string message;
  } cases[] = {
      {" \t\u00a0", "template_id cannot be empty"},
      {"", "template_id cannot be empty"},
      {"a", "duplicate template_id in catalog: a"},
      {" a", "duplicate template_id in catalog:  a"},
  };
  // An id made up only of whitespace, the no-break space U+00A0 included, counts as empty, yet
  // other ids are kept as given. The duplicate " a" is therefore reported with two spaces after
  // the colon, one of them its own.
  for (const auto& c : cases) {
    auto r = index_template_catalog(index, {c.id, "z.pdf"});
    ASSERT_FALSE(r) << c.id;
    EXPECT_EQ(r.error().kind(), engine::EngineError::Kind::InvalidConfig);
    EXPECT_EQ(r.error().message(), c.message);
  }
  // The refused items left the index as it was, with "a" and " a" in it.
  EXPECT_EQ(index.size(), 2u);
}

TEST(Compose, ErrorsInOrder) {
  const auto t2 = word_pdf("T", 2);
  const auto ovl = square_overlay(1);
  // With no contents the page tree has an empty Kids array and a Count of 0: a readable PDF
  // without pages.
  const auto empty = write_temp("nopages", pages_pdf({}, ""));
  const TemplateIndex index = index_of({{"a", t2}});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Several cases hold two faults to fix which one is reported. An empty plan comes before an
  // empty catalog, and an unknown id before page numbers that are out of range. Items are checked
  // in plan order, so the bad overlay page of item 1 is named rather than the unknown id of item
  // 2. In the last case the missing file belongs to a template that the plan never uses, and the
  // call still fails.
  const struct {
    TemplateIndex index;
    std::filesystem::path overlay;
    std::vector<ComposePlanItem> plan;
    std::string message;
  } cases[] = {
      {{}, ovl, {}, "compose plan cannot be empty"},
      {{}, ovl, {{"a", 0, 0, 0, 0}}, "template catalog cannot be empty"},
      {index, ovl, {{" a", 0, 0, 0, 0}}, "plan item 0 references unknown template_id:  a"},
      {index, ovl, {{"b", 9, 9, 0, 0}}, "plan item 0 references unknown template_id: b"},
      {index, ovl, {{"a", 2, 0, 0, 0}}, "plan item 0 template_page out of range: 2 (allowed 0..1)"},
      {index, ovl, {{"a", 0, 0, 0, 0}, {"a", 0, 1, 0, 0}, {"b", 0, 0, 0, 0}},
       "plan item 1 overlay_page out of range: 1 (allowed 0..0)"},
      {index, ovl, {{"a", 0, 0, 0, nan}}, "dx and dy must be finite numbers"},
      {index, empty, {{"a", 0, 0, 0, 0}}, "pdf compose error: overlay PDF has no pages"},
      {index_of({{"a", t2}, {"b", "/nonexistent/b.pdf"}}), ovl, {{"a", 0, 0, 0, 0}},
       "pdf compose error: No such file or directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(compose_error_text(c.index, c.overlay, c.plan), c.message);
}

TEST(Compose, TwoItemsContentAndVersion) {
  // The template declares version 1.3, so the 1.7 expected of the output can't have been taken
  // from it.
  const auto tpl = write_temp("tpl13", pages_pdf({text_content("TEMPLATE")}, kBox + " " + kOwnResources, "", {},
                                                 "%PDF-1.3\n"));
  const auto ovl = square_overlay(2);
  const auto out = compose_ok(index_of({{"t", tpl}}), ovl, {{"t", 0, 0, 0, 0}, {"t", 0, 1, 12, -3}});
  auto l = load_output(out);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->doc.version(), "1.7");
  ASSERT_EQ(l->pages.size(), 2u);
  // The template is drawn first and the overlay over it. The numbers in the form names follow the
  // output page, counted from 1, even though both items use the same template page.
  EXPECT_EQ(content_streams(*l, 0), std::vector<std::string>{"q 1 0 0 1 0 0 cm /QV_TPL_1 Do Q\n"
                                                             "q 1 0 0 1 0 0 cm /QV_OVL_1 Do Q\n"});
  // The offset of 12 and -3 goes into the matrix of the overlay alone; the template keeps the
  // identity matrix.
  EXPECT_EQ(content_streams(*l, 1), std::vector<std::string>{"q 1 0 0 1 0 0 cm /QV_TPL_2 Do Q\n"
                                                             "q 1 0 0 1 12 -3 cm /QV_OVL_2 Do Q\n"});
  auto xobjects = entry(*l, *entry(*l, page_object(*l, 1), "Resources"), "XObject");
  ASSERT_TRUE(xobjects);
  std::vector<std::string> names;
  for (const auto& [k, v] : l->doc.entries(*xobjects)) names.push_back(k);
  // The resources of a page list just the two forms that it draws, not those of the other output
  // page.
  EXPECT_EQ(names, (std::vector<std::string>{"QV_OVL_2", "QV_TPL_2"}));
  EXPECT_EQ(numbers(*l, *entry(*l, page_object(*l, 1), "MediaBox")), "0 0 200 200");
  // pdftotext counts pages from 1, so this is the page at index 1 in l->pages.
  const std::string text = pdftotext(out, 2);
  EXPECT_NE(text.find("TEMPLATE"), std::string::npos) << text;
  EXPECT_NE(text.find("OVL2"), std::string::npos) << text;
}

// The overlay's black square covers 0 to 20 on both axes. Moved by 100 and 50 it covers x 100 to
// 120 and y 50 to 70. At 72 dpi a point is one pixel, so (110, 60) must be dark, while (10, 10),
// where the square would be without the offset, must stay light.
TEST(Compose, OverlayDrawsAtItsOffset) {
  const auto out = compose_ok(index_of({{"t", word_pdf("T", 1)}}), square_overlay(1), {{"t", 0, 0, 100, 50}});
  const Gray g = render_gray(out, 1);
  // A failed pdftoppm run leaves the width at 0, so the test stops here before at() reads from an
  // empty buffer.
  ASSERT_EQ(g.width, 200);
  EXPECT_LT(g.at(110, 60), 64);
  EXPECT_GT(g.at(10, 10), 192);
}

TEST(Compose, PageBox) {
  // A crop box wins over a media box even when the crop box is inherited and the media box is the
  // page's own. A crop box given by reference is ignored and the media box is used. With neither
  // box the page becomes 612 x 792. No expected box equals the overlay's 0 0 200 200, so a box
  // taken from the overlay would fail every case.
  const struct {
    const char* name;
    std::string page_extra, tree_extra;
    std::map<int, std::string> extra;
    const char* box;
  } cases[] = {
      {"crop box wins", "/CropBox [10 10 150 160] /MediaBox [0 0 200 200]", "", {}, "10 10 150 160"},
      {"no box", "", "", {}, "0 0 612 792"},
      {"crop box by reference is passed over", "/CropBox 80 0 R /MediaBox [0 0 300 300]", "",
       {{80, "[5 5 50 50]"}}, "0 0 300 300"},
      {"inherited media box", "", "/MediaBox [0 0 400 500]", {}, "0 0 400 500"},
      {"inherited crop box over own media box", "/MediaBox [0 0 400 500]", "/CropBox [1 2 300 400]", {},
       "1 2 300 400"},
  };
  for (const auto& c : cases) {
    const auto tpl = write_temp("box", pages_pdf({text_content("B")}, c.page_extra + " " + kOwnResources,
                                                 c.tree_extra, c.extra));
    const auto out = compose_ok(index_of({{"t", tpl}}), square_overlay(1), {{"t", 0, 0, 0, 0}});
    auto l = load_output(out);
    ASSERT_TRUE(l) << c.name;
    EXPECT_EQ(numbers(*l, *entry(*l, page_object(*l, 0), "MediaBox")), c.box) << c.name;
  }
}

TEST(Compose, InheritedResourcesAndRotation) {
  // The page dictionary has no box, rotation or font of its own. They stand in the page-tree node,
  // and composing has to find them through Parent.
  const auto tpl = write_temp("inh", pages_pdf({text_content("INHERITED")}, "",
                                               kBox + " /Rotate 90 /Resources << /Font << /F1 90 0 R >> >>"));
  const auto out = compose_ok(index_of({{"t", tpl}}), square_overlay(1), {{"t", 0, 0, 0, 0}});
  EXPECT_NE(pdftotext(out, 1).find("INHERITED"), std::string::npos);
  auto l = load_output(out);
  ASSERT_TRUE(l);
  auto rotate = entry(*l, page_object(*l, 0), "Rotate");
  ASSERT_TRUE(rotate);
  // The rotation is kept as an entry of the output page, with the same value.
  EXPECT_EQ(rotate->integer(), 90);
}

// Template page 0 (object 3) carries two links, a widget and a text note;
// page 1 is object 5. The second link's subtype is written with a slash
// inside the name.
std::filesystem::path annotated_template() {
  // The composed Annots array keeps this order, which the tests rely on when they index into it or
  // compare subtypes.
  const std::string annots = "/Annots [20 0 R 21 0 R 22 0 R 23 0 R]";
  // The link in object 20 leads to template page 1 and the one in object 23 back to template page
  // 0, so a test can compose one target and leave out the other. Objects 20 and 21 name their page
  // in P and the other two don't, which shows that composing sets P in both situations. In object
  // 23, #2F is the escape for a slash, so the decoded name is "/Link" and not "Link".
  std::map<int, std::string> extra = {
      {20, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [5 0 R /Fit] /P 3 0 R >>"},
      {21, "<< /Type /Annot /Subtype /Widget /Rect [0 20 10 30] /FT /Tx /T (f) /P 3 0 R >>"},
      {22, "<< /Type /Annot /Subtype /Text /Rect [0 40 10 50] /Contents (note) >>"},
      {23, "<< /Type /Annot /Subtype /#2FLink /Rect [0 60 10 70] /A << /S /GoTo /D [3 0 R /XYZ 0 0 0] >> >>"},
  };
  std::map<int, std::string> objs = extra;
  objs[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objs[2] = "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>";
  objs[3] = "<< /Type /Page /Parent 2 0 R " + kBox + " " + kOwnResources + " " + annots + " /Contents 4 0 R >>";
  objs[4] = stream_object("", text_content("P1"));
  objs[5] = "<< /Type /Page /Parent 2 0 R " + kBox + " " + kOwnResources + " /Contents 6 0 R >>";
  objs[6] = stream_object("", text_content("P2"));
  objs[kFontObject] = kHelvetica;
  return write_temp("annotated", raw_pdf(objs));
}

std::vector<std::string> annotation_subtypes(Loaded& l, std::size_t page) {
  std::vector<std::string> out;
  auto annots = entry(l, page_object(l, page), "Annots");
  if (!annots) return out;
  for (const auto& a : l.doc.array_items(*annots)) {
    auto d = l.doc.resolve(a);
    // Read with get, not entry: entry would follow the reference and yield the page dictionary,
    // losing the object id that has to match the composed page.
    auto p = l.doc.get(*d, "P");
    EXPECT_TRUE(p && p->is(PdfObjectKind::Reference) && p->reference() == l.pages[page]);
    out.push_back(entry(l, *d, "Subtype")->bytes());
  }
  return out;
}

TEST(Compose, AnnotationModes) {
  const auto tpl = annotated_template();
  // The text note is dropped in all three modes, and the subtype with the extra slash is carried
  // as a link.
  const struct {
    AnnotationMode mode;
    std::vector<std::string> subtypes;
    bool has_annots;
  } cases[] = {
      {AnnotationMode::None, {}, false},
      {AnnotationMode::LinkOnly, {"Link", "/Link"}, true},
      {AnnotationMode::CarryWidgets, {"Link", "Widget", "/Link"}, true},
  };
  for (const auto& c : cases) {
    const auto out = compose_ok(index_of({{"t", tpl}}), square_overlay(1), {{"t", 0, 0, 0, 0}}, c.mode);
    auto l = load_output(out);
    ASSERT_TRUE(l);
    // Tells a missing Annots entry from an empty array, which annotation_subtypes reports alike.
    // In mode None the key itself must be absent.
    EXPECT_EQ(l->doc.get(page_object(*l, 0), "Annots").has_value(), c.has_annots);
    EXPECT_EQ(annotation_subtypes(*l, 0), c.subtypes) << annotation_mode_name(c.mode);
  }
}

TEST(Compose, AnnotsEntryForms) {
  // Left open on purpose: each case appends its Annots value and the closing brackets.
  const std::string page = "<< /Type /Page /Parent 2 0 R " + kBox + " " + kOwnResources + " /Contents 4 0 R /Annots ";
  const std::string link = "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>";
  // Objects 30 and 31 are in every file, but only some cases refer to them. In the first, 30 leads
  // to an array holding 31, which gives one link. In the third, the number, string and name are
  // passed over and the stream 31 counts because its dictionary is a link. A dictionary in place
  // of the array carries nothing, though it is a valid link itself.
  const struct {
    const char* name;
    std::string annots;
    std::size_t carried;
  } cases[] = {
      {"array by reference", "30 0 R", 1},
      {"a dictionary", link, 0},
      {"other kinds are skipped, a stream counts by its dictionary", "[1 (x) /N 31 0 R]", 1},
      {"an annotation without a subtype", "[<< /Rect [0 0 1 1] >>]", 0},
  };
  for (const auto& c : cases) {
    const auto tpl = write_temp("annots", raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                                   {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                                   {3, page + c.annots + " >>"},
                                                   {4, stream_object("", "")},
                                                   {30, "[31 0 R]"},
                                                   {31, stream_object("/Type /Annot /Subtype /Link /Rect [0 0 5 5]", "")},
                                                   {kFontObject, kHelvetica}}));
    const auto out = compose_ok(index_of({{"t", tpl}}), square_overlay(1), {{"t", 0, 0, 0, 0}});
    auto l = load_output(out);
    ASSERT_TRUE(l) << c.name;
    EXPECT_EQ(annotation_subtypes(*l, 0).size(), c.carried) << c.name;
  }
}

// Every page object in the file, found by object number.
int page_objects_in_file(Loaded& l) {
  // Size in the trailer is one more than the highest object number, so the loop ends before it.
  // Scanning by number also finds pages that the page tree does not reach, which l.pages would not
  // show. Without a Size the result is 0.
  auto size = l.doc.get(l.doc.trailer(), "Size");
  int pages = 0;
  for (std::int64_t n = 1; size && n < size->integer(); ++n) {
    auto o = l.doc.lookup({static_cast<std::uint32_t>(n), 0});
    if (!o) continue;
    auto type = l.doc.get(*o, "Type");
    pages += type && type->is_name("Page");
  }
  return pages;
}

TEST(Compose, LinkDestinationsPointAtComposedPages) {
  const auto tpl = annotated_template();
  {
    // Template page 0 is used by items 1 and 3, page 1 by item 2.
    const auto out = compose_ok(index_of({{"t", tpl}}), square_overlay(1),
                                {{"t", 0, 0, 0, 0}, {"t", 1, 0, 0, 0}, {"t", 0, 0, 0, 0}});
    auto l = load_output(out);
    ASSERT_TRUE(l);
    // One page object for each plan item: the template's original pages were not copied along
    // through the links that refer to them.
    EXPECT_EQ(page_objects_in_file(*l), 3);
    // Output pages 0 and 2 are both made from template page 0, so each has its own copy of the two
    // links.
    for (std::size_t page : {0u, 2u}) {
      auto annots = l->doc.array_items(*entry(*l, page_object(*l, page), "Annots"));
      ASSERT_EQ(annots.size(), 2u);
      auto dest = entry(*l, *l->doc.resolve(annots[0]), "Dest");
      ASSERT_TRUE(dest);
      // Template page 1 became the output page at index 1, so the destination in both copies must
      // name that page.
      EXPECT_EQ(l->doc.array_items(*dest)[0].reference(), l->pages[1]);
      auto action = entry(*l, *l->doc.resolve(annots[1]), "A");
      ASSERT_TRUE(action);
      // Template page 0 was composed twice, and the link goes to its first use. The copy on output
      // page 2 therefore leads to output page 0, not to its own page.
      EXPECT_EQ(l->doc.array_items(*entry(*l, *action, "D"))[0].reference(), l->pages[0]);
    }
  }
  {
    // Template page 1 is not composed: the link stays, without a destination.
    const auto out = compose_ok(index_of({{"t", tpl}}), square_overlay(1), {{"t", 0, 0, 0, 0}});
    auto l = load_output(out);
    ASSERT_TRUE(l);
    EXPECT_EQ(page_objects_in_file(*l), 1);
    auto annots = l->doc.array_items(*entry(*l, page_object(*l, 0), "Annots"));
    ASSERT_EQ(annots.size(), 2u);
    // The target was left out of the output, so Dest is removed while the annotation itself stays.
    EXPECT_FALSE(l->doc.get(*l->doc.resolve(annots[0]), "Dest"));
    // This link leads to template page 0, which is composed, so its action is kept.
    EXPECT_TRUE(l->doc.get(*l->doc.resolve(annots[1]), "A"));
  }
}

TEST(Compose, UnusedTemplatesArePrunedButChecked) {
  const auto used = word_pdf("USED", 1);
  const auto unused = word_pdf("UNUSED", 1);
  // The catalog holds two one-page templates and the plan uses one, so a second page object in the
  // output would come from the unused file. That unused files are still opened is shown by the
  // missing file in ErrorsInOrder.
  const auto out = compose_ok(index_of({{"u", used}, {"x", unused}}), square_overlay(1), {{"u", 0, 0, 0, 0}});
  auto l = load_output(out);
  ASSERT_TRUE(l);
  EXPECT_EQ(page_objects_in_file(*l), 1);
}

TEST(Compose, HostileInputs) {
  const auto ovl = square_overlay(1);
  const std::string page = "<< /Type /Page /Parent 2 0 R " + kBox + " " + kOwnResources;
  {
    // An annotation that names a missing object fails the call.
    const auto tpl = write_temp("dangling", raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                                     {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                                     {3, page + " /Annots [77 0 R] /Contents 4 0 R >>"},
                                                     {4, stream_object("", "")},
                                                     {kFontObject, kHelvetica}}));
    // The Annots array is in order but its item 77 does not exist, and the error names the object
    // by number and generation.
    EXPECT_EQ(compose_error_text(index_of({{"t", tpl}}), ovl, {{"t", 0, 0, 0, 0}}),
              "pdf compose error: object 77 0 not found");
  }
  {
    // Objects whose bodies name each other: the Annots entry is no array.
    const auto tpl = write_temp("loops", raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                                  {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                                  {3, page + " /Annots 5 0 R /Contents 4 0 R >>"},
                                                  {4, stream_object("", text_content("LOOP"))},
                                                  {5, "6 0 R"},
                                                  {6, "5 0 R"},
                                                  {kFontObject, kHelvetica}}));
    // Unlike the dangling reference above, this loop is no error: the page is composed with its
    // text and without an Annots entry.
    const auto out = compose_ok(index_of({{"t", tpl}}), ovl, {{"t", 0, 0, 0, 0}});
    auto l = load_output(out);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->pages.size(), 1u);
    EXPECT_FALSE(l->doc.get(page_object(*l, 0), "Annots"));
    EXPECT_NE(pdftotext(out, 1).find("LOOP"), std::string::npos);
  }
  {
    // A Kids cycle in a template is a compose error, not a hang.
    const auto tpl = write_temp("kids_cycle", raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                                       {2, "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 1 >>"},
                                                       {3, page + " /Contents 4 0 R >>"},
                                                       {4, stream_object("", "")},
                                                       {kFontObject, kHelvetica}}));
    const std::string got = compose_error_text(index_of({{"t", tpl}}), ovl, {{"t", 0, 0, 0, 0}});
    EXPECT_TRUE(got.starts_with("pdf compose error: ")) << got;
    // Matches both "Loop" and "loop", so the test does not depend on how the message is
    // capitalized or worded around it.
    EXPECT_NE(got.find("oop"), std::string::npos) << got;
  }
  {
    // A page tree whose Parent chain loops: inherited entries stop walking.
    const auto tpl = write_temp("parents", raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                                    {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 7 0 R >>"},
                                                    {7, "<< /Type /Pages /Kids [] /Count 0 /Parent 2 0 R >>"},
                                                    {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"},
                                                    {4, stream_object("", "0 g 0 0 5 5 re f")}}));
    const auto out = compose_ok(index_of({{"t", tpl}}), ovl, {{"t", 0, 0, 0, 0}});
    auto l = load_output(out);
    ASSERT_TRUE(l);
    EXPECT_EQ(numbers(*l, *entry(*l, page_object(*l, 0), "MediaBox")), "0 0 612 792");
  }
}

}  // namespace
}  // namespace qv::pdfops
