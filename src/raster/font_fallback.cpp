#include "raster/font_fallback.h"

#include <array>
#include <cstdlib>

#include "assets/resolution.h"
#include "font/font_face.h"
#include "util/ascii.h"
#include "util/utf8.h"

namespace qv::raster {
namespace {

using Names = std::vector<std::string_view>;

struct FamilyGroup {
  std::vector<std::string_view> keys;
  Names regular, bold, italic, bold_italic;
};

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


std::string_view strip_char(std::string_view s, char c) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

// The environment value when it is set and valid UTF-8.
std::optional<std::string> unicode_env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  std::string value(v);
  if (!util::is_valid_utf8(value)) return std::nullopt;
  return value;
}

std::optional<std::optional<SystemFontMatch>> cached_or_searched(const std::string& key,
                                                                 std::string_view family,
                                                                 FallbackCache& cache) {
  if (auto hit = cache.lookup(key)) return hit;
  std::optional<SystemFontMatch> found = find_system_fallback_font(family);
  cache.store(key, found);
  return found;
}

// The family of the name that reaches a match, and the match.
std::optional<std::pair<std::string, SystemFontMatch>> resolve(std::string_view font_name,
                                                               FallbackCache& cache) {
  for (const std::string& family : fallback_family_candidates(font_name)) {
    const std::string key = fallback_family_key(family);
    if (key.empty()) continue;
    const auto result = cached_or_searched(key, family, cache);
    if (result && *result) return std::pair{family, **result};
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::optional<SystemFontMatch>> FallbackCache::lookup(const std::string& key) const {
  const std::lock_guard lock(mutex_);
  const auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void FallbackCache::store(const std::string& key, std::optional<SystemFontMatch> match) {
  const std::lock_guard lock(mutex_);
  entries_.insert_or_assign(key, std::move(match));
}

FallbackCache& process_fallback_cache() {
  static FallbackCache cache;
  return cache;
}

std::vector<std::string> fallback_family_candidates(std::string_view font_name) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= font_name.size()) {
    const std::size_t comma = font_name.find(',', start);
    const std::size_t end = comma == std::string_view::npos ? font_name.size() : comma;
    std::string_view piece = font_name.substr(start, end - start);
    piece = util::trim_unicode_white_space(piece);
    piece = strip_char(piece, '"');
    piece = strip_char(piece, '\'');
    piece = util::trim_unicode_white_space(piece);
    if (!piece.empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (out.empty()) out.emplace_back(util::trim_unicode_white_space(font_name));
  bool has_sans = false;
  for (const std::string& f : out) has_sans = has_sans || fallback_family_key(f) == "sans-serif";
  if (!has_sans) out.emplace_back("sans-serif");
  return out;
}

void push_style_candidates(std::vector<std::string>& list, FontStyle style, const Names& regular,
                           const Names& bold, const Names& italic, const Names& bold_italic) {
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
  std::string stem;
  for (char c : normalized.key) {
    if (c != ' ') stem.push_back(c);
  }
  if (stem.empty()) return out;
  if (stem.find('/') != std::string::npos || stem.find('\\') != std::string::npos ||
      stem.find('\0') != std::string::npos || stem.find("..") != std::string::npos) {
    return out;
  }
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

std::vector<std::string> split_windows_search_path(std::string_view value) {
  std::vector<std::string> out;
  std::string current;
  bool quoted = false;
  for (char c : value) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      if (!current.empty()) out.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

std::vector<std::filesystem::path> fallback_search_directories() {
  std::vector<std::filesystem::path> dirs{std::filesystem::path("C:\\Windows\\Fonts")};
  if (const auto windir = unicode_env("WINDIR")) dirs.push_back(std::filesystem::path(*windir) / "Fonts");
  if (const auto extra = unicode_env("QUIREVANE_FONT_DIR")) {
    for (const std::string& entry : split_windows_search_path(*extra)) dirs.emplace_back(entry);
  }
  return dirs;
}

std::optional<SystemFontMatch> find_system_fallback_font(std::string_view family) {
  std::vector<std::string> candidates = fallback_candidate_file_names(family);
  if (candidates.empty()) return std::nullopt;
  for (const std::filesystem::path& dir : fallback_search_directories()) {
    for (const std::string& name : candidates) {
      const std::filesystem::path path = dir / name;
      const std::string text = path.string();
      // The bounded reader of image sources: regular files only, size
      // capped, so a device or a huge file under a font's name is not read.
      assets::AssetResolution read = assets::resolve_file_source(text, text, "local_path");
      if (!read.success) continue;
      auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(read.bytes));
      if (!font::FontFace::parse(*bytes)) continue;
      return SystemFontMatch{path, std::move(candidates), std::move(bytes)};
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
    report.resolved_file_name = util::utf8_lossy(match.font_path.string());
  }
  report.candidate_file_names = match.candidate_file_names;
  return report;
}

FontBytes raster_fallback_face(std::string_view font_name, FallbackCache& cache) {
  auto found = resolve(font_name, cache);
  if (!found) return nullptr;
  return found->second.font_bytes;
}

std::optional<SystemFontFallbackReport> raster_font_fallback_report(std::string_view font_name,
                                                                    FallbackCache& cache) {
  auto found = resolve(font_name, cache);
  if (!found) return std::nullopt;
  return build_fallback_report(found->first, found->second);
}

}  // namespace qv::raster
