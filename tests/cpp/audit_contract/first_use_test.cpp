// Threads that reach the contract for the first time together must all see
// one parse, one set of digests and one fingerprint.

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "audit_contract/coverage.h"
#include "audit_contract/gate.h"
#include "audit_contract/registry.h"

namespace qv::audit_contract {
namespace {

// The main thread asks for its own values only after the others have finished, so it does not
// initialise anything ahead of them.
TEST(FirstUse, ConcurrentFirstUsersAgree) {
  constexpr int kThreads = 16;
  struct Seen {
    std::string fingerprint;
    const nlohmann::json* wcag = nullptr;
    std::string cav_level;
    std::uint64_t pending = 0;
  };
  // Sized before any thread starts: each thread writes only its own element, and nothing is moved
  // meanwhile.
  std::vector<Seen> seen(kThreads);
  // The count must equal the number of threads, or those waiting would never be released.
  std::latch start(kThreads);
  {
    // Leaving this scope joins the threads, so all writes are complete before the checks read
    // them.
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      // The index is captured by value because the loop goes on changing it.
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        Seen& s = seen[i];
        // Each thread enters through a different once-cell first.
        switch (i % 4) {
          case 0: s.fingerprint = contract_fingerprint(); break;
          case 1: s.fingerprint = audit_contract_info().contract_fingerprint; break;
          case 2: s.cav_level = a11y_gate_level("CAV", "qv.a11y.cav.document_only_content"); break;
          case 3: s.pending = section508_html_coverage_pairs({}).implemented_mapped_entry_pending_count; break;
        }
        // Fills whatever the first call left empty, so each thread ends with all four values.
        if (s.fingerprint.empty()) s.fingerprint = contract_fingerprint();
        if (s.cav_level.empty()) s.cav_level = a11y_gate_level("cav", "qv.a11y.cav.document_only_content");
        // The 43 pending WCAG entries plus 6 specific ones give the same 49 as case 3.
        if (s.pending == 0) s.pending = wcag20aa_coverage({}).implemented_mapped_entry_pending_count + 6;
        s.wcag = &wcag20aa_registry();
      });
    }
  }
  // Rebuilds the hashed text independently. Order and newlines matter, and none follows the last
  // digest.
  const std::string material = std::string("quirevane.audit_contract\n1\nquirevane.audit_registry.v1\n") +
                               sha256_hex(*registry_text(kAuditRegistryId)) + "\nwcag20aa_registry.v1\n" +
                               sha256_hex(*registry_text(kWcag20aaRegistryId)) +
                               "\nsection508_html_registry.v1\n" +
                               sha256_hex(*registry_text(kSection508HtmlRegistryId));
  const std::string expected = sha256_hex(material);
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(seen[i].fingerprint, expected) << "thread " << i;
    // Equal addresses show one shared parse, not merely equal content.
    EXPECT_EQ(seen[i].wcag, &wcag20aa_registry()) << "thread " << i;
    EXPECT_EQ(seen[i].cav_level, "error") << "thread " << i;
    EXPECT_EQ(seen[i].pending, 49u) << "thread " << i;
  }
}

}  // namespace
}  // namespace qv::audit_contract
