#pragma once
// The text draws of one rendered page with the context in force at each:
// font, device box, owner, open tag roles and pending font-fallback markers.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <map>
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

// --- the same draws without per-draw copies ---
//
// Reports that visit every draw of a document read this form: a draw's text
// is a view of its command's text, and its owner, open roles and font name
// are indices into tables that gain an entry only when that state changed
// since the previous draw. Field for field it says what a TextDraw says.

inline constexpr std::uint32_t kNoFontMarkers = UINT32_MAX;

struct DrawRecord {
  const char* kind = "draw_string";
  std::string_view text;  // the command's text
  float font_size = 0.0f;
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  std::uint64_t index = 0;
  std::uint64_t command_index = 0;
  std::uint32_t font = 0;                 // PageDrawTable::font_name
  std::uint32_t owner = 0;                // into PageDrawTable::owners
  std::uint32_t tags = 0;                 // into PageDrawTable::tag_states
  std::uint32_t markers = kNoFontMarkers;  // into PageDrawTable::markers
};

struct TagState {
  std::vector<std::string> path;  // at most kMaxTagPathRoles, outermost first
  std::optional<std::string> top_role;
};

struct FontMarkers {
  std::optional<std::string> requested_font_name;
  std::optional<std::string> fallback_reason;
};

struct PageDrawTable {
  std::vector<DrawRecord> draws;
  std::vector<OwnerRecord> owners;
  std::vector<TagState> tag_states;
  std::vector<FontMarkers> markers;
  std::uint64_t artifact_text_draws = 0;
  std::uint64_t draw_form_count = 0;
  std::uint64_t define_form_count = 0;
  std::uint64_t untagged_text_draws = 0;
  // Every Meta command of the page in order (views of the commands), and
  // the number of visible commands, for reports that read both and would
  // otherwise walk the page a second time.
  std::vector<const canvas::cmd::Meta*> metas;
  std::uint64_t visible_commands = 0;
  // The collector's font names (it must still be alive to read them).
  const std::vector<std::string>* font_names = nullptr;

  const OwnerRecord& owner_of(const DrawRecord& d) const { return owners[d.owner]; }
  const TagState& tags_of(const DrawRecord& d) const { return tag_states[d.tags]; }
  const std::string& font_name(const DrawRecord& d) const { return (*font_names)[d.font]; }
  const std::optional<std::string>& requested_font_name(const DrawRecord& d) const;
  const std::optional<std::string>& fallback_reason(const DrawRecord& d) const;
};

// Collects the pages of one document in turn. Widths are remembered per
// font, size and text across pages, so the commands of every page collected
// must outlive the collector and every table it filled.
class TextDrawCollector {
 public:
  explicit TextDrawCollector(const font::FontRegistry& registry);
  TextDrawCollector(const TextDrawCollector&) = delete;
  TextDrawCollector& operator=(const TextDrawCollector&) = delete;
  ~TextDrawCollector();

  // One pass as collect_text_draws makes it, into `out` (cleared first).
  void collect(const std::vector<canvas::Command>& commands, PageDrawTable& out);

 private:
  struct WidthMemo;
  std::uint32_t font_id(std::string_view name);
  canvas::Pt measure(std::uint32_t font, canvas::Pt size, std::string_view text);

  const font::FontRegistry& registry_;
  std::vector<std::string> font_names_;
  std::map<std::string, std::uint32_t, std::less<>> font_ids_;
  std::unique_ptr<WidthMemo> widths_;
};

// Whether a command puts visible marks on the page: paths painted, text,
// glyph runs, images, forms, shadings and backdrop filters (a DrawRect
// alone is not counted).
bool is_visible_command(const canvas::Command& c);

// Minimum and maximum that pass over a NaN operand.
inline float nan_min(float a, float b) { return a != a ? b : (b != b ? a : (b < a ? b : a)); }
inline float nan_max(float a, float b) { return a != a ? b : (b != b ? a : (b > a ? b : a)); }

}  // namespace qv::traces
