#pragma once
// Faces of a TrueType/OpenType collection as standalone font files: a PDF
// embeds one font program, and a reader cannot pick a face out of a whole
// collection.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qv::font::detail {

// True when the bytes start with the collection tag "ttcf".
bool is_font_collection(std::span<const std::uint8_t> data);

// Face `index` of a collection as a font file of its own: its tables copied
// in tag order behind a rebuilt table directory, every table checksum and
// the head table's checkSumAdjustment computed afresh, a DSIG table (whose
// signature no longer holds) left out. Nothing when the collection header or
// the face's table directory does not fit in the bytes.
std::optional<std::vector<std::uint8_t>> extract_collection_face(std::span<const std::uint8_t> data,
                                                                 std::uint32_t index);

}  // namespace qv::font::detail
