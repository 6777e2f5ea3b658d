#include "font/font_registry.h"

#include "util/utf8.h"

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <memory>
#include <system_error>
#include <type_traits>

#include <dirent.h>
#include <sys/stat.h>

#include <ft2build.h>
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H

#include "assets/resolution.h"
#include "font/detail/collection.h"
#include "font/detail/be_bytes.h"
#include "font/detail/face_impl.h"
#include "font/detail/font_file.h"
#include "font/detail/runtime.h"
#include "font/detail/sfnt_description.h"
#include "font/detail/utf8.h"
#include "font/standard_fonts.h"

namespace qv::font {

// The runtimes point into each font's data; the fonts list must move its
// entries (keeping their bytes where they are) rather than copy them when it
// grows.
static_assert(std::is_nothrow_move_constructible_v<RegisteredFont>);

namespace {

constexpr std::string_view kEmbeddedFont = "EmbeddedFont";
// What registration reads first of a font file.
constexpr std::size_t kFirstRead = 4096;

using util::trim_unicode_white_space;

std::string_view strip_char(std::string_view s, char q) {
  while (!s.empty() && s.front() == q) s.remove_prefix(1);
  while (!s.empty() && s.back() == q) s.remove_suffix(1);
  return s;
}

// The last component of a '/'-separated path, ignoring trailing separators
// and "." components; nothing for an empty name or "..".
std::optional<std::string_view> last_component(std::string_view path, bool backslash_too) {
  const auto is_sep = [&](char c) { return c == '/' || (backslash_too && c == '\\'); };
  for (;;) {
    while (!path.empty() && is_sep(path.back())) path.remove_suffix(1);
    std::size_t cut = path.size();
    while (cut > 0 && !is_sep(path[cut - 1])) --cut;
    const std::string_view name = path.substr(cut);
    if (name == ".") {
      path = path.substr(0, cut);
      if (path.empty()) return std::nullopt;
      continue;
    }
    if (name.empty() || name == "..") return std::nullopt;
    return name;
  }
}

// The file stem: the last component without its last extension; a name
// whose only dot is its first character is its own stem.
std::optional<std::string> file_stem(std::string_view path) {
  const auto name = last_component(path, false);
  if (!name) return std::nullopt;
  const std::size_t dot = name->rfind('.');
  const std::string_view stem = (dot == std::string_view::npos || dot == 0) ? *name : name->substr(0, dot);
  if (!detail::is_valid_utf8(stem)) return std::nullopt;
  return std::string(stem);
}

// The extension of the last component, nothing when there is none.
std::optional<std::string_view> file_extension(std::string_view path) {
  const auto name = last_component(path, false);
  if (!name) return std::nullopt;
  const std::size_t dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name->substr(dot + 1);
}

// Strict UTF-16 big-endian; nothing for an odd length or a lone surrogate.
std::optional<std::string> decode_utf16_be(const FT_Byte* bytes, FT_UInt length) {
  if (length % 2 != 0) return std::nullopt;
  // Written in place: a unit gives at most three bytes, a pair four.
  std::string out(std::size_t{length} / 2 * 3, '\0');
  char* w = out.data();
  const auto put = [&](unsigned v) { *w++ = static_cast<char>(v); };
  for (FT_UInt i = 0; i < length; i += 2) {
    char32_t u = static_cast<char32_t>((bytes[i] << 8) | bytes[i + 1]);
    if (u < 0x80) {
      put(u);
      continue;
    }
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 3 >= length) return std::nullopt;
      const char32_t lo = static_cast<char32_t>((bytes[i + 2] << 8) | bytes[i + 3]);
      if (lo < 0xDC00 || lo > 0xDFFF) return std::nullopt;
      u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
      i += 2;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return std::nullopt;
    }
    if (u < 0x800) {
      put(0xC0 | (u >> 6));
    } else if (u < 0x10000) {
      put(0xE0 | (u >> 12));
      put(0x80 | ((u >> 6) & 0x3F));
    } else {
      put(0xF0 | (u >> 18));
      put(0x80 | ((u >> 12) & 0x3F));
      put(0x80 | ((u >> 6) & 0x3F));
    }
    put(0x80 | (u & 0x3F));
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
  return out;
}

// FT_Get_Sfnt_Name's records, in the parser's order.
std::vector<detail::NameRecord> parser_name_records(FT_Face ft) {
  std::vector<detail::NameRecord> out;
  const FT_UInt count = FT_Get_Sfnt_Name_Count(ft);
  out.reserve(count);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName rec;
    if (FT_Get_Sfnt_Name(ft, i, &rec) != 0) continue;
    out.push_back({rec.platform_id, rec.encoding_id, rec.name_id, {rec.string, rec.string_len}});
  }
  return out;
}

bool decodable(const detail::NameRecord& rec) {
  return rec.platform == 0 || (rec.platform == 3 && (rec.encoding == 0 || rec.encoding == 1));
}

}  // namespace

int weight_match_rank(std::uint16_t asked, std::uint16_t face) {
  const int a = asked;
  const int f = face;
  if (f == a) return 0;
  if (a >= 400 && a <= 500) {
    // 400 and 500 try each other first, then lighter, then heavier.
    if (f > a && f <= 500) return f - a;
    if (f < a) return 1000 + (a - f);
    return 2000 + (f - a);
  }
  if (a < 400) return f < a ? a - f : 1000 + (f - a);
  return f > a ? f - a : 1000 + (a - f);
}

namespace {

std::string path_text(const std::string& path) {
  // Most paths are ASCII, which needs no decoding.
  if (std::all_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return path;
  return detail::utf8_lossy(path);
}

// The bytes a font is registered with: a collection gives way to its first
// face as a font file of its own (the face index 0 that is parsed), since
// the PDF writer embeds the bytes as one font program. Nothing for a
// collection whose first face cannot be taken out.
std::optional<FontData> single_face_data(std::vector<std::uint8_t> data) {
  if (!detail::is_font_collection(data)) return FontData(std::move(data));
  auto face = detail::extract_collection_face(data, 0);
  if (!face) return std::nullopt;
  return FontData(std::move(*face));
}

}  // namespace

FontData::FontData(std::vector<std::uint8_t> bytes) {
  auto owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  bytes_ = *owned;
  owner_ = std::move(owned);
}

std::span<const std::uint8_t> FontData::file_bytes() const { return file_->bytes(); }

std::optional<std::string> FontData::unavailable() const {
  if (!file_) return std::nullopt;
  (void)file_->bytes();
  return file_->refusal();
}

bool FontData::is_read() const { return !file_ || file_->is_read(); }

namespace detail {

const LoadedFont& FontRuntime::loaded() const {
  std::call_once(once_, [&] {
    // The bytes parsed at registration; parsing them again gives the same face.
    const auto face = FontFace::parse(data_);
    if (face) {
      loaded_.metrics = FontMetrics::from_face(*face).first;
      loaded_.metrics_known = true;
      loaded_.coverage = make_coverage(*face, select_unicode_cmap(*face));
    }
    loaded_.shaper = make_shaping_face(data_);
  });
  return loaded_;
}

}  // namespace detail

const FontMetrics& RegisteredFont::metrics() const {
  static const FontMetrics kUnknown;
  return runtime ? runtime->loaded().metrics : kUnknown;
}

bool RegisteredFont::metrics_known() const { return runtime && runtime->loaded().metrics_known; }

const char* font_source_kind_name(FontSourceKind kind) {
  switch (kind) {
    case FontSourceKind::Directory: return "directory";
    case FontSourceKind::File: return "file";
    case FontSourceKind::Bundle: return "bundle";
    case FontSourceKind::Bytes: return "bytes";
  }
  return "file";
}

std::string normalize_font_key(std::string_view name) {
  std::string_view s = trim_unicode_white_space(name);
  s = strip_char(s, '"');
  s = strip_char(s, '\'');
  std::string key(s);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

namespace detail {

// The family that groups a face with its weights and slants: the
// typographic family (name id 16) when the face has one, else the family
// (name id 1); the first decodable record of each, as font_names_of reads.
std::optional<std::string> typographic_family_of(std::span<const NameRecord> records) {
  std::optional<std::string> family;
  std::optional<std::string> typographic;
  for (const NameRecord& rec : records) {
    if (typographic) break;
    if (!decodable(rec) || (rec.name_id != 1 && rec.name_id != 16)) continue;
    std::optional<std::string>& slot = rec.name_id == 16 ? typographic : family;
    if (!slot) slot = decode_utf16_be(rec.text.data(), static_cast<FT_UInt>(rec.text.size()));
  }
  return typographic ? typographic : family;
}

FontNames font_names_of(std::span<const NameRecord> records, std::string_view fallback) {
  std::optional<std::string> family;
  std::optional<std::string> full;
  std::optional<std::string> postscript;
  for (const NameRecord& rec : records) {
    if (!decodable(rec)) continue;
    std::optional<std::string>* slot = nullptr;
    if (rec.name_id == 1 || rec.name_id == 16) {
      slot = &family;
    } else if (rec.name_id == 4) {
      slot = &full;
    } else if (rec.name_id == 6) {
      slot = &postscript;
    }
    if (slot == nullptr || slot->has_value()) continue;
    if (auto text = decode_utf16_be(rec.text.data(), static_cast<FT_UInt>(rec.text.size()))) *slot = std::move(*text);
  }
  std::optional<std::string> stem = file_stem(fallback);

  FontNames names;
  if (postscript) {
    names.primary = *postscript;
  } else if (full) {
    names.primary = *full;
  } else if (family) {
    names.primary = *family;
  } else if (stem) {
    names.primary = *stem;
  } else {
    names.primary = std::string(kEmbeddedFont);
  }
  for (const std::optional<std::string>* alias : {&family, &full, &postscript, &stem}) {
    if (alias->has_value() && **alias != names.primary) names.aliases.push_back(**alias);
  }
  return names;
}

}  // namespace detail

FontNames read_font_names(const FontFace& face, std::string_view fallback) {
  return detail::font_names_of(parser_name_records(face.impl().face), fallback);
}

std::optional<std::string> parse_font_bytes(std::span<const std::uint8_t> data,
                                            std::optional<std::string_view> name) {
  std::optional<std::vector<std::uint8_t>> face_data;
  if (detail::is_font_collection(data)) {
    face_data = detail::extract_collection_face(data, 0);
    if (!face_data) return std::nullopt;
    data = *face_data;
  }
  const auto face = FontFace::parse(data);
  if (!face) return std::nullopt;
  return read_font_names(*face, name.value_or(kEmbeddedFont)).primary;
}

FontRegistry::FontRegistry()
    : width_cache_(std::make_unique<detail::GuardedWidthCache>()),
      shaping_counters_(std::make_unique<detail::ShapingCounters>()) {}
FontRegistry::FontRegistry(FontRegistry&&) noexcept = default;
FontRegistry& FontRegistry::operator=(FontRegistry&&) noexcept = default;
FontRegistry::~FontRegistry() = default;

namespace detail {

FaceDescription describe_parsed_face(const FontFace& face, std::string_view fallback) {
  FaceDescription d;
  const std::vector<NameRecord> records = parser_name_records(face.impl().face);
  FontNames names = font_names_of(records, fallback);
  d.primary = std::move(names.primary);
  d.aliases = std::move(names.aliases);
  d.is_cff = face.has_cff_outlines();
  FT_Face ft = face.impl().face;
  const FT_Long style_flags = ft->style_flags;
  d.styled = (style_flags & (FT_STYLE_FLAG_BOLD | FT_STYLE_FLAG_ITALIC)) != 0;
  d.weight = (style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 700 : 400;
  d.italic = (style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
      os2 != nullptr && os2->version != 0xFFFF) {
    if (os2->usWeightClass >= 1 && os2->usWeightClass <= 1000) d.weight = os2->usWeightClass;
    if (os2->usWidthClass >= 1 && os2->usWidthClass <= 9) d.width = os2->usWidthClass;
    // Bit 0 italic, bit 9 oblique.
    d.italic = d.italic || (os2->fsSelection & 0x0201) != 0;
  }
  if (const auto family = typographic_family_of(records)) d.family_key = normalize_font_key(*family);
  // The stand-in order needs the size of the character map now; it is read
  // off the Unicode subtable where that alone decides, and the map itself is
  // made only for the other faces.
  const UnicodeCmapChoice choice = select_unicode_cmap(face);
  if (const auto counted = count_coverage(face, choice)) {
    d.covered = *counted;
  } else {
    for (const Coverage::Range& r : compute_coverage(face, choice).ranges) d.covered += r.last - r.first + 1;
  }
  return d;
}

}  // namespace detail

void FontRegistry::add_font(const FontFace& face, FontData data, std::string_view fallback,
                            std::string source_identifier, FontSourceKind kind) {
  add_described(detail::describe_parsed_face(face, fallback), std::move(data), std::move(source_identifier), kind);
}

void FontRegistry::add_described(const detail::FaceDescription& d, FontData data, std::string source_identifier,
                                 FontSourceKind kind) {
  const bool styled = d.styled;
  FaceStyle face_style;
  face_style.family_key = d.family_key;
  face_style.weight = d.weight;
  face_style.italic = d.italic;
  face_style.width = d.width;

  const std::size_t index = fonts_.size();
  RegisteredFont font;
  font.name = d.primary;
  font.data = std::move(data);
  font.source_identifier = std::move(source_identifier);
  font.source_kind = kind;
  font.is_cff = d.is_cff;
  font.runtime = std::make_shared<const detail::FontRuntime>(font.data, styled);
  runtime_.push_back(font.runtime);
  fonts_.push_back(std::move(font));
  shared_names_.push_back(std::make_shared<const std::string>(fonts_.back().name));
  if (!face_style.family_key.empty()) by_family_[face_style.family_key].push_back(index);
  face_styles_.push_back(std::move(face_style));

  const auto claim = [&](const std::string& name) {
    std::string key = normalize_font_key(name);
    if (key.empty()) return;
    const auto [it, inserted] = by_key_.emplace(std::move(key), index);
    // A family name claimed first by a bold or italic face (files sort
    // "Sans-Bold" before "Sans") belongs to the plain face of that family.
    if (!inserted && !styled && it->second < runtime_.size() && runtime_[it->second]->styled()) it->second = index;
  };
  claim(d.primary);
  for (const std::string& alias : d.aliases) claim(alias);

  StandIn entry{styled, d.covered, index};
  const auto before = std::find_if(stand_in_order_.begin(), stand_in_order_.end(), [&](const StandIn& other) {
    if (entry.styled != other.styled) return !entry.styled;
    return entry.covered > other.covered;
  });
  stand_in_order_.insert(before, entry);
}

void FontRegistry::register_dir(const std::filesystem::path& dir) {
  // Listed with the system's own calls: the file system library makes and
  // splits a path object for every entry, which costs more than reading
  // most font files' tables.
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return;
  // Sorted by name, so that which file claims a shared name does not depend
  // on the order in which the file system lists entries.
  struct Named {
    std::string name;
    unsigned char type = DT_UNKNOWN;
  };
  std::vector<Named> entries;
  for (;;) {
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) break;
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    entries.push_back({std::string(name), entry->d_type});
  }
  ::closedir(listing);
  std::sort(entries.begin(), entries.end(), [](const Named& a, const Named& b) { return a.name < b.name; });
  std::string prefix = dir.native();
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  // One parser instance for the folder, made when a file needs it: making
  // one costs as much as opening a face. Registration runs on one thread,
  // and every face it opens is closed before it returns.
  std::shared_ptr<detail::ParserLibrary> library;
  std::string path;
  for (const Named& named : entries) {
    path.assign(prefix).append(named.name);
    // The type the listing gave answers without a stat, except for a link,
    // which is followed.
    if (named.type != DT_REG) {
      struct stat st {};
      if (named.type != DT_LNK && named.type != DT_UNKNOWN) continue;
      if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    }
    (void)register_file_with(path, FontSourceKind::Directory, &library);
  }
}

std::optional<std::string> FontRegistry::register_file(const std::filesystem::path& path, FontSourceKind kind) {
  std::shared_ptr<detail::ParserLibrary> library;
  return register_file_with(path.native(), kind, &library);
}

std::optional<std::string> FontRegistry::register_file_with(const std::string& path, FontSourceKind kind,
                                                            std::shared_ptr<detail::ParserLibrary>* library) {
  const auto extension = file_extension(path);
  if (!extension || !detail::is_valid_utf8(*extension)) return std::string("not a .ttf or .otf file");
  std::string lower(*extension);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower != "ttf" && lower != "otf") return std::string("not a .ttf or .otf file");
  // Never mapped: a font file changed or cut short on disk under a live
  // engine must not fault a render. Registration reads only the tables the
  // face is opened with; the bytes are read into a buffer of the registry's
  // own on first use (detail/font_file.h). Only regular files within the
  // asset layer's size limit are opened, without waiting on a FIFO.
  std::string why;
  auto reader = detail::FontFileReader::open(path, assets::kMaxSourceFileBytes, why);
  if (!reader) return why;
  std::string identifier = path_text(path);
  if (auto shared = detail::shared_font_file(reader->identity());
      shared && shared->path() == path && shared->description() != nullptr) {
    // The same file, unchanged, as another registry of the process holds.
    add_described(*shared->description(), FontData(std::shared_ptr<const detail::FontFile>(shared)),
                  std::move(identifier), kind);
    return std::nullopt;
  }
  const detail::FileIdentity identity = reader->identity();
  auto shared_reader = std::make_shared<const detail::FontFileReader>(std::move(*reader));
  // The first bytes in one read: the table directory, and often the small
  // tables that follow it.
  const auto first = static_cast<std::size_t>(std::min<std::uint64_t>(identity.size, kFirstRead));
  const auto start_bytes = std::make_unique_for_overwrite<std::uint8_t[]>(first);
  const std::span<const std::uint8_t> start(start_bytes.get(), shared_reader->read_at(0, start_bytes.get(), first));
  if (detail::be_u32(start, 0) == FT_MAKE_TAG('t', 't', 'c', 'f')) {
    // A collection gives way to its first face, rebuilt as a file of its
    // own: read whole now.
    assets::AssetResolution read = assets::resolve_file_source(path, path, "local_path");
    if (!read.success) return read.message.value_or("cannot be read");
    std::optional<FontData> bytes = single_face_data(std::move(read.bytes));
    if (!bytes) return std::string("a font collection whose first face cannot be taken out");
    if (auto d = detail::describe_sfnt_bytes(std::span<const std::uint8_t>(*bytes), path)) {
      add_described(*d, std::move(*bytes), std::move(identifier), kind);
      return std::nullopt;
    }
    const auto face = FontFace::parse(std::span<const std::uint8_t>(*bytes));
    if (!face) return std::string("not a TrueType or OpenType font");
    add_font(*face, std::move(*bytes), path, std::move(identifier), kind);
    return std::nullopt;
  }
  // The table directory, which first use compares with the file it reads.
  const std::size_t directory_size = 12 + 16 * std::size_t{detail::be_u16(start, 4)};
  std::vector<std::uint8_t> directory(start.begin(), start.begin() + std::min(directory_size, start.size()));
  if (directory.size() < directory_size && start.size() == kFirstRead) {
    directory.resize(directory_size);
    directory.resize(kFirstRead + shared_reader->read_at(kFirstRead, directory.data() + kFirstRead,
                                                         directory_size - kFirstRead));
  }
  // A plain TrueType or CFF face is described off its tables; any other
  // opens a parser face to be.
  std::unique_ptr<detail::FaceDescription> description;
  if (auto read = detail::describe_sfnt_file(*shared_reader, directory.size() > start.size() ? directory : start,
                                             path)) {
    description = std::make_unique<detail::FaceDescription>(std::move(*read));
  } else {
    if (!*library) *library = detail::ParserLibrary::make();
    auto face = FontFace::parse_file(shared_reader, *library);
    if (!face) return std::string("not a TrueType or OpenType font");
    description = std::make_unique<detail::FaceDescription>(detail::describe_parsed_face(*face, path));
  }
  auto file = std::make_shared<detail::FontFile>(path, identity, std::move(directory));
  const detail::FaceDescription& d = *description;
  file->set_description(std::move(description));
  detail::share_font_file(file);
  add_described(d, FontData(std::shared_ptr<const detail::FontFile>(file)), std::move(identifier), kind);
  return std::nullopt;
}

util::Result<std::string, engine::EngineError> FontRegistry::register_bytes(
    std::vector<std::uint8_t> data, std::optional<std::string_view> name, FontSourceKind kind) {
  const std::string registration(name.value_or(kEmbeddedFont));
  auto bytes = single_face_data(std::move(data));
  std::optional<FontFace> face;
  if (bytes) face = FontFace::parse(std::span<const std::uint8_t>(*bytes));
  if (!face) return util::unexpected(engine::EngineError::asset("invalid font data for " + registration));
  add_font(*face, std::move(*bytes), registration, registration, kind);
  return fonts_.back().name;
}

std::optional<std::size_t> FontRegistry::index_of(std::string_view name) const {
  if (by_key_.empty()) return std::nullopt;
  const auto it = by_key_.find(normalize_font_key(name));
  if (it == by_key_.end() || it->second >= fonts_.size()) return std::nullopt;
  return it->second;
}

std::uint16_t FontRegistry::font_weight(std::size_t index) const {
  return index < face_styles_.size() ? face_styles_[index].weight : 400;
}

bool FontRegistry::font_italic(std::size_t index) const {
  return index < face_styles_.size() && face_styles_[index].italic;
}

std::optional<std::size_t> FontRegistry::match_family_face(std::string_view family, std::uint16_t weight,
                                                           bool italic) const {
  if (by_family_.empty()) return std::nullopt;
  const auto it = by_family_.find(normalize_font_key(family));
  if (it == by_family_.end() || it->second.empty()) return std::nullopt;
  const std::vector<std::size_t>& faces = it->second;
  // Width first, as CSS does: normal, then the narrower ones nearest first,
  // then the wider ones.
  const auto width_rank = [](std::uint16_t w) { return w <= 5 ? 5 - w : 100 + w; };
  int best_width = INT32_MAX;
  bool slant_found = false;
  for (std::size_t f : faces) best_width = std::min(best_width, width_rank(face_styles_[f].width));
  for (std::size_t f : faces) {
    if (width_rank(face_styles_[f].width) == best_width && face_styles_[f].italic == italic) slant_found = true;
  }
  const bool slant = slant_found ? italic : !italic;
  std::optional<std::size_t> best;
  int best_rank = INT32_MAX;
  for (std::size_t f : faces) {
    const FaceStyle& st = face_styles_[f];
    if (width_rank(st.width) != best_width || st.italic != slant) continue;
    const int rank = weight_match_rank(weight, st.weight);
    if (rank < best_rank) {  // the first registered wins a tie
      best_rank = rank;
      best = f;
    }
  }
  return best;
}

std::size_t FontRegistry::use_registered_standard_faces() {
  std::size_t given = 0;
  for (unsigned i = 0; i <= static_cast<unsigned>(StandardFont::TimesBoldItalic); ++i) {
    const auto font = static_cast<StandardFont>(i);
    const std::optional<StandardFaceStyle> style = standard_face_style(font);
    if (!style) continue;
    static constexpr std::array<std::string_view, 12> kNames = {
        "courier",        "courier-bold",      "courier-oblique",       "courier-boldoblique",
        "helvetica",      "helvetica-bold",    "helvetica-oblique",     "helvetica-boldoblique",
        "times-roman",    "times-bold",        "times-italic",          "times-bolditalic"};
    const std::string key(kNames[i]);
    if (by_key_.contains(key)) continue;
    for (std::string_view family : standard_stand_in_families(style->font_class)) {
      if (const auto face = match_family_face(family, style->bold ? 700 : 400, style->italic)) {
        by_key_.emplace(key, *face);
        ++given;
        break;
      }
    }
  }
  return given;
}

const RegisteredFont* FontRegistry::get(std::string_view name) const {
  const auto index = index_of(name);
  return index ? &fonts_[*index] : nullptr;
}

const detail::FontRuntime* FontRegistry::runtime_of(const RegisteredFont& font) const {
  // std::less orders any two pointers, so a record from elsewhere is told
  // apart without comparing unrelated pointers directly.
  const std::less<const RegisteredFont*> before;
  const RegisteredFont* begin = fonts_.data();
  const RegisteredFont* end = begin + fonts_.size();
  if (fonts_.empty() || before(&font, begin) || !before(&font, end)) return nullptr;
  const auto index = static_cast<std::size_t>(&font - begin);
  return index < runtime_.size() ? runtime_[index].get() : nullptr;
}

std::optional<ShapedText> FontRegistry::shape_run(const RegisteredFont& font, std::string_view text) const {
  const detail::FontRuntime* runtime = runtime_of(font);
  if (runtime == nullptr) return std::nullopt;
  if (has_unshapable_mark_run(text)) {
    shaping_counters_->mark_run_texts.fetch_add(1, std::memory_order_relaxed);
    return std::nullopt;
  }
  return detail::shape_run(runtime->loaded().shaper, text, shaping_counters_.get());
}

ShapingCounts FontRegistry::shaping_counts() const {
  ShapingCounts counts;
  counts.shaper_runs = shaping_counters_->shaper_runs.load(std::memory_order_relaxed);
  counts.shaped_pieces = shaping_counters_->shaped_pieces.load(std::memory_order_relaxed);
  counts.mark_run_texts = shaping_counters_->mark_run_texts.load(std::memory_order_relaxed);
  return counts;
}

std::optional<std::uint16_t> FontRegistry::glyph_index(const RegisteredFont& font, char32_t c) const {
  const detail::FontRuntime* runtime = runtime_of(font);
  if (runtime == nullptr) return std::nullopt;
  const std::uint16_t glyph = runtime->loaded().coverage.glyph(c);
  if (glyph == 0) return std::nullopt;
  return glyph;
}

std::optional<FontResolutionRecord> FontRegistry::resolution_record(std::string_view name) const {
  const RegisteredFont* font = get(name);
  if (font == nullptr) return std::nullopt;
  FontResolutionRecord record;
  record.resolved_name = font->name;
  record.source_identifier = font->source_identifier;
  if (const auto file = last_component(font->source_identifier, true)) {
    record.resolved_file_name = std::string(*file);
  } else if (const std::string_view trimmed = trim_unicode_white_space(font->source_identifier); !trimmed.empty()) {
    record.resolved_file_name = std::string(trimmed);
  }
  record.is_cff = font->is_cff;
  record.source_kind = font->source_kind;
  return record;
}

}  // namespace qv::font
