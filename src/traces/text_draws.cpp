#include "traces/text_draws.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "font/font_registry.h"
#include "traces/marked_content.h"
#include "traces/marker_keys.h"

namespace qv::traces {
namespace {

struct Matrix {
  float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, e = 0.0f, f = 0.0f;
};

// M x C, the PDF cm rule, in single precision.
Matrix concat(const Matrix& m, const Matrix& c) {
  Matrix r;
  r.a = m.a * c.a + m.b * c.c;
  r.b = m.a * c.b + m.b * c.d;
  r.c = m.c * c.a + m.d * c.c;
  r.d = m.c * c.b + m.d * c.d;
  r.e = m.e * c.a + m.f * c.c + c.e;
  r.f = m.e * c.b + m.f * c.d + c.f;
  return r;
}

struct Saved {
  std::uint32_t font;
  canvas::Pt size;
  Matrix matrix;
};

const std::optional<std::string> kNoText;

#if defined(__SSE__)
// The least and greatest of four lanes without NaN, each the first of its
// equals in lane order, as `v[i] < m ? v[i] : m` over i = 1..3 gives: minps
// gives its first operand only when that is strictly less.
inline float fold_min(__m128 v) {
  const __m128 pairs = _mm_min_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)), v);
  return _mm_cvtss_f32(_mm_min_ps(_mm_movehl_ps(pairs, pairs), pairs));
}
inline float fold_max(__m128 v) {
  const __m128 pairs = _mm_max_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)), v);
  return _mm_cvtss_f32(_mm_max_ps(_mm_movehl_ps(pairs, pairs), pairs));
}
#endif

// The box of four corners when none holds NaN (false otherwise): then the
// NaN-passing fold is the plain one, zero signs included.
inline bool plain_box(const float (&xs)[4], const float (&ys)[4], float& x0, float& y0, float& x1, float& y1) {
#if defined(__SSE__)
  const __m128 x = _mm_loadu_ps(xs);
  const __m128 y = _mm_loadu_ps(ys);
  if (_mm_movemask_ps(_mm_cmpunord_ps(x, y)) != 0) return false;
  x0 = fold_min(x), x1 = fold_max(x), y0 = fold_min(y), y1 = fold_max(y);
#else
  for (int i = 0; i < 4; ++i) {
    if (xs[i] != xs[i] || ys[i] != ys[i]) return false;
  }
  x0 = x1 = xs[0];
  y0 = y1 = ys[0];
  for (int i = 1; i < 4; ++i) {
    x0 = xs[i] < x0 ? xs[i] : x0;
    x1 = xs[i] > x1 ? xs[i] : x1;
    y0 = ys[i] < y0 ? ys[i] : y0;
    y1 = ys[i] > y1 ? ys[i] : y1;
  }
#endif
  return true;
}

// Pt::to_f32 in line (four conversions per draw): one rounding to the
// nearest float, then an exact scaling by 2^-32.
inline float pt_f32(canvas::Pt p) { return static_cast<float>(p.raw()) * 0x1p-32f; }

}  // namespace

const std::optional<std::string>& PageDrawTable::requested_font_name(const DrawRecord& d) const {
  return d.markers == kNoFontMarkers ? kNoText : markers[d.markers].requested_font_name;
}

const std::optional<std::string>& PageDrawTable::fallback_reason(const DrawRecord& d) const {
  return d.markers == kNoFontMarkers ? kNoText : markers[d.markers].fallback_reason;
}

// Widths by (font, size, text), open addressing. The registry would give
// the same width again (its own cache is keyed the same way); remembering
// it here skips the name lookup and the locked cache for the many repeated
// words of a document. Bounded: past kMaxEntries nothing more is kept.
struct TextDrawCollector::WidthMemo {
  static constexpr std::size_t kMaxEntries = std::size_t{1} << 16;
  static constexpr std::size_t kMaxTextBytes = 256;
  // A text's hash and its first 16 bytes as two words (zero past its end),
  // so that most hits are checked without reading the text again, nor the
  // command that first had it (a far read per draw).
  struct Key {
    std::uint64_t hash = 0;
    std::uint64_t head[2] = {0, 0};
  };
  struct Slot {
    Key key;
    const char* text = nullptr;  // the first command's text
    std::uint32_t length = 0;
    std::uint32_t font = 0;
    std::int64_t size = 0;
    canvas::Pt width;
    bool used = false;
  };
  std::vector<Slot> slots = std::vector<Slot>(1024);
  std::size_t entries = 0;

  // Inline and eight bytes at a time: the texts are mostly single words,
  // where a library hash and compare cost more than the lookup itself.
  static Key key_of(std::uint32_t font, std::int64_t size, std::string_view text) {
    constexpr std::uint64_t k = 0xFF51AFD7ED558CCDull;
    Key key;
    std::uint64_t h = (static_cast<std::uint64_t>(size) * k) ^ (std::uint64_t{font} << 48) ^ text.size();
    const char* p = text.data();
    std::size_t n = text.size();
    for (std::size_t word = 0; n >= 8; p += 8, n -= 8, ++word) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      if (word < 2) key.head[word] = w;
      h = (h ^ w) * k;
      h ^= h >> 29;
    }
    // The last 0..7 bytes, zero-padded, by at most three loads that may
    // overlap (equal bytes OR to themselves): a byte loop's varying trip
    // count is mispredicted about once per word.
    std::uint64_t tail = 0;
    if (n >= 4) {
      std::uint32_t lo, hi;
      std::memcpy(&lo, p, 4);
      std::memcpy(&hi, p + n - 4, 4);
      tail = std::uint64_t{lo} | (std::uint64_t{hi} << (8 * (n - 4)));
    } else if (n > 0) {
      const auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i); };
      tail = byte(0) | byte(n >> 1) | byte(n - 1);
    }
    if (text.size() < 16) key.head[text.size() / 8] = tail;
    h = (h ^ tail) * k;
    h ^= h >> 32;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 29;
    key.hash = h;
    return key;
  }
  static bool same_bytes(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  Slot& probe(const Key& key, std::uint32_t font, std::int64_t size, std::string_view text) {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(key.hash) & mask;; i = (i + 1) & mask) {
      Slot& s = slots[i];
      if (!s.used) return s;
      if (s.key.hash == key.hash && s.key.head[0] == key.head[0] && s.key.head[1] == key.head[1] && s.font == font &&
          s.size == size && s.length == text.size() &&
          (text.size() <= 16 || same_bytes(s.text + 16, text.data() + 16, text.size() - 16)))
        return s;
    }
  }
  void grow() {
    std::vector<Slot> old(slots.size() * 2);
    old.swap(slots);
    const std::size_t mask = slots.size() - 1;
    for (const Slot& s : old) {
      if (!s.used) continue;
      std::size_t i = static_cast<std::size_t>(s.key.hash) & mask;
      while (slots[i].used) i = (i + 1) & mask;
      slots[i] = s;
    }
  }
};

TextDrawCollector::TextDrawCollector(const font::FontRegistry& registry)
    : registry_(registry), widths_(std::make_unique<WidthMemo>()) {
  font_id("Helvetica");
}

TextDrawCollector::~TextDrawCollector() = default;

std::uint32_t TextDrawCollector::font_id(std::string_view name) {
  const auto it = font_ids_.find(name);
  if (it != font_ids_.end()) return it->second;
  const auto id = static_cast<std::uint32_t>(font_names_.size());
  font_names_.emplace_back(name);
  font_ids_.emplace(std::string(name), id);
  return id;
}

canvas::Pt TextDrawCollector::measure(std::uint32_t font, canvas::Pt size, std::string_view text) {
  WidthMemo& memo = *widths_;
  if (text.size() > WidthMemo::kMaxTextBytes) return registry_.measure_text(font_names_[font], size, text);
  const WidthMemo::Key key = WidthMemo::key_of(font, size.raw(), text);
  WidthMemo::Slot& slot = memo.probe(key, font, size.raw(), text);
  if (slot.used) return slot.width;
  const canvas::Pt width = registry_.measure_text(font_names_[font], size, text);
  if (memo.entries >= WidthMemo::kMaxEntries) return width;
  slot = {key, text.data(), static_cast<std::uint32_t>(text.size()), font, size.raw(), width, true};
  if (++memo.entries * 2 > memo.slots.size()) memo.grow();
  return width;
}

void TextDrawCollector::collect(const std::vector<canvas::Command>& commands, PageDrawTable& out) {
  using namespace canvas::cmd;
  out.draws.clear();
  out.owners.clear();
  out.tag_states.clear();
  out.markers.clear();
  out.metas.clear();
  out.artifact_text_draws = out.draw_form_count = out.define_form_count = out.untagged_text_draws = 0;
  out.visible_commands = 0;
  out.font_names = &font_names_;
  const std::uint32_t helvetica = 0;
  const canvas::Pt twelve = canvas::Pt::from_raw(std::int64_t{12} << 32);
  std::uint32_t font = helvetica;
  canvas::Pt font_size = twelve;
  Matrix matrix;
  std::vector<Saved> saved;
  OwnerRecord owner;
  std::vector<OwnerRecord> scopes;
  std::optional<std::string> pending_requested;
  std::optional<std::string> pending_reason;
  std::vector<std::string> roles;
  // Closing an optional-content section inside an artifact does not end
  // the artifact.
  MarkedContentStack marked;
  // Whether the owner or the open roles changed since the last table entry.
  bool owner_changed = true;
  bool roles_changed = true;

  std::uint64_t position = 0;
  for (const canvas::Command& command : commands) {
    const std::uint64_t command_index = position++;
    // Text draws first: most commands of a page are.
    if (command.is<DrawString>() || command.is<DrawStringTransformed>()) {
      out.visible_commands = sat_add(out.visible_commands, 1);
      if (marked.artifact_depth() > 0) {
        out.artifact_text_draws = sat_add(out.artifact_text_draws, 1);
        // Markers written for artifact text belong to it, not to the next
        // body draw.
        pending_requested.reset();
        pending_reason.reset();
        continue;
      }
      const bool transformed = command.is<DrawStringTransformed>();
      canvas::Pt px, py;
      std::string_view text;
      if (transformed) {
        const auto& d = *command.get_if<DrawStringTransformed>();
        px = d.x, py = d.y, text = d.text;
      } else {
        const auto& d = *command.get_if<DrawString>();
        px = d.x, py = d.y, text = d.text;
      }
      const canvas::Pt w = measure(font, font_size, text);
      const float x = pt_f32(px);
      const float y = pt_f32(py);
      const float wf = pt_f32(w);
      const float sf = pt_f32(font_size);
      const float us[4] = {x, x + wf, x + wf, x};
      const float vs[4] = {y, y, y + sf, y + sf};
      float dxs[4], dys[4];
      for (int i = 0; i < 4; ++i) {
        dxs[i] = us[i] * matrix.a + vs[i] * matrix.c + matrix.e;
        dys[i] = us[i] * matrix.b + vs[i] * matrix.d + matrix.f;
      }
      float x0, y0, x1, y1;
      if (!plain_box(dxs, dys, x0, y0, x1, y1)) {
        x0 = x1 = dxs[0];
        y0 = y1 = dys[0];
        for (int i = 1; i < 4; ++i) {
          x0 = nan_min(x0, dxs[i]);
          x1 = nan_max(x1, dxs[i]);
          y0 = nan_min(y0, dys[i]);
          y1 = nan_max(y1, dys[i]);
        }
      }
      if (owner_changed) {
        out.owners.push_back(owner);
        owner_changed = false;
      }
      if (roles_changed) {
        // Each state copies the open roles; capping the copy keeps deeply
        // nested tags from costing depth x draws.
        TagState state;
        if (!roles.empty()) state.top_role = roles.back();
        state.path.assign(roles.begin(),
                          roles.begin() + static_cast<std::ptrdiff_t>(std::min(roles.size(), kMaxTagPathRoles)));
        out.tag_states.push_back(std::move(state));
        roles_changed = false;
      }
      std::uint32_t markers = kNoFontMarkers;
      if (pending_requested || pending_reason) {
        markers = static_cast<std::uint32_t>(out.markers.size());
        out.markers.push_back({std::exchange(pending_requested, std::nullopt),
                               std::exchange(pending_reason, std::nullopt)});
      }
      // Stored field by field in place: a record built aside and copied in
      // is read back before its stores have landed.
      DrawRecord& draw = out.draws.emplace_back();
      draw.kind = transformed ? "draw_string_transformed" : "draw_string";
      draw.text = text;
      draw.font_size = sf;
      draw.x0 = x0, draw.y0 = y0, draw.x1 = x1, draw.y1 = y1;
      draw.index = out.draws.size() - 1;
      draw.command_index = command_index;
      draw.font = font;
      draw.owner = static_cast<std::uint32_t>(out.owners.size() - 1);
      draw.tags = static_cast<std::uint32_t>(out.tag_states.size() - 1);
      draw.markers = markers;
      if (roles.empty()) out.untagged_text_draws = sat_add(out.untagged_text_draws, 1);
    } else if (command.is<SaveState>()) {
      saved.push_back({font, font_size, matrix});
    } else if (command.is<RestoreState>()) {
      if (saved.empty()) {
        font = helvetica;
        font_size = twelve;
        matrix = Matrix{};
      } else {
        font = saved.back().font;
        font_size = saved.back().size;
        matrix = saved.back().matrix;
        saved.pop_back();
      }
    } else if (const auto* t = command.get_if<Translate>()) {
      matrix = concat({1.0f, 0.0f, 0.0f, 1.0f, t->dx.to_f32(), t->dy.to_f32()}, matrix);
    } else if (const auto* s = command.get_if<Scale>()) {
      matrix = concat({s->sx, 0.0f, 0.0f, s->sy, 0.0f, 0.0f}, matrix);
    } else if (const auto* r = command.get_if<Rotate>()) {
      const float cs = std::cos(r->angle);
      const float sn = std::sin(r->angle);
      matrix = concat({cs, sn, -sn, cs, 0.0f, 0.0f}, matrix);
    } else if (const auto* m = command.get_if<ConcatMatrix>()) {
      matrix = concat({m->a, m->b, m->c, m->d, m->e.to_f32(), m->f.to_f32()}, matrix);
    } else if (const auto* fn = command.get_if<SetFontName>()) {
      if (fn->name != font_names_[font]) font = font_id(fn->name);
    } else if (const auto* fs = command.get_if<SetFontSize>()) {
      font_size = fs->size;
    } else if (const auto* meta = command.get_if<Meta>()) {
      out.metas.push_back(meta);
      if (meta->key == kScopeBeginKey) {
        scopes.push_back(owner);
      } else if (meta->key == kScopeEndKey) {
        if (scopes.empty()) {
          owner = OwnerRecord{};
        } else {
          owner = std::move(scopes.back());
          scopes.pop_back();
        }
        owner_changed = true;
      } else if (meta->key == kFontRequestedNameKey) {
        pending_requested = meta->value;
      } else if (meta->key == kFontFallbackReasonKey) {
        pending_reason = meta->value;
      } else {
        owner.apply_meta(meta->key, meta->value);
        owner_changed = true;
      }
    } else if (const auto* tag = command.get_if<BeginTag>()) {
      roles.push_back(tag->role);
      roles_changed = true;
    } else if (command.is<EndTag>()) {
      if (!roles.empty()) {
        roles.pop_back();
        roles_changed = true;
      }
    } else if (command.is<BeginArtifact>()) {
      marked.begin_artifact();
    } else if (command.is<BeginOptionalContent>()) {
      marked.begin_optional_content();
    } else if (command.is<EndMarkedContent>()) {
      marked.end();
    } else if (command.is<DefineForm>() || command.is<DefineIsolatedForm>()) {
      out.define_form_count = sat_add(out.define_form_count, 1);
    } else if (command.is<DrawForm>() || command.is<DrawFilteredForm>()) {
      out.draw_form_count = sat_add(out.draw_form_count, 1);
      out.visible_commands = sat_add(out.visible_commands, 1);
    } else if (is_visible_command(command)) {
      out.visible_commands = sat_add(out.visible_commands, 1);
    }
  }
}

bool is_visible_command(const canvas::Command& c) {
  using namespace canvas::cmd;
  // Text draws first: most commands of a page are.
  return c.is<DrawString>() || c.is<DrawStringTransformed>() || c.is<ApplyBackdropFilter>() || c.is<ShadingFill>() ||
         c.is<Fill>() || c.is<FillEvenOdd>() || c.is<Stroke>() || c.is<FillStroke>() || c.is<FillStrokeEvenOdd>() ||
         c.is<DrawGlyphRun>() || c.is<DrawImage>() || c.is<DrawForm>() || c.is<DrawFilteredForm>();
}

PageTextDraws collect_text_draws(const std::vector<canvas::Command>& commands, const font::FontRegistry& registry) {
  PageTextDraws out;
  collect_text_draws_into(commands, registry, out);
  return out;
}

void collect_text_draws_into(const std::vector<canvas::Command>& commands, const font::FontRegistry& registry,
                             PageTextDraws& out) {
  TextDrawCollector collector(registry);
  PageDrawTable table;
  collector.collect(commands, table);
  out.draws.clear();
  out.draws.reserve(table.draws.size());
  for (const DrawRecord& d : table.draws) {
    TextDraw t;
    t.kind = d.kind;
    t.text = d.text;
    t.resolved_font_name = table.font_name(d);
    t.font_size = d.font_size;
    t.x0 = d.x0, t.y0 = d.y0, t.x1 = d.x1, t.y1 = d.y1;
    t.index = d.index;
    t.command_index = d.command_index;
    t.owner = table.owner_of(d);
    t.requested_font_name = table.requested_font_name(d);
    t.fallback_reason = table.fallback_reason(d);
    t.top_role = table.tags_of(d).top_role;
    t.tag_path = table.tags_of(d).path;
    out.draws.push_back(std::move(t));
  }
  out.artifact_text_draws = table.artifact_text_draws;
  out.draw_form_count = table.draw_form_count;
  out.define_form_count = table.define_form_count;
  out.untagged_text_draws = table.untagged_text_draws;
}

}  // namespace qv::traces
