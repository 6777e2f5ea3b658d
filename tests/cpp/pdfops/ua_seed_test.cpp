/*
 * Runs verify_pdf_ua_seed over small PDFs written to temporary files and compares the report's
 * verdicts, evidence and gate. The inputs go from plain text through a file made by our own writer
 * to hand-made object tables that break one rule at a time. The report lists 21 checks in a fixed
 * order, and several tests read them by position, so adding or moving a check means updating those
 * indices. The gate counts critical failures, and they turn ok false only in error mode.
 */
#include "pdfops/ua_seed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "audit_contract/registry.h"
#include "pdfops_support.h"

namespace qv::pdfops {
namespace {

// Keeps the report's order, so comparing the whole list also pins the position of each verdict.
std::vector<std::string> verdicts(const UaSeedReport& r) {
  std::vector<std::string> v;
  for (const auto& c : r.checks) v.push_back(c.verdict);
  return v;
}

TEST(UaSeed, TextFileFailsEveryCheck) {
  const auto f = testing::write_temp("text", "plain text, not a pdf\n", ".txt");
  // The mode is matched without regard to case, and an unknown word such as "whatever" gates no
  // more than "warn" does. The report echoes the spelling it was given.
  for (const std::string mode : {"error", "warn", "ERROR", "whatever"}) {
    auto r = verify_pdf_ua_seed(f.string(), mode);
    ASSERT_TRUE(r);
    std::vector<std::string> expected{"fail", "fail", "fail", "warn", "warn"};
    // Fills positions 5 to 20: three fail, two warn and these sixteen manual_needed make up the 21
    // checks.
    expected.resize(21, "manual_needed");
    EXPECT_EQ(verdicts(*r), expected);
    EXPECT_EQ(r->gate.critical_fail_count, 3u);
    // A warn or manual_needed verdict counts as non-pass too, so all 21 are counted here while
    // only the three fails are critical.
    EXPECT_EQ(r->gate.nonpass_count, 21u);
    EXPECT_EQ(r->warnings.size(), 2u);
    EXPECT_EQ(r->ok, mode != "error" && mode != "ERROR") << mode;
    EXPECT_EQ(r->mode, mode);
    EXPECT_EQ(r->gate.mode, mode);
  }
  std::filesystem::remove(f);
}

// No mode is passed, so this runs in the default one. All 21 verdicts have to be pass, which means
// a new check must also hold for the files our own writer makes.
TEST(UaSeed, TaggedFilePassesEveryCheck) {
  const auto f = testing::write_temp("tagged", testing::our_pdf(pdf::PdfProfile::Pdfua1));
  auto r = verify_pdf_ua_seed(f.string());
  ASSERT_TRUE(r);
  EXPECT_EQ(verdicts(*r), std::vector<std::string>(21, "pass"));
  EXPECT_TRUE(r->ok);
  EXPECT_EQ(r->gate.nonpass_count, 0u);
  EXPECT_TRUE(r->warnings.empty());
  // Evidence is optional and has to be tested before it is read; check 0 further down carries none
  // even though it passes.
  ASSERT_TRUE(r->checks[5].evidence);
  EXPECT_EQ(r->checks[5].evidence->total_blocks, 1u);
  EXPECT_EQ(r->checks[6].evidence->struct_tree_root_present, true);
  // Pins the id at index 7, which the test of content outside tags relies on when it reads that
  // position.
  EXPECT_EQ(r->checks[7].id, "pdf.content.tagged_or_artifact");
  EXPECT_EQ(r->checks[7].evidence->unmarked_operator_count, 0u);
  EXPECT_FALSE(r->checks[0].evidence);
  EXPECT_EQ(r->tooling.audit_contract_fingerprint, audit_contract::contract_fingerprint());
  EXPECT_EQ(r->tooling.audit_contract_fingerprint.size(), 64u);
  std::filesystem::remove(f);
}

// /Marked false is the one critical failure in this file. The structure tree check still passes
// because /StructTreeRoot is present, and an empty /Kids leaves no blocks to judge, so check 5
// asks for manual review instead of failing.
TEST(UaSeed, MarkedFalseGatesOnlyInErrorMode) {
  const auto f = testing::write_temp(
      "marked_false",
      testing::raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R /MarkInfo << /Marked false >> "
                            "/Lang (en) >>"},
                        {2, "<< /Type /Pages /Kids [] >>"},
                        {4, "<< /Type /StructTreeRoot >>"},
                        {5, "<< /Title (t) >>"}},
                       "/Root 1 0 R /Info 5 0 R"));
  auto r = verify_pdf_ua_seed(f.string(), "Error");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->gate.critical_fail_count, 1u);
  EXPECT_FALSE(r->ok);
  EXPECT_EQ(r->checks[6].verdict, "pass");
  EXPECT_EQ(r->checks[5].verdict, "manual_needed");
  EXPECT_EQ(r->checks[5].evidence->total_blocks, 0u);
  EXPECT_TRUE(verify_pdf_ua_seed(f.string(), "warn")->ok);
  // rfind with position 0 looks only at the start of the string, so a result of 0 means the
  // message begins with this prefix; the rest of the text is left open.
  EXPECT_EQ(verify_pdf_ua_seed("/nonexistent.pdf").error().rfind("failed to read pdf: ", 0), 0u);
  std::filesystem::remove(f);
}

// Hand-made tagged files: whatever is painted or shown outside tagged content
// and artifacts is a blocker.
TEST(UaSeed, ContentOutsideTagsAndArtifactsIsABlocker) {
  const std::string catalog =
      "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 6 0 R /MarkInfo << /Marked true >> /Lang (en) >>";
  // Only operators that paint or show count: in "bare text" Tf and Td add nothing and Tj gives 1.
  // /Table BMC has no MCID, so f and Tj under it give 2. In "after the sequence ends" the surplus
  // EMC is tolerated, and f and the Do of /Im0 give 2.
  const struct {
    const char* label;
    std::string content;
    std::uint64_t unmarked;  // operators outside both
    // The default body holds one bare fill, so a case that draws /Fm1 outside an artifact counts 1
    // unless it supplies its own stream. A form that draws itself must come to a finite count,
    // here 2.
    std::string form = "0 0 1 1 re f";  // the content of /Fm1
  } cases[] = {
      {"tagged text", "/P <</MCID 0>> BDC BT /F1 12 Tf 10 10 Td (x) Tj ET EMC", 0},
      {"artifact rule", "/Artifact BMC 0 0 10 10 re f EMC /Artifact <</Type /Pagination>> BDC 0 0 m 5 5 l S EMC", 0},
      {"bare text", "BT /F1 12 Tf 10 10 Td (x) Tj ET", 1},
      {"a grouping tag alone does not cover", "/Table BMC 0 0 10 10 re f BT /F1 12 Tf (x) Tj ET EMC", 2},
      {"after the sequence ends", "/P <</MCID 0>> BDC EMC EMC 0 0 10 10 re f q /Im0 Do Q", 2},
      {"nested in an artifact", "/Span BMC /Artifact BMC /X BMC 0 0 1 1 re f EMC EMC EMC", 0},
      // A form is judged by its content: tagged inside its own stream, or
      // covered where it is drawn.
      {"form tagged inside", "q /Fm1 Do Q", 0, "/P <</MCID 0>> BDC 0 0 1 1 re f EMC"},
      {"form content bare", "q /Fm1 Do Q", 1},
      {"form inside an artifact", "/Artifact BMC /Fm1 Do EMC", 0},
      {"form drawing itself", "/Fm1 Do", 2, "0 0 1 1 re f /Fm1 Do"},
  };
  for (const auto& c : cases) {
    std::map<int, std::string> objs = {
        {1, catalog},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /StructParents 0 "
            "/Resources << /XObject << /Fm1 7 0 R >> >> >>"},
        {4, testing::stream_object("", c.content)},
        {5, "<< /Title (t) >>"},
        // One element names content id 0 of the page and of the form.
        {6, "<< /Type /StructTreeRoot /K 8 0 R >>"},
        {8, "<< /Type /StructElem /S /P /P 6 0 R /Pg 3 0 R /K [0 << /Type /MCR /Pg 3 0 R /Stm 7 0 R /MCID 0 >>] >>"},
        {7, testing::stream_object("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Fm1 7 "
                                   "0 R >> >>",
                                   c.form)},
    };
    const auto f = testing::write_temp("unmarked", testing::raw_pdf(objs, "/Root 1 0 R /Info 5 0 R"));
    auto r = verify_pdf_ua_seed(f.string());
    ASSERT_TRUE(r) << c.label;
    ASSERT_EQ(r->checks.size(), 21u);
    const UaSeedCheck& check = r->checks[7];
    EXPECT_EQ(check.verdict, c.unmarked == 0 ? "pass" : "fail") << c.label;
    // The check is critical whatever its verdict, so this holds for passing cases as well.
    EXPECT_TRUE(check.critical);
    EXPECT_EQ(check.evidence->unmarked_operator_count, c.unmarked) << c.label;
    // Pages are counted from 1, and the field stays empty when nothing is unmarked.
    EXPECT_EQ(check.evidence->first_unmarked_page, c.unmarked == 0 ? std::nullopt : std::optional<std::uint64_t>(1))
        << c.label;
    // The gate counts failed checks, not faults: two unmarked operators still make one critical
    // failure.
    EXPECT_EQ(r->gate.critical_fail_count, c.unmarked == 0 ? 0u : 1u) << c.label;
    EXPECT_EQ(r->ok, c.unmarked == 0) << c.label;
    std::filesystem::remove(f);
  }
}

// Hand-made files for the checks of definite faults that count: each case
// breaks one rule, and the count is what the check shows.
TEST(UaSeed, CountedFaultsOfMarksTreesAndLanguage) {
  // Builds one structure element as an object number and its body. The parent is 6 for the element
  // under the root and otherwise the number of another element; kids is raw PDF, either a content
  // id such as 0 or an array of references.
  const auto elem = [](int n, const std::string& role, int parent, const std::string& kids) {
    return std::pair<int, std::string>{n, "<< /Type /StructElem /S /" + role + " /P " + std::to_string(parent) +
                                              " 0 R /Pg 3 0 R /K " + kids + " >>"};
  };
  // The counts follow from the trees. Content ids 0, 1 and 2 are marked but the element names only
  // 1, leaving 2 faults. In the list, a P directly under L and a P directly under LI make 2. In
  // the table, a TD outside any row and a Caption that is not at the edge make 2.
  const struct {
    const char* label;
    std::string content;
    std::string lang;
    std::vector<std::pair<int, std::string>> tree;  // elements 8..., the first under the root
    const char* check;
    std::uint64_t count;
  } cases[] = {
      {"MCID in an artifact", "/Artifact BMC /P <</MCID 0>> BDC EMC EMC", "(en)", {elem(8, "P", 6, "0")},
       "pdf.content.mcid_outside_artifact", 1},
      {"MCIDs no element names", "/P <</MCID 0>> BDC EMC /P <</MCID 1>> BDC EMC /P <</MCID 2>> BDC EMC", "(en)",
       {elem(8, "P", 6, "1")}, "pdf.structure.mcid_referenced", 2},
      {"blank language", "", "( )", {elem(8, "P", 6, "[]")}, "pdf.catalog.lang.valid", 1},
      {"L holding a P and an LI holding a P", "", "(en)",
       {elem(8, "L", 6, "[9 0 R 10 0 R]"), elem(9, "P", 8, "[]"), elem(10, "LI", 8, "[11 0 R]"),
        elem(11, "P", 10, "[]")},
       "pdf.structure.list_shapes", 2},
      {"TD in a Table, a Caption between rows", "", "(en)",
       {elem(8, "Table", 6, "[9 0 R 10 0 R 11 0 R 12 0 R]"), elem(9, "TR", 8, "[]"), elem(10, "Caption", 8, "[]"),
        elem(11, "TD", 8, "[]"), elem(12, "TR", 8, "[]")},
       "pdf.structure.table_shapes", 2},
  };
  for (const auto& c : cases) {
    std::map<int, std::string> objs = {
        {1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 6 0 R /MarkInfo << /Marked true >> /Lang " + c.lang +
                " >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /StructParents 0 >>"},
        {4, testing::stream_object("", c.content)},
        {5, "<< /Title (t) >>"},
        {6, "<< /Type /StructTreeRoot /K [8 0 R] >>"},
    };
    // Adds the case's elements to the shared objects. Their numbers start at 8, so they replace
    // none of objects 1 to 6.
    for (const auto& [n, body] : c.tree) objs[n] = body;
    const auto f = testing::write_temp("counted", testing::raw_pdf(objs, "/Root 1 0 R /Info 5 0 R"));
    auto r = verify_pdf_ua_seed(f.string());
    ASSERT_TRUE(r) << c.label;
    // Collects every failed id, so the comparison below proves that the broken rule fails and that
    // no other check fails with it. It also catches a misspelt id in the table, which would
    // otherwise skip the count.
    std::vector<std::string> failed;
    for (const UaSeedCheck& k : r->checks) {
      if (k.verdict == "fail") failed.push_back(k.id);
      if (k.id == c.check) {
        ASSERT_TRUE(k.evidence) << c.label;
        EXPECT_EQ(k.evidence->fault_count, c.count) << c.label;
      }
    }
    EXPECT_EQ(failed, std::vector<std::string>{c.check}) << c.label;
    EXPECT_EQ(r->gate.critical_fail_count, 1u) << c.label;
    std::filesystem::remove(f);
  }
}

// Hand-made files for the checks a claim adds: under a PDF/UA claim figures
// need alternative text, the XMP title with /DisplayDocTitle true and named
// optional-content configurations without /AS.
TEST(UaSeed, ClaimChecks) {
  // An XML attribute, spliced into the start tag of rdf:Description below; an empty text leaves
  // the packet without a claim.
  const std::string ua = "pdfuaid:part=\"1\"";
  // A marker, not XML that reaches the file: the loop strips it from the end of the text and
  // writes a full dc:title element instead.
  const std::string title = " <dc:title>";
  const std::string display = " /ViewerPreferences << /DisplayDocTitle true >>";
  const std::string figure_alt = "<< /Type /StructElem /S /Figure /Alt (A dot) >>";
  const std::string figure_bare = "<< /Type /StructElem /S /Figure /K 0 >>";
  const std::string oc_named = " /OCProperties << /OCGs [] /D << /Name (Default) /ON [] >> >>";
  // The expected verdicts belong to checks 8, 9 and 10. Without a claim all three pass, even with
  // a bare figure, no title or /AS. Under the claim /ActualText serves as well as /Alt, a figure
  // is found below a Div, and the entries of /Configs are judged like the default configuration.
  const struct {
    const char* label;
    std::string text;     // what the catalog's XMP packet states: the claim, " <dc:title>" a title
    std::string catalog;  // catalog entries
    std::string figure;   // the structure tree's one element
    std::vector<std::string> expected;  // figure_alt, ua_title, ua_config
  } cases[] = {
      // Figures are judged only under a claim that requires alternative text.
      {"no claim, bare figure", "", "", figure_bare, {"pass", "pass", "pass"}},
      {"no claim, no title, /AS", "", " /OCProperties << /D << /AS [] >> >>", figure_alt, {"pass", "pass", "pass"}},
      {"ua, everything", ua + title, display + oc_named, figure_alt, {"pass", "pass", "pass"}},
      {"ua, actual text", ua + title, display, "<< /S /Figure /ActualText (x) >>", {"pass", "pass", "pass"}},
      {"ua, figure below a group", ua + title, display, "<< /S /Div /K [" + figure_bare + "] >>",
       {"fail", "pass", "pass"}},
      {"ua, no dc:title", ua, display, figure_alt, {"pass", "fail", "pass"}},
      {"ua, display false", ua + title, " /ViewerPreferences << /DisplayDocTitle false >>", figure_alt,
       {"pass", "fail", "pass"}},
      {"ua, unnamed default", ua + title, display + " /OCProperties << /D << /ON [] >> >>", figure_alt,
       {"pass", "pass", "fail"}},
      {"ua, usage application", ua + title, display + " /OCProperties << /D << /Name (D) /AS [] >> >>", figure_alt,
       {"pass", "pass", "fail"}},
      {"ua, bad alternate configuration", ua + title,
       display + " /OCProperties << /D << /Name (D) >> /Configs [<< /AS [] >>] >>", figure_alt,
       {"pass", "pass", "fail"}},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    const bool titled = text.ends_with(title);
    // What remains has to be attributes only, since it lands inside a start tag; the title is an
    // element and goes after that tag closes.
    if (titled) text.resize(text.size() - title.size());
    const std::string xmp =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\" " + text +
        " xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" +
        (titled ? "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">A title</rdf:li></rdf:Alt></dc:title>" : "") +
        "</rdf:Description></rdf:RDF></x:xmpmeta>";
    std::map<int, std::string> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R /MarkInfo << /Marked true >> /Lang (en)" +
                c.catalog + " /Metadata 6 0 R >>"},
        {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
        {4, "<< /Type /StructTreeRoot /K [5 0 R] >>"},
        {5, c.figure}};
    objects[6] = testing::stream_object("/Type /Metadata /Subtype /XML", xmp);
    std::string pdf = testing::raw_pdf(objects, "/Root 1 0 R");
    const auto f = testing::write_temp("claims", pdf);
    auto r = verify_pdf_ua_seed(f.string());
    ASSERT_TRUE(r) << c.label;
    ASSERT_EQ(r->checks.size(), 21u);
    std::vector<std::string> got;
    for (std::size_t i = 8; i < 11; ++i) got.push_back(r->checks[i].verdict);
    EXPECT_EQ(got, c.expected) << c.label;
    EXPECT_EQ(r->checks[8].id, "pdf.structure.figure_alt");
    EXPECT_EQ(r->checks[9].id, "pdf.metadata.ua_title");
    EXPECT_EQ(r->checks[10].id, "pdf.optional_content.ua_config");
    // Comparing the gate with the failures among these three checks shows that no other critical
    // check fails in these files.
    const auto fails = static_cast<std::uint64_t>(std::count(got.begin(), got.end(), "fail"));
    EXPECT_EQ(r->gate.critical_fail_count, fails) << c.label;
    EXPECT_EQ(r->ok, fails == 0) << c.label;
    std::filesystem::remove(f);
  }
}

}  // namespace
}  // namespace qv::pdfops
