#pragma once
// What registration learns of a face (detail/font_file.h FaceDescription):
// through the parser, or read straight off the table directory and the
// name, OS/2, head, maxp and cmap tables (and, for CFF outlines, the CFF
// table's header, dictionaries and index headers), which spares opening a
// parser face for each file of a folder. The direct reading answers only
// for faces as plain as the parser's answer is certain for (every table in
// the file, strict name and character-map tables of the common kinds, a
// CFF table of one plain font); for any other it answers nothing and the
// parser decides.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "font/detail/font_file.h"
#include "font/font_face.h"
#include "font/font_registry.h"

namespace qv::font::detail {

// One record of the name table, as the parser lists them.
struct NameRecord {
  std::uint16_t platform = 0;
  std::uint16_t encoding = 0;
  std::uint16_t name_id = 0;
  std::span<const std::uint8_t> text;
};

// The names of a face from its name records (read_font_names).
FontNames font_names_of(std::span<const NameRecord> records, std::string_view fallback);
// The typographic family (name id 16), else the family (name id 1).
std::optional<std::string> typographic_family_of(std::span<const NameRecord> records);

// Through the parser.
FaceDescription describe_parsed_face(const FontFace& face, std::string_view fallback);
// Read straight off the file; `start` are the first bytes of the file as
// read at registration, which hold at least its table directory (the
// tables that lie within them are not read again). Nothing when the parser
// must decide.
std::optional<FaceDescription> describe_sfnt_file(const FontFileReader& reader, std::span<const std::uint8_t> start,
                                                  std::string_view fallback);
// The same off the bytes of a face in memory (a face taken out of a
// collection).
std::optional<FaceDescription> describe_sfnt_bytes(std::span<const std::uint8_t> data, std::string_view fallback);

}  // namespace qv::font::detail
