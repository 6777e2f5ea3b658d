/*
 * Checks which gate level a profile and a rule id lead to, for paged-media rules and for
 * accessibility rules. In both families a profile override comes before the rule's default,
 * profiles are compared without regard to case, and ids must match exactly. The fallbacks differ:
 * an id unknown to the paged-media table is "error", while one unknown to the accessibility maps
 * is "warn". The last tests give small JSON registries to the functions that build the
 * accessibility maps, to fix how odd input is dropped or replaced.
 */
#include "audit_contract/gate.h"

#include <gtest/gtest.h>

#include "audit_contract/detail/gate_maps.h"
#include "audit_contract/registry.h"

namespace qv::audit_contract {
namespace {

using nlohmann::json;

// Since an unknown id falls back to "error", a slip in the id can make a gate stricter: the
// linked-CSS id is "warn" as written but "error" with a trailing blank.
TEST(PmrGate, LevelsByProfileAndAudit) {
  struct Case {
    const char* profile;
    const char* audit_id;
    const char* level;
  };
  const Case cases[] = {
      // The one override that differs from the default, in any case.
      {"cav", "pmr.layout.page_count_target", "error"},
      {"CAV", "pmr.layout.page_count_target", "error"},
      {"Cav", "pmr.layout.page_count_target", "error"},
      {"cAv", "pmr.layout.page_count_target", "error"},
      {"strict", "pmr.layout.page_count_target", "warn"},
      {"transactional", "pmr.layout.page_count_target", "warn"},
      {"TRANSACTIONAL", "pmr.layout.page_count_target", "warn"},
      {"", "pmr.layout.page_count_target", "warn"},
      // The profile is not trimmed.
      {" cav", "pmr.layout.page_count_target", "warn"},
      {"cav ", "pmr.layout.page_count_target", "warn"},
      // Defaults.
      {"strict", "pmr.artifacts.linked_css_reference", "warn"},
      {"cav", "pmr.artifacts.linked_css_reference", "warn"},
      {"", "pmr.signatures.text_semantics_present", "warn"},
      {"cav", "pmr.cav.document_only_content", "error"},
      {"strict", "pmr.cav.document_only_content", "error"},
      {"", "pmr.layout.overflow_none", "error"},
      // Ids outside the table, or written in capitals, are "error" everywhere.
      {"", "pmr.unknown", "error"},
      {"strict", "pmr.unknown", "error"},
      {"cav", "pmr.unknown", "error"},
      {"transactional", "qv.a11y.focus.visible_seed", "error"},
      {"", "PMR.LAYOUT.PAGE_COUNT_TARGET", "error"},
      {"cav", "PMR.LAYOUT.PAGE_COUNT_TARGET", "error"},
      {"strict", "pmr.artifacts.linked_css_reference ", "error"},
      {"", "", "error"},
  };
  for (const Case& c : cases) {
    // The quotes in the message make leading and trailing blanks visible.
    EXPECT_EQ(pmr_gate_level(c.profile, c.audit_id), c.level)
        << '"' << c.profile << "\" / \"" << c.audit_id << '"';
  }
}

// Three of the four rows repeat the default level, so the level lookup cannot show whether they
// exist. An empty result means that the default applies, not that the id is unknown.
TEST(PmrGate, OverridesAreTheFourTableRowsOnly) {
  struct Case {
    const char* profile;
    const char* audit_id;
    std::optional<std::string> level;
  };
  const Case cases[] = {
      {"strict", "pmr.artifacts.linked_css_reference", "warn"},
      {"Transactional", "pmr.layout.page_count_target", "warn"},
      {"CAV", "pmr.layout.page_count_target", "error"},
      {"cav", "pmr.cav.document_only_content", "error"},
      {"cav", "pmr.artifacts.linked_css_reference", std::nullopt},
      {"strict", "pmr.cav.document_only_content", std::nullopt},
      {"", "pmr.layout.page_count_target", std::nullopt},
      {"cav", "qv.a11y.cav.document_only_content", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pmr_gate_override(c.profile, c.audit_id), c.level)
        << '"' << c.profile << "\" / \"" << c.audit_id << '"';
  }
}

TEST(PmrRule, LooksUpExactIdsOnly) {
  const PmrRuleDef* overflow = pmr_rule("pmr.layout.overflow_none");
  // Stops the test here, as the lines below would otherwise read through a null pointer.
  ASSERT_NE(overflow, nullptr);
  EXPECT_EQ(overflow->weight, 6.0);
  EXPECT_EQ(overflow->rule_class, "required");
  EXPECT_EQ(overflow->stage, "post-render");
  EXPECT_EQ(overflow->severity, "critical");
  EXPECT_EQ(overflow->category, "paged-layout-integrity");
  EXPECT_TRUE(overflow->scored);

  // Near misses: outer blanks, capitals and a shortened id must find nothing.
  for (const char* id : {"pmr.layout.overflow_none ", " pmr.layout.overflow_none",
                         "PMR.LAYOUT.OVERFLOW_NONE", "pmr.layout.overflow", "pmr.unknown", ""}) {
    EXPECT_EQ(pmr_rule(id), nullptr) << '"' << id << '"';
  }

  const PmrRuleDef* linked = pmr_rule("pmr.artifacts.linked_css_reference");
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(linked->rule_class, "opportunity");
  EXPECT_EQ(linked->weight, 2.0);
  // A rule can carry a weight without being scored, so weight alone does not tell whether it
  // counts.
  EXPECT_FALSE(linked->scored);
}

TEST(PmrRule, TableRowsAreUniqueAndLeaveOneCategoryEmpty) {
  ASSERT_EQ(pmr_rule_table().size(), 13u);
  double weight = 0;
  for (const PmrRuleDef& rule : pmr_rule_table()) {
    // Comparing addresses proves that ids are unique: of two rows with the same id, the lookup
    // could return only one. The loop has to bind by reference, or the address would be that of a
    // copy.
    EXPECT_EQ(pmr_rule(rule.id), &rule) << rule.id;
    EXPECT_NE(rule.category, "reading-order-structure") << rule.id;
    EXPECT_EQ(rule.verification_mode, "machine") << rule.id;
    weight += rule.weight;
  }
  // The sum runs over all 13 rows, including the unscored linked-CSS rule with its weight of 2.
  EXPECT_EQ(weight, 47.0);
}

TEST(A11yGate, LevelsByProfileAndRule) {
  struct Case {
    const char* profile;
    const char* rule_id;
    const char* level;
    // Tells an override from a default with the same level. With " cav" the level is still
    // "error", but it comes from the default because the blank keeps the profile from matching.
    bool overridden;
  };
  const Case cases[] = {
      {"cav", "qv.a11y.cav.document_only_content", "error", true},
      {"CAV", "qv.a11y.cav.document_only_content", "error", true},
      {"cAV", "qv.a11y.cav.document_only_content", "error", true},
      {" cav", "qv.a11y.cav.document_only_content", "error", false},
      {"strict", "qv.a11y.cav.document_only_content", "error", false},
      {"cav", "qv.a11y.focus.visible_seed", "warn", false},
      {"strict", "qv.a11y.html.lang_present_valid", "error", false},
      {"", "qv.a11y.structure.single_main", "error", false},
      {"transactional", "qv.a11y.contrast.minimum_render_seed", "warn", false},
      {"", "qv.a11y.claim.section508.nara_exception_applicability_seed", "warn", false},
      // Not in the registry: "warn" everywhere.
      {"cav", "qv.a11y.unknown", "warn", false},
      {"strict", "qv.a11y.unknown", "warn", false},
      {"", "QV.A11Y.HTML.LANG_PRESENT_VALID", "warn", false},
      {"", "qv.a11y.html.lang_present_valid ", "warn", false},
      // Paged-media ids never enter the accessibility maps.
      {"cav", "pmr.layout.page_count_target", "warn", false},
      {"", "pmr.cav.document_only_content", "warn", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(a11y_gate_level(c.profile, c.rule_id), c.level)
        << '"' << c.profile << "\" / \"" << c.rule_id << '"';
    EXPECT_EQ(a11y_profile_gate_override(c.profile, c.rule_id).has_value(), c.overridden)
        << '"' << c.profile << "\" / \"" << c.rule_id << '"';
  }
}

// Builds the maps afresh from the shipped registry and compares them with what the public lookup
// returns. Of the 55 defaults 13 are "error", so the other 42 are "warn". Adding or regrading an
// accessibility rule in the registry changes these numbers.
TEST(A11yGate, ShippedMapsHoldTheRegistryLevels) {
  const detail::LevelMap defaults = detail::build_a11y_default_map(audit_registry());
  ASSERT_EQ(defaults.size(), 55u);
  std::size_t errors = 0;
  for (const auto& [id, level] : defaults) {
    EXPECT_EQ(a11y_default_gate_level(id), level);
    errors += level == "error";
    EXPECT_TRUE(level == "error" || level == "warn") << id;
  }
  EXPECT_EQ(errors, 13u);

  // Profiles without accessibility overrides are still present, each with an empty map.
  const detail::ProfileOverrideMap expected{
      {"cav", {{"qv.a11y.cav.document_only_content", "error"}}},
      {"strict", {}},
      {"transactional", {}},
  };
  EXPECT_EQ(detail::build_a11y_override_map(audit_registry()), expected);
}

// An id needs the full lower-case prefix with its final dot, and the prefix alone is enough.
// Levels are lower-cased but not checked against a list, so "Off" is stored as "off". A missing or
// non-string level becomes "warn", and the later of two equal ids wins.
TEST(A11yGate, DefaultMapTakesOnlyAccessibilityIds) {
  const json registry = json::parse(R"({"entries": [
    {"id": "qv.a11y.", "default_gate_level": "ERROR"},
    {"id": "qv.a11y", "default_gate_level": "error"},
    {"id": "QV.A11Y.x", "default_gate_level": "error"},
    {"id": "pmr.doc.lang_present_valid", "default_gate_level": "error"},
    {"id": "qv.a11y.no_level"},
    {"id": "qv.a11y.number_level", "default_gate_level": 3},
    {"id": "qv.a11y.off", "default_gate_level": "Off"},
    {"id": "qv.a11y.twice", "default_gate_level": "error"},
    {"id": "qv.a11y.twice", "default_gate_level": "warn"},
    {"id": 7, "default_gate_level": "error"},
    "qv.a11y.string_entry",
    {"default_gate_level": "error"}
  ]})");
  const detail::LevelMap expected{
      {"qv.a11y.", "error"},
      {"qv.a11y.no_level", "warn"},
      {"qv.a11y.number_level", "warn"},
      {"qv.a11y.off", "off"},
      {"qv.a11y.twice", "warn"},
  };
  EXPECT_EQ(detail::build_a11y_default_map(registry), expected);

  // A root or entries value of the wrong type gives an empty map, not an error as in the coverage
  // functions.
  for (const char* text : {R"({})", R"({"entries": {}})", R"({"entries": "x"})", R"([])", R"(null)"}) {
    EXPECT_TRUE(detail::build_a11y_default_map(json::parse(text)).empty()) << text;
  }
}

// A row without a string level is dropped here, whereas the default map would store "warn" for it.
// Within one list the later row wins, so "qv.a11y.c" ends as "off". A profile whose overrides are
// missing or malformed still gets an empty map.
TEST(A11yGate, OverrideMapLowerCasesProfilesAndKeepsEveryProfile) {
  // "CAV" sorts before "cav", so the later "cav" replaces it whole.
  const json registry = json::parse(R"({"profiles": {
    "CAV": {"overrides": [{"id": "qv.a11y.a", "level": "ERROR"}]},
    "cav": {"overrides": [{"id": "qv.a11y.b", "level": "Warn"}]},
    "Strict": {"overrides": [
      {"id": "qv.a11y.c", "level": "ERROR"},
      {"id": "qv.a11y.c", "level": "off"},
      {"id": "pmr.layout.page_count_target", "level": "error"},
      {"id": "qv.a11y", "level": "error"},
      {"id": "qv.a11y.no_level"},
      {"id": "qv.a11y.number_level", "level": 1},
      "qv.a11y.d"
    ]},
    "plain": {"default_mode": "error"},
    "odd": {"overrides": "qv.a11y.e"},
    "scalar": 3
  }})");
  const detail::ProfileOverrideMap expected{
      {"cav", {{"qv.a11y.b", "warn"}}},
      {"odd", {}},
      {"plain", {}},
      {"scalar", {}},
      {"strict", {{"qv.a11y.c", "off"}}},
  };
  EXPECT_EQ(detail::build_a11y_override_map(registry), expected);

  // Without an object under "profiles" there are no names to keep, so the whole map is empty.
  for (const char* text : {R"({})", R"({"profiles": []})", R"({"profiles": "cav"})", R"(7)"}) {
    EXPECT_TRUE(detail::build_a11y_override_map(json::parse(text)).empty()) << text;
  }
}

}  // namespace
}  // namespace qv::audit_contract
