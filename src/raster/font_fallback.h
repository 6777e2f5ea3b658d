#pragma once
// System fonts for raster text: a font name that the engine's registry lacks
// (or whose registered font cannot draw a text) is split into families, each
// family is mapped to candidate font file names, and the font folders are
// searched for the first file that parses as a font. Results, found or not,
// are kept in one process-wide cache that is never emptied.
//
// The font folders are "C:\Windows\Fonts", %WINDIR%\Fonts and the entries of
// QUIREVANE_FONT_DIR (a Windows search path: ";" separates, double quotes
// group); then the folders of the fonts an engine registered, when the
// caller names them; then, off Windows, the platform's font folders, each
// walked to a bounded depth. The environment is read at every search.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "raster/font_names.h"

namespace qv::font {
class FontRegistry;
}

namespace qv::raster {

using FontBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

struct SystemFontMatch {
  std::filesystem::path font_path;
  std::vector<std::string> candidate_file_names;
  FontBytes font_bytes;
};

struct SystemFontFallbackReport {
  std::string matched_family;
  std::filesystem::path resolved_path;
  std::string resolved_file_name;
  std::vector<std::string> candidate_file_names;
  friend bool operator==(const SystemFontFallbackReport&, const SystemFontFallbackReport&) = default;
};

// Family key -> the search result (nothing: searched, not found). The lock
// is held for one lookup or one store, never while files are read. A search
// that named engine folders is kept under the key and those folders; past
// kMaxFallbackCacheEntries nothing more is stored (the search is then made
// again), so engines made with ever new font folders cannot grow the cache
// without end.
inline constexpr std::size_t kMaxFallbackCacheEntries = 4096;

class FallbackCache {
 public:
  // Nothing when the key was never searched; a present empty match when it
  // was searched and not found.
  std::optional<std::optional<SystemFontMatch>> lookup(const std::string& key) const;
  void store(const std::string& key, std::optional<SystemFontMatch> match);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::optional<SystemFontMatch>> entries_;
};

// The process-wide cache, created on first use; shared with the
// font-resolution trace.
FallbackCache& process_fallback_cache();

// The font name split at ",", each piece trimmed of white space and quotes,
// "sans-serif" appended unless some family already has that key.
std::vector<std::string> fallback_family_candidates(std::string_view font_name);

// Appends the file names of the four lists in the order the style asks for,
// skipping empty names and names already present (ASCII case ignored).
void push_style_candidates(std::vector<std::string>& list, FontStyle style,
                           const std::vector<std::string_view>& regular,
                           const std::vector<std::string_view>& bold,
                           const std::vector<std::string_view>& italic,
                           const std::vector<std::string_view>& bold_italic);

// The candidate file names of one family. A family outside the table whose
// file stem holds "/", "\", NUL or ".." has none: a font name never reaches
// outside the font folders.
std::vector<std::string> fallback_candidate_file_names(std::string_view family);

// The fixed and QUIREVANE_FONT_DIR folders in search order, built from the
// environment now. Searched flat, like the engine's folders.
std::vector<std::filesystem::path> fallback_search_directories();

// The platform's font folders, built from the environment now: on Linux
// $XDG_DATA_HOME/fonts (~/.local/share/fonts), ~/.fonts and "fonts" under
// each entry of $XDG_DATA_DIRS (/usr/local/share:/usr/share); on macOS
// ~/Library/Fonts, /Library/Fonts, /System/Library/Fonts; none on Windows.
std::vector<std::filesystem::path> platform_font_directories();

// Bounds of the walk of one platform folder: levels below it, folders
// entered, and ".ttf" files kept besides the file names of the family
// groups (which are always kept, however many other entries a folder
// holds). Each folder is walked once per process (a second process-wide
// cache, of the ".ttf" files found by name), so later searches see the
// folder as it was then.
inline constexpr int kMaxFontWalkDepth = 4;
inline constexpr std::size_t kMaxFontWalkDirectories = 100000;
inline constexpr std::size_t kMaxIndexedFontFiles = 100000;

// The folders holding the files and directory entries the registry was
// filled from, in registration order, each once. Fonts given as bytes have
// no folder.
std::vector<std::filesystem::path> registered_font_directories(const font::FontRegistry& registry);

// Entries of a Windows search path: ";" separates, a double-quoted stretch
// may hold ";" (its quotes are removed), empty entries are skipped.
std::vector<std::string> split_windows_search_path(std::string_view value);

// The first candidate file, folder by folder, that is a readable regular
// file and parses as a font (face 0). Uncached. Within a walked platform
// folder, entries are visited in name order and file names compare without
// regard to ASCII case; links are not followed out of the folder.
std::optional<SystemFontMatch> find_system_fallback_font(
    std::string_view family, const std::vector<std::filesystem::path>& engine_dirs = {});

SystemFontFallbackReport build_fallback_report(std::string_view family, const SystemFontMatch& match);

// Shared bytes of the system font that raster text would use for the name.
FontBytes raster_fallback_face(std::string_view font_name, FallbackCache& cache = process_fallback_cache());
FontBytes raster_fallback_face(std::string_view font_name, const std::vector<std::filesystem::path>& engine_dirs,
                               FallbackCache& cache = process_fallback_cache());

// What the font-resolution trace shows for the same lookup.
std::optional<SystemFontFallbackReport> raster_font_fallback_report(
    std::string_view font_name, FallbackCache& cache = process_fallback_cache());
std::optional<SystemFontFallbackReport> raster_font_fallback_report(
    std::string_view font_name, const std::vector<std::filesystem::path>& engine_dirs,
    FallbackCache& cache = process_fallback_cache());

}  // namespace qv::raster
