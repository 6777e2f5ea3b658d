/*
 * Builds one finding for each row of a fixed table of accessibility topics and appends them in
 * table order. The claim flags, the DOM facts, the profile and two precomputed sums are bundled
 * into one read-only input. A row then goes through the shared decision, which yields not
 * applicable, pass or manual needed, or through a function of its own, some of which can also
 * warn. A pass requires recorded review or determination flags; detected counts can make a topic
 * applicable or lower a pass to a warning, and otherwise serve as evidence. No seed reads
 * another's result, so the table order affects only the output order.
 */
#include "a11y/report/seeds.h"

#include <array>
#include <limits>
#include <utility>

#include "a11y/text.h"

namespace qv::a11y {

namespace {

using F = ClaimFlag;

// Sums of counts saturate: a wrapped sum would turn "many" into "few".
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  // The test itself cannot overflow, since max - b stays in range for any b. With b = 3, a = max -
  // 3 gives exactly max, and a = max - 2 is clamped to max.
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  return a > max - b ? max : a + b;
}

// What every seed may read, with the sums worked out once.
struct SeedInputs {
  // The struct borrows its flags, profile and facts from the arguments of append_scope_seeds, so
  // it must not outlive that call. Evidence values are copied into strings of their own.
  const ClaimFlags& flags;
  std::string_view profile;
  const DomFacts& facts;
  // Links plus form controls. Zero makes the seeds that depend on interactive targets not
  // applicable.
  std::uint64_t interactive_target_count;
  // Autoplaying media plus blink and marquee elements. It is reported as evidence and decides no
  // verdict.
  std::uint64_t media_signal_count;
};

// --- evidence descriptors ---

enum class Value : unsigned char {
  // Marks an unused slot in a descriptor's fixed-size evidence array; standard_seed skips such
  // slots.
  none,
  profile,
  flag,
  // Any plain counter of DomFacts, reached through the member pointer stored in the field.
  dom_count,
  interactive_target_count,
  media_signal_count,
  // Derived from the size of the table list, so a pointer to a counter member cannot express it.
  table_count,
  body_text_char_count,
};

// A tagged record: the value member says which of the others carry meaning, and the rest keep
// filler defaults. This lets the seed table be built at compile time while the actual values are
// read at run time by evidence_pair.
struct EvidenceField {
  Value value = Value::none;
  std::string_view key = {};  // the flag's own key for Value::flag
  // Read only for Value::flag; in all other fields it is a filler.
  ClaimFlag flag = F::technology_support_assessed;
  // Must be set for Value::dom_count, because evidence_pair dereferences it without a null check.
  std::uint64_t DomFacts::*count = nullptr;
};

constexpr EvidenceField profile() { return {Value::profile, "profile"}; }
// The key stays empty here because evidence_pair takes it from claim_flag_key, which keeps the
// evidence key tied to the flag.
constexpr EvidenceField flag(ClaimFlag f) { return {Value::flag, {}, f}; }
constexpr EvidenceField count(std::string_view key, std::uint64_t DomFacts::*member) {
  // The flag is only there to fill the position before the member pointer in the aggregate; it is
  // not read for a DOM count.
  return {Value::dom_count, key, F::technology_support_assessed, member};
}
// The caller supplies the key because seeds report the same sum under different names, such as
// interactive_keyboard_target_count and interactive_focus_target_count.
constexpr EvidenceField interactive(std::string_view key) { return {Value::interactive_target_count, key}; }
// The key varies by seed here too: the pause/stop/hide and the three-flashes seeds report the same
// sum under their own names.
constexpr EvidenceField media_signal(std::string_view key) { return {Value::media_signal_count, key}; }
constexpr EvidenceField table_count() { return {Value::table_count, "table_count"}; }
// In Unicode scalar values, not bytes.
constexpr EvidenceField body_text_char_count() { return {Value::body_text_char_count, "body_text_char_count"}; }

// Evidence values are text, so a flag is reported as a lowercase word and not as a boolean.
std::string flag_text(bool value) { return value ? "true" : "false"; }

// Resolves one descriptor against the inputs into a key and a text value. With four links,
// count("link_count", &DF::link_count) becomes the pair "link_count" and "4". A new kind of value
// needs a case here, or it falls through to the empty pair at the end.
std::pair<std::string, std::string> evidence_pair(const EvidenceField& field, const SeedInputs& in) {
  switch (field.value) {
    case Value::profile:
      return {std::string(field.key), std::string(in.profile)};
    case Value::flag:
      return {std::string(claim_flag_key(field.flag).key), flag_text(in.flags[field.flag])};
    case Value::dom_count:
      return {std::string(field.key), std::to_string(in.facts.*field.count)};
    case Value::interactive_target_count:
      return {std::string(field.key), std::to_string(in.interactive_target_count)};
    case Value::media_signal_count:
      return {std::string(field.key), std::to_string(in.media_signal_count)};
    case Value::table_count:
      return {std::string(field.key), std::to_string(in.facts.tables.size())};
    case Value::body_text_char_count:
      // Counted anew for each such field, so the cost grows with the length of the body text.
      return {std::string(field.key), std::to_string(char_count(in.facts.body_text))};
    case Value::none:
      break;
  }
  // An empty key and value. standard_seed filters out Value::none before calling, so its findings
  // do not carry this pair.
  return {};
}

// The common constructor of all seeds. Six neighbouring parameters have the same type, so two
// swapped arguments still compile; the order is rule id, applicability, verdict, severity,
// confidence, message.
Finding seed_finding(std::string_view rule_id, std::string_view applicability, std::string_view verdict,
                     std::string_view severity, std::string_view confidence, std::string_view message,
                     std::vector<std::pair<std::string, std::string>> values) {
  Finding f;
  f.rule_id = rule_id;
  f.applicability = applicability;
  // The verification mode and, further down, the stage and source are fixed here, so seeds cannot
  // differ in them.
  f.verification_mode = "hybrid";
  f.verdict = verdict;
  f.severity = severity;
  f.confidence = confidence;
  f.stage = "adapter";
  f.source = "adapter";
  f.message = message;
  // All pairs travel in a single evidence item, in the order in which the seed listed them. The
  // vector was taken by value, so it can be moved in without a copy.
  f.evidence.push_back(EvidenceItem{std::move(values), std::nullopt});
  return f;
}

// --- the seed table ---

// When a standard-pattern seed applies.
enum class Applies : unsigned char {
  scope_declared,            // its "_scope_declared" flag is true
  interactive_targets,       // links plus form controls is not zero
  form_controls,             // form controls is not zero
};

using CustomSeed = Finding (*)(const SeedInputs&);

// One row of the seed table. Without a custom function, the applies member picks the applicability
// test, the two review flags decide between pass and manual review, and each of the three outcomes
// has its own message.
struct SeedDescriptor {
  std::string_view rule_id = {};
  // A seed with a table of its own; every other field is then unused.
  CustomSeed custom = nullptr;
  Applies applies = Applies::scope_declared;
  // Read only when the applicability test is scope_declared. Rows with another test repeat their
  // assessed flag here, merely to fill the position.
  ClaimFlag scope = F::technology_support_assessed;
  // This flag and the basis flag must both be true for a pass; one alone leaves the seed at
  // manual_needed.
  ClaimFlag assessed = F::technology_support_assessed;
  ClaimFlag basis = F::technology_support_basis_recorded;
  std::string_view not_applicable_message = {};
  std::string_view recorded_message = {};
  std::string_view manual_message = {};
  // Seven slots are what topic_seed can fill at most: the profile, three flags and three counts.
  // Slots left over keep Value::none.
  std::array<EvidenceField, 7> evidence{};
};

// Applicability is settled before the review flags are weighed, so recorded evidence cannot
// produce a pass for a topic that is out of scope. With scope false and both review flags true the
// result is not_applicable; with scope true and only the assessed flag set it is manual_needed.
Finding standard_seed(const SeedDescriptor& d, const SeedInputs& in) {
  bool applies = false;
  switch (d.applies) {
    case Applies::scope_declared:
      applies = in.flags[d.scope];
      break;
    case Applies::interactive_targets:
      // The sum saturates, so huge counts cannot wrap to zero and make the seed look not
      // applicable.
      applies = in.interactive_target_count != 0;
      break;
    case Applies::form_controls:
      // Links do not count here. A page with links but no form controls leaves the on-input seed
      // not applicable, while the on-focus seed still applies.
      applies = in.facts.form_control_count != 0;
      break;
  }
  const bool complete = in.flags[d.assessed] && in.flags[d.basis];
  std::vector<std::pair<std::string, std::string>> values;
  // The evidence is gathered before the branches, so each outcome reports the same values in
  // descriptor order, including the flags that led to it.
  for (const EvidenceField& field : d.evidence) {
    if (field.value != Value::none) values.push_back(evidence_pair(field, in));
  }
  // Only one of the three returns below runs, so the values are moved once. Confidence drops from
  // high for not applicable to medium for a recorded review and low where a person still has to
  // look.
  if (!applies) {
    return seed_finding(d.rule_id, "not_applicable", "not_applicable", "medium", "high", d.not_applicable_message,
                        std::move(values));
  }
  if (complete) {
    return seed_finding(d.rule_id, "applicable", "pass", "medium", "medium", d.recorded_message, std::move(values));
  }
  return seed_finding(d.rule_id, "applicable", "manual_needed", "medium", "low", d.manual_message,
                      std::move(values));
}

// A seed on one "wcag20" topic with a scope flag: the profile, its three
// flags, then the seed's counts.
constexpr SeedDescriptor topic_seed(std::string_view rule_id, ClaimFlag scope, std::string_view not_applicable,
                                    std::string_view recorded, std::string_view manual,
                                    std::array<EvidenceField, 3> counts = {}) {
  // Relies on ClaimFlag declaring a topic's flags in a row as scope, assessed, basis: the other
  // two are reached as scope + 1 and scope + 2. Inserting or reordering enumerators inside such a
  // group would still compile, but the seed would then read the flags of something else and report
  // their keys as evidence.
  const auto assessed = static_cast<ClaimFlag>(static_cast<std::size_t>(scope) + 1);
  const auto basis = static_cast<ClaimFlag>(static_cast<std::size_t>(scope) + 2);
  // The null custom pointer sends the row to standard_seed. The evidence is left empty here and
  // filled in the next statement.
  SeedDescriptor d{rule_id, nullptr, Applies::scope_declared, scope, assessed, basis,
                   not_applicable, recorded, manual, {}};
  // Counts that were not given are default fields with Value::none and vanish from the output. A
  // seed with one count therefore reports five pairs: the profile, three flags and that count.
  d.evidence = {profile(), flag(scope), flag(assessed), flag(basis), counts[0], counts[1], counts[2]};
  return d;
}

// Decided by the profile alone; no claim flag and no DOM count is read. The process_scope_declared
// value is a fixed text that is the same in both outcomes.
Finding complete_processes_seed(const SeedInputs& in) {
  constexpr std::string_view kId = "qv.a11y.claim.complete_processes_scope_seed";
  std::vector<std::pair<std::string, std::string>> values = {{"profile", std::string(in.profile)},
                                                             {"process_scope_declared", "false"}};
  // Untrimmed: only the 13 letters, in any case, qualify.
  if (in.profile.size() == 13 && ascii_iequals(in.profile, "transactional")) {
    // "Transactional" reaches this branch, while the same word with a trailing space has 14
    // characters and ends up not applicable below.
    return seed_finding(kId, "applicable", "manual_needed", "medium", "medium",
                        "Transactional/profile process conformance requires complete-process scope evidence; "
                        "manual review required.",
                        std::move(values));
  }
  return seed_finding(kId, "not_applicable", "not_applicable", "medium", "high",
                      "Complete-processes conformance requirement not applicable without a declared multi-step "
                      "process scope.",
                      std::move(values));
}

// Has its own function because custom click handlers widen the applicability test and pointer-only
// handlers add a second condition to the verdict. Once the seed applies, the two booleans for
// complete evidence and pointer-only handlers give four cases: pass, warn, and manual_needed with
// two different messages.
Finding keyboard_operable_seed(const SeedInputs& in) {
  constexpr std::string_view kId = "qv.a11y.keyboard.operable_seed";
  const DomFacts& d = in.facts;
  std::vector<std::pair<std::string, std::string>> values = {
      {"interactive_keyboard_target_count", std::to_string(in.interactive_target_count)},
      {"custom_click_handler_count", std::to_string(d.custom_click_handler_count)},
      {"pointer_only_click_handler_count", std::to_string(d.pointer_only_click_handler_count)},
      {"link_count", std::to_string(d.link_count)},
      {"form_control_count", std::to_string(d.form_control_count)},
      {"keyboard_assessed", flag_text(in.flags[F::keyboard_assessed])},
      {"keyboard_basis_recorded", flag_text(in.flags[F::keyboard_basis_recorded])},
  };
  // Custom click handlers count on their own: a page with no links or form controls but one such
  // handler is still in scope here, whereas the no-trap seed, which looks at interactive targets
  // alone, reports it as not applicable.
  const bool applies = in.interactive_target_count != 0 || d.custom_click_handler_count != 0;
  if (!applies) {
    return seed_finding(kId, "not_applicable", "not_applicable", "medium", "high",
                        "No interactive links, form controls, or custom click-handlers detected; keyboard-operable "
                        "seed not applicable.",
                        std::move(values));
  }
  const bool complete = in.flags[F::keyboard_assessed] && in.flags[F::keyboard_basis_recorded];
  // One handler is enough, and more of them do not change the verdict; the exact number appears
  // only in the evidence.
  const bool pointer_only = d.pointer_only_click_handler_count != 0;
  // The shared start of two messages. It ends in a semicolon and a space so that either
  // continuation completes the sentence.
  constexpr std::string_view kPointerOnly =
      "Custom click-handlers without keyboard handlers/tabindex were detected on non-native elements; ";
  if (complete && !pointer_only) {
    return seed_finding(kId, "applicable", "pass", "medium", "medium",
                        "Keyboard-operability review evidence is recorded for interactive components.",
                        std::move(values));
  }
  // The review is recorded but pointer-only handlers exist, so the verdict stops at warn. With
  // both keyboard flags true and a pointer-only count of 2, control arrives here and not at the
  // pass above.
  if (complete) {
    // The joined message is a temporary string that seed_finding receives as a view. It lives
    // until the call has returned, so the finding has to keep a copy of the text and not the view.
    return seed_finding(kId, "applicable", "warn", "medium", "medium",
                        std::string(kPointerOnly) +
                            "keyboard review evidence is recorded but manual follow-up remains required.",
                        std::move(values));
  }
  // From here on the review evidence is incomplete and the verdict is manual_needed either way.
  // The pointer-only count changes only the message.
  if (!pointer_only) {
    return seed_finding(kId, "applicable", "manual_needed", "medium", "low",
                        "Interactive components detected; keyboard-operability review requires manual evidence.",
                        std::move(values));
  }
  return seed_finding(kId, "applicable", "manual_needed", "medium", "low",
                      std::string(kPointerOnly) + "keyboard-operability review requires manual evidence.",
                      std::move(values));
}

// The detected risk signals are weighed before the flags, so recorded evidence cannot lift a page
// with such signals to a pass. The flags choose between pass and manual_needed only when all six
// counts are zero.
Finding technology_support_seed(const SeedInputs& in) {
  constexpr std::string_view kId = "qv.a11y.claim.accessibility_supported_technologies_seed";
  const DomFacts& d = in.facts;
  // Only zero or nonzero matters below. Saturation keeps a huge sum from wrapping to zero, which
  // would read as no risk at all.
  std::uint64_t risk = 0;
  for (std::uint64_t part : {d.autoplay_media_count, d.blink_marquee_count, d.script_element_count,
                             d.embedded_active_content_count, d.inline_event_handler_attr_count,
                             d.meta_refresh_count}) {
    risk = sat_add(risk, part);
  }
  const bool assessed = in.flags[F::technology_support_assessed];
  const bool basis = in.flags[F::technology_support_basis_recorded];
  // The six counts are listed one by one, so a reader can see which of them caused a warning. The
  // css_linked value is reported too but is not part of the risk sum: a linked stylesheet alone
  // does not lead to warn.
  std::vector<std::pair<std::string, std::string>> values = {
      {"embedded_active_content_count", std::to_string(d.embedded_active_content_count)},
      {"script_element_count", std::to_string(d.script_element_count)},
      {"autoplay_media_count", std::to_string(d.autoplay_media_count)},
      {"blink_marquee_count", std::to_string(d.blink_marquee_count)},
      {"inline_event_handler_attr_count", std::to_string(d.inline_event_handler_attr_count)},
      {"meta_refresh_count", std::to_string(d.meta_refresh_count)},
      {"css_linked", flag_text(d.has_stylesheet_link)},
      {"technology_support_assessed", flag_text(assessed)},
      {"technology_support_basis_recorded", flag_text(basis)},
  };
  // A single script element is enough: the sum is then 1 and the verdict is warn, even with both
  // support flags set.
  if (risk != 0) {
    return seed_finding(kId, "applicable", "warn", "medium", "medium",
                        "Potential technology support risk signals detected; accessibility-supported technology "
                        "claim requires manual evidence.",
                        std::move(values));
  }
  // Reached only with a risk sum of zero. One flag without the other falls through to
  // manual_needed.
  if (assessed && basis) {
    return seed_finding(kId, "applicable", "pass", "medium", "medium",
                        "Accessibility-supported technology claim evidence is recorded and no obvious "
                        "technology-risk signals were detected.",
                        std::move(values));
  }
  return seed_finding(kId, "applicable", "manual_needed", "medium", "low",
                      "No obvious technology-support risk signals detected, but accessibility-supported technology "
                      "claim still requires manual evidence.",
                      std::move(values));
}

// The Section 508 applicability seeds: always applicable, decided by
// determination flags alone.
Finding section508_seed(std::string_view rule_id, std::string_view severity, bool complete,
                        std::vector<std::pair<std::string, std::string>> values, std::string_view recorded,
                        std::string_view manual) {
  // The caller has already reduced its flags to one boolean, which changes the verdict, the
  // confidence and the message. The applicability stays the same in both outcomes, and the
  // severity is whatever the caller chose.
  if (complete) return seed_finding(rule_id, "applicable", "pass", severity, "medium", recorded, std::move(values));
  return seed_finding(rule_id, "applicable", "manual_needed", severity, "low", manual, std::move(values));
}

// A determination recorded without a declared Section 508 scope is not enough and stays at
// manual_needed. Both flags are in the evidence, so it shows which one is missing.
Finding public_facing_seed(const SeedInputs& in) {
  const bool scope = in.flags[F::section508_scope_declared];
  const bool determined = in.flags[F::public_facing_determination_recorded];
  return section508_seed("qv.a11y.claim.section508.public_facing_content_applicability_seed", "medium",
                         scope && determined,
                         {{"delivery_target", "html"},
                          {"section508_scope_declared", flag_text(scope)},
                          {"public_facing_determination_recorded", flag_text(determined)}},
                         "Section 508 E205.2 public-facing applicability decision evidence is recorded.",
                         "Section 508 E205.2 public-facing applicability requires agency/content scope evidence; "
                         "manual review required.");
}

// Shares the scope flag with the public-facing seed but has a determination flag of its own, so
// the two can end in different verdicts for the same input. Without the declared scope neither can
// pass.
Finding official_communications_seed(const SeedInputs& in) {
  const bool scope = in.flags[F::section508_scope_declared];
  const bool determined = in.flags[F::official_communications_determination_recorded];
  return section508_seed("qv.a11y.claim.section508.official_communications_applicability_seed", "medium",
                         scope && determined,
                         {{"delivery_target", "html"},
                          {"section508_scope_declared", flag_text(scope)},
                          {"official_communications_determination_recorded", flag_text(determined)}},
                         "Section 508 E205.3 official communications applicability decision evidence is recorded.",
                         "Section 508 E205.3 agency official communications applicability requires agency "
                         "communication-scope evidence; manual review required.");
}

// Asks for its determination flag alone: unlike the two seeds before it, it passes without a
// declared Section 508 scope. Its severity is low where theirs is medium.
Finding nara_exception_seed(const SeedInputs& in) {
  const bool determined = in.flags[F::nara_exception_determination_recorded];
  return section508_seed("qv.a11y.claim.section508.nara_exception_applicability_seed", "low", determined,
                         {{"delivery_target", "html"}, {"nara_exception_determination_recorded", flag_text(determined)}},
                         "Section 508 E205.3 NARA exception applicability decision evidence is recorded.",
                         "Section 508 E205.3 NARA exception applicability requires organization/content stewardship "
                         "evidence; manual review required.");
}

// The result is constant, so the parameter has no name. It remains in the signature because the
// table stores the function as a CustomSeed pointer.
Finding non_web_document_seed(const SeedInputs&) {
  return seed_finding("qv.a11y.claim.section508.non_web_document_exceptions_html_seed", "not_applicable",
                      "not_applicable", "low", "high",
                      "Section 508 E205.4 Exception and E205.4.1 word-substitution rules are not applicable to HTML "
                      "deliverables (non-web document path not in scope).",
                      {{"delivery_target", "html"}, {"non_web_document_path", "false"}});
}

using DF = DomFacts;

// The scope seeds in the order they run.
constexpr SeedDescriptor kSeeds[] = {
    {"qv.a11y.claim.complete_processes_scope_seed", complete_processes_seed},
    {"qv.a11y.keyboard.operable_seed", keyboard_operable_seed},
    {"qv.a11y.keyboard.no_trap_seed", nullptr, Applies::interactive_targets, F::keyboard_trap_assessed,
     F::keyboard_trap_assessed, F::keyboard_trap_basis_recorded,
     "No interactive links or form controls detected; no-keyboard-trap seed not applicable.",
     "No-keyboard-trap review evidence is recorded for interactive components.",
     "Interactive components detected; no-keyboard-trap review requires manual evidence.",
     {interactive("interactive_keyboard_target_count"), count("link_count", &DF::link_count),
      count("form_control_count", &DF::form_control_count), flag(F::keyboard_trap_assessed),
      flag(F::keyboard_trap_basis_recorded)}},
    topic_seed("qv.a11y.forms.error_suggestion_seed", F::error_suggestion_scope_declared,
               "Error-suggestion criterion not applicable without a declared form-flow error-handling scope.",
               "Error-suggestion review evidence is recorded for the declared form-flow scope.",
               "Error-suggestion criterion is in scope for the declared form-flow; manual evidence is required."),
    topic_seed("qv.a11y.forms.error_prevention_legal_financial_data_seed", F::error_prevention_scope_declared,
               "Error-prevention (legal/financial/data) criterion not applicable without a declared "
               "transactional/legal data form-flow scope.",
               "Error-prevention (legal/financial/data) review evidence is recorded for the declared "
               "transactional/legal data form-flow scope.",
               "Error-prevention (legal/financial/data) criterion is in scope for the declared form-flow; manual "
               "evidence is required."),
    {"qv.a11y.forms.on_input_behavior_seed", nullptr, Applies::form_controls, F::on_input_assessed,
     F::on_input_assessed, F::on_input_basis_recorded,
     "No form controls detected; on-input behavior seed not applicable.",
     "On-input behavior review evidence is recorded for detected form controls.",
     "Form controls detected; on-input behavior review requires manual evidence.",
     {profile(), count("form_control_count", &DF::form_control_count), flag(F::on_input_assessed),
      flag(F::on_input_basis_recorded)}},
    {"qv.a11y.focus.on_focus_behavior_seed", nullptr, Applies::interactive_targets, F::on_focus_assessed,
     F::on_focus_assessed, F::on_focus_basis_recorded,
     "No interactive links or form controls detected; on-focus behavior seed not applicable.",
     "On-focus behavior review evidence is recorded for interactive components.",
     "Interactive components detected; on-focus behavior review requires manual evidence.",
     {profile(), interactive("interactive_focus_target_count"), count("link_count", &DF::link_count),
      count("form_control_count", &DF::form_control_count), flag(F::on_focus_assessed),
      flag(F::on_focus_basis_recorded)}},
    // Timing and media.
    topic_seed("qv.a11y.timing.adjustable_seed", F::timing_adjustable_scope_declared,
               "Timing-adjustable criterion not applicable without a declared timed-interaction scope.",
               "Timing-adjustable review evidence is recorded for the declared timed-interaction scope.",
               "Timing-adjustable criterion is in scope for the declared timed-interaction flow; manual evidence "
               "is required.",
               {count("meta_refresh_count", &DF::meta_refresh_count)}),
    topic_seed("qv.a11y.timing.pause_stop_hide_seed", F::pause_stop_hide_scope_declared,
               "Pause/stop/hide criterion not applicable without a declared moving/blinking/updating content "
               "scope.",
               "Pause/stop/hide review evidence is recorded for the declared moving/blinking/updating content "
               "scope.",
               "Pause/stop/hide criterion is in scope for declared moving/blinking/updating content; manual "
               "evidence is required.",
               {count("autoplay_media_count", &DF::autoplay_media_count),
                count("blink_marquee_count", &DF::blink_marquee_count),
                media_signal("pause_stop_hide_signal_count")}),
    topic_seed("qv.a11y.seizures.three_flashes_seed", F::three_flashes_scope_declared,
               "Three-flashes criterion not applicable without a declared flashing-content scope.",
               "Three-flashes review evidence is recorded for the declared flashing-content scope.",
               "Three-flashes criterion is in scope for declared flashing content; manual evidence is required.",
               {count("autoplay_media_count", &DF::autoplay_media_count),
                count("blink_marquee_count", &DF::blink_marquee_count), media_signal("flash_signal_count")}),
    topic_seed("qv.a11y.audio.control_seed", F::audio_control_scope_declared,
               "Audio-control criterion not applicable without a declared autoplay/audio playback scope.",
               "Audio-control review evidence is recorded for the declared autoplay/audio playback scope.",
               "Audio-control criterion is in scope for declared autoplay/audio playback content; manual evidence "
               "is required.",
               {count("autoplay_media_count", &DF::autoplay_media_count)}),
    topic_seed("qv.a11y.color.use_of_color_seed", F::use_of_color_scope_declared,
               "Use-of-color criterion not applicable without a declared color-only meaning scope.",
               "Use-of-color review evidence is recorded for the declared color-only meaning scope.",
               "Use-of-color criterion is in scope for declared color-only meaning content; manual evidence is "
               "required."),
    topic_seed("qv.a11y.text.resize_seed", F::resize_text_scope_declared,
               "Resize-text criterion not applicable without a declared text-resize review scope.",
               "Resize-text review evidence is recorded for the declared text-resize scope.",
               "Resize-text criterion is in scope for declared text content; manual evidence is required.",
               {count("link_count", &DF::link_count), count("form_control_count", &DF::form_control_count)}),
    topic_seed("qv.a11y.images.of_text_seed", F::images_of_text_scope_declared,
               "Images-of-text criterion not applicable without a declared images-of-text review scope.",
               "Images-of-text review evidence is recorded for the declared images-of-text scope.",
               "Images-of-text criterion is in scope for declared content; manual evidence is required.",
               {count("image_count", &DF::image_count),
                count("image_title_only_count", &DF::image_title_only_count)}),
    topic_seed("qv.a11y.media.prerecorded_audio_video_alternative_seed",
               F::prerecorded_av_alternative_scope_declared,
               "Prerecorded audio-only/video-only alternative criterion not applicable without a declared "
               "media-alternative review scope.",
               "Prerecorded audio-only/video-only alternative review evidence is recorded for the declared scope.",
               "Prerecorded audio-only/video-only alternative criterion is in scope for declared media content; "
               "manual evidence is required.",
               {count("autoplay_media_count", &DF::autoplay_media_count)}),
    topic_seed("qv.a11y.media.prerecorded_captions_seed", F::prerecorded_captions_scope_declared,
               "Prerecorded captions criterion not applicable without a declared prerecorded-media captions review "
               "scope.",
               "Prerecorded captions review evidence is recorded for the declared media scope.",
               "Prerecorded captions criterion is in scope for declared prerecorded media; manual evidence is "
               "required.",
               {count("autoplay_media_count", &DF::autoplay_media_count)}),
    topic_seed("qv.a11y.media.prerecorded_audio_description_or_media_alternative_seed",
               F::prerecorded_audio_description_or_media_alternative_scope_declared,
               "Prerecorded audio-description/media-alternative criterion not applicable without a declared review "
               "scope.",
               "Prerecorded audio-description/media-alternative review evidence is recorded for the declared media "
               "scope.",
               "Prerecorded audio-description/media-alternative criterion is in scope for declared prerecorded "
               "media; manual evidence is required.",
               {count("autoplay_media_count", &DF::autoplay_media_count)}),
    topic_seed("qv.a11y.media.live_captions_seed", F::live_captions_scope_declared,
               "Live-captions criterion not applicable without a declared live-media captions review scope.",
               "Live captions review evidence is recorded for the declared live-media scope.",
               "Live-captions criterion is in scope for declared live media; manual evidence is required.",
               {count("autoplay_media_count", &DF::autoplay_media_count)}),
    topic_seed("qv.a11y.media.prerecorded_audio_description_seed", F::prerecorded_audio_description_scope_declared,
               "Prerecorded audio-description criterion not applicable without a declared "
               "prerecorded-audio-description review scope.",
               "Prerecorded audio-description review evidence is recorded for the declared media scope.",
               "Prerecorded audio-description criterion is in scope for declared prerecorded media; manual "
               "evidence is required.",
               {count("autoplay_media_count", &DF::autoplay_media_count)}),
    // Navigation, technology support and Section 508.
    topic_seed("qv.a11y.sequence.meaningful_sequence_seed", F::meaningful_sequence_scope_declared,
               "Meaningful-sequence criterion not applicable without a declared sequence-dependent content scope.",
               "Meaningful-sequence review evidence is recorded for the declared content sequence scope.",
               "Meaningful-sequence criterion is in scope for declared content; manual evidence is required.",
               {table_count(), body_text_char_count()}),
    topic_seed("qv.a11y.navigation.multiple_ways_seed", F::multiple_ways_scope_declared,
               "Multiple-ways criterion not applicable without a declared page-set navigation scope.",
               "Multiple-ways navigation/access-path review evidence is recorded for the declared page-set scope.",
               "Multiple-ways criterion is in scope for the declared page-set; manual evidence is required."),
    topic_seed("qv.a11y.navigation.consistent_navigation_seed", F::consistent_navigation_scope_declared,
               "Consistent-navigation criterion not applicable without a declared page-set navigation scope.",
               "Consistent-navigation review evidence is recorded for the declared page-set scope.",
               "Consistent-navigation criterion is in scope for the declared page-set; manual evidence is "
               "required."),
    {"qv.a11y.claim.accessibility_supported_technologies_seed", technology_support_seed},
    {"qv.a11y.claim.section508.public_facing_content_applicability_seed", public_facing_seed},
    {"qv.a11y.claim.section508.official_communications_applicability_seed", official_communications_seed},
    {"qv.a11y.claim.section508.nara_exception_applicability_seed", nara_exception_seed},
    {"qv.a11y.claim.section508.non_web_document_exceptions_html_seed", non_web_document_seed},
    {"qv.a11y.identification.consistent_identification_seed", nullptr, Applies::interactive_targets,
     F::consistent_identification_assessed, F::consistent_identification_assessed,
     F::consistent_identification_basis_recorded,
     "No interactive links or form controls detected; consistent-identification seed not applicable.",
     "Consistent-identification review evidence is recorded for interactive components.",
     "Interactive components detected; consistent-identification review requires manual evidence.",
     {interactive("interactive_identification_target_count"), count("link_count", &DF::link_count),
      count("form_control_count", &DF::form_control_count), flag(F::consistent_identification_assessed),
      flag(F::consistent_identification_basis_recorded)}},
};

}  // namespace

// Appends exactly one finding per table row, including those that are not applicable, so the
// number added does not depend on the input. Findings already in the vector keep their place in
// front, but references to them may be invalidated when it grows.
void append_scope_seeds(std::vector<Finding>& out, const ClaimFlags& flags, std::string_view profile,
                        const DomFacts& facts) {
  // Initialized by position, and the last two members have the same type, so swapping the sums
  // would still compile. With 2 form controls and 3 links the first sum is 5.
  const SeedInputs in{flags, profile, facts, sat_add(facts.form_control_count, facts.link_count),
                      sat_add(facts.autoplay_media_count, facts.blink_marquee_count)};
  for (const SeedDescriptor& d : kSeeds) {
    // A custom function sets the rule id of its finding itself, and the id in the table row is not
    // read on this path. Renaming such a seed means changing both places.
    if (d.custom != nullptr) {
      out.push_back(d.custom(in));
      continue;
    }
    // Rows that come here need real flags, messages and evidence in the descriptor, since
    // standard_seed reads them as they stand. A row left at its defaults would be judged by the
    // technology-support flags.
    out.push_back(standard_seed(d, in));
  }
}

}  // namespace qv::a11y
