/*
 * Holds the three embedded registries against sources that do not depend on the code under test:
 * the JSON files in the source tree, the sha256sum tool, and sizes and counts written out here.
 * The kRegistries table drives most of the loops, and the digest tests also rely on its order.
 * Further tests tie the registries to each other and to the compiled paged-media rule table, so a
 * data file, that table and the numbers here have to change together. The last tests feed small
 * hand-written JSON texts to the mapping reader and the parser.
 */
#include "audit_contract/registry.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "audit_contract/detail/parse.h"
#include "audit_contract/gate.h"
#include "audit_contract/internal_error.h"
#include "test_paths.h"

namespace qv::audit_contract {
namespace {

using nlohmann::json;

// One expected registry: its id, its file name, the exact byte count of the file and the length of
// its entries array. Both numbers are written by hand, so an edit of a data file that changes its
// length or adds an entry has to be followed here.
struct RegistryFile {
  std::string_view id;
  const char* file;
  std::size_t size;
  std::size_t entries;
};

// The order matters: the digest test pairs row i with the i-th digest accessor, and the
// fingerprint test joins rows 0, 1 and 2 in this order.
constexpr std::array<RegistryFile, 3> kRegistries{{
    {"quirevane.audit_registry.v1", "quirevane.audit_registry.v1.json", 20108, 68},
    {"wcag20aa_registry.v1", "wcag20aa_registry.v1.json", 48814, 43},
    {"section508_html_registry.v1", "section508_html_registry.v1.json", 7976, 6},
}};

std::string data_path(const char* file) {
  return std::string(QV_SOURCE_DIR) + "/src/audit_contract/registries/" + file;
}

// Binary mode keeps each CR LF pair as it is on disk, which the byte comparison needs. A file that
// cannot be opened gives an empty string, so the caller's size check fails.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The digest as the coreutils tool prints it, so the comparison does not rest
// on our own hashing alone.
std::string sha256sum_of(const std::string& path) {
  const std::string command = "sha256sum '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  char buffer[128] = {};
  // The tool prints the 64 hex digits first and the path after them, so 127 bytes are enough and a
  // long path may be cut off.
  const std::size_t n = fread(buffer, 1, sizeof buffer - 1, pipe);
  pclose(pipe);
  // Without any output n is 0 and the result is empty, which callers notice by its length not
  // being 64.
  return std::string(buffer, n).substr(0, 64);
}

// Any id other than the first two falls through to the Section 508 registry, so pass just ids from
// kRegistries. The result is a reference, because one test compares the addresses of two calls.
const json& parsed(std::string_view id) {
  if (id == kAuditRegistryId) return audit_registry();
  if (id == kWcag20aaRegistryId) return wcag20aa_registry();
  return section508_html_registry();
}

TEST(RegistryText, AnswersOnlyTheExactIds) {
  for (const RegistryFile& r : kRegistries) {
    const auto text = registry_text(r.id);
    ASSERT_TRUE(text.has_value()) << r.id;
    EXPECT_EQ(text->size(), r.size) << r.id;
  }
  // Near misses: other letter case, a space before or after, a missing version suffix, an empty id
  // and another version number. A lookup that trimmed, folded case or matched prefixes would
  // accept one of them.
  const char* others[] = {
      "WCAG20AA_REGISTRY.V1",       " wcag20aa_registry.v1", "wcag20aa_registry.v1 ",
      "Quirevane.audit_registry.v1", "section508_html_registry", "", "wcag20aa_registry.v2",
  };
  for (const char* id : others) EXPECT_FALSE(registry_text(id).has_value()) << '"' << id << '"';
}

TEST(RegistryText, EmbeddedBytesAreTheDataFiles) {
  for (const RegistryFile& r : kRegistries) {
    const std::string on_disk = read_file(data_path(r.file));
    // The size is asserted first, so a checkout with changed line ends stops here with a hint
    // instead of a bare mismatch.
    ASSERT_EQ(on_disk.size(), r.size) << r.file << " (checked out with converted line ends?)";
    EXPECT_TRUE(*registry_text(r.id) == on_disk) << r.file;
  }
}

TEST(RegistryText, AsciiAndLineEnds) {
  struct Ends {
    std::size_t crlf = 0, lf_only = 0, lone_cr = 0, non_ascii = 0;
  };
  const auto count = [](std::string_view t) {
    Ends e;
    for (std::size_t i = 0; i < t.size(); ++i) {
      // Plain char may be signed, and then a byte of 0x80 or more would be negative and the next
      // test would miss it.
      const auto c = static_cast<unsigned char>(t[i]);
      if (c >= 0x80) ++e.non_ascii;
      // A line feed is classed by the byte before it and a carriage return by the byte after it,
      // so a pair counts once. The bytes a, CR, LF, b, LF, CR give one crlf, one lf_only and one
      // lone_cr, the last because the text ends there.
      if (c == '\n') (i > 0 && t[i - 1] == '\r') ? ++e.crlf : ++e.lf_only;
      if (c == '\r' && (i + 1 == t.size() || t[i + 1] != '\n')) ++e.lone_cr;
    }
    return e;
  };
  const Ends wcag = count(*registry_text(kWcag20aaRegistryId));
  // The file mixes both kinds of line end, 769 and 567. An editor that unifies them changes these
  // counts and the digest, even though the JSON value stays the same.
  EXPECT_EQ(wcag.crlf, 769u);
  EXPECT_EQ(wcag.lf_only, 567u);
  EXPECT_EQ(wcag.lone_cr, 0u);
  EXPECT_EQ(wcag.non_ascii, 0u);
  for (std::string_view id : {kAuditRegistryId, kSection508HtmlRegistryId}) {
    const Ends e = count(*registry_text(id));
    EXPECT_EQ(e.crlf + e.lone_cr + e.non_ascii, 0u) << id;
    EXPECT_GT(e.lf_only, 0u) << id;
  }
}

TEST(Registries, ParseWithTheirSchemaAndEntryCounts) {
  for (const RegistryFile& r : kRegistries) {
    const json& reg = parsed(r.id);
    // Asserted rather than expected, since at() with a key throws on a value that is not an
    // object.
    ASSERT_TRUE(reg.is_object()) << r.id;
    EXPECT_EQ(reg.at("schema"), r.id);
    EXPECT_EQ(reg.at("version"), 1);
    ASSERT_TRUE(reg.at("entries").is_array());
    EXPECT_EQ(reg.at("entries").size(), r.entries) << r.id;
    // Parsing is done once: every call hands out the same value.
    EXPECT_EQ(&parsed(r.id), &reg);
  }
}

// The registry holds two runs: entries 0 to 54 are accessibility rules, and entries 55 to 67 are
// paged-media audits in the order of the compiled table. Entry 55 is thus compared with table row
// 0 and entry 67 with row 12. Adding an accessibility rule moves the border, so both uses of 55
// change with it.
TEST(Registries, AuditEntriesAgreeWithTheCompiledRuleTable) {
  const json& entries = audit_registry().at("entries");
  std::set<std::string> ids;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const json& e = entries[i];
    const std::string id = e.at("id");
    EXPECT_TRUE(ids.insert(id).second) << "duplicate " << id;
    if (i < 55) {
      EXPECT_TRUE(id.starts_with("qv.a11y.")) << id;
      EXPECT_EQ(e.at("kind"), "rule");
      EXPECT_EQ(e.at("system"), "a11y_verifier");
      continue;
    }
    EXPECT_EQ(e.at("kind"), "audit");
    EXPECT_EQ(e.at("system"), "pmr");
    const PmrRuleDef* rule = pmr_rule(id);
    ASSERT_NE(rule, nullptr) << id;
    // Comparing addresses checks the position as well as the content: the lookup by id must land
    // on the very table row that this entry's index selects.
    EXPECT_EQ(rule, &pmr_rule_table()[i - 55]) << "table order of " << id;
    EXPECT_EQ(e.at("category"), rule->category) << id;
    EXPECT_EQ(e.at("class"), rule->rule_class) << id;
    EXPECT_EQ(e.at("stage"), rule->stage) << id;
    EXPECT_EQ(e.at("verification_mode"), rule->verification_mode) << id;
    EXPECT_EQ(e.at("severity"), rule->severity) << id;
    // The doubles are compared exactly, so the weight in the JSON must parse to the same value as
    // the compiled constant.
    EXPECT_EQ(e.at("weight").get<double>(), rule->weight) << id;
    EXPECT_EQ(e.at("scored"), rule->scored) << id;
    EXPECT_EQ(e.at("default_gate_level"), pmr_gate_level("", id)) << id;
  }
  std::set<std::string> categories;
  for (const json& c : audit_registry().at("pmr_categories")) categories.insert(c.at("id"));
  EXPECT_EQ(categories.size(), 5u);
  for (const PmrRuleDef& rule : pmr_rule_table()) {
    EXPECT_TRUE(categories.contains(std::string(rule.category))) << rule.id;
  }
}

// Every rule a standard registry maps to exists: an accessibility rule of the
// audit registry or a paged-media audit of the table.
TEST(Registries, MappedRuleIdsExistAndNameTheirSystem) {
  std::set<std::string> a11y_ids;
  for (const json& e : audit_registry().at("entries")) {
    if (e.at("kind") == "rule") a11y_ids.insert(e.at("id"));
  }
  // The list holds pointers, so the loop visits the shared parsed registries without copying them.
  for (const json* reg : {&wcag20aa_registry(), &section508_html_registry()}) {
    for (const json& entry : reg->at("entries")) {
      const auto mappings = rule_mappings(entry);
      EXPECT_FALSE(mappings.empty()) << entry.at("id");
      for (const json* m : mappings) {
        const std::string id = m->at("id");
        // The id prefix decides where the rule must exist, and the system member has to agree with
        // that choice.
        if (id.starts_with("pmr.")) {
          EXPECT_NE(pmr_rule(id), nullptr) << id;
          EXPECT_EQ(m->at("system"), "pmr") << id;
        } else {
          EXPECT_TRUE(a11y_ids.contains(id)) << id;
          EXPECT_EQ(m->at("system"), "a11y_verifier") << id;
        }
      }
    }
  }
}

TEST(Registries, StandardEntriesCarryTheirFixedMembers) {
  std::size_t criteria = 0, criteria_with_notes = 0, planned = 0;
  std::set<int> indexes;
  for (const json& e : wcag20aa_registry().at("entries")) {
    EXPECT_EQ(e.at("coverage_state"), "mapped") << e.at("id");
    EXPECT_EQ(e.at("default_gate_level"), "error") << e.at("id");
    // The comparison adds 0 or 1. Mappings of both kinds of entry are counted, so one planned
    // mapping is expected in the whole registry.
    for (const json* m : rule_mappings(e)) planned += m->at("status") == "planned";
    if (e.at("kind") == "success_criterion") {
      ++criteria;
      criteria_with_notes += e.contains("notes");
      EXPECT_EQ(e.at("id"), "wcag20.sc." + e.at("sc").get<std::string>());
      EXPECT_TRUE(e.at("level") == "A" || e.at("level") == "AA") << e.at("id");
    } else {
      EXPECT_EQ(e.at("kind"), "conformance_requirement");
      EXPECT_EQ(e.at("level"), "conformance");
      EXPECT_TRUE(e.contains("notes")) << e.at("id");
      indexes.insert(e.at("index").get<int>());
    }
  }
  EXPECT_EQ(criteria, 38u);
  EXPECT_EQ(criteria_with_notes, 27u);
  EXPECT_EQ(planned, 1u);
  // The 43 entries less 38 criteria leave five conformance requirements, so equality with a set of
  // five also rules out a repeated index.
  EXPECT_EQ(indexes, (std::set<int>{1, 2, 3, 4, 5}));

  std::size_t with_notes = 0;
  for (const json& e : section508_html_registry().at("entries")) {
    EXPECT_EQ(e.at("coverage_state"), "mapped") << e.at("id");
    with_notes += e.contains("notes");
    const auto mappings = rule_mappings(e);
    ASSERT_EQ(mappings.size(), 1u) << e.at("id");
    EXPECT_EQ(mappings[0]->at("status"), "implemented");
    EXPECT_EQ(mappings[0]->at("system"), "a11y_verifier");
  }
  EXPECT_EQ(with_notes, 3u);
  const json& scope = section508_html_registry().at("scope");
  EXPECT_EQ(scope.at("inherited_wcag_registry_id"), "wcag20aa_registry.v1");
  EXPECT_EQ(scope.at("inherited_wcag_entry_count"), 43);
  EXPECT_EQ(scope.at("total_specific_entries"), 6);
  // The total counts the inherited WCAG entries too: 43 + 6 = 49. A new WCAG entry therefore
  // changes the Section 508 file as well.
  EXPECT_EQ(scope.at("total_entries"), 49);
}

TEST(Digests, EqualTheDigestsOfTheDataFiles) {
  const std::string* digests[] = {&audit_registry_sha256(), &wcag20aa_registry_sha256(),
                                  &section508_html_registry_sha256()};
  for (std::size_t i = 0; i < kRegistries.size(); ++i) {
    const std::string expected = sha256sum_of(data_path(kRegistries[i].file));
    ASSERT_EQ(expected.size(), 64u) << "sha256sum did not run";
    EXPECT_EQ(*digests[i], expected) << kRegistries[i].id;
    // Together with the line before, this ties the tool's digest of the file, the accessor's
    // digest and our own hash of the embedded text to one value.
    EXPECT_EQ(*digests[i], sha256_hex(*registry_text(kRegistries[i].id)));
  }
  // The mixed line ends are part of the digest.
  std::string uniform(*registry_text(kWcag20aaRegistryId));
  // No carriage return stands alone in this text, so this drops the 769 that belong to pairs and
  // leaves the 567 plain line ends as they were.
  std::erase(uniform, '\r');
  EXPECT_NE(sha256_hex(uniform), wcag20aa_registry_sha256());
}

TEST(Digests, FingerprintCoversTheEightFieldsWithoutAFinalLineEnd) {
  const std::string material = "quirevane.audit_contract\n1\nquirevane.audit_registry.v1\n" +
                               sha256sum_of(data_path(kRegistries[0].file)) +
                               "\nwcag20aa_registry.v1\n" + sha256sum_of(data_path(kRegistries[1].file)) +
                               "\nsection508_html_registry.v1\n" +
                               sha256sum_of(data_path(kRegistries[2].file));
  // The fields take 24 + 1 + 27 + 64 + 20 + 64 + 27 + 64 = 291 bytes and the seven separators make
  // 298. A digest the tool failed to deliver shortens this by 64 and stops the test here.
  ASSERT_EQ(material.size(), 298u);
  EXPECT_EQ(contract_fingerprint(), sha256_hex(material));
  EXPECT_NE(contract_fingerprint(), sha256_hex(material + "\n"));
  EXPECT_EQ(contract_fingerprint().size(), 64u);
  EXPECT_EQ(contract_fingerprint().find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(Digests, ContractInfoKeepsItsRegistryOrder) {
  // Ask for the registries in the reverse order first.
  const std::string s508 = section508_html_registry_sha256();
  const std::string wcag = wcag20aa_registry_sha256();
  const std::string audit = audit_registry_sha256();
  // The info must list the registries in its fixed order, whatever order their digests were first
  // asked for.
  const AuditContractInfo info = audit_contract_info();
  EXPECT_EQ(info.contract_id, "quirevane.audit_contract");
  EXPECT_EQ(info.contract_version, "1");
  EXPECT_EQ(info.contract_fingerprint, contract_fingerprint());
  const std::array<RegistryDigest, 3> expected{{
      {"quirevane.audit_registry.v1", audit},
      {"wcag20aa_registry.v1", wcag},
      {"section508_html_registry.v1", s508},
  }};
  EXPECT_EQ(info.registries, expected);
  EXPECT_EQ(audit_contract_info(), info);
}

TEST(RuleMappings, KeepsOnlyObjectElementsInOrder) {
  struct Case {
    const char* entry;
    std::vector<std::string> ids;
  };
  // Besides a missing member, the cases cover a member of the wrong type, an entry that is no
  // object, and an array of mixed elements. In that array the two objects with ids and the empty
  // object survive, in their places.
  const Case cases[] = {
      {R"({"id": "x"})", {}},
      {R"({"quirevane_rule_mapping": "qv.a11y.a"})", {}},
      {R"({"quirevane_rule_mapping": ["qv.a11y.a", "qv.a11y.b"]})", {}},
      {R"({"quirevane_rule_mapping": {"id": "qv.a11y.a"}})", {}},
      {R"({"quirevane_rule_mapping": []})", {}},
      {R"({"quirevane_rule_mapping": [{"id": "b"}, "x", 3, null, [], {"id": "a"}, {}]})", {"b", "a", ""}},
      {R"(["quirevane_rule_mapping"])", {}},
      {R"(null)", {}},
  };
  for (const Case& c : cases) {
    const json entry = json::parse(c.entry);
    std::vector<std::string> ids;
    // value() supplies an empty id for the object without one, so that object still shows up in
    // the list. It throws on anything but an object, so a stray element would fail the test too.
    for (const json* m : rule_mappings(entry)) ids.push_back(m->value("id", ""));
    EXPECT_EQ(ids, c.ids) << c.entry;
  }
}

TEST(RegistryParse, RejectedTextIsAnInternalErrorWithTheRegistryMessage) {
  const std::string message = "embedded wcag20aa registry must be valid JSON-formatted YAML";
  // Empty text, an open brace, a trailing comma and plain YAML: despite the wording of the
  // message, the text has to be strict JSON.
  for (const char* text : {"", "{", "{\"a\": 1,}", "key: value"}) {
    try {
      (void)detail::parse_registry_text(text, message);
      ADD_FAILURE() << "parsed: " << text;
    } catch (const InternalError& e) {
      const std::string what = e.what();
      EXPECT_TRUE(what.starts_with(message + ": ")) << what;
      // The 2 stands for the colon and the space, so at least one character of the reader's own
      // message must follow them.
      EXPECT_GT(what.size(), message.size() + 2) << "the reader's error is missing";
    }
  }
  // The default nlohmann object type sorts its keys, so "a" comes first although the text has "b"
  // first. Code that walks a parsed registry's members sees this order, not the file's.
  EXPECT_EQ(detail::parse_registry_text("{\"b\": 1, \"a\": 2}", message).begin().key(), "a");
}

}  // namespace
}  // namespace qv::audit_contract
