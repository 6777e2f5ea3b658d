#include "traces/text_draws.h"

#include <algorithm>
#include <cmath>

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
  std::string font;
  canvas::Pt size;
  Matrix matrix;
};

}  // namespace

PageTextDraws collect_text_draws(const std::vector<canvas::Command>& commands, const font::FontRegistry& registry) {
  PageTextDraws out;
  collect_text_draws_into(commands, registry, out);
  return out;
}

void collect_text_draws_into(const std::vector<canvas::Command>& commands, const font::FontRegistry& registry,
                             PageTextDraws& out) {
  using namespace canvas::cmd;
  out.draws.clear();
  out.artifact_text_draws = out.draw_form_count = out.define_form_count = out.untagged_text_draws = 0;
  std::string font_name = "Helvetica";
  canvas::Pt font_size = canvas::Pt::from_raw(std::int64_t{12} << 32);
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

  std::uint64_t position = 0;
  for (const canvas::Command& command : commands) {
    const std::uint64_t command_index = position++;
    if (command.is<SaveState>()) {
      saved.push_back({font_name, font_size, matrix});
    } else if (command.is<RestoreState>()) {
      if (saved.empty()) {
        font_name = "Helvetica";
        font_size = canvas::Pt::from_raw(std::int64_t{12} << 32);
        matrix = Matrix{};
      } else {
        font_name = std::move(saved.back().font);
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
      font_name = fn->name;
    } else if (const auto* fs = command.get_if<SetFontSize>()) {
      font_size = fs->size;
    } else if (const auto* meta = command.get_if<Meta>()) {
      if (meta->key == kScopeBeginKey) {
        scopes.push_back(owner);
      } else if (meta->key == kScopeEndKey) {
        if (scopes.empty()) {
          owner = OwnerRecord{};
        } else {
          owner = std::move(scopes.back());
          scopes.pop_back();
        }
      } else if (meta->key == kFontRequestedNameKey) {
        pending_requested = meta->value;
      } else if (meta->key == kFontFallbackReasonKey) {
        pending_reason = meta->value;
      } else {
        owner.apply_meta(meta->key, meta->value);
      }
    } else if (const auto* tag = command.get_if<BeginTag>()) {
      roles.push_back(tag->role);
    } else if (command.is<EndTag>()) {
      if (!roles.empty()) roles.pop_back();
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
    } else if (command.is<DrawString>() || command.is<DrawStringTransformed>()) {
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
      const std::string* text;
      if (transformed) {
        const auto& d = *command.get_if<DrawStringTransformed>();
        px = d.x, py = d.y, text = &d.text;
      } else {
        const auto& d = *command.get_if<DrawString>();
        px = d.x, py = d.y, text = &d.text;
      }
      const canvas::Pt w = registry.measure_text(font_name, font_size, *text);
      const float x = px.to_f32();
      const float y = py.to_f32();
      const float wf = w.to_f32();
      const float sf = font_size.to_f32();
      const float us[4] = {x, x + wf, x + wf, x};
      const float vs[4] = {y, y, y + sf, y + sf};
      TextDraw draw;
      for (int i = 0; i < 4; ++i) {
        const float dx = us[i] * matrix.a + vs[i] * matrix.c + matrix.e;
        const float dy = us[i] * matrix.b + vs[i] * matrix.d + matrix.f;
        if (i == 0) {
          draw.x0 = draw.x1 = dx;
          draw.y0 = draw.y1 = dy;
        } else {
          draw.x0 = nan_min(draw.x0, dx);
          draw.x1 = nan_max(draw.x1, dx);
          draw.y0 = nan_min(draw.y0, dy);
          draw.y1 = nan_max(draw.y1, dy);
        }
      }
      draw.kind = transformed ? "draw_string_transformed" : "draw_string";
      draw.text = *text;
      draw.resolved_font_name = font_name;
      draw.font_size = sf;
      draw.index = out.draws.size();
      draw.command_index = command_index;
      draw.owner = owner;
      if (!roles.empty()) draw.top_role = roles.back();
      // Each draw copies the open roles; capping the copy keeps deeply
      // nested tags from costing depth x draws.
      draw.tag_path.assign(roles.begin(), roles.begin() + static_cast<std::ptrdiff_t>(std::min(roles.size(), kMaxTagPathRoles)));
      draw.requested_font_name = std::exchange(pending_requested, std::nullopt);
      draw.fallback_reason = std::exchange(pending_reason, std::nullopt);
      if (roles.empty()) out.untagged_text_draws = sat_add(out.untagged_text_draws, 1);
      out.draws.push_back(std::move(draw));
    }
  }
}

}  // namespace qv::traces
