#include "pdf/detail/shaping.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "pdf/detail/text_util.h"
#include "pdf/objects.h"

namespace qv::pdf::detail {
namespace {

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

// The text of each output glyph. A cluster drawn by one glyph gives it the
// whole cluster text (ligatures, contextual forms). In a cluster of several
// glyphs (a base with its marks) each glyph that is the font's own glyph for
// one of the cluster's characters stands for that character alone, and the
// characters left over go to the first glyph without one; this keeps a base
// letter from carrying its marks into every later use of the same glyph.
//
// `reordered` is set when, inside a cluster, a glyph stands for a character
// that comes before the one of a glyph drawn ahead of it (a vowel sign drawn
// before its consonant): read glyph by glyph, the text would come out in
// visual order.
std::vector<std::string> glyph_texts(const font::FontRegistry& registry, const font::RegisteredFont& font,
                                     std::string_view text, const std::vector<font::ShapedGlyph>& infos,
                                     bool& reordered) {
  const std::size_t n = infos.size();
  std::vector<std::uint32_t> bounds;
  bounds.reserve(n + 1);
  for (std::size_t i = 0; i < n; ++i) bounds.push_back(infos[i].cluster);
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  if (bounds.empty() || bounds.back() != text.size()) bounds.push_back(static_cast<std::uint32_t>(text.size()));

  std::vector<std::string> out(n);
  // Glyph indices by cluster start, each cluster's in shaper order.
  std::vector<std::size_t> order;
  order.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (infos[i].cluster < text.size()) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return infos[a].cluster < infos[b].cluster; });
  for (std::size_t from = 0; from < order.size();) {
    const std::uint32_t start = infos[order[from]].cluster;
    std::size_t to = from + 1;
    while (to < order.size() && infos[order[to]].cluster == start) ++to;
    const std::span<const std::size_t> glyphs(order.data() + from, to - from);
    from = to;
    const auto next = std::upper_bound(bounds.begin(), bounds.end(), start);
    const std::string_view slice = text.substr(start, *next - start);
    if (glyphs.size() == 1) {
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
      by_glyph[registry.glyph_index(font, c).value_or(0)].push_back(chars.size());
      chars.push_back({s, i, false});
    }
    std::map<std::uint16_t, std::size_t> used;
    std::vector<bool> has_text(glyphs.size(), false);
    std::optional<std::size_t> last_start;  // of the character taken last, in drawing order
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
      const std::uint16_t gid = static_cast<std::uint16_t>(infos[glyphs[k]].glyph);
      if (gid == 0) continue;
      const auto it = by_glyph.find(gid);
      if (it == by_glyph.end()) continue;
      std::size_t& taken = used[gid];
      if (taken >= it->second.size()) continue;
      Char& ch = chars[it->second[taken++]];
      ch.taken = true;
      if (last_start && ch.start < *last_start) reordered = true;
      last_start = ch.start;
      out[glyphs[k]] = std::string(slice.substr(ch.start, ch.end - ch.start));
      has_text[k] = true;
    }
    std::string rest;
    for (const Char& ch : chars) {
      if (!ch.taken) rest.append(slice.substr(ch.start, ch.end - ch.start));
    }
    if (rest.empty()) continue;
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
      if (!has_text[k] && infos[glyphs[k]].glyph != 0) {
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

std::optional<ShapedRun> encode_shaped_text(const font::FontRegistry& registry, const font::RegisteredFont& font,
                                            std::string_view text) {
  if (text.empty() || font.data.empty()) return std::nullopt;
  const std::optional<font::ShapedText> shaped = registry.shape_run(font, text);
  if (!shaped || shaped->glyphs.empty()) return std::nullopt;
  const std::vector<font::ShapedGlyph>& glyphs = shaped->glyphs;
  const float scale = 1000.0f / static_cast<float>(shaped->units_per_em);

  bool reordered = false;
  const std::vector<std::string> texts = glyph_texts(registry, font, text, glyphs, reordered);
  ShapedRun run;
  std::string items;
  const auto item = [&](std::string_view s) {
    if (!items.empty()) items.push_back(' ');
    items += s;
  };
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const font::ShapedGlyph& g = glyphs[i];
    if (g.glyph == 0 || g.glyph > 0xFFFF) continue;
    const auto gid = static_cast<std::uint16_t>(g.glyph);
    if (g.cluster < text.size()) add_glyph_text(run.run_glyphs, gid, texts[i]);

    const std::int64_t offset = round_units(static_cast<float>(g.x_offset) * scale);
    if (offset != 0) item(std::to_string(-offset));
    std::string hex = "<";
    append_hex4(hex, gid);
    hex.push_back('>');
    item(hex);
    // The /W width of the glyph is its own advance; the difference to the
    // shaped advance moves the pen.
    const std::int64_t advance = g.glyph_advance >= 0 && g.glyph_advance < 65536 ? g.glyph_advance : 0;
    const std::int64_t width = round_units(static_cast<float>(advance) * scale);
    const std::int64_t shaped_advance = round_units(static_cast<float>(g.x_advance) * scale);
    const std::int64_t adjust = width - shaped_advance + offset;
    if (adjust != 0) item(std::to_string(adjust));
  }
  if (items.empty()) return std::nullopt;
  run.op = "[" + items + "] TJ\n";
  // Glyphs drawn in another order than their characters: the run's text
  // goes with it, so that extraction reads it in its own order.
  if (reordered) run.op = "/Span <</ActualText " + pdf_text_string(text) + ">> BDC\n" + run.op + "EMC\n";
  return run;
}

}  // namespace qv::pdf::detail
