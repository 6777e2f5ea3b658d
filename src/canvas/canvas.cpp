#include "canvas/canvas.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <limits>
#include <utility>

#include "canvas/decoration.h"
#include "util/free_heap.h"

namespace qv::canvas {

Canvas::Canvas(Pt width, Pt height) : page_size_{width, height} {}

void Canvas::show_page() {
  // A document holds every page's list until it is written. A small list is
  // trimmed: its spare room may be reused heap. So is one filling less than
  // half its room (a short page after a long one, reserved for the long
  // one's count): the copy is small beside the room it gives back. A large,
  // well-filled list keeps its room: trimming would copy it, holding the
  // page twice for a moment, while room never written takes address space
  // but no memory.
  const std::size_t count = commands_.size();
  if (commands_.capacity() <= kTrimmedPageCommands || count < commands_.capacity() / 2) commands_.shrink_to_fit();
  pages_.push_back(Page{std::move(commands_)});
  commands_ = std::vector<Command>();
  last_page_commands_ = count;
  saved_.clear();
  state_ = CanvasState{};
  next_mcid_ = 0;
}

Document Canvas::finish() && {
  if (!commands_.empty() || pages_.empty()) show_page();
  return Document{page_size_, std::move(pages_)};
}

Document Canvas::into_document() && { return Document{page_size_, std::move(pages_)}; }

namespace {

// A list left behind by growing at least this large is handed back to the
// system at once: the lists a page outgrew would otherwise stay resident next
// to the list that replaced them, each page's growth adding as much again as
// the page.
constexpr std::size_t kReturnedListBytes = std::size_t{1} << 20;

// A colour's alpha as painted: 0..1, NaN opaque.
float paint_alpha(float a) {
  if (!(a < 1.0f)) return 1.0f;
  return a > 0.0f ? a : 0.0f;
}

}  // namespace

void Canvas::push_opacity() {
  push(cmd::SetOpacity{state_.opacity_fill * state_.fill_alpha, state_.opacity_stroke * state_.stroke_alpha});
}

void Canvas::set_fill_color(Color c) {
  const float alpha = paint_alpha(c.a);
  c = c.opaque();
  if (!(c == state_.fill_color)) {
    state_.fill_color = c;
    push(cmd::SetFillColor{c});
  }
  if (alpha != state_.fill_alpha) {
    state_.fill_alpha = alpha;
    push_opacity();
  }
}

void Canvas::set_stroke_color(Color c) {
  const float alpha = paint_alpha(c.a);
  c = c.opaque();
  if (!(c == state_.stroke_color)) {
    state_.stroke_color = c;
    push(cmd::SetStrokeColor{c});
  }
  if (alpha != state_.stroke_alpha) {
    state_.stroke_alpha = alpha;
    push_opacity();
  }
}

void Canvas::set_font_name(std::string_view name) {
  if (name == state_.font_name) return;
  state_.font_name.assign(name);
  push(cmd::SetFontName{std::string(name)});
}

void Canvas::set_font_size(Pt size) {
  if (size == state_.font_size) return;
  state_.font_size = size;
  push(cmd::SetFontSize{size});
}

void Canvas::set_line_width(Pt width) {
  if (width == state_.line_width) return;
  state_.line_width = width;
  push(cmd::SetLineWidth{width});
}

void Canvas::set_blend_mode(BlendMode mode) {
  if (mode == state_.blend_mode) return;
  state_.blend_mode = mode;
  push(cmd::SetBlendMode{mode});
}

void Canvas::set_line_cap(std::uint8_t cap) {
  if (cap == state_.line_cap) return;
  state_.line_cap = cap;
  push(cmd::SetLineCap{cap});
}

void Canvas::set_line_join(std::uint8_t join) {
  if (join == state_.line_join) return;
  state_.line_join = join;
  push(cmd::SetLineJoin{join});
}

void Canvas::reserve_for(std::size_t count) {
  // Room for `count` more commands and for the RestoreState of every open
  // save, so that restore_state never allocates. Grows geometrically.
  const std::size_t need = commands_.size() + count + saved_.size();
  if (need <= commands_.capacity()) return;
  std::size_t room = std::max(need, 2 * commands_.capacity());
  // A page mostly holds about as many commands as the one before: room for
  // those and an eighth more from its first command on spares the copies of
  // growing to them (each holding the list twice for a moment).
  if (commands_.capacity() == 0) room = std::max(room, last_page_commands_ + last_page_commands_ / 8);
  const std::size_t left_bytes = commands_.capacity() * sizeof(Command);
  commands_.reserve(room);
  if (left_bytes >= kReturnedListBytes) util::return_free_heap();
}

void Canvas::save_state() {
  saved_.push_back(state_);
  try {
    reserve_for(1);
  } catch (...) {
    saved_.pop_back();
    throw;
  }
  commands_.emplace_back(cmd::SaveState{});
}

void Canvas::restore_state() noexcept {
  if (saved_.empty()) return;
  // Moving a snapshot back and appending into reserved room allocate nothing.
  state_ = std::move(saved_.back());
  saved_.pop_back();
  commands_.emplace_back(cmd::RestoreState{});
}

ScopedAlpha::ScopedAlpha(Canvas& canvas, float alpha) {
  if (!(alpha < 1.0f)) return;
  canvas.save_state();
  const float a = alpha > 0.0f ? alpha : 0.0f;
  try {
    canvas.append(cmd::SetOpacity{a, a});
  } catch (...) {
    canvas.restore_state();
    throw;
  }
  canvas_ = &canvas;
}

void Canvas::translate(Pt dx, Pt dy) { push(cmd::Translate{dx, dy}); }

void Canvas::clip_rect(Pt x, Pt y, Pt width, Pt height) {
  push(cmd::ClipRect{x, y, width, height});
}

void Canvas::clip_path(bool evenodd) { push(cmd::ClipPath{evenodd}); }

void Canvas::draw_rect(Pt x, Pt y, Pt width, Pt height) {
  push(cmd::DrawRect{x, y, width, height});
}

void Canvas::move_to(Pt x, Pt y) { push(cmd::MoveTo{x, y}); }
void Canvas::line_to(Pt x, Pt y) { push(cmd::LineTo{x, y}); }
void Canvas::curve_to(Pt x1, Pt y1, Pt x2, Pt y2, Pt x, Pt y) {
  push(cmd::CurveTo{x1, y1, x2, y2, x, y});
}
void Canvas::close_path() { push(cmd::ClosePath{}); }
void Canvas::fill() { push(cmd::Fill{}); }
void Canvas::stroke() { push(cmd::Stroke{}); }
void Canvas::set_dash(std::vector<Pt> pattern, Pt phase) {
  push(cmd::SetDash{std::move(pattern), phase});
}

void Canvas::define_isolated_form(std::string resource_id, Pt width, Pt height,
                                  std::vector<Command> commands) {
  // The new form is at level 1; what it defines starts at level 2.
  cap_form_nesting(commands, kMaxFormNesting - 1);
  push(
      cmd::DefineIsolatedForm{std::move(resource_id), width, height, std::move(commands)});
}

void Canvas::append(Command c) {
  if (auto* form = c.get_if<cmd::DefineForm>()) cap_form_nesting(form->commands, kMaxFormNesting - 1);
  if (auto* form = c.get_if<cmd::DefineIsolatedForm>()) cap_form_nesting(form->commands, kMaxFormNesting - 1);
  if (const auto* o = c.get_if<cmd::SetOpacity>()) {
    state_.opacity_fill = o->fill;
    state_.opacity_stroke = o->stroke;
    if (state_.fill_alpha < 1.0f || state_.stroke_alpha < 1.0f) {
      push_opacity();
      return;
    }
  }
  push(std::move(c));
}

void Canvas::begin_tag(std::string_view role, std::optional<std::string> alt,
                       std::optional<std::string> scope, std::optional<std::uint32_t> table_id,
                       std::optional<std::uint16_t> col_index, bool group_only,
                       std::optional<std::string> lang, std::uint16_t col_span) {
  std::optional<std::uint32_t> mcid;
  if (!group_only) {
    mcid = next_mcid_;
    if (next_mcid_ != std::numeric_limits<std::uint32_t>::max()) ++next_mcid_;
  }
  push(cmd::BeginTag{.role = util::TinyString(role),
                     .mcid = mcid,
                     .table_id = table_id,
                     .col_index = col_index,
                     .group_only = group_only,
                     .col_span = col_span,
                     .alt = std::move(alt),
                     .scope = std::move(scope),
                     .lang = std::move(lang)});
}

void Canvas::end_tag() { push(cmd::EndTag{}); }

void Canvas::read_drawn_text_as(std::size_t first, std::string text) {
  bool carried = false;
  std::size_t artifacts = 0;  // opened since `first`: copies such as shadows keep their own reading
  for (std::size_t i = first; i < commands_.size(); ++i) {
    Command& c = commands_[i];
    if (c.is<cmd::BeginArtifact>()) ++artifacts;
    if (c.is<cmd::EndMarkedContent>() && artifacts > 0) --artifacts;
    auto* s = std::get_if<cmd::DrawString>(&c.v);
    if (s == nullptr || artifacts > 0) continue;
    s->actual_text = carried ? std::string() : std::move(text);
    carried = true;
  }
}

namespace {
// The end of a decoration that has painted nothing since its begin.
bool ends_empty_decoration(const std::vector<Command>& commands, std::string_view key, std::string_view value) {
  if (key != kDecorationKey || value != kDecorationEnd || commands.empty()) return false;
  const auto* m = commands.back().get_if<cmd::Meta>();
  return m != nullptr && m->key == kDecorationKey && m->value == kDecorationBegin;
}
}  // namespace

void Canvas::meta(std::string_view key, std::string value) {
  if (ends_empty_decoration(commands_, key, value)) {
    commands_.pop_back();
    return;
  }
  push(cmd::Meta{util::TinyString(key), std::move(value)});
}

void Canvas::meta_str(std::string_view key, std::string_view value) {
  if (ends_empty_decoration(commands_, key, value)) {
    commands_.pop_back();
    return;
  }
  push(cmd::Meta{util::TinyString(key), std::string(value)});
}

void Canvas::meta_bbox(Pt x, Pt y, Pt width, Pt height) {
  std::string value;
  for (Pt p : {x, y, width, height}) {
    if (!value.empty()) value += ',';
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, p.to_milli());
    value.append(buf, r.ptr);
  }
  push(cmd::Meta{"__qv_bbox", std::move(value)});
}

void Canvas::push_region(Pt x, Pt y, Pt width, Pt height) {
  regions_.push_back(Region{x, y, width, height});
}

void Canvas::pop_region() {
  if (!regions_.empty()) regions_.pop_back();
}

}  // namespace qv::canvas
