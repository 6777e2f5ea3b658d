#pragma once
// The 22 engine-core accessibility rules, run in a fixed order over the facts
// of an emitted HTML document. Findings come back in rule order, unsorted.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "a11y/dom_facts.h"
#include "a11y/engine_view.h"
#include "a11y/findings.h"

namespace qv::a11y {

// Phrases that send a reader to content by position, side or colour.
inline constexpr std::array<std::string_view, 13> SENSORY_PHRASES{
    "see above",   "see below",       "shown above",        "shown below", "on the left",
    "on the right", "left side",      "right side",         "top of the page",
    "bottom of the page", "red button", "green button", "blue button"};

struct A11yEngineResult {
  std::string profile;  // as the caller gave it
  std::vector<Finding> findings;
  DomFacts facts;

  bool operator==(const A11yEngineResult&) const = default;
};

// Collects the facts of `html` and runs every rule. `profile` only switches
// the signature rule (under "transactional" and "cav", ASCII case folded).
A11yEngineResult evaluate_a11y_engine_rules(const EngineView& engine, std::string_view html,
                                            std::string_view profile);

// The rule run alone, over facts already collected.
std::vector<Finding> run_engine_rules(const DomFacts& facts, const EngineView& engine,
                                      std::string_view profile);

}  // namespace qv::a11y
