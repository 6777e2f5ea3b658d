#pragma once
// The caller's claim evidence, read once into plain flags before any seed
// runs: 67 (section, key) pairs of a dict of dicts, each true only for the
// value True. Later stages never look at the Python object again.

#include <Python.h>

#include <array>
#include <cstddef>
#include <string_view>

namespace qv::a11y {

// In reading order. The "wcag20" keys are a topic followed by
// "_scope_declared", "_assessed" or "_basis_recorded".
enum class ClaimFlag : std::size_t {
  technology_support_assessed,
  technology_support_basis_recorded,
  consistent_identification_assessed,
  consistent_identification_basis_recorded,
  multiple_ways_scope_declared,
  multiple_ways_assessed,
  multiple_ways_basis_recorded,
  keyboard_assessed,
  keyboard_basis_recorded,
  keyboard_trap_assessed,
  keyboard_trap_basis_recorded,
  error_suggestion_scope_declared,
  error_suggestion_assessed,
  error_suggestion_basis_recorded,
  error_prevention_scope_declared,
  error_prevention_assessed,
  error_prevention_basis_recorded,
  on_input_assessed,
  on_input_basis_recorded,
  on_focus_assessed,
  on_focus_basis_recorded,
  timing_adjustable_scope_declared,
  timing_adjustable_assessed,
  timing_adjustable_basis_recorded,
  pause_stop_hide_scope_declared,
  pause_stop_hide_assessed,
  pause_stop_hide_basis_recorded,
  three_flashes_scope_declared,
  three_flashes_assessed,
  three_flashes_basis_recorded,
  audio_control_scope_declared,
  audio_control_assessed,
  audio_control_basis_recorded,
  use_of_color_scope_declared,
  use_of_color_assessed,
  use_of_color_basis_recorded,
  resize_text_scope_declared,
  resize_text_assessed,
  resize_text_basis_recorded,
  images_of_text_scope_declared,
  images_of_text_assessed,
  images_of_text_basis_recorded,
  prerecorded_av_alternative_scope_declared,
  prerecorded_av_alternative_assessed,
  prerecorded_av_alternative_basis_recorded,
  prerecorded_captions_scope_declared,
  prerecorded_captions_assessed,
  prerecorded_captions_basis_recorded,
  prerecorded_audio_description_or_media_alternative_scope_declared,
  prerecorded_audio_description_or_media_alternative_assessed,
  prerecorded_audio_description_or_media_alternative_basis_recorded,
  live_captions_scope_declared,
  live_captions_assessed,
  live_captions_basis_recorded,
  prerecorded_audio_description_scope_declared,
  prerecorded_audio_description_assessed,
  prerecorded_audio_description_basis_recorded,
  meaningful_sequence_scope_declared,
  meaningful_sequence_assessed,
  meaningful_sequence_basis_recorded,
  consistent_navigation_scope_declared,
  consistent_navigation_assessed,
  consistent_navigation_basis_recorded,
  section508_scope_declared,
  public_facing_determination_recorded,
  official_communications_determination_recorded,
  nara_exception_determination_recorded,
};

inline constexpr std::size_t kClaimFlagCount = 67;

struct ClaimFlagKey {
  std::string_view section;
  std::string_view key;
};

// Where each flag is read from, indexed by `ClaimFlag`.
const std::array<ClaimFlagKey, kClaimFlagCount>& claim_flag_keys();

inline const ClaimFlagKey& claim_flag_key(ClaimFlag flag) {
  return claim_flag_keys()[static_cast<std::size_t>(flag)];
}

struct ClaimFlags {
  std::array<bool, kClaimFlagCount> values{};

  bool operator[](ClaimFlag flag) const { return values[static_cast<std::size_t>(flag)]; }
  bool& operator[](ClaimFlag flag) { return values[static_cast<std::size_t>(flag)]; }
  bool operator==(const ClaimFlags&) const = default;
};

// Reads every flag in order. `claim_evidence` is borrowed and may be null;
// never raises (a failing lookup reads as false). Needs the interpreter lock.
ClaimFlags read_claim_flags(PyObject* claim_evidence);

}  // namespace qv::a11y
