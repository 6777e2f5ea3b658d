#include "pdfops/ua_seed.h"

#include <array>
#include <string_view>

#include "audit_contract/registry.h"
#include "pdfread/content.h"
#include "pdfread/reader.h"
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

constexpr std::array<std::string_view, 15> kMarkingOperators = {"S",  "s",  "f",  "F",  "f*", "B",  "B*", "b",
                                                                "b*", "sh", "Do", "Tj", "TJ", "'",  "\""};

bool is_marking(std::string_view op) {
  for (std::string_view m : kMarkingOperators) {
    if (op == m) return true;
  }
  return false;
}

// Whether a BMC or BDC opens a sequence whose content is accounted for.
bool covers(const pdfread::PdfOperation& o) {
  if (o.operands.empty() || !o.operands[0].is_name()) return false;
  if (o.operands[0].bytes == "Artifact") return true;
  if (o.op != "BDC" || o.operands.size() < 2 || o.operands[1].kind != pdfread::PdfObjectKind::Dictionary) {
    return false;
  }
  for (const pdfread::PdfOperandEntry& e : o.operands[1].entries) {
    if (e.key == "MCID" && e.value.kind == pdfread::PdfObjectKind::Integer) return true;
  }
  return false;
}

// The content check's record, after the seven presence checks.
UaSeedCheck content_check(const std::optional<UnmarkedContent>& found) {
  UaSeedCheck c{"pdf.content.tagged_or_artifact", "pass", "error", true,
                "Every page content mark is tagged or an artifact", std::nullopt};
  UaSeedEvidence e{pdfread::kExtractorName, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  if (!found) {
    c.verdict = "manual_needed";
    c.message = "Page content could not be read; manual verification required";
  } else if (found->operator_count > 0) {
    c.verdict = "fail";
    c.message = "Page content found that is neither tagged nor an artifact";
    e.unmarked_operator_count = found->operator_count;
    e.first_unmarked_page = found->first_page;
  } else {
    e.unmarked_operator_count = 0;
  }
  c.evidence = std::move(e);
  return c;
}

}  // namespace

std::optional<UnmarkedContent> find_unmarked_content(const std::string& pdf_path) {
  auto bytes = pdfread::read_regular_file(pdf_path);
  if (!bytes) return std::nullopt;
  auto doc = pdfread::PdfDocument::load(std::move(*bytes));
  if (!doc) return std::nullopt;
  auto pages = doc->pages();
  if (!pages) return std::nullopt;
  UnmarkedContent r;
  for (std::size_t i = 0; i < pages->size(); ++i) {
    auto page = doc->lookup((*pages)[i]);
    if (!page) return std::nullopt;
    auto content = doc->page_contents(*page);
    if (!content) return std::nullopt;
    auto ops = pdfread::decode_content_operations(*content, doc->limits());
    if (!ops) return std::nullopt;
    // One entry per open sequence: whether it covers its content.
    std::vector<bool> open;
    std::size_t covering = 0;
    for (const pdfread::PdfOperation& o : *ops) {
      if (o.op == "BMC" || o.op == "BDC") {
        open.push_back(covers(o));
        if (open.back()) ++covering;
      } else if (o.op == "EMC") {
        if (open.empty()) continue;
        if (open.back()) --covering;
        open.pop_back();
      } else if (covering == 0 && is_marking(o.op)) {
        ++r.operator_count;
        if (!r.first_page) r.first_page = i + 1;
      }
    }
  }
  return r;
}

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
    if (i == 5) c.evidence = UaSeedEvidence{reading.extractor, total_blocks, std::nullopt, std::nullopt, {}, {}};
    if (i == 6) {
      c.evidence = UaSeedEvidence{pdfread::kExtractorName, std::nullopt, s.struct_tree_root_present,
                                  s.marked_true_present, {}, {}};
    }
    if (c.critical && c.verdict == "fail") ++r.gate.critical_fail_count;
    if (c.verdict != "pass") ++r.gate.nonpass_count;
    r.checks.push_back(std::move(c));
  }
  UaSeedCheck content = content_check(find_unmarked_content(pdf_path));
  if (content.verdict == "fail") ++r.gate.critical_fail_count;
  if (content.verdict != "pass") ++r.gate.nonpass_count;
  r.checks.push_back(std::move(content));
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
