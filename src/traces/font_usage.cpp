/*
 * Counts a document's text draws by requested font, font in force and fallback reason, and tells
 * how each such triple resolves. For each page, collect_document_font_usage first gathers the form
 * definitions, then collect_font_usage walks the commands and enters drawn forms through that
 * table. FontState carries the current font and the pending markers from one command to the next,
 * while FontWalk shares the usage table, the open forms and the command budget across nesting
 * levels. resolve_font_request takes a single key of the resulting table.
 */
#include "traces/font_usage.h"

#include <array>
#include <optional>
#include <string_view>

#include "traces/marker_keys.h"
#include "traces/owner.h"
#include "traces/text_stats.h"

namespace qv::traces {

void collect_form_definitions(const std::vector<canvas::Command>& commands, FormTable& table) {
  using namespace canvas::cmd;
  // Each frame is a list and the next position in it; a definition is added
  // before its own body is entered, so the first in depth-first order wins.
  std::vector<std::pair<const std::vector<canvas::Command>*, std::size_t>> stack{{&commands, 0}};
  while (!stack.empty()) {
    auto& [list, pos] = stack.back();
    if (pos == list->size()) {
      stack.pop_back();
      continue;
    }
    // The bindings refer into the stack, so pos advances here, before the push_back below can move
    // the frames; neither is touched after that push.
    const canvas::Command& c = (*list)[pos++];
    const util::TinyString* id = nullptr;
    const std::vector<canvas::Command>* body = nullptr;
    if (const auto* f = c.get_if<DefineForm>()) {
      id = &f->resource_id, body = &f->commands;
    } else if (const auto* g = c.get_if<DefineIsolatedForm>()) {
      id = &g->resource_id, body = &g->commands;
    }
    if (id == nullptr) continue;
    // A repeated id keeps its first body, yet the body of the repeat is still pushed, so new ids
    // nested inside it are found too.
    table.try_emplace(*id, body);
    stack.push_back({body, 0});
  }
}

namespace {

void record_draw(FontState& state, FontWalk& walk, int which, std::optional<std::string_view> text) {
  FontUsageKey key;
  // Without a pending marker the draw counts as having asked for the font it got.
  key.requested_name = state.pending_requested ? std::move(*state.pending_requested) : state.current;
  key.resolved_name = state.current;
  key.fallback_reason = std::move(state.pending_reason);
  // Moving out of an optional leaves it engaged, so without these resets the next draw would still
  // find markers here.
  state.pending_requested.reset();
  state.pending_reason.reset();
  FontUsage& usage = (*walk.usage)[std::move(key)];
  // The index in which selects the counter: 0 for plain text, 1 for transformed text, 2 for a
  // glyph run.
  std::uint64_t* counts[] = {&usage.text_draw_count, &usage.transformed_text_draw_count, &usage.glyph_run_count};
  *counts[which] = sat_add(*counts[which], 1);
  // The first draw with non-blank text supplies the sample and later ones leave it alone. Glyph
  // runs pass no text.
  if (text && !usage.sample_text) {
    const std::string_view trimmed = trim_white_space(*text);
    if (!trimmed.empty()) usage.sample_text = sample_text(trimmed);
  }
}

}  // namespace

void collect_font_usage(const std::vector<canvas::Command>& commands, FontState& state, FontWalk& walk,
                        std::size_t depth) {
  using namespace canvas::cmd;
  for (const canvas::Command& c : commands) {
    if (depth > 0) {
      // Commands of the page itself (depth 0) are not charged. Once the budget is spent, each open
      // form body returns at its next command, while the page's own list runs to its end.
      if (walk.walked >= kMaxWalkedCommandsPerPage) return;
      ++walk.walked;
    }
    if (const auto* m = c.get_if<Meta>()) {
      if (m->key == kFontRequestedNameKey) {
        state.pending_requested = m->value;
      } else if (m->key == kFontFallbackReasonKey) {
        state.pending_reason = m->value;
      }
    } else if (const auto* f = c.get_if<SetFontName>()) {
      state.current = f->name;
    } else if (c.is<SaveState>()) {
      state.saved.push_back(state.current);
    } else if (c.is<RestoreState>()) {
      if (state.saved.empty()) {
        // A restore without a save goes back to the font a fresh FontState starts with.
        state.current = "Helvetica";
      } else {
        state.current = std::move(state.saved.back());
        state.saved.pop_back();
      }
    } else if (const auto* s = c.get_if<DrawString>()) {
      record_draw(state, walk, 0, s->text);
    } else if (const auto* t = c.get_if<DrawStringTransformed>()) {
      record_draw(state, walk, 1, t->text.view());
    } else if (c.is<DrawGlyphRun>()) {
      record_draw(state, walk, 2, std::nullopt);
    } else if (c.is<DrawForm>() || c.is<DrawFilteredForm>()) {
      const std::string& id =
          c.is<DrawForm>() ? c.get_if<DrawForm>()->resource_id : c.get_if<DrawFilteredForm>()->resource_id;
      // The page is depth 0 and a form it draws is depth 1, so bodies are walked down to depth 32
      // and draws found there are not expanded.
      if (depth >= kMaxFormExpansionDepth) continue;
      // Only the draw that opened the id closes it again; a skipped
      // re-entry leaves it open so a form never walks itself.
      if (!walk.open_forms.insert(id).second) continue;
      const auto it = walk.forms->find(id);
      if (it != walk.forms->end()) {
        // The body works on a copy, so its font changes stay inside, and a marker pending before
        // the form is still pending after it.
        FontState inner = state;
        collect_font_usage(*it->second, inner, walk, depth + 1);
      }
      walk.open_forms.erase(id);
    }
  }
}

FontUsageTable collect_document_font_usage(const std::vector<canvas::Page>& pages) {
  FontUsageTable usage;
  for (const canvas::Page& page : pages) {
    // Holds pointers into this page's commands, so it lives for one iteration, and a form defined
    // on another page is not found.
    FormTable forms;
    collect_form_definitions(page.commands, forms);
    FontState state;
    FontWalk walk;
    walk.forms = &forms;
    walk.usage = &usage;
    collect_font_usage(page.commands, state, walk);
  }
  return usage;
}

std::string clean_font_name(std::string_view name) {
  // White space goes first, once, so blanks inside the quotes stay: ' "Foo " ' without the outer
  // marks becomes Foo with one trailing blank.
  std::string_view s = trim_white_space(name);
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  while (!s.empty() && s.front() == '\'') s.remove_prefix(1);
  while (!s.empty() && s.back() == '\'') s.remove_suffix(1);
  return std::string(s);
}

namespace {

bool is_base14_lower(const std::string& lower) {
  static constexpr std::array<std::string_view, 14> names = {
      "courier",      "courier-bold",      "courier-oblique",      "courier-boldoblique", "helvetica",
      "helvetica-bold", "helvetica-oblique", "helvetica-boldoblique", "times-roman",        "times-bold",
      "times-italic", "times-bolditalic",  "symbol",               "zapfdingbats"};
  for (auto n : names) {
    if (lower == n) return true;
  }
  return false;
}

}  // namespace

FontResolution resolve_font_request(const FontUsageKey& key, const font::FontRegistry& registry) {
  FontResolution r;
  r.requested_clean = clean_font_name(key.requested_name);
  r.resolved_clean = clean_font_name(key.resolved_name);
  r.record = registry.resolution_record(r.resolved_clean);
  if (r.record) {
    r.pdf = PdfOutcome::Registered;
    r.raster = RasterOutcome::Registered;
    return r;
  }
  std::string lower = r.resolved_clean;
  for (char& ch : lower) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  if (is_base14_lower(lower)) {
    // Requested "Foo" resolved to "Helvetica" gives Base14Fallback; "Helvetica" for both gives
    // Base14.
    r.pdf = r.requested_clean == r.resolved_clean ? PdfOutcome::Base14 : PdfOutcome::Base14Fallback;
  } else {
    r.pdf = PdfOutcome::ViewerFallback;
  }
  // Base-14 names reach this step too, so without a registry record the raster outcome is not
  // Registered and deterministic() is false.
  r.system = raster::raster_font_fallback_report(r.resolved_clean, raster::registered_font_directories(registry));
  r.raster = r.system ? RasterOutcome::SystemFallback : RasterOutcome::Unresolved;
  return r;
}

const char* source_kind_name(font::FontSourceKind kind) {
  switch (kind) {
    case font::FontSourceKind::Directory: return "directory";
    case font::FontSourceKind::File: return "file";
    case font::FontSourceKind::Bundle: return "bundle";
    default: return "bytes";
  }
}

}  // namespace qv::traces
