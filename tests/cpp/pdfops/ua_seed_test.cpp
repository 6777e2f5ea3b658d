#include "pdfops/ua_seed.h"

#include <gtest/gtest.h>

#include "audit_contract/registry.h"
#include "pdfops_support.h"

namespace qv::pdfops {
namespace {

std::vector<std::string> verdicts(const UaSeedReport& r) {
  std::vector<std::string> v;
  for (const auto& c : r.checks) v.push_back(c.verdict);
  return v;
}

TEST(UaSeed, TextFileFailsEveryCheck) {
  const auto f = testing::write_temp("text", "plain text, not a pdf\n", ".txt");
  for (const std::string mode : {"error", "warn", "ERROR", "whatever"}) {
    auto r = verify_pdf_ua_seed(f.string(), mode);
    ASSERT_TRUE(r);
    EXPECT_EQ(verdicts(*r), (std::vector<std::string>{"fail", "fail", "fail", "warn", "warn", "manual_needed",
                                                      "manual_needed", "manual_needed"}));
    EXPECT_EQ(r->gate.critical_fail_count, 3u);
    EXPECT_EQ(r->gate.nonpass_count, 8u);
    EXPECT_EQ(r->warnings.size(), 2u);
    EXPECT_EQ(r->ok, mode != "error" && mode != "ERROR") << mode;
    EXPECT_EQ(r->mode, mode);
    EXPECT_EQ(r->gate.mode, mode);
  }
  std::filesystem::remove(f);
}

TEST(UaSeed, TaggedFilePassesEveryCheck) {
  const auto f = testing::write_temp("tagged", testing::our_pdf(pdf::PdfProfile::Pdfua1));
  auto r = verify_pdf_ua_seed(f.string());
  ASSERT_TRUE(r);
  EXPECT_EQ(verdicts(*r), std::vector<std::string>(8, "pass"));
  EXPECT_TRUE(r->ok);
  EXPECT_EQ(r->gate.nonpass_count, 0u);
  EXPECT_TRUE(r->warnings.empty());
  ASSERT_TRUE(r->checks[5].evidence);
  EXPECT_EQ(r->checks[5].evidence->total_blocks, 1u);
  EXPECT_EQ(r->checks[6].evidence->struct_tree_root_present, true);
  EXPECT_EQ(r->checks[7].id, "pdf.content.tagged_or_artifact");
  EXPECT_EQ(r->checks[7].evidence->unmarked_operator_count, 0u);
  EXPECT_FALSE(r->checks[0].evidence);
  EXPECT_EQ(r->tooling.audit_contract_fingerprint, audit_contract::contract_fingerprint());
  EXPECT_EQ(r->tooling.audit_contract_fingerprint.size(), 64u);
  std::filesystem::remove(f);
}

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
  EXPECT_EQ(verify_pdf_ua_seed("/nonexistent.pdf").error().rfind("failed to read pdf: ", 0), 0u);
  std::filesystem::remove(f);
}

// Hand-made tagged files: whatever is painted or shown outside tagged content
// and artifacts is a blocker.
TEST(UaSeed, ContentOutsideTagsAndArtifactsIsABlocker) {
  const std::string catalog =
      "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 6 0 R /MarkInfo << /Marked true >> /Lang (en) >>";
  const struct {
    const char* label;
    std::string content;
    std::uint64_t unmarked;  // operators outside both
  } cases[] = {
      {"tagged text", "/P <</MCID 0>> BDC BT /F1 12 Tf 10 10 Td (x) Tj ET EMC", 0},
      {"artifact rule", "/Artifact BMC 0 0 10 10 re f EMC /Artifact <</Type /Pagination>> BDC 0 0 m 5 5 l S EMC", 0},
      {"bare text", "BT /F1 12 Tf 10 10 Td (x) Tj ET", 1},
      {"a grouping tag alone does not cover", "/Table BMC 0 0 10 10 re f BT /F1 12 Tf (x) Tj ET EMC", 2},
      {"after the sequence ends", "/P <</MCID 0>> BDC EMC EMC 0 0 10 10 re f q /Im0 Do Q", 2},
      {"nested in an artifact", "/Span BMC /Artifact BMC /X BMC 0 0 1 1 re f EMC EMC EMC", 0},
  };
  for (const auto& c : cases) {
    std::map<int, std::string> objs = {
        {1, catalog},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /StructParents 0 >>"},
        {4, testing::stream_object("", c.content)},
        {5, "<< /Title (t) >>"},
        {6, "<< /Type /StructTreeRoot >>"},
    };
    const auto f = testing::write_temp("unmarked", testing::raw_pdf(objs, "/Root 1 0 R /Info 5 0 R"));
    auto r = verify_pdf_ua_seed(f.string());
    ASSERT_TRUE(r) << c.label;
    ASSERT_EQ(r->checks.size(), 8u);
    const UaSeedCheck& check = r->checks[7];
    EXPECT_EQ(check.verdict, c.unmarked == 0 ? "pass" : "fail") << c.label;
    EXPECT_TRUE(check.critical);
    EXPECT_EQ(check.evidence->unmarked_operator_count, c.unmarked) << c.label;
    EXPECT_EQ(check.evidence->first_unmarked_page, c.unmarked == 0 ? std::nullopt : std::optional<std::uint64_t>(1))
        << c.label;
    EXPECT_EQ(r->gate.critical_fail_count, c.unmarked == 0 ? 0u : 1u) << c.label;
    EXPECT_EQ(r->ok, c.unmarked == 0) << c.label;
    std::filesystem::remove(f);
  }
}

}  // namespace
}  // namespace qv::pdfops
