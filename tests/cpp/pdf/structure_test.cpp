#include "pdf/structure.h"

#include <gtest/gtest.h>

#include "canvas/decoration.h"
#include "pdf/document.h"
#include "writer_support.h"

namespace qv::pdf {
namespace {

using canvas::Command;
using testing::pt;
using testing::tag;
using testing::WriterHarness;
namespace cmd = canvas::cmd;

cmd::BeginTag group(std::string role, std::optional<std::uint32_t> table_id = std::nullopt) {
  cmd::BeginTag t = tag(std::move(role));
  t.group_only = true;
  t.table_id = table_id;
  return t;
}

cmd::BeginTag cell(std::string role, std::uint32_t mcid, std::optional<std::uint32_t> table_id,
                   std::optional<std::uint16_t> col, std::optional<std::string> scope = std::nullopt) {
  cmd::BeginTag t = tag(std::move(role), mcid);
  t.table_id = table_id;
  t.col_index = col;
  t.scope = std::move(scope);
  return t;
}

// Records the pages with the content stream writer, pretends their page
// objects are `page_objects` and the next free number is `first`, and
// returns the objects the structure-tree step writes.
struct Tree {
  std::string objects;
  std::uint64_t root = 0;
};
Tree tree_of(PdfProfile profile, const std::vector<std::vector<Command>>& pages,
             std::vector<std::uint64_t> page_objects, std::uint64_t first) {
  PdfOptions o;
  o.pdf_profile = profile;
  WriterHarness h(o);
  for (std::size_t p = 0; p < pages.size(); ++p) EXPECT_TRUE(h.try_run(pages[p], 842, true, p));
  h.writer.pages = std::move(page_objects);
  h.writer.next_id = first;
  h.writer.offsets.resize(first, 0);
  const std::size_t before = h.sink.bytes().size();
  auto root = write_structure_tree(h.writer);
  EXPECT_TRUE(root && *root);
  EXPECT_TRUE(h.writer.struct_elems.empty());
  return {h.written().substr(before), root && *root ? **root : 0};
}

std::string obj(std::uint64_t n, const std::string& body) { return std::to_string(n) + " 0 obj\n" + body + "\nendobj\n"; }

std::string pdf_of(const canvas::Document& doc, const PdfOptions& options) {
  auto r = write_pdf(doc, nullptr, options);
  EXPECT_TRUE(r) << (r ? "" : r.error().message);
  return r ? testing::as_string(*r) : std::string();
}

const std::vector<Command> kWorkedPage = {tag("P", 0), cmd::EndTag{}, group("Table"), group("TR"),
                                          cell("TH", 1, 7, 0), cmd::EndTag{}, cmd::EndTag{}, cmd::EndTag{}};

TEST(StructureTree, WorkedExample) {
  const Tree t = tree_of(PdfProfile::Pdfua1, {kWorkedPage}, {6}, 20);
  EXPECT_EQ(t.objects, obj(20, "<< /Type /StructElem /S /P /P 25 0 R /Pg 6 0 R /K 0 >>") +
                           obj(21, "<< /Type /StructElem /S /Table /P 25 0 R /Pg 6 0 R /K 22 0 R >>") +
                           obj(22, "<< /Type /StructElem /S /TR /P 21 0 R /Pg 6 0 R /K 23 0 R >>") +
                           obj(23, "<< /Type /StructElem /S /TH /P 22 0 R /Pg 6 0 R /K 1 >>") +
                           obj(24, "<< /Nums [0 [20 0 R 23 0 R]] >>") +
                           obj(25, "<< /Type /StructTreeRoot /K [20 0 R 21 0 R] /ParentTree 24 0 R >>"));
  EXPECT_EQ(t.root, 25u);
}

TEST(StructureTree, DataCellsNameTheirHeaderById) {
  // The worked example with a data cell of column 0 drawn after the header.
  // PDF finds a cell's headers as element IDs in a Table attribute object,
  // so (unlike an object reference in the element itself) the header gets an
  // /ID, the cell /A << /O /Table /Headers [...] >>, and the root an /IDTree.
  std::vector<Command> page = kWorkedPage;
  page.insert(page.end(), {group("TR"), cell("TD", 2, 7, 0), cmd::EndTag{}, cmd::EndTag{}});
  const Tree t = tree_of(PdfProfile::Pdfua1, {page}, {6}, 20);
  EXPECT_EQ(t.objects, obj(20, "<< /Type /StructElem /S /P /P 27 0 R /Pg 6 0 R /K 0 >>") +
                           obj(21, "<< /Type /StructElem /S /Table /P 27 0 R /Pg 6 0 R /K 22 0 R >>") +
                           obj(22, "<< /Type /StructElem /S /TR /P 21 0 R /Pg 6 0 R /K 23 0 R >>") +
                           obj(23, "<< /Type /StructElem /S /TH /P 22 0 R /Pg 6 0 R /K 1 /ID (TH-7-0) >>") +
                           obj(24, "<< /Type /StructElem /S /TR /P 27 0 R /Pg 6 0 R /K 25 0 R >>") +
                           obj(25, "<< /Type /StructElem /S /TD /P 24 0 R /Pg 6 0 R /K 2 /A << /O /Table "
                                   "/Headers [(TH-7-0)] >> >>") +
                           obj(26, "<< /Nums [0 [20 0 R 23 0 R 25 0 R]] >>") +
                           obj(27, "<< /Type /StructTreeRoot /K [20 0 R 21 0 R 24 0 R] /ParentTree 26 0 R "
                                   "/IDTree << /Names [(TH-7-0) 23 0 R] >> >>"));
}

TEST(StructureTree, HeadersAcrossPagesAndScope) {
  // Table 10 repeats its header row on page 2; table 7 has one page. Each
  // data cell names the first header of its column.
  const std::vector<Command> page1 = {cell("TH", 0, 10, 0, "Column"), cmd::EndTag{}, cell("TH", 1, 10, 1),
                                      cmd::EndTag{},                   cell("TD", 2, 10, 1), cmd::EndTag{},
                                      cell("TH", 3, 7, 0, "Row"),      cmd::EndTag{}, cell("TD", 4, 7, 0),
                                      cmd::EndTag{}};
  const std::vector<Command> page2 = {cell("TH", 0, 10, 0, "Column"), cmd::EndTag{}, cell("TD", 1, 10, 0),
                                      cmd::EndTag{},                   cell("TD", 2, 10, 1), cmd::EndTag{},
                                      cell("TD", 3, 10, 5),            cmd::EndTag{}, cell("TD", 4, 10, std::nullopt),
                                      cmd::EndTag{},                   cell("TD", 5, std::nullopt, 0), cmd::EndTag{}};
  const Tree t = tree_of(PdfProfile::Tagged, {page1, page2}, {6, 8}, 30);
  const auto element = [&](std::uint64_t n) {
    const std::string head = std::to_string(n) + " 0 obj\n";
    const std::size_t at = t.objects.find(head) + head.size();
    return t.objects.substr(at, t.objects.find("\nendobj\n", at) - at);
  };
  EXPECT_EQ(element(30), "<< /Type /StructElem /S /TH /P 42 0 R /Pg 6 0 R /K 0 /ID (TH-10-0) /A << /O /Table "
                         "/Scope /Column >> >>");
  EXPECT_EQ(element(31), "<< /Type /StructElem /S /TH /P 42 0 R /Pg 6 0 R /K 1 /ID (TH-10-1) >>");
  EXPECT_EQ(element(32), "<< /Type /StructElem /S /TD /P 42 0 R /Pg 6 0 R /K 2 /A << /O /Table /Headers "
                         "[(TH-10-1)] >> >>");
  // A row header heads the cells of its own row, not those below it.
  EXPECT_EQ(element(33), "<< /Type /StructElem /S /TH /P 42 0 R /Pg 6 0 R /K 3 /A << /O /Table "
                         "/Scope /Row >> >>");
  EXPECT_EQ(element(34), "<< /Type /StructElem /S /TD /P 42 0 R /Pg 6 0 R /K 4 >>");
  // The repeated header is not the column's header: no /ID.
  EXPECT_EQ(element(35), "<< /Type /StructElem /S /TH /P 42 0 R /Pg 8 0 R /K 0 /A << /O /Table /Scope /Column >> >>");
  EXPECT_EQ(element(36), "<< /Type /StructElem /S /TD /P 42 0 R /Pg 8 0 R /K 1 /A << /O /Table /Headers "
                         "[(TH-10-0)] >> >>");
  EXPECT_NE(element(37).find("/Headers [(TH-10-1)]"), std::string::npos);
  // No header in column 5, no column, no table: no headers.
  for (std::uint64_t n : {38, 39, 40}) EXPECT_EQ(element(n).find("/A "), std::string::npos) << n;
  // Name-tree keys in byte order.
  EXPECT_EQ(element(42), "<< /Type /StructTreeRoot /K [30 0 R 31 0 R 32 0 R 33 0 R 34 0 R 35 0 R 36 0 R 37 0 R "
                         "38 0 R 39 0 R 40 0 R] /ParentTree 41 0 R /IDTree << /Names [(TH-10-0) 30 0 R (TH-10-1) "
                         "31 0 R] >> >>");
}

cmd::BeginTag spanning(std::string role, std::uint32_t mcid, std::uint16_t col, std::uint16_t span,
                       std::optional<std::string> scope = std::nullopt) {
  cmd::BeginTag t = cell(std::move(role), mcid, 3, col, std::move(scope));
  t.col_span = span;
  return t;
}

TEST(StructureTree, HeadersCoverTheirSpanAndRowHeadersTheirRow) {
  // | Both (2 columns) | Third |
  // | Row one (row)    | a     | b |
  // | Row two (row)    | c (2 columns) |
  const std::vector<Command> page = {
      group("TR", 3), spanning("TH", 0, 0, 2), cmd::EndTag{}, spanning("TH", 1, 2, 1), cmd::EndTag{}, cmd::EndTag{},
      group("TR", 3), spanning("TH", 2, 0, 1, "Row"), cmd::EndTag{}, spanning("TD", 3, 1, 1), cmd::EndTag{},
      spanning("TD", 4, 2, 1), cmd::EndTag{}, cmd::EndTag{},
      group("TR", 3), spanning("TH", 5, 0, 1, "Row"), cmd::EndTag{}, spanning("TD", 6, 1, 2), cmd::EndTag{},
      cmd::EndTag{}};
  const Tree t = tree_of(PdfProfile::Pdfua1, {page}, {6}, 50);
  const auto element = [&](std::uint64_t n) {
    const std::string head = std::to_string(n) + " 0 obj\n";
    const std::size_t at = t.objects.find(head) + head.size();
    return t.objects.substr(at, t.objects.find("\nendobj\n", at) - at);
  };
  // 50 TR, 51 TH Both, 52 TH Third, 53 TR, 54 TH Row one, 55 TD a, 56 TD b,
  // 57 TR, 58 TH Row two, 59 TD c.
  EXPECT_EQ(element(51), "<< /Type /StructElem /S /TH /P 50 0 R /Pg 6 0 R /K 0 /ID (TH-3-0) /A << /O /Table "
                         "/ColSpan 2 >> >>");
  EXPECT_EQ(element(52), "<< /Type /StructElem /S /TH /P 50 0 R /Pg 6 0 R /K 1 /ID (TH-3-2) >>");
  EXPECT_EQ(element(54), "<< /Type /StructElem /S /TH /P 53 0 R /Pg 6 0 R /K 2 /ID (TH-3-0-r1) /A << /O /Table "
                         "/Scope /Row >> >>");
  EXPECT_EQ(element(55), "<< /Type /StructElem /S /TD /P 53 0 R /Pg 6 0 R /K 3 /A << /O /Table /Headers "
                         "[(TH-3-0) (TH-3-0-r1)] >> >>");
  EXPECT_EQ(element(56), "<< /Type /StructElem /S /TD /P 53 0 R /Pg 6 0 R /K 4 /A << /O /Table /Headers "
                         "[(TH-3-2) (TH-3-0-r1)] >> >>");
  EXPECT_EQ(element(58), "<< /Type /StructElem /S /TH /P 57 0 R /Pg 6 0 R /K 5 /ID (TH-3-0-r2) /A << /O /Table "
                         "/Scope /Row >> >>");
  EXPECT_EQ(element(59), "<< /Type /StructElem /S /TD /P 57 0 R /Pg 6 0 R /K 6 /A << /O /Table /ColSpan 2 "
                         "/Headers [(TH-3-0) (TH-3-2) (TH-3-0-r2)] >> >>");
}

TEST(StructureTree, ASpanInsideAParagraphStandsBetweenItsParts) {
  // P (mcid 0) holding a Span (mcid 1): the paragraph's sequence ends
  // before the span and goes on after it under a new id, so that no id
  // nests in another, and the span stands between the two among the kids.
  const std::vector<Command> page = {tag("P", 0), tag("Span", 1), cmd::EndTag{}, cmd::EndTag{}};
  const Tree t = tree_of(PdfProfile::Pdfua1, {page}, {6}, 10);
  EXPECT_NE(t.objects.find("<< /Type /StructElem /S /P /P 13 0 R /Pg 6 0 R /K [0 11 0 R 2] >>"), std::string::npos)
      << t.objects;
  EXPECT_NE(t.objects.find("<< /Type /StructElem /S /Span /P 10 0 R /Pg 6 0 R /K 1 >>"), std::string::npos);
  EXPECT_NE(t.objects.find("<< /Nums [0 [10 0 R 11 0 R 10 0 R]] >>"), std::string::npos);
}

TEST(StructureTree, KidsSlotsRolesAndTexts) {
  struct Case {
    std::vector<Command> page;
    std::vector<std::string> elements;  // bodies of the elements, from object 10 on
    std::string parent_tree;
  };
  const auto elem = [](std::string s, std::string rest) {
    return "<< /Type /StructElem /S /" + s + " /P " + rest + " >>";
  };
  const Case cases[] = {
      // No tag at all: parent tree and root only, one empty entry per page.
      {{}, {}, "<< /Nums [0 []] >>"},
      // A group with children holds only their references, and no slot; a
      // group without children has /K [].
      {{group("L"), tag("LI", 0), cmd::EndTag{}, tag("LI", 1), cmd::EndTag{}, cmd::EndTag{}, group("Div"),
        cmd::EndTag{}},
       {elem("L", "15 0 R /Pg 6 0 R /K [11 0 R 12 0 R]"), elem("LI", "10 0 R /Pg 6 0 R /K 0"),
        elem("LI", "10 0 R /Pg 6 0 R /K 1"), elem("Div", "15 0 R /Pg 6 0 R /K []")},
       "<< /Nums [0 [11 0 R 12 0 R]] >>"},
      // A tag with content inside another's content ends that content's
      // sequence, which goes on after it under the next free id (3): the
      // kids in page order. A child without content of its own follows
      // them; ids 0 and 2 without 1 leave a null slot.
      {{tag("Sect", 2), tag("P", 0), cmd::EndTag{}, tag("P"), cmd::EndTag{}, cmd::EndTag{}},
       {elem("Sect", "14 0 R /Pg 6 0 R /K [2 11 0 R 3 12 0 R]"), elem("P", "10 0 R /Pg 6 0 R /K 0"),
        elem("P", "10 0 R /Pg 6 0 R /K []")},
       "<< /Nums [0 [11 0 R null 10 0 R 10 0 R]] >>"},
      // Roles as names; alternate text as a text string.
      {{tag("", 0), cmd::EndTag{}, tag("Table Cell", 1), cmd::EndTag{}, tag("a_b", 2, "a (b) c\\"), cmd::EndTag{},
        tag("Figure", 3, "\xC3\xA9t\xC3\xA9"), cmd::EndTag{}},
       {elem("Span", "15 0 R /Pg 6 0 R /K 0"), elem("Table#20Cell", "15 0 R /Pg 6 0 R /K 1"),
        elem("a#5Fb", "15 0 R /Pg 6 0 R /K 2 /Alt (a \\(b\\) c\\\\)"),
        elem("Figure", "15 0 R /Pg 6 0 R /K 3 /Alt <FEFF00E9007400E9>")},
       "<< /Nums [0 [10 0 R 11 0 R 12 0 R 13 0 R]] >>"},
  };
  for (const Case& c : cases) {
    const Tree t = tree_of(PdfProfile::Pdfua1, {c.page}, {6}, 10);
    const std::uint64_t n = c.elements.size();
    std::string expected;
    for (std::uint64_t i = 0; i < n; ++i) expected += obj(10 + i, c.elements[i]);
    expected += obj(10 + n, c.parent_tree);
    std::string top;
    for (std::uint64_t i = 0; i < n; ++i) {
      if (c.elements[i].find("/P " + std::to_string(10 + n + 1) + " 0 R") == std::string::npos) continue;
      top += (top.empty() ? "" : " ") + std::to_string(10 + i) + " 0 R";
    }
    expected += obj(10 + n + 1, "<< /Type /StructTreeRoot /K [" + top + "] /ParentTree " + std::to_string(10 + n) +
                                    " 0 R >>");
    EXPECT_EQ(t.objects, expected);
  }
}

TEST(StructureTree, DocumentElementForThePdf2Profiles) {
  for (PdfProfile p : {PdfProfile::Pdfua2, PdfProfile::Wtpdf1r, PdfProfile::Wtpdf1a}) {
    const Tree t = tree_of(p, {{tag("H1", 0), cmd::EndTag{}, tag("P", 1), cmd::EndTag{}}}, {6}, 10);
    EXPECT_EQ(t.objects, obj(10, "<< /Type /StructElem /S /H1 /P 14 0 R /Pg 6 0 R /K 0 /NS 15 0 R >>") +
                             obj(11, "<< /Type /StructElem /S /P /P 14 0 R /Pg 6 0 R /K 1 /NS 15 0 R >>") +
                             obj(12, "<< /Nums [0 [10 0 R 11 0 R]] >>") +
                             obj(15, "<< /Type /Namespace /NS (http://iso.org/pdf2/ssn) >>") +
                             obj(16, "<< /Type /Namespace /NS (http://iso.org/pdf/ssn) >>") +
                             obj(14, "<< /Type /StructElem /S /Document /P 13 0 R /NS 15 0 R /K [10 0 R 11 0 R] >>") +
                             obj(13, "<< /Type /StructTreeRoot /K [14 0 R] /ParentTree 12 0 R /Namespaces [15 0 R "
                                     "16 0 R] >>"));
    EXPECT_EQ(t.root, 13u);
  }
  // Types PDF 2.0 lacks stay in the 1.7 namespace, mapped onto 2.0 types
  // there; a role neither defines names no namespace.
  const Tree t = tree_of(PdfProfile::Pdfua2,
                         {{tag("BlockQuote", 0), cmd::EndTag{}, tag("Code", 1), cmd::EndTag{}, tag("H7", 2),
                           cmd::EndTag{}, tag("Custom", 3), cmd::EndTag{}}},
                         {6}, 10);
  EXPECT_NE(t.objects.find("/S /BlockQuote /P 16 0 R /Pg 6 0 R /K 0 /NS 18 0 R >>"), std::string::npos) << t.objects;
  EXPECT_NE(t.objects.find("/S /Code /P 16 0 R /Pg 6 0 R /K 1 /NS 18 0 R >>"), std::string::npos);
  EXPECT_NE(t.objects.find("/S /H7 /P 16 0 R /Pg 6 0 R /K 2 /NS 17 0 R >>"), std::string::npos);
  EXPECT_NE(t.objects.find("/S /Custom /P 16 0 R /Pg 6 0 R /K 3 >>"), std::string::npos);
  EXPECT_NE(t.objects.find(obj(18, "<< /Type /Namespace /NS (http://iso.org/pdf/ssn) /RoleMapNS << /BlockQuote "
                                   "[/Div 17 0 R] /Code [/P 17 0 R] >> >>")),
            std::string::npos);
  EXPECT_EQ(("<< /Type /Namespace /NS (" + std::string(kPdf2StructureNamespace) + ") >>").size(), 52u);
}

TEST(StructureTree, CopiedTextSplitsItsElementAndLanguagesAreDeclared) {
  // A shadow drawn inside a paragraph: the paragraph's sequence closes
  // before the artifact and goes on after it under a new content id of the
  // same element, so the artifact is inside no tagged content.
  cmd::BeginTag greek = tag("P", 1);
  greek.lang = std::string("el");
  const std::vector<Command> page = {tag("P", 0), cmd::BeginArtifact{std::nullopt, true}, cmd::EndMarkedContent{},
                                     cmd::EndTag{}, greek, cmd::BeginArtifact{std::nullopt, true},
                                     cmd::EndMarkedContent{}, cmd::EndTag{}};
  PdfOptions o;
  o.pdf_profile = PdfProfile::Pdfua1;
  WriterHarness h(o);
  EXPECT_EQ(h.run(page, 842, true),
            "/P <</MCID 0>> BDC\nEMC\n/Artifact BMC\n/Span <</ActualText ()>> BDC\nEMC\nEMC\n/P <</MCID 2>> BDC\n"
            "EMC\n/P <</MCID 1>> BDC\nEMC\n/Artifact BMC\n/Span <</ActualText ()>> BDC\nEMC\nEMC\n"
            "/P <</MCID 3>> BDC\nEMC\n");
  const Tree t = tree_of(PdfProfile::Pdfua1, {page}, {6}, 10);
  EXPECT_EQ(t.objects, obj(10, "<< /Type /StructElem /S /P /P 13 0 R /Pg 6 0 R /K [0 2] >>") +
                           obj(11, "<< /Type /StructElem /S /P /P 13 0 R /Pg 6 0 R /K [1 3] /Lang (el) >>") +
                           obj(12, "<< /Nums [0 [10 0 R 11 0 R 10 0 R 11 0 R]] >>") +
                           obj(13, "<< /Type /StructTreeRoot /K [10 0 R 11 0 R] /ParentTree 12 0 R >>"));
  // Untagged, the copy still reads as no text.
  WriterHarness plain{PdfOptions{}};
  EXPECT_EQ(plain.run({cmd::BeginArtifact{std::nullopt, true}, cmd::EndMarkedContent{}}, 842, true),
            "/Artifact BMC\n/Span <</ActualText ()>> BDC\nEMC\nEMC\n");
}

TEST(StructureTree, NestingEndsWithThePage) {
  // A tag left open on page 1 adopts nothing on page 2.
  const Tree t = tree_of(PdfProfile::Tagged, {{group("Sect"), tag("P", 0)}, {tag("P", 0), cmd::EndTag{}}}, {6, 8}, 10);
  EXPECT_NE(t.objects.find(obj(12, "<< /Type /StructElem /S /P /P 14 0 R /Pg 8 0 R /K 0 >>")), std::string::npos);
  EXPECT_NE(t.objects.find("<< /Nums [0 [11 0 R] 1 [12 0 R]] >>"), std::string::npos);
  EXPECT_NE(t.objects.find("/K [10 0 R 12 0 R]"), std::string::npos);
}

TEST(StructureTree, FarOffContentIdsGetNoSlot) {
  // The parent-tree array is as long as the largest id on the page; an id
  // beyond any real page is kept in the element but given no slot.
  const Tree t = tree_of(PdfProfile::Tagged, {{tag("P", 4000000000u), cmd::EndTag{}, tag("P", 1), cmd::EndTag{}}},
                         {6}, 10);
  EXPECT_NE(t.objects.find("/K 4000000000 >>"), std::string::npos);
  EXPECT_NE(t.objects.find("<< /Nums [0 [null 11 0 R]] >>"), std::string::npos);
}

TEST(StructureTree, TaggedFilesPassTheChecker) {
  std::vector<Command> page = kWorkedPage;
  page.insert(page.end(), {group("TR"), cell("TD", 2, 7, 0), cmd::EndTag{}, cmd::EndTag{}});
  for (PdfProfile p : {PdfProfile::Pdfua1, PdfProfile::Pdfua2, PdfProfile::Tagged}) {
    PdfOptions o;
    o.pdf_profile = p;
    o.document_lang = "en";
    o.document_title = "Tables";
    const std::string pdf = pdf_of(testing::document_of({page, {}}), o);
    EXPECT_NE(pdf.find(" /StructTreeRoot "), std::string::npos);
    EXPECT_NE(pdf.find(" /MarkInfo << /Marked true >>"), std::string::npos);
    EXPECT_NE(pdf.find("/StructParents 1 /Tabs /S >>"), std::string::npos);
    EXPECT_QPDF_CLEAN(pdf);
  }

  // An untagged profile leaves no trace of the tags.
  PdfOptions untagged;
  untagged.pdf_profile = PdfProfile::Pdfa2b;
  untagged.output_intent = OutputIntent{testing::minimal_icc_profile(3), "sRGB", std::nullopt, 3};
  const std::string plain = pdf_of(testing::document_of({page}), untagged);
  for (const char* absent : {"/StructTreeRoot", "/StructParents", "/MarkInfo", "BDC", "BMC", "/StructElem"}) {
    EXPECT_EQ(plain.find(absent), std::string::npos) << absent;
  }
  EXPECT_QPDF_CLEAN(plain);
}

// Content drawn through a form defined outside marked content is tagged in
// the form's stream: the elements name it by marked-content references with
// /Stm, the form takes the parent-tree key after the pages', and its Do is
// no artifact. A form defined inside an artifact or tagged content stays
// untagged.
TEST(StructureTree, FormsCarryTheirOwnTags) {
  const cmd::DrawRect r{pt(0), pt(0), pt(5), pt(5)};
  const cmd::Meta decoration{std::string(canvas::kDecorationKey), std::string(canvas::kDecorationBegin)};
  const cmd::Meta decoration_end{std::string(canvas::kDecorationKey), std::string(canvas::kDecorationEnd)};
  const cmd::DefineIsolatedForm tagged_form{
      "t", pt(10), pt(10), {tag("P", 0), r, cmd::EndTag{}, decoration, r, decoration_end}};
  const cmd::DefineForm band{"b", pt(10), pt(10), {tag("P", 0), r, cmd::EndTag{}}};
  const std::vector<Command> page = {
      group("Div"), tagged_form, cmd::SaveState{}, cmd::DrawForm{pt(0), pt(0), pt(10), pt(10), "t"},
      cmd::RestoreState{}, cmd::EndTag{}, tag("P", 0), r, cmd::EndTag{},
      cmd::BeginArtifact{"Header"}, band, cmd::DrawForm{pt(0), pt(0), pt(10), pt(10), "b"}, cmd::EndMarkedContent{}};
  for (PdfProfile p : {PdfProfile::Pdfua1, PdfProfile::Pdfua2, PdfProfile::Tagged}) {
    PdfOptions o;
    o.pdf_profile = p;
    o.document_lang = "en";
    o.document_title = "Forms";
    o.compress_streams = false;
    const std::string pdf = pdf_of(testing::document_of({page}), o);
    // The tagged form takes the key after the one page's.
    const std::size_t first = pdf.find("/Group << /S /Transparency /I true /K false >> /StructParents 1 ");
    ASSERT_NE(first, std::string::npos) << profile_name(p);
    const std::size_t form_stream = pdf.find("stream\n", first);
    const std::string body = "stream\n0 0 0 rg\n/P <</MCID 0>> BDC\n0 5 5 5 re\nf\nEMC\n/Artifact BMC\n";
    EXPECT_EQ(pdf.compare(form_stream, body.size(), body), 0) << pdf.substr(form_stream, body.size());
    // The page draws the tagged form outside any artifact, the band inside one.
    EXPECT_NE(pdf.find("/Div BMC\nq\nq\n1 0 0 1 0 831.89 cm\n/Fm1 Do\nQ\nQ\nEMC\n"), std::string::npos);
    EXPECT_NE(pdf.find("/Artifact <</Type /Pagination /Subtype /Header>> BDC\nq\n1 0 0 1 0 831.89 cm\n/Fm2 Do\n"),
              std::string::npos);
    EXPECT_NE(pdf.find("/Fm1 7 0 R /Fm2 8 0 R"), std::string::npos);
    EXPECT_NE(pdf.find("/Nums [0 [11 0 R] 1 [10 0 R]]"), std::string::npos);
    // The band's tag left nothing: one P in the form, one on the page.
    EXPECT_NE(pdf.find("/K << /Type /MCR /Pg "), std::string::npos);
    std::size_t mcrs = 0;
    for (std::size_t at = pdf.find("/Stm "); at != std::string::npos; at = pdf.find("/Stm ", at + 1)) ++mcrs;
    EXPECT_EQ(mcrs, 1u);
    std::size_t elements = 0;
    for (std::size_t at = pdf.find("/S /P "); at != std::string::npos; at = pdf.find("/S /P ", at + 1)) ++elements;
    EXPECT_EQ(elements, 2u);
    EXPECT_QPDF_CLEAN(pdf);
  }
  // The same commands untagged keep sharing forms by content and mark nothing.
  PdfOptions plain;
  plain.compress_streams = false;
  const std::string untagged = pdf_of(testing::document_of({page}), plain);
  EXPECT_EQ(untagged.find("/StructParents"), std::string::npos);
  EXPECT_EQ(untagged.find("MCID"), std::string::npos);
  EXPECT_EQ(untagged.find("/Artifact BMC"), std::string::npos);
}

TEST(StructureTree, FormElementsHangBelowTheTagOpenWhereDefined) {
  const cmd::DefineForm form{"t", pt(10), pt(10), {tag("H2", 0), cmd::EndTag{}, tag("P", 1), cmd::EndTag{}}};
  const Tree t = tree_of(PdfProfile::Pdfua1,
                         {{group("Div"), form, cmd::DrawForm{pt(0), pt(0), pt(10), pt(10), "t"}, cmd::EndTag{}}},
                         {6}, 20);
  // Div 20 with children 21 and 22 (the form's), the parent tree names them
  // under the form's key 1; the page's own array is empty.
  EXPECT_NE(t.objects.find("20 0 obj\n<< /Type /StructElem /S /Div /P 24 0 R /Pg 6 0 R /K [21 0 R 22 0 R] >>"),
            std::string::npos)
      << t.objects;
  EXPECT_NE(t.objects.find("/S /H2 /P 20 0 R /Pg 6 0 R /K << /Type /MCR /Pg 6 0 R /Stm "), std::string::npos);
  EXPECT_NE(t.objects.find("<< /Nums [0 [] 1 [21 0 R 22 0 R]] >>"), std::string::npos) << t.objects;
}

TEST(StructureTree, FiguresNeedAlternativeTextUnderTheAccessibilityClaims) {
  cmd::BeginTag described = tag("Figure", 0);
  described.alt = std::string("A dot");
  const std::vector<canvas::Page> bare = {{{tag("P", 0), cmd::EndTag{}}},
                                          {{cmd::DefineForm{"f", pt(1), pt(1), {tag("Figure", 0), cmd::EndTag{}}}}}};
  const std::vector<canvas::Page> fine = {{{described, cmd::EndTag{}}}};
  for (PdfProfile p : {PdfProfile::Pdfua1, PdfProfile::Pdfua2, PdfProfile::Wtpdf1r, PdfProfile::Wtpdf1a}) {
    const Status st = check_figure_alternates(bare, p);
    ASSERT_FALSE(st) << profile_name(p);
    EXPECT_EQ(st.error().message.rfind(std::string(profile_name(p)) +
                                           " requires alternative text for every figure; a figure on page 2 has none",
                                       0),
              0u)
        << st.error().message;
    EXPECT_TRUE(check_figure_alternates(fine, p));
  }
  for (PdfProfile p : {PdfProfile::Tagged, PdfProfile::Pdfa2a, PdfProfile::None}) {
    EXPECT_TRUE(check_figure_alternates(bare, p)) << profile_name(p);
  }
}

}  // namespace
}  // namespace qv::pdf
