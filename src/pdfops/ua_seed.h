#pragma once
// The PDF/UA seed check: seven presence checks read from the structure and
// reading-order traces of one file, with a gate and the audit contract's
// identity. A failed check never raises; only an unreadable file does.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdfops/reports.h"

namespace qv::pdfops {

struct UaSeedEvidence {
  std::string extractor;
  // "pdf.trace.reading_order.emitted": total_blocks; the structure check:
  // the two structure flags.
  std::optional<std::uint64_t> total_blocks;
  std::optional<bool> struct_tree_root_present;
  std::optional<bool> marked_true_present;
};

// Keys: id, verdict, severity, critical, message, then evidence when present.
struct UaSeedCheck {
  std::string id;
  std::string verdict;   // "pass", "fail", "warn", "manual_needed"
  std::string severity;  // "error" or "warn"
  bool critical = false;
  std::string message;
  std::optional<UaSeedEvidence> evidence;
};

struct UaSeedGate {
  bool ok = true;
  std::uint64_t critical_fail_count = 0;
  std::uint64_t nonpass_count = 0;
  std::string mode;
};

struct UaSeedTooling {
  std::string audit_contract_id;
  std::string audit_contract_version;
  std::string audit_contract_fingerprint;
};

// "quirevane.pdf.ua_seed_verify.v1"
struct UaSeedReport {
  std::string schema = "quirevane.pdf.ua_seed_verify.v1";
  int schema_version = 1;
  bool seed_only = true;
  std::string pdf_path;
  std::string mode;
  bool ok = true;
  UaSeedGate gate;
  std::vector<UaSeedCheck> checks;
  std::vector<FileReportWarning> warnings;
  std::uint64_t generated_at_unix_ms = 0;
  UaSeedTooling tooling;
};

// Fails with the structure trace's "failed to read pdf: " message.
util::Result<UaSeedReport, std::string> verify_pdf_ua_seed(const std::string& pdf_path, const std::string& mode = "error");

}  // namespace qv::pdfops
