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
                                                      "manual_needed"}));
    EXPECT_EQ(r->gate.critical_fail_count, 3u);
    EXPECT_EQ(r->gate.nonpass_count, 7u);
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
  EXPECT_EQ(verdicts(*r), std::vector<std::string>(7, "pass"));
  EXPECT_TRUE(r->ok);
  EXPECT_EQ(r->gate.nonpass_count, 0u);
  EXPECT_TRUE(r->warnings.empty());
  ASSERT_TRUE(r->checks[5].evidence);
  EXPECT_EQ(r->checks[5].evidence->total_blocks, 1u);
  EXPECT_EQ(r->checks[6].evidence->struct_tree_root_present, true);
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

}  // namespace
}  // namespace qv::pdfops
