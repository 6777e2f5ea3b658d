#pragma once
// The engine's fonts by name: registration from directories, files and
// bytes, lookup by name key, text measurement with a bounded width cache,
// fallback runs, the glyph report and the font-resolution record.
//
// A registry is filled on one thread and then only read; measuring, shaping
// and glyph lookups may run on any number of threads at once (the width
// cache locks inside, per shard). Registering a file maps it and reads its
// names, style and metrics; the character map and shaping face of each font
// are made when first asked for. Font files are mapped, not copied: a file
// cut short on disk while its engine lives is not supported.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "canvas/geometry.h"
#include "error/engine_error.h"
#include "font/font_face.h"
#include "font/font_metrics.h"
#include "font/shaping.h"
#include "font/width_cache.h"
#include "util/result.h"

namespace qv::font {

// Where a registered font came from. The words are what the font-resolution
// trace prints.
enum class FontSourceKind : std::uint8_t {
  Directory = 0,  // "directory"
  File = 1,       // "file"
  Bundle = 2,     // "bundle"
  Bytes = 3,      // "bytes"
};

const char* font_source_kind_name(FontSourceKind kind);

// The bytes of a registered font: its file mapped read-only, or a buffer of
// its own (bytes handed to the registry, a face taken out of a collection).
// Copies share the bytes; they never change.
class FontData {
 public:
  FontData() = default;
  explicit FontData(std::vector<std::uint8_t> bytes);
  // Bytes that stay valid while `owner` lives.
  FontData(std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes)
      : owner_(std::move(owner)), bytes_(bytes) {}

  const std::uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  const std::uint8_t* begin() const { return bytes_.data(); }
  const std::uint8_t* end() const { return bytes_.data() + bytes_.size(); }
  operator std::span<const std::uint8_t>() const { return bytes_; }

  friend bool operator==(const FontData& a, std::span<const std::uint8_t> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const FontData& a, const FontData& b) { return a == std::span<const std::uint8_t>(b); }
  friend bool operator==(const FontData& a, const std::vector<std::uint8_t>& b) {
    return a == std::span<const std::uint8_t>(b);
  }

 private:
  std::shared_ptr<const void> owner_;
  std::span<const std::uint8_t> bytes_;
};

struct RegisteredFont {
  std::string name;  // the primary name
  FontData data;     // the whole font file (one face of a collection), embedded unchanged
  FontMetrics metrics;
  std::string source_identifier;  // the path as text, or the registration name
  FontSourceKind source_kind = FontSourceKind::File;
  bool is_cff = false;
};

struct FontNames {
  std::string primary;
  std::vector<std::string> aliases;  // possibly empty, possibly with repeats
  friend bool operator==(const FontNames&, const FontNames&) = default;
};

// The names of a face. `fallback` is a path or registration name whose file
// stem serves when the face has no usable names.
FontNames read_font_names(const FontFace& face, std::string_view fallback);

// The key under which names are indexed and looked up: white space trimmed,
// double quotes then single quotes stripped from both ends, ASCII lower case.
std::string normalize_font_key(std::string_view name);

// The primary name the bytes would be registered under ("EmbeddedFont" as
// the registration name when none is given), or nothing when they are not a
// font. Registers nothing.
std::optional<std::string> parse_font_bytes(std::span<const std::uint8_t> data,
                                            std::optional<std::string_view> name = std::nullopt);

// One run of text drawn in one font.
struct FallbackRun {
  std::string text;
  std::shared_ptr<const std::string> font;  // the name exactly as the caller gave it
};

struct GlyphReportEntry {
  std::uint32_t codepoint = 0;
  char32_t character = 0;
  std::vector<std::string> fonts_tried;  // registered candidates, primary first
  std::uint64_t count = 0;               // occurrences without a glyph, saturating
  friend bool operator==(const GlyphReportEntry&, const GlyphReportEntry&) = default;
};

// Characters no font could draw, by code point; one map collects the entries
// of a whole document.
using GlyphReport = std::map<std::uint32_t, GlyphReportEntry>;

struct FontResolutionRecord {
  std::string resolved_name;
  std::string source_identifier;
  std::optional<std::string> resolved_file_name;
  bool is_cff = false;
  FontSourceKind source_kind = FontSourceKind::File;
  friend bool operator==(const FontResolutionRecord&, const FontResolutionRecord&) = default;
};

namespace detail {
struct FontRuntime;
struct GuardedWidthCache;
struct ShapingCounters;
}  // namespace detail

class FontRegistry {
 public:
  // Empty, width-cache capacity 20000, unicode_metrics on.
  FontRegistry();
  FontRegistry(FontRegistry&&) noexcept;
  FontRegistry& operator=(FontRegistry&&) noexcept;
  FontRegistry(const FontRegistry&) = delete;
  FontRegistry& operator=(const FontRegistry&) = delete;
  ~FontRegistry();

  // Registers every ".ttf"/".otf" regular file directly inside `dir`, in
  // name order. Never fails: what cannot be listed, read or parsed is
  // skipped without a message.
  void register_dir(const std::filesystem::path& dir);
  // Registers one ".ttf"/".otf" file (any letter case); skips anything else.
  // Only a regular file within the asset layer's size limit is read: a
  // directory, a FIFO or a device under a font name is refused at once,
  // never opened for reading. Never fails as an operation: the result says
  // why nothing was registered (for callers that report it), and is nothing
  // when the font was registered.
  std::optional<std::string> register_file(const std::filesystem::path& path, FontSourceKind kind);
  // Registers font bytes under `name` ("EmbeddedFont" when absent) and
  // returns the primary name; EngineError::Asset "invalid font data for
  // {name}" when they do not parse.
  //
  // For both: a font collection (.ttc/.otc data) is registered as its first
  // face alone, rebuilt as a font file of its own, which is what `data`
  // then holds.
  util::Result<std::string, engine::EngineError> register_bytes(
      std::vector<std::uint8_t> data, std::optional<std::string_view> name, FontSourceKind kind);

  // The font the name key of `name` points at, if any.
  const RegisteredFont* get(std::string_view name) const;
  const std::vector<RegisteredFont>& fonts() const { return fonts_; }

  bool unicode_metrics() const { return unicode_metrics_; }
  void set_unicode_metrics(bool on) { unicode_metrics_ = on; }

  // The width of a text in a font at a size: from the Latin-1 tables with
  // kerning, by shaping (other characters, unicode_metrics on), from the
  // standard fonts' own widths for a standard name that is not registered
  // (standard_text_width), or estimated from the character count for any
  // other font that is not registered. Widths of
  // registered fonts are cached. Never fails.
  canvas::Pt measure_text(std::string_view font_name, canvas::Pt size, std::string_view text) const;
  // The cached width of a key, if the cache holds it.
  std::optional<canvas::Pt> cached_width(const WidthCacheKeyView& key) const;

  // The text cut into runs of one font each: every character goes to the
  // first candidate (primary, then fallbacks) that covers it, else to the
  // primary. When the primary is a standard font the registry does not hold
  // and the character has no WinAnsi byte, a registered font that covers it
  // takes it instead: a plain face before a bold or italic one, the widest
  // coverage first, else the first registered.
  std::vector<FallbackRun> split_fallback_runs(std::string_view primary,
                                               std::span<const std::string> fallbacks,
                                               std::string_view text) const;
  // The sum of the measured widths of the fallback runs.
  canvas::Pt measure_with_fallback(std::string_view primary, std::span<const std::string> fallbacks,
                                   canvas::Pt size, std::string_view text) const;
  // Adds the non-ASCII characters that no registered candidate covers.
  void glyph_report(std::string_view primary, std::span<const std::string> fallbacks,
                    std::string_view text, GlyphReport& report) const;
  std::optional<FontResolutionRecord> resolution_record(std::string_view name) const;

  // Both of the following take one of this registry's own records (from
  // get() or fonts()) and answer nothing for any other. Both use the font's
  // character map and shaping face, made from its bytes once, on the first
  // call that needs them from any thread.
  //
  // Shapes the whole text as one run: script, direction and language guessed
  // from the text, the font's default features; a text longer than
  // kMaxShapedTextBytes is shaped in pieces cut where no glyph changes.
  // Nothing when the shaper could not make a face of the font's bytes, the
  // text is too long for it (over 2^31 - 1 bytes), or it holds an unshapable
  // run of combining marks (has_unshapable_mark_run).
  std::optional<ShapedText> shape_run(const RegisteredFont& font, std::string_view text) const;
  // What measuring and shaping handed to the shaper so far.
  ShapingCounts shaping_counts() const;
  // The glyph id of a Unicode scalar value, as cmap_glyph_index gives it with
  // the font's select_unicode_cmap choice; nothing when the font has no glyph
  // for it.
  std::optional<std::uint16_t> glyph_index(const RegisteredFont& font, char32_t c) const;

 private:
  std::optional<std::size_t> index_of(std::string_view name) const;
  const detail::FontRuntime* runtime_of(const RegisteredFont& font) const;
  bool covers(std::size_t font_index, char32_t c) const;
  // The registered font that draws a character a standard font cannot.
  std::optional<std::size_t> stand_in_font(char32_t c) const;
  void add_font(const FontFace& face, FontData data, std::string_view fallback,
                std::string source_identifier, FontSourceKind kind);

  std::vector<RegisteredFont> fonts_;
  // Per font: its style, and its character map and shaping face, made on
  // first use. Same length as fonts_.
  std::vector<std::unique_ptr<detail::FontRuntime>> runtime_;
  std::unordered_map<std::string, std::size_t> by_key_;
  // Font indices in the order stand_in_font tries them: plain faces before
  // bold or italic ones, then the wider coverage first, then registration
  // order (so that a family's regular face, not its light or math face,
  // stands in).
  struct StandIn {
    bool styled = false;
    std::uint64_t covered = 0;  // characters with a glyph
    std::size_t index = 0;
  };
  std::vector<StandIn> stand_in_order_;
  std::unique_ptr<detail::GuardedWidthCache> width_cache_;
  std::unique_ptr<detail::ShapingCounters> shaping_counters_;
  bool unicode_metrics_ = true;
};

}  // namespace qv::font
