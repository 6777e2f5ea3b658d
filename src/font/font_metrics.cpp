/*
 * Turns an open face into the scaled numbers a FontMetrics holds. The character map choice comes
 * first, then a glyph id and advance for each code from 32 to 255, and then the vertical metrics
 * and kerning. The last two steps read the glyph ids already stored in the result, so the code
 * loop has to run before them. Values are taken in font units, some through the parser and some
 * straight from table bytes, and pass through one scaler on their way into the result.
 */
#include "font/font_metrics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <ft2build.h>
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include "font/detail/be_bytes.h"
#include "font/detail/face_impl.h"
#include "font/detail/kern_table.h"
#include "util/saturating.h"

namespace qv::font {

namespace {

using detail::be_i16;
using detail::be_i32;
using detail::be_u16;
using detail::be_u32;

// Font units to thousandths of an em, in single precision as the PDF
// writer's font descriptors expect.
struct Scaler {
  float factor;

  // A unitsPerEm of 0 counts as 1, which avoids a division by zero. With 2048 units the factor is
  // 0.48828125, so an advance of 1229 becomes 600.
  explicit Scaler(std::uint16_t units_per_em)
      : factor(1000.0f / static_cast<float>(units_per_em == 0 ? 1 : units_per_em)) {}

  std::int32_t to_i32(float v) const {
    const float r = std::round(v * factor);
    if (std::isnan(r)) return 0;
    // The range is tested before the cast because converting an out-of-range float to an integer
    // is undefined. The upper bound is 2^31 with >=, as a float cannot hold 2^31 - 1 exactly;
    // -2^31 itself fits, hence the strict < below.
    if (r >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (r < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
  }
  std::int16_t scale(std::int32_t v) const {
    return static_cast<std::int16_t>(std::clamp(to_i32(static_cast<float>(v)), -32768, 32767));
  }
  std::uint16_t scale_width(std::uint32_t v) const {
    return static_cast<std::uint16_t>(std::clamp(to_i32(static_cast<float>(v)), 0, 65535));
  }
};

using util::saturating_add;

std::int16_t clamp16(std::int64_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767));
}

void fill_vertical_metrics(FontMetrics& m, const detail::FaceImpl& impl, const Scaler& s) {
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(impl.face, FT_SFNT_HHEA));
  const std::int32_t hhea_ascender = hhea ? hhea->Ascender : 0;
  const std::int32_t hhea_descender = hhea ? hhea->Descender : 0;
  const std::int32_t hhea_line_gap = hhea ? hhea->Line_Gap : 0;

  // OS/2 is read raw: its version and length decide which fields count, and
  // a field beyond the end of a short table reads as 0.
  std::vector<std::uint8_t> storage;
  const auto os2_table = impl.table_view(TTAG_OS2, storage);
  const detail::Bytes os2 = os2_table.value_or(detail::Bytes());
  const bool has_os2 = os2_table.has_value();
  const std::uint16_t version = be_u16(os2, 0);
  const std::int32_t typo_ascender = be_i16(os2, 68);
  const std::int32_t typo_descender = be_i16(os2, 70);
  const std::int32_t typo_line_gap = be_i16(os2, 72);
  const std::int32_t win_ascent = be_u16(os2, 74);
  const std::int32_t win_descent = be_u16(os2, 76);
  // Bit 7 of the selection flags at offset 62 asks for the typographic values, and counts only
  // from table version 4 on. Once set, all three values come from there, even when they are 0.
  const bool use_typo = has_os2 && version >= 4 && os2.size() >= 64 && (be_u16(os2, 62) & 0x80) != 0;

  std::int32_t ascender;
  std::int32_t descender;
  std::int32_t line_gap;
  if (use_typo) {
    ascender = typo_ascender;
    descender = typo_descender;
    line_gap = typo_line_gap;
  } else {
    ascender = hhea_ascender;
    // Ascender and descender fall back separately, a 0 in hhea counting as missing. With hhea 0/0,
    // typographic 0/0 and win 1900/500 the result is 1900/-500; the win descent is stored as a
    // positive depth, hence the minus sign.
    if (ascender == 0 && has_os2) ascender = typo_ascender != 0 ? typo_ascender : win_ascent;
    descender = hhea_descender;
    if (descender == 0 && has_os2) descender = typo_descender != 0 ? typo_descender : -win_descent;
    line_gap = hhea_line_gap;
    // One missing hhea value is enough to drop the hhea line gap as well.
    if ((hhea_ascender == 0 || hhea_descender == 0) && has_os2) {
      line_gap = (typo_ascender != 0 || typo_descender != 0) ? typo_line_gap : 0;
    }
  }
  m.ascender = s.scale(ascender);
  m.descender = s.scale(descender);
  m.line_gap = s.scale(line_gap);
  // The size test tells an absent field from a stored 0, since reads beyond the end also give 0. A
  // stored 0 is kept here, whereas the x-height below must be positive to count.
  m.cap_height = (has_os2 && version >= 2 && os2.size() >= 90) ? s.scale(be_i16(os2, 88)) : m.ascender;
  if (has_os2 && version >= 2 && os2.size() >= 88 && be_i16(os2, 86) > 0) {
    m.x_height = s.scale(be_i16(os2, 86));
  } else if (const std::uint16_t x = m.glyph_ids['x' - 32]; x != 0 &&
             FT_Load_Glyph(impl.face, x, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
    // Older tables carry no x-height: the top of the "x" outline is one.
    const FT_Pos top = impl.face->glyph->metrics.horiBearingY;
    // The glyph was loaded unscaled, so its top is in font units and still needs the scaler.
    if (top > 0) m.x_height = s.scale(clamp16(top));
  }
  if (has_os2) m.strikeout = LineMetric{s.scale(be_i16(os2, 28)), s.scale(be_i16(os2, 26))};

  std::vector<std::uint8_t> post_storage;
  const auto post_table = impl.table_view(TTAG_post, post_storage);
  if (post_table) {
    const detail::Bytes post = *post_table;
    m.underline = LineMetric{s.scale(be_i16(post, 8)), s.scale(be_i16(post, 10))};
    // A signed 16.16 fixed-point number: -819200 / 65536 is -12.5, which rounds away from zero to
    // -13.
    const double angle = static_cast<double>(be_i32(post, 4)) / 65536.0;
    m.italic_angle = clamp16(static_cast<std::int64_t>(std::round(angle)));
    m.is_fixed_pitch = be_u32(post, 12) != 0;
  }

  const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(impl.face, FT_SFNT_HEAD));
  if (head) {
    m.bbox = {s.scale(head->xMin), s.scale(head->yMin), s.scale(head->xMax), s.scale(head->yMax)};
  }
}

void fill_kerning(FontMetrics& m, const detail::FaceImpl& impl, const Scaler& s) {
  std::vector<std::uint8_t> storage;
  const auto kern = impl.table_view(TTAG_kern, storage);
  if (!kern) return;
  auto subtables = detail::horizontal_kern_subtables(*kern);
  if (subtables.empty()) return;
  // Each distinct glyph once: a glyph that several codes share is looked up
  // once and its pairs stored once.
  std::vector<std::uint16_t> glyphs;
  for (std::uint16_t g : m.glyph_ids) {
    if (g != 0) glyphs.push_back(g);
  }
  std::sort(glyphs.begin(), glyphs.end());
  glyphs.erase(std::unique(glyphs.begin(), glyphs.end()), glyphs.end());
  // Must be called in ascending (left, right) order, because append does not sort and find
  // searches by halves. Scaling can round a small sum to 0, such as 1 unit at 2048 per em, and
  // such a pair is dropped too.
  const auto store = [&](std::uint16_t left, std::uint16_t right, std::int32_t sum) {
    if (sum == 0) return;
    const std::int16_t scaled = s.scale(clamp16(sum));
    if (scaled != 0) m.kerning.append({left, right}, scaled);
  };
  // Sorted pair lists (nearly every font): only the pairs among these
  // glyphs, merged in pair order, each pair's values added in table order.
  std::vector<detail::KernPair> pairs;
  bool walked = true;
  for (const auto& sub : subtables) {
    auto among = detail::sorted_format0_pairs_among(sub, glyphs);
    if (!among) {
      // One subtable that cannot be walked this way sends the whole table to the matrix below; the
      // pairs gathered so far are not used.
      walked = false;
      break;
    }
    if (pairs.empty()) {
      pairs = std::move(*among);
    } else {
      pairs.insert(pairs.end(), among->begin(), among->end());
    }
  }
  if (walked) {
    if (subtables.size() > 1) {
      // Stable, so that equal pairs stay in subtable order: a saturating sum can depend on the
      // order of its terms.
      std::stable_sort(pairs.begin(), pairs.end(), [](const detail::KernPair& a, const detail::KernPair& b) {
        return std::pair(a.left, a.right) < std::pair(b.left, b.right);
      });
    }
    // Each round takes one run of equal pairs, i to j. Values of -100 and 20 for the same pair are
    // stored as one entry from -80.
    for (std::size_t i = 0; i < pairs.size();) {
      std::int32_t sum = 0;
      std::size_t j = i;
      for (; j < pairs.size() && pairs[j].left == pairs[i].left && pairs[j].right == pairs[i].right; ++j) {
        sum = saturating_add(sum, pairs[j].value);
      }
      store(pairs[i].left, pairs[i].right, sum);
      i = j;
    }
    return;
  }
  // Summed subtable by subtable, each pair's values added in table order.
  const std::size_t n = glyphs.size();
  // One row per left glyph, one column per right glyph, both in the sorted order of glyphs. At
  // most 224 glyphs take part, so there are at most 50176 sums, and reading them row by row gives
  // store its ascending keys.
  std::vector<std::int32_t> sums(n * n, 0);
  for (auto& sub : subtables) {
    detail::index_for_search(sub);
    detail::add_kern_pair_values(sub, glyphs, sums);
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) store(glyphs[i], glyphs[j], sums[i * n + j]);
  }
}

}  // namespace

KerningMap::KerningMap(std::initializer_list<value_type> pairs) : entries_(pairs) {
  // The stable sort leaves the first given of several equal keys in front, and unique keeps that
  // one.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const value_type& a, const value_type& b) { return a.first < b.first; });
  entries_.erase(std::unique(entries_.begin(), entries_.end(),
                             [](const value_type& a, const value_type& b) { return a.first == b.first; }),
                 entries_.end());
}

// Any Unicode record settles the matter, and a symbol record beside it is then ignored. Otherwise
// the last (3, 0) record is taken, or failing that the first record of any kind. Records (1, 0)
// and (3, 0) give subtable 1 and symbolic; (1, 0) alone gives subtable 0 and not symbolic.
UnicodeCmapChoice select_unicode_cmap(const FontFace& face) {
  const detail::FaceImpl& impl = face.impl();
  UnicodeCmapChoice choice;
  if (!impl.has_cmap_table) return choice;
  std::optional<std::uint16_t> first;
  std::optional<std::uint16_t> symbol;
  bool unicode = false;
  for (std::size_t i = 0; i < impl.cmap_records.size(); ++i) {
    const detail::CmapRecord& r = impl.cmap_records[i];
    const auto index = static_cast<std::uint16_t>(i);
    if (!first) first = index;
    if (r.platform == 0 || (r.platform == 3 && r.encoding == 1) ||
        (r.platform == 3 && r.encoding == 10 && (r.format == 12 || r.format == 13))) {
      unicode = true;
    }
    if (r.platform == 3 && r.encoding == 0) symbol = index;
  }
  if (unicode) return choice;
  if (symbol) {
    choice.is_symbolic = true;
    choice.subtable = symbol;
    return choice;
  }
  choice.subtable = first;
  return choice;
}

std::optional<std::uint16_t> cmap_glyph_index(const FontFace& face, std::uint32_t code,
                                              const UnicodeCmapChoice& choice) {
  const detail::FaceImpl& impl = face.impl();
  const bool scalar = code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
  if (scalar && impl.unicode_charmap >= 0) {
    const std::uint32_t g = impl.char_index(impl.unicode_charmap, code);
    // Glyph 0 means not found, and an id above 0xFFFF does not fit the result; both go on to the
    // chosen subtable.
    if (g != 0 && g <= 0xFFFF) return static_cast<std::uint16_t>(g);
  }
  if (!choice.subtable || *choice.subtable >= impl.cmap_records.size()) return std::nullopt;
  const int charmap = impl.cmap_records[*choice.subtable].charmap;
  std::uint32_t g = impl.char_index(charmap, code);
  // Code 0x41 is tried again as 0xF041. The bound keeps the addition from wrapping round 32 bits.
  if (g == 0 && code <= 0xFFFFFFFFu - 0xF000u) g = impl.char_index(charmap, 0xF000 + code);
  if (g == 0 || g > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(g);
}

std::pair<FontMetrics, bool> FontMetrics::from_face(const FontFace& face) {
  FontMetrics m;
  const detail::FaceImpl& impl = face.impl();
  const Scaler s(face.units_per_em());
  const UnicodeCmapChoice choice = select_unicode_cmap(face);
  m.is_symbolic = choice.is_symbolic;
  for (std::uint32_t code = 32; code <= 255; ++code) {
    const std::size_t i = code - 32;
    const auto glyph = cmap_glyph_index(face, code, choice);
    m.glyph_ids[i] = glyph.value_or(0);
    // A glyph without an advance keeps its id but has width 0.
    if (glyph) {
      if (const auto advance = face.glyph_advance(*glyph)) m.widths[i] = s.scale_width(*advance);
    }
  }
  // Entry 0 belongs to code 32, so this is 0 when the face has no space glyph.
  m.missing_width = m.widths[0];
  fill_vertical_metrics(m, impl, s);
  fill_kerning(m, impl, s);
  // The same for each face, not measured from it.
  m.stem_v = 80;
  m.first_char = 32;
  m.last_char = 255;
  return {std::move(m), face.has_cff_outlines()};
}

}  // namespace qv::font
