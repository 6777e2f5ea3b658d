#include "pdfops/ua_seed.h"

#include <array>
#include <set>
#include <span>
#include <utility>
#include <vector>
#include <string_view>

#include "audit_contract/registry.h"
#include "pdfops/inspection.h"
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

namespace {

constexpr unsigned kMaxFormDepth = 32;

// Walks one content stream. A form drawn outside every covering sequence
// is judged by its own content, which may be tagged inside its stream; an
// image so drawn is a mark.
class ContentWalk {
 public:
  ContentWalk(pdfread::PdfDocument& doc, UnmarkedContent& r) : doc_(doc), r_(r) {}

  bool run(std::span<const std::uint8_t> content, const std::optional<pdfread::PdfObject>& resources,
           std::size_t covering, std::uint64_t page, unsigned depth) {
    auto ops = pdfread::decode_content_operations(content, doc_.limits());
    if (!ops) return false;
    // One entry per open sequence: whether it covers its content.
    std::vector<bool> open;
    for (const pdfread::PdfOperation& o : *ops) {
      if (o.op == "BMC" || o.op == "BDC") {
        open.push_back(covers(o));
        if (open.back()) ++covering;
      } else if (o.op == "EMC") {
        if (open.empty()) continue;
        if (open.back()) --covering;
        open.pop_back();
      } else if (covering == 0 && o.op == "Do" && depth < kMaxFormDepth) {
        if (!drawn(o, resources, covering, page, depth)) return false;
      } else if (covering == 0 && is_marking(o.op)) {
        mark(page);
      }
    }
    return true;
  }

 private:
  void mark(std::uint64_t page) {
    ++r_.operator_count;
    if (!r_.first_page) r_.first_page = page;
  }

  bool drawn(const pdfread::PdfOperation& o, const std::optional<pdfread::PdfObject>& resources,
             std::size_t covering, std::uint64_t page, unsigned depth) {
    std::optional<pdfread::PdfObject> form;
    std::optional<pdfread::ObjectId> id;
    if (!o.operands.empty() && o.operands[0].is_name() && resources) {
      auto xobjects = doc_.get(*resources, "XObject");
      if (xobjects) {
        auto r = doc_.resolve(*xobjects);
        xobjects = r && r->is_dictionary_like() ? std::optional(*r) : std::nullopt;
      }
      if (xobjects) {
        if (auto x = doc_.get(*xobjects, o.operands[0].bytes)) {
          if (x->is(pdfread::PdfObjectKind::Reference)) id = x->reference();
          auto resolved = doc_.resolve(*x);
          if (resolved && resolved->is(pdfread::PdfObjectKind::Stream)) {
            auto subtype = doc_.get(*resolved, "Subtype");
            if (subtype && subtype->is_name("Form")) form = *resolved;
          }
        }
      }
    }
    // An image, or a form that draws itself, is judged by its Do.
    if (!form || (id && active_.contains(*id))) {
      mark(page);
      return true;
    }
    auto data = doc_.decoded_stream(*form);
    if (!data) return false;
    if (id) active_.insert(*id);
    std::optional<pdfread::PdfObject> own = doc_.get(*form, "Resources");
    if (own) {
      auto resolved = doc_.resolve(*own);
      own = resolved ? std::optional(*resolved) : std::nullopt;
    }
    const bool ok = run(*data, own ? own : resources, covering, page, depth + 1);
    if (id) active_.erase(*id);
    return ok;
  }

  pdfread::PdfDocument& doc_;
  std::set<pdfread::ObjectId> active_;  // forms being walked, outermost first
  UnmarkedContent& r_;
};

}  // namespace

std::optional<UnmarkedContent> find_unmarked_content(const std::string& pdf_path) {
  auto bytes = pdfread::read_regular_file(pdf_path);
  if (!bytes) return std::nullopt;
  auto doc = pdfread::PdfDocument::load(std::move(*bytes));
  if (!doc) return std::nullopt;
  auto pages = doc->pages();
  if (!pages) return std::nullopt;
  UnmarkedContent r;
  ContentWalk walk(*doc, r);
  for (std::size_t i = 0; i < pages->size(); ++i) {
    auto page = doc->lookup((*pages)[i]);
    if (!page) return std::nullopt;
    auto content = doc->page_contents(*page);
    if (!content) return std::nullopt;
    std::optional<pdfread::PdfObject> resources = doc->get(*page, "Resources");
    if (resources) {
      auto resolved = doc->resolve(*resources);
      resources = resolved ? std::optional(*resolved) : std::nullopt;
    }
    if (!walk.run(*content, resources, 0, i + 1, 0)) return std::nullopt;
  }
  return r;
}

namespace {

constexpr std::size_t kMaxStructureElements = 1u << 20;
constexpr unsigned kMaxStructureDepth = 256;

// What the claim checks read from a file; nothing when it cannot be loaded.
struct ClaimFacts {
  bool ua_claim = false;
  bool xmp_title = false;
  bool display_doc_title = false;
  bool optional_content_conforms = true;  // every configuration named, none with /AS
  std::uint64_t figures_without_alt = 0;
};

std::optional<pdfread::PdfObject> resolved(pdfread::PdfDocument& doc, const std::optional<pdfread::PdfObject>& o) {
  if (!o) return std::nullopt;
  auto r = doc.resolve(*o);
  if (!r) return std::nullopt;
  return *r;
}

std::optional<pdfread::PdfObject> entry(pdfread::PdfDocument& doc, const std::optional<pdfread::PdfObject>& dict,
                                        std::string_view key) {
  if (!dict || !dict->is_dictionary_like()) return std::nullopt;
  return resolved(doc, doc.get(*dict, key));
}

bool configuration_conforms(pdfread::PdfDocument& doc, const std::optional<pdfread::PdfObject>& config) {
  if (!config || !config->is_dictionary_like()) return true;
  const auto name = entry(doc, config, "Name");
  return name && name->is(pdfread::PdfObjectKind::String) && !doc.get(*config, "AS");
}

// Figures of the structure tree with neither /Alt nor /ActualText.
std::uint64_t figures_without_alt(pdfread::PdfDocument& doc, const std::optional<pdfread::PdfObject>& root) {
  std::uint64_t found = 0;
  std::set<pdfread::ObjectId> seen;
  std::size_t visited = 0;
  std::vector<std::pair<pdfread::PdfObject, unsigned>> work;
  if (root) {
    if (auto k = doc.get(*root, "K")) work.push_back({*k, 0});
  }
  while (!work.empty() && visited < kMaxStructureElements) {
    auto [item, depth] = std::move(work.back());
    work.pop_back();
    if (item.is(pdfread::PdfObjectKind::Reference)) {
      if (!seen.insert(item.reference()).second) continue;
      auto r = doc.resolve(item);
      if (!r) continue;
      item = *r;
    }
    if (depth >= kMaxStructureDepth) continue;
    if (item.is(pdfread::PdfObjectKind::Array)) {
      for (pdfread::PdfObject& k : doc.array_items(item)) work.push_back({std::move(k), depth + 1});
      continue;
    }
    if (!item.is_dictionary_like()) continue;
    ++visited;
    const auto type = doc.get(item, "Type");
    if (type && (type->is_name("MCR") || type->is_name("OBJR"))) continue;
    const auto role = doc.get(item, "S");
    if (role && role->is_name("Figure") && !doc.get(item, "Alt") && !doc.get(item, "ActualText")) ++found;
    if (auto k = doc.get(item, "K")) work.push_back({*k, depth + 1});
  }
  return found;
}

std::optional<ClaimFacts> read_claim_facts(const std::string& pdf_path) {
  auto bytes = pdfread::read_regular_file(pdf_path);
  if (!bytes) return std::nullopt;
  ClaimFacts f;
  auto inspected = inspect_pdf_bytes(*bytes);
  if (!inspected) return std::nullopt;
  for (const std::string& c : inspected->claims) {
    if (c == "pdfua1" || c == "pdfua2" || c == "wtpdf1r" || c == "wtpdf1a") f.ua_claim = true;
  }
  const std::string_view buf(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  f.xmp_title = contains(buf, "<dc:title>");
  auto doc = pdfread::PdfDocument::load(std::move(*bytes));
  if (!doc) return std::nullopt;
  const auto catalog = resolved(*doc, doc->get(doc->trailer(), "Root"));
  if (!catalog || !catalog->is_dictionary_like()) return std::nullopt;
  const auto display = entry(*doc, entry(*doc, catalog, "ViewerPreferences"), "DisplayDocTitle");
  f.display_doc_title = display && display->is(pdfread::PdfObjectKind::Boolean) && display->boolean();
  if (const auto oc = entry(*doc, catalog, "OCProperties")) {
    f.optional_content_conforms = configuration_conforms(*doc, entry(*doc, oc, "D"));
    if (const auto configs = entry(*doc, oc, "Configs"); configs && configs->is(pdfread::PdfObjectKind::Array)) {
      for (const pdfread::PdfObject& c : doc->array_items(*configs)) {
        f.optional_content_conforms = f.optional_content_conforms && configuration_conforms(*doc, resolved(*doc, c));
      }
    }
  }
  f.figures_without_alt = figures_without_alt(*doc, entry(*doc, catalog, "StructTreeRoot"));
  return f;
}

UaSeedCheck claim_check(const char* id, const std::optional<ClaimFacts>& facts, bool (*holds)(const ClaimFacts&),
                        const char* pass_message, const char* fail_message) {
  UaSeedCheck c{id, "pass", "error", true, pass_message, std::nullopt};
  if (!facts) {
    c.verdict = "manual_needed";
    c.message = "PDF could not be read; manual verification required";
  } else if (!holds(*facts)) {
    c.verdict = "fail";
    c.message = fail_message;
  }
  return c;
}

// The checks that a claim of accessible output adds, after the content check.
std::vector<UaSeedCheck> claim_checks(const std::string& pdf_path) {
  const std::optional<ClaimFacts> facts = read_claim_facts(pdf_path);
  std::vector<UaSeedCheck> out;
  out.push_back(claim_check(
      "pdf.structure.figure_alt", facts, [](const ClaimFacts& f) { return f.figures_without_alt == 0; },
      "Every Figure structure element has /Alt or /ActualText",
      "Figure structure element without /Alt or /ActualText found"));
  out.push_back(claim_check(
      "pdf.metadata.ua_title", facts,
      [](const ClaimFacts& f) { return !f.ua_claim || (f.xmp_title && f.display_doc_title); },
      "PDF/UA title requirements met (dc:title and /DisplayDocTitle true, or no PDF/UA claim)",
      "PDF/UA claim without dc:title or without /DisplayDocTitle true"));
  out.push_back(claim_check(
      "pdf.optional_content.ua_config", facts,
      [](const ClaimFacts& f) { return !f.ua_claim || f.optional_content_conforms; },
      "Optional content configurations have /Name and no /AS, or no PDF/UA claim",
      "PDF/UA claim with an optional content configuration without /Name or with /AS"));
  return out;
}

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
  for (UaSeedCheck& c : claim_checks(pdf_path)) {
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
