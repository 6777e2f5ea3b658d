#pragma once
// The setting records of an engine that several stages read: the page
// watermark, the per-key page-data operations, the page-template binding
// rules, the text and HTML bands, margins, and the small enumerations of the
// layout strategy and plan mode.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "canvas/geometry.h"
#include "pdfops/template_binding.h"

namespace qv::engine {

// Four page margins.
struct Margins {
  canvas::Pt top;
  canvas::Pt right;
  canvas::Pt bottom;
  canvas::Pt left;

  // The same length on every side.
  static constexpr Margins uniform(canvas::Pt all) { return Margins{all, all, all, all}; }
  friend constexpr bool operator==(const Margins&, const Margins&) = default;
};

// Per-page margin overrides by page number (counted from 1). The last entry
// also governs every later page.
using PageMarginMap = std::map<std::uint64_t, Margins>;

// Per-page margin keys above this are refused when an engine is built: the
// CSS stage makes one page template per page number up to the largest key.
inline constexpr std::uint64_t kMaxPageMarginKey = 100000;

enum class LayoutStrategy : std::uint8_t {
  Eager = 0,  // one pagination pass
  Lazy = 1,   // passes until two agree, within a pass and time budget
};

enum class JitMode : std::uint8_t {
  Off = 0,
  Plan = 1,
  PlanAndReplay = 2,
};

// "eager" / "lazy"; "off" / "plan" / "plan_and_replay".
std::string_view layout_strategy_name(LayoutStrategy strategy);
std::string_view jit_mode_name(JitMode mode);

// A text header or footer.
struct TextBand {
  std::optional<std::string> first;  // first page
  std::optional<std::string> each;   // every page
  std::optional<std::string> last;   // last page
  canvas::Pt x;                      // from the left edge
  canvas::Pt y;                      // from the top (header) or the bottom (footer)
  std::string font_name;
  canvas::Pt font_size;
  canvas::Color color;
  bool operator==(const TextBand&) const = default;
};

// An HTML header band: fragments laid out in a box of their own.
struct HtmlBand {
  std::optional<std::string> first;
  std::optional<std::string> each;
  std::optional<std::string> last;
  canvas::Pt x;
  canvas::Pt y;  // from the top edge
  canvas::Pt width;
  canvas::Pt height;
  bool operator==(const HtmlBand&) const = default;
};

enum class WatermarkKind : std::uint8_t { Text = 0, Html = 1, Image = 2 };
enum class WatermarkLayer : std::uint8_t { Background = 0, Overlay = 1 };
enum class WatermarkSemantics : std::uint8_t { Visual = 0, Artifact = 1, Ocg = 2 };

// The page watermark. The constructors fix the kind and give every other
// field its default: 48 pt Helvetica, grey 0.6, opacity 0.15, no rotation,
// overlay layer, marked as an artifact.
struct Watermark {
  WatermarkKind kind = WatermarkKind::Text;
  std::string value;  // the text, the HTML fragment or the image source
  WatermarkLayer layer = WatermarkLayer::Overlay;
  WatermarkSemantics semantics = WatermarkSemantics::Artifact;
  float opacity = 0.15f;  // used unchanged
  float rotation_deg = 0.0f;
  std::string font_name = "Helvetica";
  canvas::Pt font_size = canvas::Pt::from_milli(48000);
  canvas::Color color{0.6f, 0.6f, 0.6f};

  static Watermark text(std::string value);
  static Watermark html(std::string value);
  static Watermark image(std::string value);

  bool operator==(const Watermark&) const = default;
};

// The largest decimal scale a page-data sum accepts: 10^18 is the largest
// power of ten a signed 64-bit total can hold.
inline constexpr std::uint32_t kMaxSumScale = 18;

// The operation configured for one page-data key.
struct PaginatedContextOp {
  enum class Kind : std::uint8_t { Every = 0, Count = 1, Sum = 2 };
  Kind kind = Kind::Every;
  std::uint32_t scale = 0;  // decimal places kept; Sum only

  static constexpr PaginatedContextOp every() { return {Kind::Every, 0}; }
  static constexpr PaginatedContextOp count() { return {Kind::Count, 0}; }
  static constexpr PaginatedContextOp sum(std::uint32_t scale) { return {Kind::Sum, scale}; }

  friend constexpr bool operator==(const PaginatedContextOp&, const PaginatedContextOp&) = default;
};

// Page-data key -> operation.
using PaginatedContext = std::map<std::string, PaginatedContextOp>;

// "every", "count", "sum" (scale 2) or "sum:<scale>", trimmed of white space
// and in any ASCII case; nothing for anything else, and for a scale above
// kMaxSumScale.
std::optional<PaginatedContextOp> parse_paginated_context_op(std::string_view text);

// The message the host gives for a page-data operation that does not parse.
std::string invalid_paginated_context_op_message(std::string_view key, std::string_view text);

// How rendered pages are bound to template ids (resolved by pdfops).
using TemplateBindingSpec = pdfops::TemplateBindingSpec;

}  // namespace qv::engine
