/*
 * Turns the caller's nested Python evidence dict into a fixed array of booleans. A static table
 * gives the section and key for each slot, and the reader walks it from the first row to the last,
 * storing each lookup at the row's own index. Nothing but position ties a slot to its ClaimFlag
 * enumerator: claim_flag_key and the ClaimFlags operators use the enumerator's number as the
 * index. Table, enum and kClaimFlagCount therefore have to change together.
 */
#include "a11y/report/claim_flags.h"

#include "a11y/report/report_common.h"

namespace qv::a11y {

// Row order must equal enumerator order; for example ClaimFlag::multiple_ways_assessed is 5, and
// row 5 holds wcag20 / multiple_ways_assessed. The compiler rejects a row too many, but a missing
// row leaves an empty pair at the end and shifts the flags after the gap, and two swapped rows
// compile as well. The table is static and its views point at string literals, so the returned
// reference stays valid for the whole run.
const std::array<ClaimFlagKey, kClaimFlagCount>& claim_flag_keys() {
  static constexpr std::array<ClaimFlagKey, kClaimFlagCount> kKeys = {{
      {"technology_support", "assessed"},
      {"technology_support", "basis_recorded"},
      {"wcag20", "consistent_identification_assessed"},
      {"wcag20", "consistent_identification_basis_recorded"},
      {"wcag20", "multiple_ways_scope_declared"},
      {"wcag20", "multiple_ways_assessed"},
      {"wcag20", "multiple_ways_basis_recorded"},
      {"wcag20", "keyboard_assessed"},
      {"wcag20", "keyboard_basis_recorded"},
      {"wcag20", "keyboard_trap_assessed"},
      {"wcag20", "keyboard_trap_basis_recorded"},
      {"wcag20", "error_suggestion_scope_declared"},
      {"wcag20", "error_suggestion_assessed"},
      {"wcag20", "error_suggestion_basis_recorded"},
      {"wcag20", "error_prevention_scope_declared"},
      {"wcag20", "error_prevention_assessed"},
      {"wcag20", "error_prevention_basis_recorded"},
      {"wcag20", "on_input_assessed"},
      {"wcag20", "on_input_basis_recorded"},
      {"wcag20", "on_focus_assessed"},
      {"wcag20", "on_focus_basis_recorded"},
      {"wcag20", "timing_adjustable_scope_declared"},
      {"wcag20", "timing_adjustable_assessed"},
      {"wcag20", "timing_adjustable_basis_recorded"},
      {"wcag20", "pause_stop_hide_scope_declared"},
      {"wcag20", "pause_stop_hide_assessed"},
      {"wcag20", "pause_stop_hide_basis_recorded"},
      {"wcag20", "three_flashes_scope_declared"},
      {"wcag20", "three_flashes_assessed"},
      {"wcag20", "three_flashes_basis_recorded"},
      {"wcag20", "audio_control_scope_declared"},
      {"wcag20", "audio_control_assessed"},
      {"wcag20", "audio_control_basis_recorded"},
      {"wcag20", "use_of_color_scope_declared"},
      {"wcag20", "use_of_color_assessed"},
      {"wcag20", "use_of_color_basis_recorded"},
      {"wcag20", "resize_text_scope_declared"},
      {"wcag20", "resize_text_assessed"},
      {"wcag20", "resize_text_basis_recorded"},
      {"wcag20", "images_of_text_scope_declared"},
      {"wcag20", "images_of_text_assessed"},
      {"wcag20", "images_of_text_basis_recorded"},
      {"wcag20", "prerecorded_av_alternative_scope_declared"},
      {"wcag20", "prerecorded_av_alternative_assessed"},
      {"wcag20", "prerecorded_av_alternative_basis_recorded"},
      {"wcag20", "prerecorded_captions_scope_declared"},
      {"wcag20", "prerecorded_captions_assessed"},
      {"wcag20", "prerecorded_captions_basis_recorded"},
      {"wcag20", "prerecorded_audio_description_or_media_alternative_scope_declared"},
      {"wcag20", "prerecorded_audio_description_or_media_alternative_assessed"},
      {"wcag20", "prerecorded_audio_description_or_media_alternative_basis_recorded"},
      {"wcag20", "live_captions_scope_declared"},
      {"wcag20", "live_captions_assessed"},
      {"wcag20", "live_captions_basis_recorded"},
      {"wcag20", "prerecorded_audio_description_scope_declared"},
      {"wcag20", "prerecorded_audio_description_assessed"},
      {"wcag20", "prerecorded_audio_description_basis_recorded"},
      {"wcag20", "meaningful_sequence_scope_declared"},
      {"wcag20", "meaningful_sequence_assessed"},
      {"wcag20", "meaningful_sequence_basis_recorded"},
      {"wcag20", "consistent_navigation_scope_declared"},
      {"wcag20", "consistent_navigation_assessed"},
      {"wcag20", "consistent_navigation_basis_recorded"},
      {"section508", "scope_declared"},
      {"section508", "public_facing_determination_recorded"},
      {"section508", "official_communications_determination_recorded"},
      {"section508", "nara_exception_determination_recorded"},
  }};
  return kKeys;
}

// The flags start out false, and the result holds plain bools, so it keeps no reference to the
// Python object and can be used after that object is gone.
ClaimFlags read_claim_flags(PyObject* claim_evidence) {
  ClaimFlags flags;
  const auto& keys = claim_flag_keys();
  for (std::size_t i = 0; i < kClaimFlagCount; ++i) {
    // The null and failing cases are left to claim_evidence_flag, as no check is made here.
    flags.values[i] = claim_evidence_flag(claim_evidence, keys[i].section, keys[i].key);
  }
  return flags;
}

}  // namespace qv::a11y
