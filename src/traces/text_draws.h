#pragma once
// The text draws of one rendered page with the context in force at each:
// font, device box, owner, open tag roles and pending font-fallback markers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "canvas/command.h"
#include "traces/owner.h"

namespace qv::font {
class FontRegistry;
}

namespace qv::traces {

struct TextDraw {
  const char* kind = "draw_string";  // or "draw_string_transformed"
  std::string text;
  std::string resolved_font_name;
  float font_size = 0.0f;
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  std::uint64_t index = 0;
  std::uint64_t command_index = 0;
  OwnerRecord owner;
  std::optional<std::string> requested_font_name;
  std::optional<std::string> fallback_reason;
  std::optional<std::string> top_role;
  std::vector<std::string> tag_path;  // at most kMaxTagPathRoles, outermost first
};

// Roles copied into one draw's tag_path; deeper open tags are still tracked
// (top_role stays the innermost) but not copied.
inline constexpr std::size_t kMaxTagPathRoles = 256;

struct PageTextDraws {
  std::vector<TextDraw> draws;
  std::uint64_t artifact_text_draws = 0;
  std::uint64_t draw_form_count = 0;
  std::uint64_t define_form_count = 0;
  std::uint64_t untagged_text_draws = 0;
};

// One pass over a page's commands from a fresh state; form bodies are not
// entered. Never fails.
PageTextDraws collect_text_draws(const std::vector<canvas::Command>& commands, const font::FontRegistry& registry);
// The same into `out`, which is cleared first; reusing one record across
// pages keeps its storage instead of allocating it again for every page.
void collect_text_draws_into(const std::vector<canvas::Command>& commands, const font::FontRegistry& registry,
                             PageTextDraws& out);

// Minimum and maximum that pass over a NaN operand.
inline float nan_min(float a, float b) { return a != a ? b : (b != b ? a : (b < a ? b : a)); }
inline float nan_max(float a, float b) { return a != a ? b : (b != b ? a : (b > a ? b : a)); }

}  // namespace qv::traces
