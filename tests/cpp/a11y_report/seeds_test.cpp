/*
 * Pins the findings seeded from claim flags, facts about the DOM, the CSS text and an optional
 * rendered preview. append_seed_findings runs the whole step: scope seeds first, then the focus
 * seed, then a contrast seed if a preview path is given. The scope, focus and contrast parts are
 * also called directly, to test their decision tables. A typical test sets a few flags and counts,
 * picks one finding by its rule id and compares applicability, verdict and confidence as one text.
 * The order of seeds and of evidence pairs is part of the expected result.
 */
#include "a11y/report/seeds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "image/encode.h"
#include "python_env.h"

namespace qv::a11y {
namespace {

using python::PyRef;
using python::testing::eval;
using Pairs = std::vector<std::pair<std::string, std::string>>;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// The order is that of the output, and the length is what scope_seeds checks on each call. A new
// scope seed has to be entered here at the position where it is appended, or nearly every scope
// test fails.
const std::vector<std::string> kScopeSeedIds = {
    "qv.a11y.claim.complete_processes_scope_seed",
    "qv.a11y.keyboard.operable_seed",
    "qv.a11y.keyboard.no_trap_seed",
    "qv.a11y.forms.error_suggestion_seed",
    "qv.a11y.forms.error_prevention_legal_financial_data_seed",
    "qv.a11y.forms.on_input_behavior_seed",
    "qv.a11y.focus.on_focus_behavior_seed",
    "qv.a11y.timing.adjustable_seed",
    "qv.a11y.timing.pause_stop_hide_seed",
    "qv.a11y.seizures.three_flashes_seed",
    "qv.a11y.audio.control_seed",
    "qv.a11y.color.use_of_color_seed",
    "qv.a11y.text.resize_seed",
    "qv.a11y.images.of_text_seed",
    "qv.a11y.media.prerecorded_audio_video_alternative_seed",
    "qv.a11y.media.prerecorded_captions_seed",
    "qv.a11y.media.prerecorded_audio_description_or_media_alternative_seed",
    "qv.a11y.media.live_captions_seed",
    "qv.a11y.media.prerecorded_audio_description_seed",
    "qv.a11y.sequence.meaningful_sequence_seed",
    "qv.a11y.navigation.multiple_ways_seed",
    "qv.a11y.navigation.consistent_navigation_seed",
    "qv.a11y.claim.accessibility_supported_technologies_seed",
    "qv.a11y.claim.section508.public_facing_content_applicability_seed",
    "qv.a11y.claim.section508.official_communications_applicability_seed",
    "qv.a11y.claim.section508.nara_exception_applicability_seed",
    "qv.a11y.claim.section508.non_web_document_exceptions_html_seed",
    "qv.a11y.identification.consistent_identification_seed",
};

// Builds the full batch even when the caller wants a single seed, so the size check runs for each
// combination of flags, facts and profile used in the tests.
std::vector<Finding> scope_seeds(const ClaimFlags& flags, const DomFacts& facts, std::string_view profile = "strict") {
  std::vector<Finding> out;
  append_scope_seeds(out, flags, profile, facts);
  EXPECT_EQ(out.size(), kScopeSeedIds.size());
  return out;
}

// A copy: the list is often a temporary.
Finding seed(const std::vector<Finding>& seeds, std::string_view rule_id) {
  for (const Finding& f : seeds) {
    if (f.rule_id == rule_id) return f;
  }
  // Records a failure without stopping the test. The default finding returned next then makes the
  // caller's own comparison fail too, so the first message is the one to read.
  ADD_FAILURE() << "no seed " << rule_id;
  return {};
}

// Returns a reference into `f`, so the finding must outlive the result. The empty fallback is
// static for the same reason: a local would be gone by the time the caller read it. Exactly one
// evidence item is required, because the other helpers look at that one alone.
const Pairs& values(const Finding& f) {
  static const Pairs kEmpty;
  if (f.evidence.size() != 1) {
    ADD_FAILURE() << f.rule_id << " has " << f.evidence.size() << " evidence items";
    return kEmpty;
  }
  return f.evidence[0].values;
}

std::vector<std::string> keys(const Finding& f) {
  std::vector<std::string> out;
  for (const auto& [k, v] : values(f)) out.push_back(k);
  return out;
}

// Finds the first pair with this key. An absent key adds a failure and gives a marker text, which
// keeps it distinct from a key whose value is empty.
std::string value(const Finding& f, std::string_view key) {
  for (const auto& [k, v] : values(f)) {
    if (k == key) return v;
  }
  ADD_FAILURE() << f.rule_id << " has no value " << key;
  return "<missing>";
}

// (applicability, verdict, confidence) in one text.
std::string outcome(const Finding& f) { return f.applicability + " " + f.verdict + " " + f.confidence; }

// Flags not named stay false, so a test lists only the ones it turns on.
ClaimFlags with(std::initializer_list<ClaimFlag> set) {
  ClaimFlags flags;
  for (ClaimFlag f : set) flags[f] = true;
  return flags;
}

std::string temp_path(const std::string& name) { return ::testing::TempDir() + "qv_seeds_" + name; }

// A white image of w x h with a square of `ink` from (2, 2), `side` pixels.
std::string write_png(const std::string& name, std::uint32_t w, std::uint32_t h, std::uint8_t ink,
                      std::uint32_t side, std::uint8_t alpha = 255) {
  // The width is widened to size_t before multiplying, so the byte count is not computed in 32
  // bits. Filling with 255 makes each pixel opaque white, four bytes apiece.
  image::RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 255)};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &img.pixels[(std::size_t{y} * w + x) * 4];
      // With side 10 the ink covers columns and rows 2 to 11, which is 100 pixels; with side 0 the
      // condition is never true. Alpha is written outside this test, so it applies to background
      // and ink alike.
      if (x >= 2 && x < 2 + side && y >= 2 && y < 2 + side) p[0] = p[1] = p[2] = ink;
      p[3] = alpha;
    }
  }
  auto png = image::encode_png(img);
  EXPECT_TRUE(png.has_value());
  const std::string path = temp_path(name);
  // Binary mode keeps the PNG bytes from newline translation on platforms that do it. The stream
  // is a temporary, destroyed at the end of this statement, so the file is flushed and closed
  // before the path is handed out.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()),
                                              static_cast<std::streamsize>(png->size()));
  return path;
}

TEST(SeedStep, RuleIdsInOrderWithAndWithoutPreview) {
  std::vector<std::string> expected = kScopeSeedIds;
  expected.push_back("qv.a11y.focus.visible_seed");

  std::vector<Finding> without;
  // With nullopt for the preview there is no contrast seed at all, so the focus seed ends the
  // list.
  append_seed_findings(without, ClaimFlags{}, "strict", DomFacts{}, "", std::nullopt);
  std::vector<std::string> ids;
  for (const Finding& f : without) ids.push_back(f.rule_id);
  EXPECT_EQ(ids, expected);

  // Behind findings already in the list; the contrast seed comes last.
  std::vector<Finding> with(1);
  // A path that cannot be read still yields the contrast seed. What decides whether it is appended
  // is that a path was given, not that the image could be loaded.
  append_seed_findings(with, ClaimFlags{}, "strict", DomFacts{}, "", temp_path("absent.png"));
  // Stands for the default finding placed in the list beforehand, whose rule id is empty. It would
  // vanish if the step cleared or replaced the list instead of appending to it.
  expected.insert(expected.begin(), "");
  expected.push_back("qv.a11y.contrast.minimum_render_seed");
  ids.clear();
  for (const Finding& f : with) ids.push_back(f.rule_id);
  EXPECT_EQ(ids, expected);

  // Starts at 1 to skip the placeholder finding, which has none of the fields checked below.
  for (std::size_t i = 1; i < with.size(); ++i) {
    const Finding& f = with[i];
    EXPECT_EQ(f.verification_mode, "hybrid") << f.rule_id;
    EXPECT_EQ(f.source, "adapter") << f.rule_id;
    // The contrast seed is last and the only one that depends on a rendering, so it alone carries
    // the later stage.
    EXPECT_EQ(f.stage, i + 1 == with.size() ? "post-render" : "adapter") << f.rule_id;
    const bool low = f.rule_id.find("nara_exception") != std::string::npos ||
                     f.rule_id.find("non_web_document") != std::string::npos;
    EXPECT_EQ(f.severity, low ? "low" : "medium") << f.rule_id;
    ASSERT_EQ(f.evidence.size(), 1u) << f.rule_id;
    EXPECT_FALSE(f.evidence[0].selector) << f.rule_id;
    EXPECT_NE(f.verdict, "fail") << f.rule_id;
  }
}

TEST(ScopeSeeds, EvidenceKeysInOrder) {
  // Flags and facts are left at their defaults on purpose: the keys have to be present even when
  // the seed does not apply and its counts are 0.
  const std::vector<Finding> seeds = scope_seeds(ClaimFlags{}, DomFacts{});
  // Seeds differ in how their evidence begins. Many start with the profile, but the keyboard,
  // identification, technology-support and Section 508 ones do not. Where a criterion has a
  // declared scope, its scope, assessed and basis flags come right after the profile and any
  // counts follow.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"qv.a11y.claim.complete_processes_scope_seed", {"profile", "process_scope_declared"}},
      {"qv.a11y.keyboard.operable_seed",
       {"interactive_keyboard_target_count", "custom_click_handler_count", "pointer_only_click_handler_count",
        "link_count", "form_control_count", "keyboard_assessed", "keyboard_basis_recorded"}},
      {"qv.a11y.keyboard.no_trap_seed",
       {"interactive_keyboard_target_count", "link_count", "form_control_count", "keyboard_trap_assessed",
        "keyboard_trap_basis_recorded"}},
      {"qv.a11y.forms.error_suggestion_seed",
       {"profile", "error_suggestion_scope_declared", "error_suggestion_assessed", "error_suggestion_basis_recorded"}},
      {"qv.a11y.forms.on_input_behavior_seed",
       {"profile", "form_control_count", "on_input_assessed", "on_input_basis_recorded"}},
      {"qv.a11y.focus.on_focus_behavior_seed",
       {"profile", "interactive_focus_target_count", "link_count", "form_control_count", "on_focus_assessed",
        "on_focus_basis_recorded"}},
      {"qv.a11y.timing.adjustable_seed",
       {"profile", "timing_adjustable_scope_declared", "timing_adjustable_assessed",
        "timing_adjustable_basis_recorded", "meta_refresh_count"}},
      {"qv.a11y.timing.pause_stop_hide_seed",
       {"profile", "pause_stop_hide_scope_declared", "pause_stop_hide_assessed", "pause_stop_hide_basis_recorded",
        "autoplay_media_count", "blink_marquee_count", "pause_stop_hide_signal_count"}},
      {"qv.a11y.seizures.three_flashes_seed",
       {"profile", "three_flashes_scope_declared", "three_flashes_assessed", "three_flashes_basis_recorded",
        "autoplay_media_count", "blink_marquee_count", "flash_signal_count"}},
      {"qv.a11y.color.use_of_color_seed",
       {"profile", "use_of_color_scope_declared", "use_of_color_assessed", "use_of_color_basis_recorded"}},
      {"qv.a11y.text.resize_seed",
       {"profile", "resize_text_scope_declared", "resize_text_assessed", "resize_text_basis_recorded", "link_count",
        "form_control_count"}},
      {"qv.a11y.images.of_text_seed",
       {"profile", "images_of_text_scope_declared", "images_of_text_assessed", "images_of_text_basis_recorded",
        "image_count", "image_title_only_count"}},
      {"qv.a11y.media.live_captions_seed",
       {"profile", "live_captions_scope_declared", "live_captions_assessed", "live_captions_basis_recorded",
        "autoplay_media_count"}},
      {"qv.a11y.sequence.meaningful_sequence_seed",
       {"profile", "meaningful_sequence_scope_declared", "meaningful_sequence_assessed",
        "meaningful_sequence_basis_recorded", "table_count", "body_text_char_count"}},
      {"qv.a11y.claim.accessibility_supported_technologies_seed",
       {"embedded_active_content_count", "script_element_count", "autoplay_media_count", "blink_marquee_count",
        "inline_event_handler_attr_count", "meta_refresh_count", "css_linked", "technology_support_assessed",
        "technology_support_basis_recorded"}},
      {"qv.a11y.claim.section508.public_facing_content_applicability_seed",
       {"delivery_target", "section508_scope_declared", "public_facing_determination_recorded"}},
      {"qv.a11y.claim.section508.official_communications_applicability_seed",
       {"delivery_target", "section508_scope_declared", "official_communications_determination_recorded"}},
      {"qv.a11y.claim.section508.nara_exception_applicability_seed",
       {"delivery_target", "nara_exception_determination_recorded"}},
      {"qv.a11y.claim.section508.non_web_document_exceptions_html_seed", {"delivery_target", "non_web_document_path"}},
      {"qv.a11y.identification.consistent_identification_seed",
       {"interactive_identification_target_count", "link_count", "form_control_count",
        "consistent_identification_assessed", "consistent_identification_basis_recorded"}},
  };
  for (const auto& [id, expected] : cases) EXPECT_EQ(keys(seed(seeds, id)), expected) << id;
}

// The members decided by a declared scope alone: (seed, scope flag).
const std::vector<std::pair<std::string, ClaimFlag>> kScopedSeeds = {
    {"qv.a11y.forms.error_suggestion_seed", ClaimFlag::error_suggestion_scope_declared},
    {"qv.a11y.forms.error_prevention_legal_financial_data_seed", ClaimFlag::error_prevention_scope_declared},
    {"qv.a11y.timing.adjustable_seed", ClaimFlag::timing_adjustable_scope_declared},
    {"qv.a11y.timing.pause_stop_hide_seed", ClaimFlag::pause_stop_hide_scope_declared},
    {"qv.a11y.seizures.three_flashes_seed", ClaimFlag::three_flashes_scope_declared},
    {"qv.a11y.audio.control_seed", ClaimFlag::audio_control_scope_declared},
    {"qv.a11y.color.use_of_color_seed", ClaimFlag::use_of_color_scope_declared},
    {"qv.a11y.text.resize_seed", ClaimFlag::resize_text_scope_declared},
    {"qv.a11y.images.of_text_seed", ClaimFlag::images_of_text_scope_declared},
    {"qv.a11y.media.prerecorded_audio_video_alternative_seed", ClaimFlag::prerecorded_av_alternative_scope_declared},
    {"qv.a11y.media.prerecorded_captions_seed", ClaimFlag::prerecorded_captions_scope_declared},
    {"qv.a11y.media.prerecorded_audio_description_or_media_alternative_seed",
     ClaimFlag::prerecorded_audio_description_or_media_alternative_scope_declared},
    {"qv.a11y.media.live_captions_seed", ClaimFlag::live_captions_scope_declared},
    {"qv.a11y.media.prerecorded_audio_description_seed", ClaimFlag::prerecorded_audio_description_scope_declared},
    {"qv.a11y.sequence.meaningful_sequence_seed", ClaimFlag::meaningful_sequence_scope_declared},
    {"qv.a11y.navigation.multiple_ways_seed", ClaimFlag::multiple_ways_scope_declared},
    {"qv.a11y.navigation.consistent_navigation_seed", ClaimFlag::consistent_navigation_scope_declared},
};

TEST(ScopeSeeds, DeclaredScopeSeedsFollowTheStandardTable) {
  // Counts never make these apply.
  DomFacts busy;
  // These counts are set so that an implementation which let links, media or images bring a
  // criterion into scope would fail the first two cases below.
  busy.link_count = 3;
  busy.form_control_count = 2;
  busy.autoplay_media_count = 4;
  busy.blink_marquee_count = 1;
  busy.meta_refresh_count = 1;
  busy.image_count = 5;
  for (const auto& [id, scope] : kScopedSeeds) {
    // Relies on the enum's layout: for each entry of kScopedSeeds the assessed flag must directly
    // follow the scope flag, and the basis flag must come after that. A flag inserted between them
    // or a changed order would make this test set unrelated flags, so keep the three together.
    const auto assessed = static_cast<ClaimFlag>(static_cast<std::size_t>(scope) + 1);
    const auto basis = static_cast<ClaimFlag>(static_cast<std::size_t>(scope) + 2);
    struct Case {
      ClaimFlags flags;
      const char* outcome;
      const char* flag_values;  // scope, assessed, basis
    };
    // Scope is decided first: without it the seed does not apply, even with full evidence, though
    // the evidence flags are still echoed as true. With scope declared, a pass needs both assessed
    // and basis; either one alone leaves manual_needed with low confidence.
    const Case cases[] = {
        {ClaimFlags{}, "not_applicable not_applicable high", "false false false"},
        {with({assessed, basis}), "not_applicable not_applicable high", "false true true"},
        {with({scope, assessed, basis}), "applicable pass medium", "true true true"},
        {with({scope, assessed}), "applicable manual_needed low", "true true false"},
        {with({scope, basis}), "applicable manual_needed low", "true false true"},
    };
    for (const Case& c : cases) {
      // The vector of seeds dies at the end of this statement. The reference stays valid because
      // `seed` returns a copy, whose lifetime is extended by binding it here.
      const Finding& f = seed(scope_seeds(c.flags, busy, "transactional"), id);
      EXPECT_EQ(outcome(f), c.outcome) << id;
      const Pairs& v = values(f);
      // Stops the test before the indexing below could run past the end. Four is the profile plus
      // three flags; some of these seeds have further counts behind them.
      ASSERT_GE(v.size(), 4u);
      EXPECT_EQ(v[0], (std::pair<std::string, std::string>{"profile", "transactional"})) << id;
      EXPECT_EQ(v[1].second + " " + v[2].second + " " + v[3].second, c.flag_values) << id;
      EXPECT_EQ(f.severity, "medium");
    }
  }
}

TEST(ScopeSeeds, MessagesPerOutcome) {
  // One sample for each of the three outcomes, taken from different criteria, since the wording
  // belongs to the criterion as well as to the outcome.
  const Finding na = seed(scope_seeds(ClaimFlags{}, DomFacts{}), "qv.a11y.forms.error_suggestion_seed");
  EXPECT_EQ(na.message, "Error-suggestion criterion not applicable without a declared form-flow error-handling scope.");
  const Finding pass = seed(scope_seeds(with({ClaimFlag::live_captions_scope_declared,
                                              ClaimFlag::live_captions_assessed,
                                              ClaimFlag::live_captions_basis_recorded}),
                                        DomFacts{}),
                            "qv.a11y.media.live_captions_seed");
  EXPECT_EQ(pass.message, "Live captions review evidence is recorded for the declared live-media scope.");
  const Finding manual = seed(scope_seeds(with({ClaimFlag::multiple_ways_scope_declared}), DomFacts{}),
                              "qv.a11y.navigation.multiple_ways_seed");
  EXPECT_EQ(manual.message, "Multiple-ways criterion is in scope for the declared page-set; manual evidence is required.");
}

TEST(ScopeSeeds, CompleteProcessesFollowsTheProfileOnly) {
  // The profile is compared without regard to case but with no trimming, so "TRANSACTIONAL"
  // matches and "transactional " with its trailing blank does not. A match makes the criterion
  // apply but never pass, as no flag was given that could settle it.
  const std::pair<const char*, const char*> cases[] = {
      {"transactional", "applicable manual_needed medium"},
      {"TRANSACTIONAL", "applicable manual_needed medium"},
      {"TransActional", "applicable manual_needed medium"},
      {"transactional ", "not_applicable not_applicable high"},
      {" transactional", "not_applicable not_applicable high"},
      {"transactionalx", "not_applicable not_applicable high"},
      {"strict", "not_applicable not_applicable high"},
      {"", "not_applicable not_applicable high"},
  };
  for (const auto& [profile, expected] : cases) {
    const Finding f = seed(scope_seeds(ClaimFlags{}, DomFacts{}, profile),
                           "qv.a11y.claim.complete_processes_scope_seed");
    EXPECT_EQ(outcome(f), expected) << '"' << profile << '"';
    // The evidence repeats the profile in the caller's own spelling, not in a lowered form.
    // process_scope_declared stays false even for the matching profile.
    EXPECT_EQ(values(f), (Pairs{{"profile", profile}, {"process_scope_declared", "false"}}));
  }
  // Error prevention never depends on the profile.
  EXPECT_EQ(outcome(seed(scope_seeds(with({ClaimFlag::error_prevention_assessed,
                                           ClaimFlag::error_prevention_basis_recorded}),
                                     DomFacts{}, "transactional"),
                         "qv.a11y.forms.error_prevention_legal_financial_data_seed")),
            "not_applicable not_applicable high");
}

TEST(ScopeSeeds, KeyboardOperableTable) {
  const ClaimFlags complete = with({ClaimFlag::keyboard_assessed, ClaimFlag::keyboard_basis_recorded});
  const ClaimFlags half = with({ClaimFlag::keyboard_assessed});
  struct Case {
    std::uint64_t links, controls, click, pointer_only;
    const ClaimFlags* flags;
    const char* outcome;
    const char* message_start;
  };
  const ClaimFlags none;
  // The questions come in a fixed order. With no links, controls or click handlers the seed does
  // not apply, whatever the evidence. Next, a pointer-only handler blocks the pass: complete
  // evidence is lowered to warn, and without it the verdict is manual_needed with the
  // click-handler message. Only then does complete evidence give a pass, while having just the
  // assessed flag counts as incomplete.
  const Case cases[] = {
      {0, 0, 0, 0, &complete, "not_applicable not_applicable high", "No interactive links, form controls, or"},
      {1, 0, 0, 0, &complete, "applicable pass medium", "Keyboard-operability review evidence is recorded"},
      {0, 1, 1, 1, &complete, "applicable warn medium", "Custom click-handlers without keyboard"},
      {1, 0, 0, 0, &half, "applicable manual_needed low", "Interactive components detected;"},
      {0, 0, 2, 1, &none, "applicable manual_needed low", "Custom click-handlers without keyboard"},
      // Click handlers alone make it apply.
      {0, 0, 2, 0, &none, "applicable manual_needed low", "Interactive components detected;"},
  };
  for (const Case& c : cases) {
    DomFacts facts;
    facts.link_count = c.links;
    facts.form_control_count = c.controls;
    facts.custom_click_handler_count = c.click;
    facts.pointer_only_click_handler_count = c.pointer_only;
    const Finding f = seed(scope_seeds(*c.flags, facts), "qv.a11y.keyboard.operable_seed");
    EXPECT_EQ(outcome(f), c.outcome) << c.links << c.controls << c.click << c.pointer_only;
    // Only the start is compared, which is enough to tell the branches apart; the two
    // click-handler messages share their opening and are compared in full further down.
    EXPECT_TRUE(f.message.starts_with(c.message_start)) << f.message;
  }

  DomFacts facts;
  facts.custom_click_handler_count = 2;
  facts.pointer_only_click_handler_count = 1;
  const std::vector<Finding> seeds = scope_seeds(complete, facts);
  const Finding& warn = seed(seeds, "qv.a11y.keyboard.operable_seed");
  EXPECT_EQ(warn.message,
            "Custom click-handlers without keyboard handlers/tabindex were detected on non-native elements; keyboard "
            "review evidence is recorded but manual follow-up remains required.");
  // The target count is links plus form controls, hence 0 here, although the two click handlers
  // are what made the seed apply. They are reported under their own key and not added in.
  EXPECT_EQ(values(warn), (Pairs{{"interactive_keyboard_target_count", "0"},
                                 {"custom_click_handler_count", "2"},
                                 {"pointer_only_click_handler_count", "1"},
                                 {"link_count", "0"},
                                 {"form_control_count", "0"},
                                 {"keyboard_assessed", "true"},
                                 {"keyboard_basis_recorded", "true"}}));
  EXPECT_EQ(seed(scope_seeds(ClaimFlags{}, facts), "qv.a11y.keyboard.operable_seed").message,
            "Custom click-handlers without keyboard handlers/tabindex were detected on non-native elements; "
            "keyboard-operability review requires manual evidence.");
  // Click handlers do not make the no-trap and on-focus seeds apply.
  EXPECT_EQ(seed(seeds, "qv.a11y.keyboard.no_trap_seed").verdict, "not_applicable");
  EXPECT_EQ(seed(seeds, "qv.a11y.focus.on_focus_behavior_seed").verdict, "not_applicable");

  // Evidence given as the int 1 is not True.
  PyRef evidence = eval("{'wcag20': {'keyboard_assessed': 1, 'keyboard_basis_recorded': True}}");
  ASSERT_TRUE(evidence);
  DomFacts one_link;
  one_link.link_count = 1;
  // Goes through read_claim_flags, so this covers the way from a Python dict to a verdict; the
  // cases above set the flags directly. One evidence value that is not a real True is enough to
  // turn a pass into manual_needed.
  const Finding f = seed(scope_seeds(read_claim_flags(evidence.get()), one_link), "qv.a11y.keyboard.operable_seed");
  EXPECT_EQ(outcome(f), "applicable manual_needed low");
  EXPECT_EQ(value(f, "keyboard_assessed"), "false");
  EXPECT_EQ(value(f, "keyboard_basis_recorded"), "true");
}

TEST(ScopeSeeds, InteractiveAndFormControlSeeds) {
  struct Case {
    std::uint64_t links, controls;
    const char* no_trap;
    const char* on_input;
    const char* on_focus;
    const char* identification;
  };
  // Links and form controls each make the keyboard-trap, on-focus and identification seeds apply.
  // The on-input seed looks at form controls alone, so the row with two links leaves it not
  // applicable.
  const Case cases[] = {
      {0, 0, "not_applicable", "not_applicable", "not_applicable", "not_applicable"},
      {2, 0, "manual_needed", "not_applicable", "manual_needed", "manual_needed"},
      {0, 1, "manual_needed", "manual_needed", "manual_needed", "manual_needed"},
  };
  for (const Case& c : cases) {
    DomFacts facts;
    facts.link_count = c.links;
    facts.form_control_count = c.controls;
    const std::vector<Finding> seeds = scope_seeds(ClaimFlags{}, facts);
    EXPECT_EQ(seed(seeds, "qv.a11y.keyboard.no_trap_seed").verdict, c.no_trap);
    EXPECT_EQ(seed(seeds, "qv.a11y.forms.on_input_behavior_seed").verdict, c.on_input);
    EXPECT_EQ(seed(seeds, "qv.a11y.focus.on_focus_behavior_seed").verdict, c.on_focus);
    EXPECT_EQ(seed(seeds, "qv.a11y.identification.consistent_identification_seed").verdict, c.identification);
  }
  DomFacts links;
  links.link_count = 2;
  const Finding f = seed(scope_seeds(with({ClaimFlag::consistent_identification_assessed,
                                           ClaimFlag::consistent_identification_basis_recorded}),
                                     links),
                         "qv.a11y.identification.consistent_identification_seed");
  EXPECT_EQ(outcome(f), "applicable pass medium");
  EXPECT_EQ(value(f, "interactive_identification_target_count"), "2");
}

TEST(ScopeSeeds, SumsSaturate) {
  DomFacts facts;
  // In wrapping arithmetic kMax + 1 is 0, which would read as a page without any interactive
  // target and switch the keyboard-trap seed to not_applicable.
  facts.link_count = kMax;
  facts.form_control_count = 1;
  facts.autoplay_media_count = kMax;
  facts.blink_marquee_count = 2;
  facts.meta_refresh_count = 1;
  const std::vector<Finding> seeds = scope_seeds(ClaimFlags{}, facts);
  // The largest unsigned 64-bit value in decimal, since evidence values are stored as text.
  const std::string max = "18446744073709551615";
  EXPECT_EQ(value(seed(seeds, "qv.a11y.keyboard.no_trap_seed"), "interactive_keyboard_target_count"), max);
  EXPECT_EQ(value(seed(seeds, "qv.a11y.timing.pause_stop_hide_seed"), "pause_stop_hide_signal_count"), max);
  EXPECT_EQ(value(seed(seeds, "qv.a11y.seizures.three_flashes_seed"), "flash_signal_count"), max);
  // A wrapped risk total of 0 would have let complete evidence pass.
  DomFacts risk;
  risk.script_element_count = kMax;
  risk.meta_refresh_count = 1;
  // Uses its own facts, so the total comes from just two counts, kMax and 1. Saturated it stays
  // above zero, and the risk is still seen.
  EXPECT_EQ(seed(scope_seeds(with({ClaimFlag::technology_support_assessed,
                                   ClaimFlag::technology_support_basis_recorded}),
                             risk),
                 "qv.a11y.claim.accessibility_supported_technologies_seed")
                .verdict,
            "warn");
}

TEST(ScopeSeeds, MediaSignalCountAndMemberCounts) {
  DomFacts facts;
  facts.autoplay_media_count = 2;
  facts.blink_marquee_count = 1;
  facts.image_count = 7;
  facts.image_title_only_count = 3;
  const std::vector<Finding> seeds = scope_seeds(ClaimFlags{}, facts);
  const Finding& pause = seed(seeds, "qv.a11y.timing.pause_stop_hide_seed");
  EXPECT_EQ(outcome(pause), "not_applicable not_applicable high");
  // The three values are texts, so + joins them: "2", "1" and their sum "3" give "213". It is not
  // an addition.
  EXPECT_EQ(value(pause, "autoplay_media_count") + value(pause, "blink_marquee_count") +
                value(pause, "pause_stop_hide_signal_count"),
            "213");
  // Built from the same two media counts, 2 + 1, but reported under a different key.
  EXPECT_EQ(value(seed(seeds, "qv.a11y.seizures.three_flashes_seed"), "flash_signal_count"), "3");
  EXPECT_EQ(value(seed(seeds, "qv.a11y.images.of_text_seed"), "image_title_only_count"), "3");
  EXPECT_EQ(value(seed(seeds, "qv.a11y.media.prerecorded_captions_seed"), "autoplay_media_count"), "2");
}

TEST(ScopeSeeds, TechnologySupportRiskOutweighsEvidence) {
  const ClaimFlags complete =
      with({ClaimFlag::technology_support_assessed, ClaimFlag::technology_support_basis_recorded});
  struct Case {
    std::uint64_t DomFacts::*count;  // set to 1 when not null
    bool css_linked;
    const ClaimFlags* flags;
    const char* outcome;
  };
  const ClaimFlags none;
  // One risk count of 1 is enough for warn, and it wins both over complete evidence and over none.
  // A linked stylesheet is reported yet is not a risk, so the second row still passes. Without
  // risk, the result depends on the evidence flags alone.
  const Case cases[] = {
      {nullptr, false, &complete, "applicable pass medium"},
      {nullptr, true, &complete, "applicable pass medium"},
      {nullptr, false, &none, "applicable manual_needed low"},
      {&DomFacts::script_element_count, false, &complete, "applicable warn medium"},
      {&DomFacts::embedded_active_content_count, false, &none, "applicable warn medium"},
      {&DomFacts::inline_event_handler_attr_count, false, &complete, "applicable warn medium"},
      {&DomFacts::meta_refresh_count, false, &complete, "applicable warn medium"},
      {&DomFacts::autoplay_media_count, false, &complete, "applicable warn medium"},
      {&DomFacts::blink_marquee_count, false, &complete, "applicable warn medium"},
  };
  for (const Case& c : cases) {
    DomFacts facts;
    // The member access c.count binds tighter than .*, so this writes to the count that the row's
    // pointer selects inside `facts`.
    if (c.count != nullptr) facts.*c.count = 1;
    facts.has_stylesheet_link = c.css_linked;
    const Finding f = seed(scope_seeds(*c.flags, facts), "qv.a11y.claim.accessibility_supported_technologies_seed");
    EXPECT_EQ(outcome(f), c.outcome);
    EXPECT_EQ(value(f, "css_linked"), c.css_linked ? "true" : "false");
  }
}

TEST(ScopeSeeds, Section508Members) {
  struct Case {
    ClaimFlags flags;
    const char* public_facing;
    const char* official;
    const char* nara;
  };
  // The public-facing and official-communications seeds need the declared Section 508 scope as
  // well as their own determination. The NARA seed needs only its determination, so in the second
  // row, with all three recorded but no scope, it is the only one to pass.
  const Case cases[] = {
      {ClaimFlags{}, "manual_needed low", "manual_needed low", "manual_needed low"},
      {with({ClaimFlag::public_facing_determination_recorded, ClaimFlag::official_communications_determination_recorded,
             ClaimFlag::nara_exception_determination_recorded}),
       "manual_needed low", "manual_needed low", "pass medium"},
      {with({ClaimFlag::section508_scope_declared, ClaimFlag::public_facing_determination_recorded}), "pass medium",
       "manual_needed low", "manual_needed low"},
      {with({ClaimFlag::section508_scope_declared, ClaimFlag::official_communications_determination_recorded}),
       "manual_needed low", "pass medium", "manual_needed low"},
  };
  for (const Case& c : cases) {
    const std::vector<Finding> seeds = scope_seeds(c.flags, DomFacts{});
    const Finding& p = seed(seeds, "qv.a11y.claim.section508.public_facing_content_applicability_seed");
    const Finding& o = seed(seeds, "qv.a11y.claim.section508.official_communications_applicability_seed");
    const Finding& n = seed(seeds, "qv.a11y.claim.section508.nara_exception_applicability_seed");
    // Unlike the scoped criteria, a missing scope does not make these inapplicable; they remain
    // open as manual_needed.
    for (const Finding* f : {&p, &o, &n}) EXPECT_EQ(f->applicability, "applicable");
    EXPECT_EQ(p.verdict + " " + p.confidence, c.public_facing);
    EXPECT_EQ(o.verdict + " " + o.confidence, c.official);
    EXPECT_EQ(n.verdict + " " + n.confidence, c.nara);
    EXPECT_EQ(n.severity, "low");
  }
  const Finding p = seed(scope_seeds(with({ClaimFlag::public_facing_determination_recorded}), DomFacts{}),
                         "qv.a11y.claim.section508.public_facing_content_applicability_seed");
  // The determination shows as true although the verdict is not a pass. The evidence reports the
  // flags as given, so a reader can see that the scope is what is lacking.
  EXPECT_EQ(values(p), (Pairs{{"delivery_target", "html"},
                              {"section508_scope_declared", "false"},
                              {"public_facing_determination_recorded", "true"}}));
}

TEST(ScopeSeeds, NonWebDocumentMemberNeverVaries) {
  DomFacts busy;
  busy.link_count = 9;
  busy.script_element_count = 3;
  busy.body_text = "text";
  ClaimFlags all;
  // Turns on each flag there is, including any added to the enum later, so a new flag cannot start
  // to influence this seed unnoticed.
  all.values.fill(true);
  const Finding a = seed(scope_seeds(ClaimFlags{}, DomFacts{}, ""),
                         "qv.a11y.claim.section508.non_web_document_exceptions_html_seed");
  const Finding b = seed(scope_seeds(all, busy, "transactional"),
                         "qv.a11y.claim.section508.non_web_document_exceptions_html_seed");
  // Compares whole findings, including message and evidence. The two calls differ in flags, facts
  // and profile, so none of these may leak into the record, not even as an echoed value.
  EXPECT_EQ(a, b);
  EXPECT_EQ(outcome(a), "not_applicable not_applicable high");
  EXPECT_EQ(a.severity, "low");
  EXPECT_EQ(a.message,
            "Section 508 E205.4 Exception and E205.4.1 word-substitution rules are not applicable to HTML deliverables "
            "(non-web document path not in scope).");
  EXPECT_EQ(values(a), (Pairs{{"delivery_target", "html"}, {"non_web_document_path", "false"}}));
}

TEST(ScopeSeeds, MeaningfulSequenceCountsCharacters) {
  DomFacts facts;
  facts.body_text = "\xc3\xa9\xe2\x82\xacx";  // é € x: six bytes
  facts.tables.resize(2);
  // Scope and assessed are set but basis is not, so the verdict stays open while the counts are
  // still reported.
  const Finding f = seed(scope_seeds(with({ClaimFlag::meaningful_sequence_scope_declared,
                                           ClaimFlag::meaningful_sequence_assessed}),
                                     facts),
                         "qv.a11y.sequence.meaningful_sequence_seed");
  EXPECT_EQ(outcome(f), "applicable manual_needed low");
  // Counted in characters and not in bytes: the two-byte, the three-byte and the one-byte
  // character make 3.
  EXPECT_EQ(value(f, "body_text_char_count"), "3");
  EXPECT_EQ(value(f, "table_count"), "2");
}

TEST(FocusSignals, ScanTable) {
  struct Case {
    const char* css;
    std::uint64_t focus;
    std::uint64_t outline;
  };
  // The scan is a search in the raw text, not a CSS parse. ":focus" counts in any case, inside a
  // comment, and as the start of ":focus-within" or ":focus-visible". An outline needs the colon
  // directly after the property and at most one plain space before the value, so two spaces or a
  // tab do not match. The value is matched by its start, which is why 0.5px counts as 0.
  const Case cases[] = {
      {"", 0, 0},
      {"A:FOCUS { color: red }", 1, 0},
      {"a:focus-visible{}", 1, 0},
      {"a:focus:focus{}", 2, 0},
      {"/* :focus */ a:focus-within{}", 2, 0},
      {"a{outline:none}", 0, 1},
      {"a{OUTLINE: NONE}", 0, 1},
      {"a{outline :none}", 0, 0},
      {"a{outline:  none}", 0, 0},
      {"a{outline:\tnone}", 0, 0},
      {"a{outline:0} b{outline: 0} c{outline: none} d{outline-width:0px}", 0, 4},
      {"a{outline:0.5px}", 0, 1},
      {"a{outline-width: 0}", 0, 1},
  };
  for (const Case& c : cases) {
    const FocusSignals s = scan_focus_signals(c.css);
    EXPECT_EQ(s.focus_selector_signal_count, c.focus) << c.css;
    EXPECT_EQ(s.outline_suppression_signal_count, c.outline) << c.css;
  }
}

TEST(FocusVisibleSeed, DecisionTable) {
  struct Case {
    std::uint64_t links, controls, focus, outline;
    const char* outcome;
  };
  // A page without links or controls does not apply, whatever the CSS holds. After that one focus
  // selector is enough to pass, even beside five outline suppressions. Suppressions matter only
  // when no focus selector was found, and then give warn. With neither signal the question is left
  // to manual review.
  const Case cases[] = {
      {0, 0, 3, 9, "not_applicable not_applicable high"},
      {1, 0, 1, 0, "applicable pass medium"},
      {0, 1, 1, 5, "applicable pass medium"},
      {1, 0, 0, 1, "applicable warn medium"},
      {1, 1, 0, 0, "applicable manual_needed low"},
  };
  for (const Case& c : cases) {
    DomFacts facts;
    facts.link_count = c.links;
    facts.form_control_count = c.controls;
    // The braces fill the fields in order: focus selectors first, outline suppressions second.
    const Finding f = focus_visible_seed(facts, FocusSignals{c.focus, c.outline});
    EXPECT_EQ(outcome(f), c.outcome);
    EXPECT_EQ(f.rule_id, "qv.a11y.focus.visible_seed");
    EXPECT_EQ(values(f), (Pairs{{"interactive_focus_target_count", std::to_string(c.links + c.controls)},
                                {"link_count", std::to_string(c.links)},
                                {"form_control_count", std::to_string(c.controls)},
                                {"focus_selector_signal_count", std::to_string(c.focus)},
                                {"outline_suppression_signal_count", std::to_string(c.outline)}}));
  }
}

TEST(FocusVisibleSeed, ScansTheCssText) {
  DomFacts facts;
  facts.link_count = 1;
  const auto seed_for = [&](std::string_view css_text) {
    std::vector<Finding> out;
    append_seed_findings(out, ClaimFlags{}, "strict", facts, css_text, std::nullopt);
    // The focus seed is last only because no preview path is passed; with one, back() would return
    // the contrast seed.
    return out.back();
  };
  const Finding warn = seed_for("a { outline:none }");
  EXPECT_EQ(outcome(warn), "applicable warn medium");
  EXPECT_EQ(value(warn, "outline_suppression_signal_count"), "1");
  // Empty CSS is no proof that focus is invisible, so the result is manual_needed and not the warn
  // given for a suppressed outline.
  const Finding empty = seed_for("");
  EXPECT_EQ(outcome(empty), "applicable manual_needed low");
  EXPECT_EQ(value(empty, "focus_selector_signal_count"), "0");
}

TEST(RenderContrastSeed, CouldNotRun) {
  const std::string path = temp_path("missing_preview.png");
  // Removes a file that an earlier run might have left at this path, as the test depends on the
  // open failing. The return value is ignored because the file is normally absent already.
  std::remove(path.c_str());
  const Finding f = render_contrast_seed(path, estimate_render_contrast(path));
  EXPECT_EQ(f.rule_id, "qv.a11y.contrast.minimum_render_seed");
  // The only case with "unknown" applicability: without an image nothing can be said about
  // contrast, which differs from finding that the criterion does not apply.
  EXPECT_EQ(outcome(f), "unknown manual_needed low");
  EXPECT_EQ(f.stage, "post-render");
  EXPECT_EQ(f.severity, "medium");
  // Only the start is compared, so the details that follow the colon may differ between systems.
  EXPECT_TRUE(f.message.starts_with("Render-based contrast seed could not run: failed to open render preview PNG: "))
      << f.message;
  // With no image there are no measurements, and the evidence holds the path alone.
  EXPECT_EQ(values(f), (Pairs{{"render_preview_png_path", path}}));
}

TEST(RenderContrastSeed, Estimates) {
  struct Case {
    std::string path;
    const char* outcome;
    const char* message;
    Pairs tail;  // the pairs after the path
  };
  // The ratio is (lighter + 0.05) / (darker + 0.05). White is 1, so black ink gives 1.05 / 0.05 =
  // 21, and grey 128 with luminance 0.215861 gives 1.05 / 0.265861 = 3.9494, below the 4.5 limit.
  // The message shows two decimals and the evidence four. The 10 by 10 square makes 100 ink pixels
  // out of 10000. The transparent image has no opaque pixel to measure, so it ends as
  // manual_needed, with its size and counts still reported.
  const Case cases[] = {
      {write_png("transparent.png", 4, 3, 255, 0, 0), "applicable manual_needed low",
       "Render preview PNG has no opaque pixels; contrast could not be estimated.",
       {{"width", "4"},
        {"height", "3"},
        {"opaque_pixel_count", "0"},
        {"ink_pixel_count", "0"},
        {"background_luminance", "0.000000"},
        {"foreground_luminance", ""},
        {"estimated_contrast_ratio", ""}}},
      {write_png("black.png", 100, 100, 0, 10), "applicable pass medium",
       "Render-based contrast seed estimate is 21.00:1 (>= 4.5:1).",
       {{"width", "100"},
        {"height", "100"},
        {"opaque_pixel_count", "10000"},
        {"ink_pixel_count", "100"},
        {"background_luminance", "1.000000"},
        {"foreground_luminance", "0.000000"},
        {"estimated_contrast_ratio", "21.0000"}}},
      {write_png("grey.png", 100, 100, 128, 10), "applicable warn medium",
       "Render-based contrast seed estimate is 3.95:1 (< 4.5:1); manual confirmation required.",
       {{"width", "100"},
        {"height", "100"},
        {"opaque_pixel_count", "10000"},
        {"ink_pixel_count", "100"},
        {"background_luminance", "1.000000"},
        {"foreground_luminance", "0.215861"},
        {"estimated_contrast_ratio", "3.9494"}}},
  };
  for (const Case& c : cases) {
    const Finding f = render_contrast_seed(c.path, estimate_render_contrast(c.path));
    EXPECT_EQ(outcome(f), c.outcome) << c.path;
    EXPECT_EQ(f.message, c.message);
    EXPECT_EQ(f.stage, "post-render");
    // The path is put in front here because it is only known at run time, and it has to be the
    // first pair in the evidence.
    Pairs expected = {{"render_preview_png_path", c.path}};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(values(f), expected);
  }
}

TEST(RenderContrastSeed, FixedDecimal) {
  // The text has exactly the requested number of decimals and no exponent, even for 1e20, which
  // needs 21 digits before the point. Values too small for the given digits round to zero. NaN and
  // infinity are written as zero, so the evidence never holds "nan" or "inf".
  const std::tuple<double, int, const char*> cases[] = {
      {1.0, 6, "1.000000"},       {21.0, 4, "21.0000"},   {0.2158605, 6, "0.215861"},
      {1e-9, 6, "0.000000"},      {1e20, 4, "100000000000000000000.0000"},
      {std::numeric_limits<double>::quiet_NaN(), 4, "0.0000"},
      {std::numeric_limits<double>::infinity(), 6, "0.000000"},
  };
  for (const auto& [v, digits, text] : cases) EXPECT_EQ(fixed_decimal(v, digits), text) << v;
}

}  // namespace
}  // namespace qv::a11y
