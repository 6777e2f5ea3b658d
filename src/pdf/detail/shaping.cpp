#include "pdf/detail/shaping.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <hb.h>

#include "pdf/detail/registry_lookup.h"
#include "pdf/detail/text_util.h"

namespace qv::pdf::detail {
namespace {

struct BlobDeleter {
  void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
};
struct FaceDeleter {
  void operator()(hb_face_t* f) const { hb_face_destroy(f); }
};
struct FontDeleter {
  void operator()(hb_font_t* f) const { hb_font_destroy(f); }
};
struct BufferDeleter {
  void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
};

// Half away from zero in single precision, saturated to 32 bits; NaN gives 0.
std::int64_t round_units(float v) {
  const float r = std::round(v);
  if (std::isnan(r)) return 0;
  if (r >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
  if (r <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

void append_hex4(std::string& out, std::uint16_t v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(v >> shift) & 0xF]);
}

// Longer texts are not shaped; the character-by-character line serves them.
// The shaper's time grows with the square of a run of marks on one base, so
// an unbounded run would let one string stall the writer; a line of text is
// far shorter than this.
constexpr std::size_t kMaxShapedBytes = 8192;

// The text of each output glyph. A cluster drawn by one glyph gives it the
// whole cluster text (ligatures, contextual forms). In a cluster of several
// glyphs (a base with its marks) each glyph that is the font's own glyph for
// one of the cluster's characters stands for that character alone, and the
// characters left over go to the first glyph without one; this keeps a base
// letter from carrying its marks into every later use of the same glyph.
std::vector<std::string> glyph_texts(const font::RegisteredFont& font, std::string_view text,
                                     const hb_glyph_info_t* infos, unsigned n) {
  std::vector<std::uint32_t> bounds;
  bounds.reserve(n + 1);
  for (unsigned i = 0; i < n; ++i) bounds.push_back(infos[i].cluster);
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  if (bounds.empty() || bounds.back() != text.size()) bounds.push_back(static_cast<std::uint32_t>(text.size()));

  std::vector<std::string> out(n);
  // Glyph indices by cluster start, in shaper order.
  std::map<std::uint32_t, std::vector<unsigned>> by_cluster;
  for (unsigned i = 0; i < n; ++i) {
    if (infos[i].cluster < text.size()) by_cluster[infos[i].cluster].push_back(i);
  }
  std::optional<ParsedFont> parsed;
  bool parse_tried = false;
  for (const auto& [start, glyphs] : by_cluster) {
    const auto next = std::upper_bound(bounds.begin(), bounds.end(), start);
    const std::string_view slice = text.substr(start, *next - start);
    if (glyphs.size() == 1) {
      out[glyphs.front()] = std::string(slice);
      continue;
    }
    if (!parse_tried) {
      parsed = ParsedFont::open(font);
      parse_tried = true;
    }
    if (!parsed) {
      out[glyphs.front()] = std::string(slice);
      continue;
    }
    struct Char {
      std::size_t start, end;
      bool taken;
    };
    std::vector<Char> chars;
    // The characters of each nominal glyph, in text order, so that a long
    // cluster (a base with thousands of marks) stays linear.
    std::map<std::uint16_t, std::vector<std::size_t>> by_glyph;
    for (std::size_t i = 0; i < slice.size();) {
      const std::size_t s = i;
      const char32_t c = next_code_point(slice, i);
      by_glyph[parsed->glyph_index(c)].push_back(chars.size());
      chars.push_back({s, i, false});
    }
    std::map<std::uint16_t, std::size_t> used;
    std::vector<bool> has_text(glyphs.size(), false);
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
      const std::uint16_t gid = static_cast<std::uint16_t>(infos[glyphs[k]].codepoint);
      if (gid == 0) continue;
      const auto it = by_glyph.find(gid);
      if (it == by_glyph.end()) continue;
      std::size_t& taken = used[gid];
      if (taken >= it->second.size()) continue;
      Char& ch = chars[it->second[taken++]];
      ch.taken = true;
      out[glyphs[k]] = std::string(slice.substr(ch.start, ch.end - ch.start));
      has_text[k] = true;
    }
    std::string rest;
    for (const Char& ch : chars) {
      if (!ch.taken) rest.append(slice.substr(ch.start, ch.end - ch.start));
    }
    if (rest.empty()) continue;
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
      if (!has_text[k] && infos[glyphs[k]].codepoint != 0) {
        out[glyphs[k]] = std::move(rest);
        break;
      }
    }
  }
  return out;
}

}  // namespace

void add_glyph_text(GlyphTextMap& map, std::uint16_t glyph, std::string_view text) {
  const auto [it, inserted] = map.try_emplace(glyph, text);
  if (!inserted && it->second.empty() && !text.empty()) it->second = std::string(text);
}

std::optional<ShapedRun> encode_shaped_text(const font::RegisteredFont& font, std::string_view text) {
  if (text.empty() || text.size() > kMaxShapedBytes || font.data.empty()) return std::nullopt;
  const std::unique_ptr<hb_blob_t, BlobDeleter> blob(
      hb_blob_create(reinterpret_cast<const char*>(font.data.data()), static_cast<unsigned>(font.data.size()),
                     HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  const std::unique_ptr<hb_face_t, FaceDeleter> face(hb_face_create(blob.get(), 0));
  const std::unique_ptr<hb_font_t, FontDeleter> hbfont(hb_font_create(face.get()));
  const std::unique_ptr<hb_buffer_t, BufferDeleter> buffer(hb_buffer_create());
  const int length = static_cast<int>(text.size());
  hb_buffer_add_utf8(buffer.get(), text.data(), length, 0, length);
  hb_buffer_guess_segment_properties(buffer.get());
  hb_shape(hbfont.get(), buffer.get(), nullptr, 0);

  unsigned n = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &n);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), nullptr);
  if (n == 0 || infos == nullptr || positions == nullptr) return std::nullopt;

  const unsigned upem = hb_face_get_upem(face.get());
  const float scale = 1000.0f / static_cast<float>(upem == 0 ? 1 : upem);
  const unsigned glyph_count = hb_face_get_glyph_count(face.get());
  bool has_hmtx = false;
  {
    hb_blob_t* hmtx = hb_face_reference_table(face.get(), HB_TAG('h', 'm', 't', 'x'));
    has_hmtx = hb_blob_get_length(hmtx) > 0;
    hb_blob_destroy(hmtx);
  }

  const std::vector<std::string> texts = glyph_texts(font, text, infos, n);
  ShapedRun run;
  std::string items;
  const auto item = [&](std::string_view s) {
    if (!items.empty()) items.push_back(' ');
    items += s;
  };
  for (unsigned i = 0; i < n; ++i) {
    const std::uint32_t gid32 = infos[i].codepoint;
    if (gid32 == 0 || gid32 > 0xFFFF) continue;
    const auto gid = static_cast<std::uint16_t>(gid32);
    if (infos[i].cluster < text.size()) add_glyph_text(run.run_glyphs, gid, texts[i]);

    const std::int64_t offset = round_units(static_cast<float>(positions[i].x_offset) * scale);
    if (offset != 0) item(std::to_string(-offset));
    std::string hex = "<";
    append_hex4(hex, gid);
    hex.push_back('>');
    item(hex);
    std::int64_t advance = 0;
    if (has_hmtx && gid32 < glyph_count) {
      const hb_position_t a = hb_font_get_glyph_h_advance(hbfont.get(), gid32);
      if (a >= 0 && a < 65536) advance = a;
    }
    const std::int64_t width = round_units(static_cast<float>(advance) * scale);
    const std::int64_t shaped = round_units(static_cast<float>(positions[i].x_advance) * scale);
    const std::int64_t adjust = width - shaped + offset;
    if (adjust != 0) item(std::to_string(adjust));
  }
  if (items.empty()) return std::nullopt;
  run.op = "[" + items + "] TJ\n";
  return run;
}

}  // namespace qv::pdf::detail
