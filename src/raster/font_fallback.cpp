/*
 * Turns a font name into the bytes of an installed font, or into a report of which file was
 * chosen. Both go through resolve, which splits the name into families and takes each in turn: the
 * cache first, then a disk search whose result is stored, found or not. A search builds a list of
 * candidate file names, tries them directly in the flat folders, and only then looks them up in an
 * index of the platform folders. Two process-wide stores, the fallback cache and the folder
 * indexes, each have their own mutex, and neither is held while the disk is read.
 */
#include "raster/font_fallback.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <set>
#include <system_error>

#include "assets/resolution.h"
#include "font/font_face.h"
#include "font/font_registry.h"
#include "util/ascii.h"
#include "util/utf8.h"

namespace qv::raster {
namespace {

using Names = std::vector<std::string_view>;

// One table row. A family matches when its normalized key equals one of the keys exactly; each
// list runs from the preferred file to the last resort. The views point at string literals, so
// they stay valid for the whole process.
struct FamilyGroup {
  std::vector<std::string_view> keys;
  Names regular, bold, italic, bold_italic;
};

// The first group that holds the key wins. Every name here must end in ".ttf" in some ASCII case,
// because the folder walk keeps nothing else. A name added here also becomes exempt from the
// walk's cap on other files, through is_group_file_name.
const std::vector<FamilyGroup>& family_groups() {
  static const std::vector<FamilyGroup> groups{
      {{"serif", "times"},
       {"times.ttf", "timesnewroman.ttf", "LiberationSerif-Regular.ttf"},
       {"timesbd.ttf", "timesnewromanbold.ttf", "LiberationSerif-Bold.ttf"},
       {"timesi.ttf", "timesnewromanitalic.ttf", "LiberationSerif-Italic.ttf"},
       {"timesbi.ttf", "timesnewromanbolditalic.ttf", "LiberationSerif-BoldItalic.ttf"}},
      {{"arial", "helvetica"},
       {"arial.ttf", "LiberationSans-Regular.ttf"},
       {"arialbd.ttf", "LiberationSans-Bold.ttf", "arial.ttf"},
       {"ariali.ttf", "LiberationSans-Italic.ttf", "arial.ttf"},
       {"arialbi.ttf", "LiberationSans-BoldItalic.ttf", "arial.ttf"}},
      {{"arial narrow"},
       {"arialn.ttf", "arial.ttf", "LiberationSans-Regular.ttf"},
       {"arialnb.ttf", "arialbd.ttf", "arialn.ttf", "LiberationSans-Bold.ttf"},
       {"arialni.ttf", "ariali.ttf", "arialn.ttf", "LiberationSans-Italic.ttf"},
       {"arialnbi.ttf", "arialbi.ttf", "arialnb.ttf", "LiberationSans-BoldItalic.ttf"}},
      {{"courier"},
       {"cour.ttf", "consola.ttf", "LiberationMono-Regular.ttf"},
       {"courbd.ttf", "consolab.ttf", "LiberationMono-Bold.ttf"},
       {"couri.ttf", "consolai.ttf", "LiberationMono-Italic.ttf"},
       {"courbi.ttf", "consolaz.ttf", "LiberationMono-BoldItalic.ttf"}},
      {{"monospace", "ui-monospace"},
       {"consola.ttf", "cour.ttf", "LiberationMono-Regular.ttf"},
       {"consolab.ttf", "courbd.ttf", "LiberationMono-Bold.ttf"},
       {"consolai.ttf", "couri.ttf", "LiberationMono-Italic.ttf"},
       {"consolaz.ttf", "courbi.ttf", "LiberationMono-BoldItalic.ttf"}},
      {{"system-ui", "sans-serif", "ui-sans-serif"},
       {"segoeui.ttf", "arial.ttf", "NotoSans-Regular.ttf", "LiberationSans-Regular.ttf"},
       {"segoeuib.ttf", "arialbd.ttf", "NotoSans-Bold.ttf", "LiberationSans-Bold.ttf"},
       {"segoeuii.ttf", "ariali.ttf", "NotoSans-Italic.ttf", "LiberationSans-Italic.ttf"},
       {"segoeuiz.ttf", "arialbi.ttf", "NotoSans-BoldItalic.ttf", "LiberationSans-BoldItalic.ttf"}},
      {{"segoe ui"}, {"segoeui.ttf"}, {"segoeuib.ttf"}, {"segoeuii.ttf"}, {"segoeuiz.ttf"}},
      {{"roboto"},
       {"Roboto-Regular.ttf", "arial.ttf"},
       {"Roboto-Bold.ttf", "arialbd.ttf", "arial.ttf"},
       {"Roboto-Italic.ttf", "ariali.ttf", "arial.ttf"},
       {"Roboto-BoldItalic.ttf", "arialbi.ttf", "arial.ttf"}},
      {{"noto sans"},
       {"NotoSans-Regular.ttf", "arial.ttf"},
       {"NotoSans-Bold.ttf", "arialbd.ttf", "arial.ttf"},
       {"NotoSans-Italic.ttf", "ariali.ttf", "arial.ttf"},
       {"NotoSans-BoldItalic.ttf", "arialbi.ttf", "arial.ttf"}},
      {{"liberation sans"},
       {"LiberationSans-Regular.ttf", "arial.ttf"},
       {"LiberationSans-Bold.ttf", "arialbd.ttf", "arial.ttf"},
       {"LiberationSans-Italic.ttf", "ariali.ttf", "arial.ttf"},
       {"LiberationSans-BoldItalic.ttf", "arialbi.ttf", "arial.ttf"}},
      {{"liberation serif"},
       {"LiberationSerif-Regular.ttf", "times.ttf"},
       {"LiberationSerif-Bold.ttf", "timesbd.ttf", "times.ttf"},
       {"LiberationSerif-Italic.ttf", "timesi.ttf", "times.ttf"},
       {"LiberationSerif-BoldItalic.ttf", "timesbi.ttf", "times.ttf"}},
      {{"liberation mono"},
       {"LiberationMono-Regular.ttf", "consola.ttf"},
       {"LiberationMono-Bold.ttf", "consolab.ttf", "consola.ttf"},
       {"LiberationMono-Italic.ttf", "consolai.ttf", "consola.ttf"},
       {"LiberationMono-BoldItalic.ttf", "consolaz.ttf", "consola.ttf"}},
      {{"century schoolbook", "new century schoolbook"},
       {"SCHLBK.TTF", "times.ttf", "LiberationSerif-Regular.ttf"},
       {"SCHLBKB.TTF", "timesbd.ttf", "LiberationSerif-Bold.ttf"},
       {"SCHLBKI.TTF", "timesi.ttf", "LiberationSerif-Italic.ttf"},
       {"SCHLBKBI.TTF", "timesbi.ttf", "LiberationSerif-BoldItalic.ttf"}},
  };
  return groups;
}


// Removes every leading and trailing copy of c, each end on its own, so an unpaired quote goes
// too.
std::string_view strip_char(std::string_view s, char c) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

// The environment value when it is set and valid UTF-8.
std::optional<std::string> unicode_env(const char* name) {
  // The text is copied at once, since a later change to the environment may invalidate the pointer
  // getenv returned.
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  std::string value(v);
  // A value that is not valid UTF-8 counts as unset, while an empty value is returned as present;
  // callers for whom empty means unset must test for it.
  if (!util::is_valid_utf8(value)) return std::nullopt;
  return value;
}

// The outer optional of the result is always filled here: an empty inner one means the family has
// no font. Two threads that miss on the same key may both search, and the later store then
// replaces the earlier one.
std::optional<std::optional<SystemFontMatch>> cached_or_searched(const std::string& key,
                                                                 std::string_view family,
                                                                 const std::vector<std::filesystem::path>& engine_dirs,
                                                                 FallbackCache& cache) {
  // This tests only the outer optional, so a remembered "not found" also returns here and spares
  // the disk search.
  if (auto hit = cache.lookup(key)) return hit;
  std::optional<SystemFontMatch> found = find_system_fallback_font(family, engine_dirs);
  cache.store(key, found);
  return found;
}

// The cache key: the family key, and the engine folders when there are any
// (a unit separator cannot stand in a family key that matched a file).
std::string cache_key(std::string key, const std::vector<std::filesystem::path>& engine_dirs) {
  // Folder order is part of the key because it decides which file wins. The key "arial" with
  // folders /a and /b gives "arial", "/a" and "/b" joined by the separator, and /b before /a is a
  // different entry.
  for (const std::filesystem::path& dir : engine_dirs) {
    key.push_back('\x1f');
    key += dir.string();
  }
  return key;
}

// The family of the name that reaches a match, and the match.
std::optional<std::pair<std::string, SystemFontMatch>> resolve(std::string_view font_name,
                                                               const std::vector<std::filesystem::path>& engine_dirs,
                                                               FallbackCache& cache) {
  // Families are tried in the order they were written, so a later one is searched only when the
  // earlier ones have no font.
  for (const std::string& family : fallback_family_candidates(font_name)) {
    const std::string key = fallback_family_key(family);
    if (key.empty()) continue;
    const auto result = cached_or_searched(cache_key(key, engine_dirs), family, engine_dirs, cache);
    // The outer test asks whether there is a result, the inner one whether it holds a font. The
    // match is copied out, but its font bytes stay shared with the cache.
    if (result && *result) return std::pair{family, **result};
  }
  return std::nullopt;
}

// The whole file when it is a regular file of bounded size that parses as
// a font (face 0).
FontBytes read_font_file(const std::filesystem::path& path) {
  const std::string text = path.string();
  // The bounded reader of image sources: regular files only, size capped,
  // so a device or a huge file under a font's name is not read.
  assets::AssetResolution read = assets::resolve_file_source(text, text, "local_path");
  if (!read.success) return nullptr;
  // The bytes are const and reference counted, so the cache and any number of callers can hold one
  // buffer without copying it.
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(read.bytes));
  // Parsing serves only as a test and its result is dropped. A null return lets the search go on
  // to the next candidate.
  if (!font::FontFace::parse(*bytes)) return nullptr;
  return bytes;
}

// Only the bytes A to Z change, whatever the locale, so multi-byte UTF-8 sequences pass through
// intact.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Compares whole path components, so /fonts2/a.ttf is not inside /fonts although the text begins
// alike; a path equal to root counts as inside. The test is purely textual, so both paths must be
// canonical already.
bool inside(const std::filesystem::path& path, const std::filesystem::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

using FontIndex = std::map<std::string, std::vector<std::filesystem::path>>;

// Whether a lower-cased ".ttf" name is one a family group asks for.
bool is_group_file_name(std::string_view lower) {
  // Built once, on first use, from all four lists of each group and lower-cased, so "SCHLBK.TTF"
  // is stored as "schlbk.ttf". The transparent comparator lets a string_view be looked up without
  // making a string.
  static const std::set<std::string, std::less<>> names = [] {
    std::set<std::string, std::less<>> out;
    for (const FamilyGroup& g : family_groups()) {
      for (const Names* list : {&g.regular, &g.bold, &g.italic, &g.bold_italic}) {
        for (std::string_view n : *list) out.insert(ascii_lower(n));
      }
    }
    return out;
  }();
  return names.contains(lower);
}

// The ".ttf" files under `root` (every candidate name ends so), by
// lower-cased name, each list in walk order. Entries are visited in name
// order so the result never depends on the order the file system lists
// them; linked directories are not entered and linked files count only when
// they resolve inside the root. Only what the index keeps is counted: any
// number of other entries is passed over, the names the family groups ask
// for are always kept, and other font files up to kMaxIndexedFontFiles, so
// no budget can be spent before the files a search looks for.
FontIndex walk_font_folder(const std::filesystem::path& root) {
  FontIndex found;
  std::error_code ec;
  // The canonical root serves only to judge links. The walk starts from root as given, so indexed
  // paths keep that spelling. A root that is missing or is not a directory gives an empty index.
  const std::filesystem::path real_root = std::filesystem::canonical(root, ec);
  if (ec || !std::filesystem::is_directory(real_root, ec)) return found;
  std::size_t other_files = 0;
  std::size_t directories = 0;
  struct Pending {
    std::filesystem::path dir;
    int depth;
  };
  std::vector<Pending> stack{{root, 0}};
  while (!stack.empty() && directories < kMaxFontWalkDirectories) {
    const Pending here = std::move(stack.back());
    stack.pop_back();
    // Counted before the folder is opened, so folders that cannot be read use up the limit as
    // well.
    ++directories;
    std::vector<std::filesystem::path> subdirs;
    std::vector<std::pair<std::string, std::filesystem::path>> files;
    std::filesystem::directory_iterator it(here.dir, std::filesystem::directory_options::skip_permission_denied, ec);
    if (ec) continue;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const std::filesystem::directory_entry& entry = *it;
      // This must come before the directory test, because is_directory follows links. Linked
      // folders are therefore never pushed, which also keeps link cycles out of the walk.
      const bool link = entry.is_symlink(ec);
      if (ec) {
        ec.clear();
        continue;
      }
      if (!link && entry.is_directory(ec) && !ec) {
        // The root has depth 0, so with a limit of 4 the folders at depths 0 to 3 are read. At
        // depth 3 the test is 4 < 4 and nothing deeper is pushed.
        if (here.depth + 1 < kMaxFontWalkDepth) subdirs.push_back(entry.path());
        continue;
      }
      ec.clear();
      std::string name = ascii_lower(entry.path().filename().string());
      if (!name.ends_with(".ttf")) continue;
      if (link) {
        // The fully resolved target is checked, so a chain of links or a ".." in a link cannot
        // lead out of the root. What gets indexed is still the path of the link itself.
        const std::filesystem::path target = std::filesystem::canonical(entry.path(), ec);
        if (ec || !inside(target, real_root)) {
          ec.clear();
          continue;
        }
      }
      files.emplace_back(std::move(name), entry.path());
    }
    ec.clear();
    // Sorts by the name as spelled on disk, not the lower-cased one, so "Arial.ttf" and
    // "arial.ttf" in one folder also have a fixed order.
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.second.filename() < b.second.filename(); });
    for (auto& [name, path] : files) {
      if (!is_group_file_name(name)) {
        // Past the cap the loop goes on rather than stopping, since names from the family groups
        // may still follow. The count runs over the whole walk, not per folder.
        if (other_files >= kMaxIndexedFontFiles) continue;
        ++other_files;
      }
      found[std::move(name)].push_back(std::move(path));
    }
    std::sort(subdirs.begin(), subdirs.end(),
              [](const auto& a, const auto& b) { return a.filename() < b.filename(); });
    // Depth first, in name order: the stack takes the last name first.
    for (auto d = subdirs.rbegin(); d != subdirs.rend(); ++d) stack.push_back({*d, here.depth + 1});
  }
  return found;
}

// The walk of each platform folder, made once per process: a search for
// every new family name must not walk the font folders again. Like the
// fallback cache, never refreshed; at most kMaxIndexedFolders folders are
// kept (the list is built from a few environment variables).
constexpr std::size_t kMaxIndexedFolders = 64;

// Folders are told apart by the path as given, so two spellings of one folder get separate
// indexes. Shared ownership lets a caller go on using its index without the lock.
std::shared_ptr<const FontIndex> font_folder_index(const std::filesystem::path& root) {
  static std::mutex mutex;
  static std::map<std::filesystem::path, std::shared_ptr<const FontIndex>> folders;
  {
    const std::lock_guard lock(mutex);
    if (const auto it = folders.find(root); it != folders.end()) return it->second;
  }
  // The walk runs unlocked, so that a slow folder does not hold up searches of others. Two threads
  // may then walk the same root; emplace keeps the first index stored, and the other thread still
  // returns its own.
  auto index = std::make_shared<const FontIndex>(walk_font_folder(root));
  const std::lock_guard lock(mutex);
  // When the map is full the index is returned but not kept, so a search in that folder walks it
  // again next time.
  if (folders.size() < kMaxIndexedFolders) folders.emplace(root, index);
  return index;
}

}  // namespace

// Returns a copy made under the lock, so later stores cannot disturb it; the font bytes inside are
// shared, not duplicated.
std::optional<std::optional<SystemFontMatch>> FallbackCache::lookup(const std::string& key) const {
  const std::lock_guard lock(mutex_);
  const auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void FallbackCache::store(const std::string& key, std::optional<SystemFontMatch> match) {
  const std::lock_guard lock(mutex_);
  // The limit stops only new keys. A key already present can still be overwritten when the cache
  // is full.
  if (entries_.size() >= kMaxFallbackCacheEntries && entries_.find(key) == entries_.end()) return;
  entries_.insert_or_assign(key, std::move(match));
}

FallbackCache& process_fallback_cache() {
  // A function-local static is initialised exactly once even when several threads arrive together.
  static FallbackCache cache;
  return cache;
}

// For the name "Open Sans", 'Roboto' with its quotes, the pieces become Open Sans and Roboto, and
// sans-serif follows as the last resort. Quotes do not protect a comma: the split comes before
// they are removed.
std::vector<std::string> fallback_family_candidates(std::string_view font_name) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= font_name.size()) {
    const std::size_t comma = font_name.find(',', start);
    const std::size_t end = comma == std::string_view::npos ? font_name.size() : comma;
    std::string_view piece = font_name.substr(start, end - start);
    // White space goes first so that the quotes stand at the ends, and again after them for spaces
    // inside the quotes. Double quotes are stripped before single ones, so double quotes nested
    // within single ones remain.
    piece = util::trim_unicode_white_space(piece);
    piece = strip_char(piece, '"');
    piece = strip_char(piece, '\'');
    piece = util::trim_unicode_white_space(piece);
    if (!piece.empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // Reached when the name holds nothing but separators, quotes and white space; the list then
  // starts with the trimmed name as a whole.
  if (out.empty()) out.emplace_back(util::trim_unicode_white_space(font_name));
  bool has_sans = false;
  // Compares keys rather than spelling, so a family written differently but with the same key also
  // prevents a second sans-serif.
  for (const std::string& f : out) has_sans = has_sans || fallback_family_key(f) == "sans-serif";
  if (!has_sans) out.emplace_back("sans-serif");
  return out;
}

// All four lists are appended whatever the style, so a family that lacks the wanted face still
// offers its others. For Arial in style 1 the list begins arialbd.ttf, LiberationSans-Bold.ttf,
// arial.ttf; the regular list then adds only LiberationSans-Regular.ttf, because arial.ttf is
// already there.
void push_style_candidates(std::vector<std::string>& list, FontStyle style, const Names& regular,
                           const Names& bold, const Names& italic, const Names& bold_italic) {
  // Style 1 is bold, 2 italic and 3 both; any other value keeps this order, regular first.
  std::array<const Names*, 4> order{&regular, &bold, &italic, &bold_italic};
  switch (style) {
    case 1: order = {&bold, &regular, &bold_italic, &italic}; break;
    case 2: order = {&italic, &regular, &bold_italic, &bold}; break;
    case 3: order = {&bold_italic, &bold, &italic, &regular}; break;
    default: break;
  }
  for (const Names* names : order) {
    for (std::string_view name : *names) {
      if (name.empty()) continue;
      bool present = false;
      // Names that were in the list before the call count as present too, and the first occurrence
      // keeps its place.
      for (const std::string& have : list) present = present || util::ascii_iequals(have, name);
      if (!present) list.emplace_back(name);
    }
  }
}

std::vector<std::string> fallback_candidate_file_names(std::string_view family) {
  const FamilyKey normalized = normalize_font_family_name(family);
  std::vector<std::string> out;
  for (const FamilyGroup& group : family_groups()) {
    for (std::string_view key : group.keys) {
      if (key == normalized.key) {
        push_style_candidates(out, normalized.style, group.regular, group.bold, group.italic,
                              group.bold_italic);
        return out;
      }
    }
  }
  // A family outside the table has its file name guessed from its key without the spaces: "open
  // sans" in style 1 gives opensansBold.ttf, opensans-Bold.ttf, opensans.ttf.
  std::string stem;
  for (char c : normalized.key) {
    if (c != ' ') stem.push_back(c);
  }
  // With no candidates the search ends before it reads the environment or any folder.
  if (stem.empty()) return out;
  // The stem comes from the caller's text and is later joined to a folder. Joining an absolute
  // path would discard the folder, and ".." could climb out of it, so these names are refused
  // here.
  if (stem.find('/') != std::string::npos || stem.find('\\') != std::string::npos ||
      stem.find('\0') != std::string::npos || stem.find("..") != std::string::npos) {
    return out;
  }
  // The plain file comes last in each styled list, so the regular face is used when no styled file
  // is found.
  switch (normalized.style) {
    case 1: out = {stem + "Bold.ttf", stem + "-Bold.ttf", stem + ".ttf"}; break;
    case 2: out = {stem + "Italic.ttf", stem + "-Italic.ttf", stem + ".ttf"}; break;
    case 3:
      out = {stem + "BoldItalic.ttf", stem + "-BoldItalic.ttf", stem + "BoldOblique.ttf",
             stem + "-BoldOblique.ttf", stem + ".ttf"};
      break;
    default: out = {stem + ".ttf"}; break;
  }
  return out;
}

// The value C:\a;"D:\x;y";;E:\z gives C:\a, D:\x;y and E:\z. A quote that is never closed runs to
// the end of the value, taking any ";" with it.
std::vector<std::string> split_windows_search_path(std::string_view value) {
  std::vector<std::string> out;
  std::string current;
  bool quoted = false;
  for (char c : value) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      if (!current.empty()) out.push_back(std::move(current));
      // A moved-from string has unspecified contents, so it must be cleared before the next entry
      // is gathered.
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

std::vector<std::filesystem::path> platform_font_directories() {
  std::vector<std::filesystem::path> dirs;
#if defined(_WIN32)
  return dirs;
#else
  const std::optional<std::string> home = unicode_env("HOME");
  const bool has_home = home && !home->empty();
#if defined(__APPLE__)
  if (has_home) dirs.push_back(std::filesystem::path(*home) / "Library" / "Fonts");
  dirs.emplace_back("/Library/Fonts");
  dirs.emplace_back("/System/Library/Fonts");
#else
  const std::optional<std::string> data_home = unicode_env("XDG_DATA_HOME");
  // A set XDG_DATA_HOME replaces the folder under the home directory rather than adding to it.
  if (data_home && !data_home->empty()) {
    dirs.push_back(std::filesystem::path(*data_home) / "fonts");
  } else if (has_home) {
    dirs.push_back(std::filesystem::path(*home) / ".local" / "share" / "fonts");
  }
  if (has_home) dirs.push_back(std::filesystem::path(*home) / ".fonts");
  std::optional<std::string> data_dirs = unicode_env("XDG_DATA_DIRS");
  // An empty variable is treated like an unset one and gives the default pair of folders.
  if (!data_dirs || data_dirs->empty()) data_dirs = "/usr/local/share:/usr/share";
  std::size_t start = 0;
  while (start <= data_dirs->size()) {
    std::size_t end = data_dirs->find(':', start);
    // The last entry ends at the end of the text, which puts start one past the size and stops the
    // loop. Empty entries between colons are skipped.
    if (end == std::string::npos) end = data_dirs->size();
    if (end > start) dirs.push_back(std::filesystem::path(data_dirs->substr(start, end - start)) / "fonts");
    start = end + 1;
  }
#endif
  return dirs;
#endif
}

std::vector<std::filesystem::path> registered_font_directories(const font::FontRegistry& registry) {
  std::vector<std::filesystem::path> dirs;
  for (const font::RegisteredFont& f : registry.fonts()) {
    // For the other source kinds the identifier is not used as a path, so they add no folder.
    if (f.source_kind != font::FontSourceKind::Directory && f.source_kind != font::FontSourceKind::File) continue;
    std::filesystem::path dir = std::filesystem::path(f.source_identifier).parent_path();
    // A bare file name such as a.ttf has an empty parent path; "." names the current directory it
    // is relative to.
    if (dir.empty()) dir = ".";
    // Paths are compared as written, so "fonts" and "./fonts" would both be kept.
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(std::move(dir));
  }
  return dirs;
}

std::vector<std::filesystem::path> fallback_search_directories() {
  std::vector<std::filesystem::path> dirs{std::filesystem::path("C:\\Windows\\Fonts")};
  // WINDIR often names the same folder as the fixed entry. The repeat is not removed; it costs
  // only a second round of failed reads.
  if (const auto windir = unicode_env("WINDIR")) dirs.push_back(std::filesystem::path(*windir) / "Fonts");
  if (const auto extra = unicode_env("QUIREVANE_FONT_DIR")) {
    for (const std::string& entry : split_windows_search_path(*extra)) dirs.emplace_back(entry);
  }
  return dirs;
}

std::optional<SystemFontMatch> find_system_fallback_font(std::string_view family,
                                                         const std::vector<std::filesystem::path>& engine_dirs) {
  std::vector<std::string> candidates = fallback_candidate_file_names(family);
  if (candidates.empty()) return std::nullopt;
  std::vector<std::filesystem::path> flat = fallback_search_directories();
  flat.insert(flat.end(), engine_dirs.begin(), engine_dirs.end());
  // The folder is the outer loop, so folder order outranks candidate order: the last candidate in
  // an earlier folder beats the first one in a later folder. Names are tried exactly as spelled,
  // so letter case matters where the file system distinguishes it.
  for (const std::filesystem::path& dir : flat) {
    for (const std::string& name : candidates) {
      const std::filesystem::path path = dir / name;
      // The candidates can be moved out although the loop is running over them, because the
      // function returns at once and name is not used again.
      if (FontBytes bytes = read_font_file(path)) return SystemFontMatch{path, std::move(candidates), std::move(bytes)};
    }
  }
  // Platform folders are consulted only after every flat folder has failed.
  for (const std::filesystem::path& root : platform_font_directories()) {
    const std::shared_ptr<const FontIndex> found = font_folder_index(root);
    for (const std::string& name : candidates) {
      // Index keys are lower-cased, so the candidate must be as well or it would not be found.
      const auto it = found->find(ascii_lower(name));
      if (it == found->end()) continue;
      // Files of the same name in different subfolders are tried in walk order. One that was
      // deleted since the walk, or does not parse, fails to read and the next is tried.
      for (const std::filesystem::path& path : it->second) {
        if (FontBytes bytes = read_font_file(path)) return SystemFontMatch{path, std::move(candidates), std::move(bytes)};
      }
    }
  }
  return std::nullopt;
}

SystemFontFallbackReport build_fallback_report(std::string_view family, const SystemFontMatch& match) {
  SystemFontFallbackReport report;
  report.matched_family = std::string(family);
  report.resolved_path = match.font_path;
  const std::string last = match.font_path.filename().string();
  if (!last.empty() && util::is_valid_utf8(last)) {
    report.resolved_file_name = last;
  } else {
    // When the file name is empty or not valid UTF-8, the whole path is shown instead, with a
    // lossy conversion so that the report still holds text.
    report.resolved_file_name = util::utf8_lossy(match.font_path.string());
  }
  report.candidate_file_names = match.candidate_file_names;
  return report;
}

FontBytes raster_fallback_face(std::string_view font_name, FallbackCache& cache) {
  // With no engine folders the cache key is the family key alone, so callers that name no folders
  // share the same entries.
  return raster_fallback_face(font_name, {}, cache);
}

FontBytes raster_fallback_face(std::string_view font_name, const std::vector<std::filesystem::path>& engine_dirs,
                               FallbackCache& cache) {
  auto found = resolve(font_name, engine_dirs, cache);
  if (!found) return nullptr;
  // Hands out another reference to the shared buffer, which stays valid for the caller
  // independently of the cache.
  return found->second.font_bytes;
}

std::optional<SystemFontFallbackReport> raster_font_fallback_report(std::string_view font_name,
                                                                    FallbackCache& cache) {
  return raster_font_fallback_report(font_name, {}, cache);
}

std::optional<SystemFontFallbackReport> raster_font_fallback_report(
    std::string_view font_name, const std::vector<std::filesystem::path>& engine_dirs, FallbackCache& cache) {
  // Uses the same resolve as raster_fallback_face, so with the same name, folders and cache a
  // stored entry gives the report and the drawing the same file. A call for the report may itself
  // run the search and fill the cache.
  auto found = resolve(font_name, engine_dirs, cache);
  if (!found) return std::nullopt;
  return build_fallback_report(found->first, found->second);
}

}  // namespace qv::raster
