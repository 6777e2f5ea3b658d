#pragma once
// The font requests of a rendered document's text draws, read from the
// command stream alone (current font, saved fonts, fallback markers, forms),
// and how each request resolves for the PDF and for the raster preview.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "canvas/command.h"
#include "font/font_registry.h"
#include "raster/font_fallback.h"

namespace qv::traces {

struct FontUsageKey {
  std::string requested_name;
  std::string resolved_name;
  std::optional<std::string> fallback_reason;  // absent sorts first
  friend auto operator<=>(const FontUsageKey&, const FontUsageKey&) = default;
};

struct FontUsage {
  std::optional<std::string> sample_text;
  std::uint64_t text_draw_count = 0;
  std::uint64_t transformed_text_draw_count = 0;
  std::uint64_t glyph_run_count = 0;
};

using FontUsageTable = std::map<FontUsageKey, FontUsage>;
using FormTable = std::unordered_map<std::string, const std::vector<canvas::Command>*>;

struct FontState {
  std::string current = "Helvetica";
  std::vector<std::string> saved;
  std::optional<std::string> pending_requested;
  std::optional<std::string> pending_reason;
};

// Form expansion limits: nesting of drawn forms, and commands walked per
// page through form bodies (forms that draw the next one twice grow
// exponentially otherwise).
inline constexpr std::size_t kMaxFormExpansionDepth = 32;
inline constexpr std::uint64_t kMaxWalkedCommandsPerPage = std::uint64_t{1} << 20;

// Adds every definition in the list and in nested bodies, first one met in
// depth-first order winning. Iterative, so any nesting depth is safe.
void collect_form_definitions(const std::vector<canvas::Command>& commands, FormTable& table);

struct FontWalk {
  const FormTable* forms = nullptr;
  FontUsageTable* usage = nullptr;
  std::unordered_set<std::string> open_forms;
  std::uint64_t walked = 0;  // commands walked inside form bodies on this page
};

void collect_font_usage(const std::vector<canvas::Command>& commands, FontState& state, FontWalk& walk,
                        std::size_t depth = 0);

// The usage table of a whole document (pages in order, fresh state each).
FontUsageTable collect_document_font_usage(const std::vector<canvas::Page>& pages);

// Leading and trailing white space, then double quotes, then single quotes.
std::string clean_font_name(std::string_view name);

enum class PdfOutcome : std::uint8_t { Registered, Base14, Base14Fallback, ViewerFallback };
enum class RasterOutcome : std::uint8_t { Registered, SystemFallback, Unresolved };

struct FontResolution {
  std::string requested_clean;  // R
  std::string resolved_clean;   // N
  std::optional<font::FontResolutionRecord> record;
  PdfOutcome pdf = PdfOutcome::ViewerFallback;
  RasterOutcome raster = RasterOutcome::Unresolved;
  std::optional<raster::SystemFontFallbackReport> system;
  bool deterministic() const {
    return pdf != PdfOutcome::ViewerFallback && raster == RasterOutcome::Registered;
  }
};

FontResolution resolve_font_request(const FontUsageKey& key, const font::FontRegistry& registry);

inline constexpr const char* kViewerFallbackWarning =
    "Non-base14 font is not registered; PDF output will rely on viewer substitution.";
inline constexpr const char* kSystemFallbackWarning =
    "Raster preview is using a host system font fallback; output may drift across machines.";
inline constexpr const char* kUnresolvedWarning = "Raster preview could not resolve a font for this logical family.";

const char* source_kind_name(font::FontSourceKind kind);

}  // namespace qv::traces
