#include "pdf/detail/shaping.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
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

// The text of each output glyph, and which clusters need their text beside
// the glyphs. A glyph's text is certain when the glyph is the whole cluster
// (a ligature, a conjunct drawn as one glyph) or the font's own glyph for one
// of the cluster's characters; such a text holds wherever the glyph is drawn.
// A cluster is read right from its glyphs when those texts, in drawing
// order, spell it, with at most one glyph taking the characters left over.
// Any other cluster (a vowel sign drawn before its consonant, a conjunct
// split into half forms, glyphs with no character of their own) is marked
// `spelled = false`: its text goes beside its glyphs, and the texts given to
// its glyphs are guesses, so that every drawn glyph still has one.
struct GlyphTexts {
  std::vector<std::string> text;  // per glyph
  std::vector<bool> guess;        // per glyph
  std::vector<bool> spelled;      // per glyph: its cluster reads from its glyphs
};

// `backward`: the run is drawn right to left, so a cluster's glyphs are
// read last to first.
GlyphTexts glyph_texts(const font::FontRegistry& registry, const font::RegisteredFont& font, std::string_view text,
                       const std::vector<font::ShapedGlyph>& infos, bool backward) {
  const std::size_t n = infos.size();
  std::vector<std::uint32_t> bounds;
  bounds.reserve(n + 1);
  for (std::size_t i = 0; i < n; ++i) bounds.push_back(infos[i].cluster);
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  if (bounds.empty() || bounds.back() != text.size()) bounds.push_back(static_cast<std::uint32_t>(text.size()));

  GlyphTexts out;
  out.text.resize(n);
  out.guess.assign(n, false);
  out.spelled.assign(n, true);
  // Drawn glyph indices by cluster start, each cluster's in shaper order.
  std::vector<std::size_t> order;
  order.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (infos[i].cluster < text.size() && infos[i].glyph != 0 && infos[i].glyph <= 0xFFFF) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return infos[a].cluster < infos[b].cluster; });
  for (std::size_t from = 0; from < order.size();) {
    const std::uint32_t start = infos[order[from]].cluster;
    std::size_t to = from + 1;
    while (to < order.size() && infos[order[to]].cluster == start) ++to;
    if (backward) {
      std::reverse(order.begin() + static_cast<std::ptrdiff_t>(from), order.begin() + static_cast<std::ptrdiff_t>(to));
    }
    const std::span<const std::size_t> glyphs(order.data() + from, to - from);
    from = to;
    const auto next = std::upper_bound(bounds.begin(), bounds.end(), start);
    const std::string_view slice = text.substr(start, *next - start);
    if (glyphs.size() == 1) {
      out.text[glyphs.front()] = std::string(slice);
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
    std::vector<std::size_t> textless;
    bool reordered = false;
    std::optional<std::size_t> last_start;  // of the character taken last, in drawing order
    for (const std::size_t g : glyphs) {
      const auto gid = static_cast<std::uint16_t>(infos[g].glyph);
      const auto it = by_glyph.find(gid);
      std::size_t& taken = used[gid];
      if (it == by_glyph.end() || taken >= it->second.size()) {
        textless.push_back(g);
        continue;
      }
      Char& ch = chars[it->second[taken++]];
      ch.taken = true;
      if (last_start && ch.start < *last_start) reordered = true;
      last_start = ch.start;
      out.text[g] = std::string(slice.substr(ch.start, ch.end - ch.start));
    }
    std::string rest;
    for (const Char& ch : chars) {
      if (!ch.taken) rest.append(slice.substr(ch.start, ch.end - ch.start));
    }
    bool spelled = !reordered && textless.size() == (rest.empty() ? 0u : 1u);
    if (spelled && !textless.empty()) {
      out.text[textless.front()] = rest;
      std::string read;
      for (const std::size_t g : glyphs) read += out.text[g];
      spelled = read == slice;
    }
    if (spelled) continue;
    for (const std::size_t g : glyphs) out.spelled[g] = false;
    for (std::size_t k = 0; k < textless.size(); ++k) {
      const std::size_t g = textless[k];
      out.text[g] = k == 0 && !rest.empty() ? rest : std::string(slice);
      out.guess[g] = true;
    }
  }
  return out;
}

}  // namespace

void add_glyph_text(GlyphTextMap& map, std::uint16_t glyph, std::string_view text) {
  const auto [it, inserted] = map.try_emplace(glyph, text);
  if (!inserted && it->second.empty() && !text.empty()) it->second = std::string(text);
}

void add_glyph_text(GlyphTextMap& map, std::set<std::uint16_t>& guessed, std::uint16_t glyph, std::string_view text,
                    bool guess) {
  const auto [it, inserted] = map.try_emplace(glyph, text);
  if (inserted) {
    if (guess) guessed.insert(glyph);
    return;
  }
  if (guess || text.empty()) return;
  // A certain text replaces a guess or an empty one.
  if (guessed.erase(glyph) != 0 || it->second.empty()) it->second = std::string(text);
}

bool glyph_text_would_change(const GlyphTextMap& map, const std::set<std::uint16_t>& guessed, std::uint16_t glyph,
                             std::string_view text, bool guess) {
  const auto it = map.find(glyph);
  if (it == map.end()) return true;
  if (guess || text.empty()) return false;
  return guessed.contains(glyph) || it->second.empty();
}

std::optional<ShapedRun> encode_shaped_text(const font::FontRegistry& registry, const font::RegisteredFont& font,
                                            std::string_view text) {
  if (text.empty() || font.data.empty()) return std::nullopt;
  const std::optional<font::ShapedText> shaped = registry.shape_run(font, text);
  if (!shaped || shaped->glyphs.empty()) return std::nullopt;
  const std::vector<font::ShapedGlyph>& glyphs = shaped->glyphs;
  const float scale = 1000.0f / static_cast<float>(shaped->units_per_em);

  const auto drawn = [&](std::size_t i) { return glyphs[i].glyph != 0 && glyphs[i].glyph <= 0xFFFF; };
  // Clusters drawn in neither text order nor its reverse (moved across each
  // other, a right-to-left run inside a left-to-right one): the whole run's
  // text goes beside it. A run drawn wholly right to left is read back in
  // order by the readers' own direction rules.
  bool whole_run = false;
  GlyphTexts texts;
  {
    bool forward = true;
    bool backward = true;
    std::optional<std::uint32_t> last;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      if (!drawn(i)) continue;
      if (last && glyphs[i].cluster < *last) forward = false;
      if (last && glyphs[i].cluster > *last) backward = false;
      last = glyphs[i].cluster;
    }
    whole_run = !forward && !backward;
    texts = glyph_texts(registry, font, text, glyphs, backward && !forward);
  }
  // A glyph the run already gave another certain text cannot also stand for
  // this one: its cluster is read from beside the glyphs.
  {
    GlyphTextMap seen;
    std::set<std::uint32_t> unsure;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      if (!drawn(i) || glyphs[i].cluster >= text.size() || texts.guess[i]) continue;
      const auto [it, fresh] = seen.try_emplace(static_cast<std::uint16_t>(glyphs[i].glyph), texts.text[i]);
      if (!fresh && it->second != texts.text[i]) unsure.insert(glyphs[i].cluster);
    }
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      if (!unsure.contains(glyphs[i].cluster)) continue;
      texts.spelled[i] = false;
    }
  }
  std::vector<std::uint32_t> starts;
  starts.reserve(glyphs.size() + 1);
  for (const font::ShapedGlyph& g : glyphs) starts.push_back(g.cluster);
  starts.push_back(static_cast<std::uint32_t>(text.size()));
  std::sort(starts.begin(), starts.end());
  const auto cluster_text = [&](std::uint32_t start) {
    const std::uint32_t end = *std::upper_bound(starts.begin(), starts.end() - 1, start);
    return text.substr(start, std::min<std::size_t>(end, text.size()) - start);
  };

  ShapedRun run;
  std::string items;
  const auto item = [&](std::string_view s) {
    if (!items.empty()) items.push_back(' ');
    items += s;
  };
  const auto flush = [&] {
    if (items.empty()) return;
    run.op += "[" + items + "] TJ\n";
    items.clear();
  };
  bool any_glyph = false;
  bool span_open = false;
  std::uint32_t open_cluster = 0;  // of the span open around a cluster
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    if (!drawn(i)) continue;
    const font::ShapedGlyph& g = glyphs[i];
    const auto gid = static_cast<std::uint16_t>(g.glyph);
    if (g.cluster < text.size()) {
      add_glyph_text(texts.guess[i] ? run.run_guesses : run.run_glyphs, gid, texts.text[i]);
    }
    if (!whole_run) {
      const bool spanned = g.cluster < text.size() && !texts.spelled[i];
      if (span_open && (!spanned || open_cluster != g.cluster)) {
        flush();
        run.op += "EMC\n";
        span_open = false;
      }
      if (spanned && !span_open) {
        flush();
        run.op += "/Span <</ActualText " + pdf_text_string(cluster_text(g.cluster)) + ">> BDC\n";
        span_open = true;
        open_cluster = g.cluster;
      }
    }
    any_glyph = true;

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
  if (!any_glyph) return std::nullopt;
  flush();
  if (span_open) run.op += "EMC\n";
  if (whole_run) run.op = "/Span <</ActualText " + pdf_text_string(text) + ">> BDC\n" + run.op + "EMC\n";
  return run;
}

}  // namespace qv::pdf::detail
