#include <algorithm>
#include <limits>

#include "font/detail/runtime.h"
#include "font/detail/utf8.h"

namespace qv::font::detail {
namespace {

struct HbBufferDeleter {
  void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
};
using Buffer = std::unique_ptr<hb_buffer_t, HbBufferDeleter>;

// A buffer holding the text shaped as one run: the direction as given, or
// guessed with the script and language when none is given. Nothing without a
// face, for a text longer than the shaper's lengths allow, or when the
// buffer could not be allocated.
std::optional<Buffer> shape_buffer(const ShapingFace& face, std::string_view text,
                                   std::optional<hb_direction_t> direction, ShapingCounters* counters) {
  if (!face.font || text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::nullopt;
  }
  Buffer buffer(hb_buffer_create());
  const int length = static_cast<int>(text.size());
  hb_buffer_add_utf8(buffer.get(), text.data(), length, 0, length);
  if (direction) hb_buffer_set_direction(buffer.get(), *direction);
  hb_buffer_guess_segment_properties(buffer.get());
  if (counters != nullptr) counters->shaper_runs.fetch_add(1, std::memory_order_relaxed);
  hb_shape(face.font.get(), buffer.get(), nullptr, 0);
  if (!hb_buffer_allocation_successful(buffer.get())) return std::nullopt;
  return buffer;
}

struct SegmentProperties {
  hb_direction_t direction = HB_DIRECTION_LTR;
  hb_script_t script = HB_SCRIPT_INVALID;
  hb_language_t language = HB_LANGUAGE_INVALID;
};

// What hb_buffer_guess_segment_properties makes of the whole text, without
// a buffer: the script of the first character of a real script, the
// direction as given or that script's, the default language. Every piece of
// a long text is shaped with these, as the text would be in one run.
SegmentProperties guess_properties(std::string_view text, std::optional<hb_direction_t> direction) {
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  SegmentProperties p;
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = decode_utf8(text, pos);
    pos += c.length;
    const hb_script_t script = hb_unicode_script(unicode, c.code);
    if (script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED && script != HB_SCRIPT_UNKNOWN) {
      p.script = script;
      break;
    }
  }
  p.direction = direction ? *direction : hb_script_get_horizontal_direction(p.script);
  if (p.direction == HB_DIRECTION_INVALID) p.direction = HB_DIRECTION_LTR;
  p.language = hb_language_get_default();
  return p;
}

// Context the shaper sees on either side of a piece (joining of Arabic
// letters across the cut, for one).
constexpr std::size_t kContextBytes = 64;
// A cut is chosen this far before the end of a window at least: glyphs near
// the end were shaped without what follows, so their flags are not trusted.
constexpr std::size_t kCutMargin = 512;

bool is_mark(hb_unicode_funcs_t* unicode, char32_t c) {
  switch (hb_unicode_general_category(unicode, c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK: return true;
    default: return false;
  }
}

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t back_to_character_start(std::string_view text, std::size_t at) {
  for (int i = 0; i < 3 && at > 0 && at < text.size() && is_continuation_byte(text[at]); ++i) --at;
  return at;
}

ShapedGlyph glyph_of(const ShapingFace& face, const hb_glyph_info_t& info, const hb_glyph_position_t& pos,
                     std::size_t base) {
  ShapedGlyph g;
  g.glyph = info.codepoint;
  g.cluster = static_cast<std::uint32_t>(info.cluster + base);
  g.x_advance = pos.x_advance;
  g.x_offset = pos.x_offset;
  g.y_offset = pos.y_offset;
  // Without an hmtx table the shaper would make advances up; the font's own
  // metrics have none.
  if (face.has_hmtx && g.glyph < face.glyph_count) {
    g.glyph_advance = hb_font_get_glyph_h_advance(face.font.get(), g.glyph);
  }
  return g;
}

// The byte offset at which to end the piece shaped over [from, end): the
// last cluster start in the window's trusted part that the shaper marks safe
// to break at, else the last one after a space, else the last one at all,
// else `end`. Never at or before `from`, so every piece moves on.
std::size_t choose_cut(const hb_glyph_info_t* infos, unsigned int count, std::size_t base, std::string_view text,
                       std::size_t from, std::size_t end) {
  const std::size_t low = from + kMaxShapedTextBytes / 4;
  const std::size_t high = end - kCutMargin;
  std::optional<std::size_t> safe;
  std::optional<std::size_t> after_space;
  std::optional<std::size_t> any;
  // Clusters run monotonically through the buffer, so the glyphs of one
  // cluster are neighbours.
  for (unsigned int i = 0; i < count;) {
    const std::uint32_t cluster = infos[i].cluster;
    bool unsafe = false;
    for (; i < count && infos[i].cluster == cluster; ++i) {
      unsafe = unsafe || (hb_glyph_info_get_glyph_flags(&infos[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0;
    }
    const std::size_t at = cluster + base;
    if (at < low || at > high) continue;
    if (!unsafe) safe = std::max(safe.value_or(0), at);
    if (text[at - 1] == ' ') after_space = std::max(after_space.value_or(0), at);
    any = std::max(any.value_or(0), at);
  }
  if (safe) return *safe;
  if (after_space) return *after_space;
  return any.value_or(end);
}

// A text longer than kMaxShapedTextBytes, shaped in windows of that size
// that each keep the glyphs before their cut: the glyphs of each piece in
// the shaper's order, clusters as offsets into the whole text. Nothing when
// a window could not be shaped.
std::optional<std::vector<std::vector<ShapedGlyph>>> shape_pieces(const ShapingFace& face, std::string_view text,
                                                                  std::optional<hb_direction_t> direction,
                                                                  ShapingCounters* counters) {
  if (!face.font || text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::nullopt;
  }
  const SegmentProperties props = guess_properties(text, direction);
  std::vector<std::vector<ShapedGlyph>> pieces;
  for (std::size_t from = 0; from < text.size();) {
    std::size_t end = text.size();
    if (text.size() - from > kMaxShapedTextBytes) end = back_to_character_start(text, from + kMaxShapedTextBytes);
    std::size_t context_from = from > kContextBytes ? back_to_character_start(text, from - kContextBytes) : 0;
    std::size_t context_to = std::min(text.size(), end + kContextBytes);
    context_to = back_to_character_start(text, context_to);
    if (context_to < end) context_to = end;

    Buffer buffer(hb_buffer_create());
    hb_buffer_add_utf8(buffer.get(), text.data() + context_from, static_cast<int>(context_to - context_from),
                       static_cast<unsigned int>(from - context_from), static_cast<int>(end - from));
    hb_buffer_set_direction(buffer.get(), props.direction);
    hb_buffer_set_script(buffer.get(), props.script);
    hb_buffer_set_language(buffer.get(), props.language);
    if (counters != nullptr) {
      counters->shaper_runs.fetch_add(1, std::memory_order_relaxed);
      counters->shaped_pieces.fetch_add(1, std::memory_order_relaxed);
    }
    hb_shape(face.font.get(), buffer.get(), nullptr, 0);
    if (!hb_buffer_allocation_successful(buffer.get())) return std::nullopt;

    unsigned int count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), nullptr);
    const std::size_t cut = end == text.size() ? end : choose_cut(infos, count, context_from, text, from, end);
    std::vector<ShapedGlyph> piece;
    piece.reserve(count);
    for (unsigned int i = 0; i < count; ++i) {
      if (infos[i].cluster + context_from < cut) piece.push_back(glyph_of(face, infos[i], positions[i], context_from));
    }
    pieces.push_back(std::move(piece));
    from = cut;
  }
  return pieces;
}

}  // namespace

ShapingFace make_shaping_face(std::span<const std::uint8_t> data) {
  ShapingFace out;
  if (data.size() > std::numeric_limits<unsigned int>::max()) return out;
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data.data()),
                                   static_cast<unsigned int>(data.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_blob_destroy(blob);
  const unsigned int glyph_count = hb_face_get_glyph_count(face);
  if (glyph_count == 0) {
    hb_face_destroy(face);
    return out;
  }
  const unsigned int upem = hb_face_get_upem(face);
  hb_blob_t* hmtx = hb_face_reference_table(face, HB_TAG('h', 'm', 't', 'x'));
  out.has_hmtx = hb_blob_get_length(hmtx) > 0;
  hb_blob_destroy(hmtx);
  hb_font_t* font = hb_font_create(face);
  hb_face_destroy(face);
  hb_font_make_immutable(font);
  out.font.reset(font);
  out.units_per_em = upem == 0 ? 1 : upem;
  out.glyph_count = glyph_count;
  return out;
}

bool is_rtl_text(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = decode_utf8(text, pos);
    pos += c.length;
    const char32_t cp = c.code;
    if ((cp >= 0x0590 && cp <= 0x08FF) || (cp >= 0xFB1D && cp <= 0xFDFF) ||
        (cp >= 0xFE70 && cp <= 0xFEFF) || (cp >= 0x1EE00 && cp <= 0x1EEFF)) {
      return true;
    }
  }
  return false;
}

std::optional<std::int32_t> shaped_advance_sum(const ShapingFace& face, std::string_view text,
                                               ShapingCounters* counters) {
  const hb_direction_t direction = is_rtl_text(text) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR;
  const std::int64_t units = face.units_per_em;
  std::int64_t sum = 0;
  const auto add = [&](std::int64_t x_advance) {
    // Thousandths of an em: the half unit added, the division truncating.
    sum += (x_advance * 1000 + units / 2) / units;
    sum = std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max());
  };
  if (text.size() > kMaxShapedTextBytes) {
    const auto pieces = shape_pieces(face, text, direction, counters);
    if (!pieces) return std::nullopt;
    std::size_t count = 0;
    for (const auto& piece : *pieces) {
      count += piece.size();
      for (const ShapedGlyph& g : piece) add(g.x_advance);
    }
    if (count == 0) return std::nullopt;
    return static_cast<std::int32_t>(sum);
  }
  const auto buffer = shape_buffer(face, text, direction, counters);
  if (!buffer) return std::nullopt;
  unsigned int count = 0;
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer->get(), &count);
  if (count == 0 || pos == nullptr) return std::nullopt;
  for (unsigned int i = 0; i < count; ++i) add(pos[i].x_advance);
  return static_cast<std::int32_t>(sum);
}

std::optional<std::int32_t> unshaped_advance_sum(const ShapingFace& face, const Coverage& coverage,
                                                 std::string_view text) {
  if (!face.font) return std::nullopt;
  const std::int64_t units = face.units_per_em;
  std::int64_t sum = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = decode_utf8(text, pos);
    pos += c.length;
    const std::uint16_t glyph = coverage.glyph(c.code);
    if (!face.has_hmtx || glyph >= face.glyph_count) continue;
    const std::int64_t advance = hb_font_get_glyph_h_advance(face.font.get(), glyph);
    sum += (advance * 1000 + units / 2) / units;
    sum = std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max());
  }
  return static_cast<std::int32_t>(sum);
}

std::optional<ShapedText> shape_run(const ShapingFace& face, std::string_view text, ShapingCounters* counters) {
  ShapedText out;
  out.units_per_em = face.units_per_em;
  if (text.size() > kMaxShapedTextBytes) {
    auto pieces = shape_pieces(face, text, std::nullopt, counters);
    if (!pieces) return std::nullopt;
    // The glyphs of a right-to-left run are in visual order, the last piece
    // of the text first.
    const bool rtl = guess_properties(text, std::nullopt).direction == HB_DIRECTION_RTL;
    if (rtl) std::reverse(pieces->begin(), pieces->end());
    std::size_t count = 0;
    for (const auto& piece : *pieces) count += piece.size();
    out.glyphs.reserve(count);
    for (auto& piece : *pieces) out.glyphs.insert(out.glyphs.end(), piece.begin(), piece.end());
    return out;
  }
  const auto buffer = shape_buffer(face, text, std::nullopt, counters);
  if (!buffer) return std::nullopt;
  unsigned int count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer->get(), &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer->get(), nullptr);
  if (count == 0 || infos == nullptr || positions == nullptr) return out;
  out.glyphs.reserve(count);
  for (unsigned int i = 0; i < count; ++i) out.glyphs.push_back(glyph_of(face, infos[i], positions[i], 0));
  return out;
}

}  // namespace qv::font::detail

namespace qv::font {

bool has_unshapable_mark_run(std::string_view text) {
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  std::size_t run = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const detail::Utf8Char c = detail::decode_utf8(text, pos);
    pos += c.length;
    run = detail::is_mark(unicode, c.code) ? run + 1 : 0;
    if (run > kMaxCombiningMarkRun) return true;
  }
  return false;
}

}  // namespace qv::font
