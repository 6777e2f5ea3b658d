#pragma once
// The engine's fonts by name: registration from directories, files and
// bytes, lookup by name key, text measurement with a bounded width cache,
// fallback runs, the glyph report and the font-resolution record.
//
// A registry is filled on one thread and then only read; measuring, shaping
// and glyph lookups may run on any number of threads at once (the width
// cache locks inside, per shard). Registering a file reads its table
// directory and the tables that give its names, style and character
// coverage; its bytes are read whole, into a buffer of the registry's own,
// when first needed (measuring, shaping, embedding, drawing), and its
// metrics, character map and shaping face are made then. A font file
// changed, cut short or removed before that is refused then (the font has
// no bytes, and FontData::unavailable says why); changed after it, it
// changes nothing: the registry keeps drawing with the bytes it read.
// Registries of the process share the bytes of a file registered unchanged.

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

namespace detail {
class FontFile;
class FontRuntime;
}

// The bytes of a registered font: a buffer of its own (bytes handed to the
// registry, a face taken out of a collection), or a font file registered by
// path, read whole on first use (detail/font_file.h). Copies share the
// bytes; once there, they never change. A file that changed since it was
// registered gives no bytes (empty), and unavailable() says why.
class FontData {
 public:
  FontData() = default;
  explicit FontData(std::vector<std::uint8_t> bytes);
  // Bytes that stay valid while `owner` lives.
  FontData(std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes)
      : owner_(std::move(owner)), bytes_(bytes) {}
  explicit FontData(std::shared_ptr<const detail::FontFile> file) : file_(std::move(file)) {}

  // Reads a file registered by path on the first call.
  std::span<const std::uint8_t> bytes() const { return file_ ? file_bytes() : bytes_; }
  const std::uint8_t* data() const { return bytes().data(); }
  std::size_t size() const { return bytes().size(); }
  bool empty() const { return bytes().empty(); }
  const std::uint8_t* begin() const { return bytes().data(); }
  const std::uint8_t* end() const { return bytes().data() + bytes().size(); }
  operator std::span<const std::uint8_t>() const { return bytes(); }
  // Why a file registered by path gave no bytes; nothing otherwise.
  std::optional<std::string> unavailable() const;
  // Whether the bytes have been read (always, but for a file registered by
  // path before its first use).
  bool is_read() const;

  friend bool operator==(const FontData& a, std::span<const std::uint8_t> b) {
    const auto bytes = a.bytes();
    return std::equal(bytes.begin(), bytes.end(), b.begin(), b.end());
  }
  friend bool operator==(const FontData& a, const FontData& b) { return a == b.bytes(); }
  friend bool operator==(const FontData& a, const std::vector<std::uint8_t>& b) {
    return a == std::span<const std::uint8_t>(b);
  }

 private:
  std::span<const std::uint8_t> file_bytes() const;
  std::shared_ptr<const void> owner_;
  std::span<const std::uint8_t> bytes_;
  std::shared_ptr<const detail::FontFile> file_;
};

struct RegisteredFont {
  std::string name;  // the primary name
  FontData data;     // the whole font file (one face of a collection), embedded unchanged
  std::string source_identifier;  // the path as text, or the registration name
  FontSourceKind source_kind = FontSourceKind::File;
  bool is_cff = false;
  // What the registry makes of the bytes on first use; set by the registry.
  std::shared_ptr<const detail::FontRuntime> runtime;

  // Made from the bytes on the first call (from any thread; later calls
  // wait for it), with the character map and the shaping face. All zero,
  // and metrics_known() false, when the bytes were refused or do not parse.
  const FontMetrics& metrics() const;
  bool metrics_known() const;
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

// How well a face's weight answers an asked weight, as CSS font matching
// orders them (smaller is better): the exact weight; below 400 the nearest
// lighter, then the nearest heavier; for 400 and 500 the other of the two,
// then lighter, then heavier; above 500 the nearest heavier, then lighter.
int weight_match_rank(std::uint16_t asked, std::uint16_t face);

// One run of text drawn in one font.
struct FallbackRun {
  std::string text;
  std::shared_ptr<const std::string> font;  // the name exactly as the caller gave it
};

// One run of a text in one font, as a piece of that text.
struct FallbackSpan {
  std::size_t offset = 0;
  std::size_t length = 0;
  // The chain's name or the registered stand-in face's primary name; lives
  // as long as the chain and the registry.
  const std::shared_ptr<const std::string>* font = nullptr;
};

// A candidate list resolved against one registry once (per text style), so
// that cutting and measuring its texts asks no name again: the names as
// given, primary first, and the registered face each one means.
struct FontChain {
  std::vector<std::shared_ptr<const std::string>> names;
  std::vector<std::optional<std::size_t>> faces;  // same length as names
  // The primary is a standard font the registry does not hold: it draws
  // what its WinAnsi strings carry.
  bool standard_primary = false;
  // Some fallback is a registered font.
  bool registered_fallbacks = false;
  // The registered primary has every printable ASCII character.
  bool primary_has_ascii = false;
  // The weight and slant stand-in faces are taken in where their family
  // has them.
  std::uint16_t weight = 400;
  bool italic = false;
};

struct GlyphReportEntry {
  std::uint32_t codepoint = 0;
  char32_t character = 0;
  std::vector<std::string> fonts_tried;  // registered candidates, primary first
  std::uint64_t count = 0;               // occurrences without a glyph in the list, saturating
  // Kept for the report's shape: an entry is a character no face drew, so
  // this stays empty (the font-resolution trace names stand-in faces).
  std::optional<std::string> drawn_with;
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
struct FaceDescription;
struct ParserLibrary;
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
  // other font that is not registered or whose file was refused at first
  // use. Widths of registered fonts are cached. Never fails.
  canvas::Pt measure_text(std::string_view font_name, canvas::Pt size, std::string_view text) const;
  // The cached width of a key, if the cache holds it.
  std::optional<canvas::Pt> cached_width(const WidthCacheKeyView& key) const;

  // The candidates resolved once, for split_runs, measure_with_fallback and
  // glyph_report on many texts.
  FontChain make_chain(std::shared_ptr<const std::string> primary,
                       std::span<const std::shared_ptr<const std::string>> fallbacks, std::uint16_t weight = 400,
                       bool italic = false) const;
  // Whether every character of the text goes to the chain's primary, so that
  // it is one run without cutting. Asks no name; allocates nothing.
  bool primary_draws_all(const FontChain& chain, std::string_view text) const;
  // The text cut into runs of one font each, appended to `out` (which the
  // caller may reuse). A character goes to:
  //  1. the first registered candidate (primary, then fallbacks) that has it;
  //  2. else a standard primary when its WinAnsi strings carry it;
  //  3. else the first registered face, in stand-in order, that has it, in
  //     the chain's weight and slant where that face's family has a face of
  //     them that has it. Stand-in order: plain faces before bold or italic
  //     ones, then the wider character map first, then registration order;
  //  4. else the primary (the character is missing).
  void split_runs(const FontChain& chain, std::string_view text, std::vector<FallbackSpan>& out) const;
  // The same with the names given as text (each looked up per call), the
  // runs holding copies of their text.
  std::vector<FallbackRun> split_fallback_runs(std::string_view primary,
                                               std::span<const std::string> fallbacks,
                                               std::string_view text) const;
  // The sum of the measured widths of the fallback runs.
  canvas::Pt measure_with_fallback(const FontChain& chain, canvas::Pt size, std::string_view text) const;
  canvas::Pt measure_with_fallback(std::string_view primary, std::span<const std::string> fallbacks,
                                   canvas::Pt size, std::string_view text) const;
  // Adds the non-ASCII characters that no face draws: neither a registered
  // candidate (a standard primary covers what WinAnsi carries) nor the
  // stand-in face choose_font would take. Records nothing when the registry
  // is empty.
  void glyph_report(const FontChain& chain, std::string_view text, GlyphReport& report) const;
  void glyph_report(std::string_view primary, std::span<const std::string> fallbacks,
                    std::string_view text, GlyphReport& report) const;

  // The face of a family that CSS font matching picks for a weight and a
  // slant: among the faces whose typographic family (name id 16, else 1) is
  // `family` and whose width is nearest normal, those of the asked slant
  // (else the others), and among them the weight as CSS Fonts 4 section
  // 5.2 orders them: the exact weight; below 400 the nearest lighter, then
  // the nearest heavier; for 400 and 500 the other of the two, then lighter,
  // then heavier; above 500 the nearest heavier, then lighter. Nothing when
  // no face has that family.
  std::optional<std::size_t> match_family_face(std::string_view family, std::uint16_t weight, bool italic) const;
  // The weight (OS/2 usWeightClass, 1 to 1000) and slant of a font.
  std::uint16_t font_weight(std::size_t index) const;
  bool font_italic(std::size_t index) const;

  // For profiles that embed every font: each of the twelve standard text
  // face names (Helvetica-Bold, Times-Italic, ...) that no font claimed
  // comes to mean a registered face of its class, in its weight and slant
  // by match_family_face, from the first family of
  // standard_stand_in_families that is registered. Call once, after the
  // last registration. Returns how many names were given a face.
  std::size_t use_registered_standard_faces();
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
  // The registered face that draws a character no candidate has.
  std::optional<std::size_t> stand_in_font(char32_t c, std::uint16_t weight, bool italic) const;
  // The chain's name (or stand-in face name) a character goes to.
  const std::shared_ptr<const std::string>* choose_font(const FontChain& chain, char32_t c) const;
  // register_file opening any parser face it needs on `*library`, made
  // there when first needed (one instance for a whole folder).
  // The path is the file system's own text.
  std::optional<std::string> register_file_with(const std::string& path, FontSourceKind kind,
                                                std::shared_ptr<detail::ParserLibrary>* library);
  void add_font(const FontFace& face, FontData data, std::string_view fallback,
                std::string source_identifier, FontSourceKind kind);
  void add_described(const detail::FaceDescription& d, FontData data, std::string source_identifier,
                     FontSourceKind kind);

  std::vector<RegisteredFont> fonts_;
  // Per font: its style, and its character map and shaping face, made on
  // first use. Same length as fonts_.
  std::vector<std::shared_ptr<const detail::FontRuntime>> runtime_;
  // Per font: its primary name, shared by the runs it draws.
  std::vector<std::shared_ptr<const std::string>> shared_names_;
  // Per font: its typographic family key, weight, slant and width class.
  struct FaceStyle {
    std::string family_key;
    std::uint16_t weight = 400;
    bool italic = false;
    std::uint16_t width = 5;
  };
  std::vector<FaceStyle> face_styles_;
  // Typographic family key to its faces, in registration order.
  std::unordered_map<std::string, std::vector<std::size_t>> by_family_;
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
