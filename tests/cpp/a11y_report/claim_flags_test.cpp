/*
 * Checks how a set of boolean claim flags is read out of a Python claim-evidence dict made of
 * section dicts. Most tests write the input as Python source; flags_of evaluates it, hands the
 * object to read_claim_flags and checks that no Python error stays pending. every_flag builds such
 * source from claim_flag_keys(), so the large inputs follow the key table, while count_true
 * reduces a result to a number. The first test pins the table itself, because the expected counts
 * 4, 2 and 61 rest on it.
 */
#include "a11y/report/claim_flags.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "python_env.h"

namespace qv::a11y {
namespace {

using python::PyRef;
using python::testing::eval;

// The checks here do not stop the test: if the expression fails to evaluate, value is null and the
// reader still runs on it, giving all flags false. The expression is printed with a failure so
// that a case inside a loop can be told apart.
ClaimFlags flags_of(const std::string& expression) {
  PyRef value = eval(expression);
  EXPECT_TRUE(value) << expression;
  ClaimFlags flags = read_claim_flags(value.get());
  EXPECT_FALSE(PyErr_Occurred()) << expression;
  return flags;
}

// A claim-evidence dict expression setting every flag read to `value`,
// sections limited to `only` when it is not empty.
std::string every_flag(const std::string& value, const std::string& only = "") {
  std::map<std::string, std::string> sections;
  for (const ClaimFlagKey& k : claim_flag_keys()) {
    if (!only.empty() && k.section != only) continue;
    // Keys of one section gather in one string, since repeating a section in the literal would
    // make Python keep the last dict alone. The trailing comma is valid Python: with "1", a
    // section body reads 'assessed': 1, 'basis_recorded': 1, and so on.
    sections[std::string(k.section)] += "'" + std::string(k.key) + "': " + value + ", ";
  }
  std::string out = "{";
  for (const auto& [section, body] : sections) out += "'" + section + "': {" + body + "}, ";
  return out + "}";
}

std::size_t count_true(const ClaimFlags& flags) {
  std::size_t n = 0;
  for (bool b : flags.values) n += b ? 1 : 0;
  return n;
}

TEST(ClaimFlagKeys, SectionsOrderAndSuffixes) {
  const auto& keys = claim_flag_keys();
  std::map<std::string, int> per_section;
  std::set<std::pair<std::string, std::string>> unique;
  for (const ClaimFlagKey& k : keys) {
    ++per_section[std::string(k.section)];
    // Section and key together form the identity, so the size check below fails if a pair is
    // listed twice.
    unique.emplace(k.section, k.key);
    if (k.section == "wcag20") {
      const std::string key(k.key);
      const bool suffixed = key.ends_with("_scope_declared") || key.ends_with("_assessed") ||
                            key.ends_with("_basis_recorded");
      EXPECT_TRUE(suffixed) << key;
    }
  }
  EXPECT_EQ(unique.size(), kClaimFlagCount);
  EXPECT_EQ(per_section, (std::map<std::string, int>{{"section508", 4}, {"technology_support", 2}, {"wcag20", 61}}));
  // Positions are pinned as well as names: the first three entries and the last one would show a
  // reordered table.
  EXPECT_EQ(keys[0].key, "assessed");
  EXPECT_EQ(keys[1].key, "basis_recorded");
  EXPECT_EQ(keys[2].key, "consistent_identification_assessed");
  EXPECT_EQ(keys[kClaimFlagCount - 1].section, "section508");
  EXPECT_EQ(keys[kClaimFlagCount - 1].key, "nara_exception_determination_recorded");
  EXPECT_EQ(claim_flag_key(ClaimFlag::section508_scope_declared).key, "scope_declared");
  // Topics without a scope flag.
  for (const char* key : {"keyboard_scope_declared", "keyboard_trap_scope_declared", "on_input_scope_declared",
                          "on_focus_scope_declared", "consistent_identification_scope_declared"}) {
    EXPECT_EQ(unique.count({"wcag20", key}), 0u) << key;
  }
}

TEST(ReadClaimFlags, ShapesThatReadAllFalse) {
  EXPECT_EQ(count_true(read_claim_flags(nullptr)), 0u);
  for (const char* expression : {"None", "{}", "[]", "[('wcag20', {'keyboard_assessed': True})]", "'wcag20'",
                                 "{'wcag20': None}", "{'wcag20': [('keyboard_assessed', True)]}"}) {
    EXPECT_EQ(count_true(flags_of(expression)), 0u) << expression;
  }
}

TEST(ReadClaimFlags, OnlyTrueSetsAFlag) {
  EXPECT_EQ(count_true(flags_of(every_flag("True"))), kClaimFlagCount);
  // In Python 1 == True and 1.0 == True, and a non-empty string or list is truthy. These values
  // therefore tell a test for the True object apart from one by equality or truth value.
  for (const char* value : {"1", "'true'", "'True'", "1.0", "False", "None", "[True]"}) {
    EXPECT_EQ(count_true(flags_of(every_flag(value))), 0u) << value;
  }
}

TEST(ReadClaimFlags, SectionsAreReadIndependently) {
  // "wcag20" as a list of pairs: its 61 flags are false, the other two
  // sections still count.
  std::string expression = every_flag("True");
  // Drops the closing brace so that another entry can be appended. The literal then names 'wcag20'
  // twice and Python keeps the later value, the list, so 4 + 2 = 6 flags remain true.
  expression.pop_back();
  expression += "'wcag20': [('keyboard_assessed', True)]}";
  const ClaimFlags flags = flags_of(expression);
  EXPECT_EQ(count_true(flags), 6u);
  EXPECT_TRUE(flags[ClaimFlag::technology_support_assessed]);
  EXPECT_TRUE(flags[ClaimFlag::nara_exception_determination_recorded]);
  EXPECT_FALSE(flags[ClaimFlag::keyboard_assessed]);

  EXPECT_EQ(count_true(flags_of(every_flag("True", "section508"))), 4u);
}

TEST(ReadClaimFlags, KeysMatchExactly) {
  // Two of the True entries count. The others miss by a capital letter, a leading space, a topic
  // that has no scope flag, a section name in capitals and an unknown section.
  const ClaimFlags flags = flags_of(
      "{'wcag20': {'Keyboard_assessed': True, ' keyboard_basis_recorded': True, 'keyboard_scope_declared': True, "
      "'on_focus_assessed': True}, 'WCAG20': {'keyboard_assessed': True}, 'other': {'x': True}, "
      "'section508': {'scope_declared': True}}");
  EXPECT_EQ(count_true(flags), 2u);
  EXPECT_TRUE(flags[ClaimFlag::on_focus_assessed]);
  EXPECT_TRUE(flags[ClaimFlag::section508_scope_declared]);
}

TEST(ReadClaimFlags, DictSubclassesAndFailingLookups) {
  // Both levels are dict subclasses, so an exact type check on either would lose the flag. The
  // defaultdict's default for an absent key would be int() = 0, which is not True.
  const ClaimFlags sub = flags_of(
      "__import__('collections').OrderedDict(wcag20=__import__('collections').defaultdict(int, "
      "keyboard_assessed=True))");
  EXPECT_EQ(count_true(sub), 1u);
  EXPECT_TRUE(sub[ClaimFlag::keyboard_assessed]);

  // A key that compares with an error: the lookup raises, the flag is
  // false, and no error is left pending.
  const ClaimFlags raising = flags_of(
      "{'wcag20': {type('K', (), {'__hash__': lambda self: hash('keyboard_assessed'), "
      "'__eq__': lambda self, o: 1/0})(): True, 'keyboard_basis_recorded': True}}");
  // The key object hashes like 'keyboard_assessed', so the lookup reaches it and calls __eq__,
  // which divides by zero. The next flag must still be read from the same dict after that failure.
  EXPECT_FALSE(raising[ClaimFlag::keyboard_assessed]);
  EXPECT_TRUE(raising[ClaimFlag::keyboard_basis_recorded]);
}

// Off until the shared claim reader accepts NumPy boolean scalars; it
// compares with True alone so far.
TEST(ReadClaimFlags, NumpyBoolCountsByItsValue) {
  const ClaimFlags flags = flags_of(
      "{'wcag20': {'keyboard_assessed': __import__('numpy').bool_(True), "
      "'keyboard_basis_recorded': __import__('numpy').bool_(False)}}");
  EXPECT_TRUE(flags[ClaimFlag::keyboard_assessed]);
  EXPECT_FALSE(flags[ClaimFlag::keyboard_basis_recorded]);
}

}  // namespace
}  // namespace qv::a11y
