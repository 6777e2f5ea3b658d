#include "pdfops/ua_seed.h"

#include "audit_contract/registry.h"
#include "pdfread/text_chunks.h"
#include "util/ascii.h"

namespace qv::pdfops {

namespace {


struct CheckRow {
  const char* id;
  const char* pass_verdict;
  const char* other_verdict;
  const char* severity;
  bool critical;
  const char* pass_message;
  const char* other_message;
};

constexpr CheckRow kRows[7] = {
    {"pdf.mark_info.present", "pass", "fail", "error", true, "PDF MarkInfo token present",
     "PDF MarkInfo token not found"},
    {"pdf.mark_info.marked_true", "pass", "fail", "error", true, "PDF /Marked true present",
     "PDF /Marked true not found"},
    {"pdf.structure_root.present", "pass", "fail", "error", true, "PDF StructTreeRoot present",
     "PDF StructTreeRoot not found"},
    {"pdf.catalog.lang.present_seed", "pass", "warn", "warn", false, "PDF /Lang present", "PDF /Lang not found"},
    {"pdf.metadata.title.present_seed", "pass", "warn", "warn", false, "PDF title metadata token present",
     "PDF title metadata token not found"},
    {"pdf.trace.reading_order.emitted", "pass", "manual_needed", "warn", false,
     "Reading-order trace contains extractable text chunks",
     "Reading-order trace emitted but no text chunks extracted; manual verification required"},
    {"pdf.trace.structure.emitted", "pass", "manual_needed", "warn", false,
     "Structure trace indicates tagged structure",
     "Structure trace emitted but tagged structure not detected; manual verification required"},
};

}  // namespace

util::Result<UaSeedReport, std::string> verify_pdf_ua_seed(const std::string& pdf_path, const std::string& mode) {
  auto structure = build_pdf_structure_trace(pdf_path);
  if (!structure) return util::unexpected(structure.error());
  const ReadingOrderTrace reading = build_pdf_reading_order_trace(pdf_path);
  const StructureSummary& s = structure->summary;
  const std::uint64_t total_blocks = reading.summary.total_blocks;

  UaSeedReport r;
  r.pdf_path = pdf_path;
  r.mode = mode;
  const bool tests[7] = {s.mark_info_present,   s.marked_true_present, s.struct_tree_root_present,
                         s.lang_token_present,  s.title_token_present, total_blocks > 0,
                         s.struct_tree_root_present};
  for (std::size_t i = 0; i < 7; ++i) {
    const CheckRow& row = kRows[i];
    UaSeedCheck c{row.id, tests[i] ? row.pass_verdict : row.other_verdict, row.severity, row.critical,
                  tests[i] ? row.pass_message : row.other_message, std::nullopt};
    if (i == 5) c.evidence = UaSeedEvidence{reading.extractor, total_blocks, std::nullopt, std::nullopt};
    if (i == 6) {
      c.evidence = UaSeedEvidence{pdfread::kExtractorName, std::nullopt, s.struct_tree_root_present,
                                  s.marked_true_present};
    }
    if (c.critical && c.verdict == "fail") ++r.gate.critical_fail_count;
    if (c.verdict != "pass") ++r.gate.nonpass_count;
    r.checks.push_back(std::move(c));
  }
  r.gate.ok = r.gate.critical_fail_count == 0 || !util::ascii_iequals(mode, "error");
  r.gate.mode = mode;
  r.ok = r.gate.ok;
  r.warnings = structure->warnings;
  r.warnings.insert(r.warnings.end(), reading.warnings.begin(), reading.warnings.end());
  r.generated_at_unix_ms = unix_ms_now();
  const audit_contract::AuditContractInfo info = audit_contract::audit_contract_info();
  r.tooling = UaSeedTooling{info.contract_id, info.contract_version, info.contract_fingerprint};
  return r;
}

}  // namespace qv::pdfops
