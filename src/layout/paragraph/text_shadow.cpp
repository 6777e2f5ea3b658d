#include "layout/paragraph/text_shadow.h"

#include <algorithm>
#include <array>
#include <span>

#include "layout/paragraph/bidi.h"
#include "layout/paragraph/decoration.h"
#include "layout/paragraph/paragraph.h"
#include "paint/shadow.h"
#include "util/utf8.h"

namespace qv::layout {
namespace {

using canvas::Pt;
using style::Length;

// Copies at most this faint are not drawn (compared as 32-bit floats).
constexpr float kMinOpacity = 0.001f;
// Blur radii up to this many thousandths of a point draw one sharp copy.
constexpr std::int64_t kSharpBlurMilli = 10;

struct BlurPass {
  int ox;  // -1, 0 or 1 times the offset radius
  int oy;
  float weight;
};
// Nine copies with fixed weights stand in for a blur; the weights add up to 1.
constexpr std::array<BlurPass, 9> kBlurPasses{{
    {0, 0, 0.36f},
    {1, 0, 0.1f},
    {-1, 0, 0.1f},
    {0, 1, 0.1f},
    {0, -1, 0.1f},
    {1, 1, 0.06f},
    {-1, 1, 0.06f},
    {1, -1, 0.06f},
    {-1, -1, 0.06f},
}};

Pt times_sign(Pt r, int sign) { return sign == 0 ? Pt() : (sign > 0 ? r : Pt().sub(r)); }

}  // namespace

Pt resolve_shadow_length(Pt font_size, Pt root_font_size, const Length& length) {
  switch (length.kind) {
    case Length::Kind::Pt: return length.mix.pt;
    case Length::Kind::Em: return Pt::from_f32(length.mix.em * font_size.to_f32());
    case Length::Kind::Rem: return Pt::from_f32(length.mix.rem * root_font_size.to_f32());
    case Length::Kind::Calc: return Length::resolve_calc(length.mix, font_size, font_size, root_font_size);
    default: return Pt();
  }
}

void Paragraph::draw_text_run(canvas::Canvas& canvas, Pt x, Pt y, std::string_view text,
                              const LineLevels* levels) const {
  const canvas::ScopedAlpha alpha(canvas, style_->color.a);
  draw_line(canvas, x, y, text, levels);
}

std::size_t Paragraph::draw_text_run_in_languages(canvas::Canvas& canvas, Pt x, Pt y, std::string_view text,
                                                   std::size_t first, const LineLevels* levels) const {
  if (language_runs() == nullptr || !tag_role()) {
    draw_text_run(canvas, x, y, text, levels);
    return language_runs() != nullptr ? first + language_char_count(text) : first;
  }
  const std::vector<LanguageRun>& runs = *language_runs();
  const auto lang_at = [&](std::size_t ci) -> const std::shared_ptr<const std::string>* {
    for (const LanguageRun& r : runs) {
      if (ci >= r.begin && ci < r.end) return &r.lang;
    }
    return nullptr;
  };
  // Pieces of one language each; uncounted characters (spaces) stay with
  // the piece before them.
  struct Piece {
    std::size_t begin;
    const std::shared_ptr<const std::string>* lang;
  };
  std::vector<Piece> pieces;
  std::size_t ci = first;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t here = pos;
    const std::size_t len = std::max<std::size_t>(util::decode_utf8(text, pos).length, 1);
    pos += len;
    if (language_char_count(text.substr(here, len)) == 0) {
      if (pieces.empty()) pieces.push_back({here, nullptr});
      continue;
    }
    const std::shared_ptr<const std::string>* lang = lang_at(ci++);
    if (pieces.empty()) {
      pieces.push_back({here, lang});
    } else if (pieces.back().lang != lang) {
      if (pieces.size() == 1 && pieces.back().begin == here) {
        pieces.back().lang = lang;
      } else {
        pieces.push_back({here, lang});
      }
    }
  }
  const auto draw_piece = [&](std::size_t k, Pt px, std::string_view piece) {
    if (pieces[k].lang != nullptr && *pieces[k].lang) {
      canvas.begin_tag("Span", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false,
                       std::optional<std::string>(**pieces[k].lang));
      draw_text_run(canvas, px, y, piece, levels);
      canvas.end_tag();
    } else {
      draw_text_run(canvas, px, y, piece, levels);
    }
  };
  const unsigned char* known = levels_of_piece(levels, text);
  LineLevels alone;
  if (known == nullptr && pieces.size() > 1 && line_needs_bidi(text, style_->direction == style::Direction::Rtl)) {
    alone = levels_of_text(text, style_->direction == style::Direction::Rtl);
    if (!alone.levels.empty()) {
      levels = &alone;
      known = alone.levels.data();
    }
  }
  if (known != nullptr && pieces.size() > 1) {
    // Mixed directions: each level run of each piece at its place in the
    // line's visual order.
    std::vector<std::size_t> cuts;
    cuts.reserve(pieces.size());
    for (const Piece& p : pieces) cuts.push_back(p.begin);
    // Runs of one piece that stand side by side share its tag.
    Pt px = x;
    std::size_t open = pieces.size();
    for (const BidiRun& run : visual_segments(text, known, cuts)) {
      const std::size_t k = static_cast<std::size_t>(
          std::upper_bound(cuts.begin(), cuts.end(), run.offset) - cuts.begin() - 1);
      if (k != open) {
        if (open < pieces.size()) canvas.end_tag();
        open = pieces.size();
        if (pieces[k].lang != nullptr && *pieces[k].lang) {
          canvas.begin_tag("Span", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false,
                           std::optional<std::string>(**pieces[k].lang));
          open = k;
        }
      }
      const std::string_view piece = text.substr(run.offset, run.length);
      draw_text_run(canvas, px, y, piece, levels);
      px = px.add(measure_text(piece));
    }
    if (open < pieces.size()) canvas.end_tag();
    return ci;
  }
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const std::size_t end = k + 1 < pieces.size() ? pieces[k + 1].begin : text.size();
    const std::string_view piece = text.substr(pieces[k].begin, end - pieces[k].begin);
    const Pt px = pieces[k].begin == 0 ? x : x.add(measure_text(text.substr(0, pieces[k].begin)));
    draw_piece(k, px, piece);
  }
  return ci;
}

void Paragraph::draw_line_tinted(canvas::Canvas& canvas, Pt x, Pt y, std::string_view text, Pt width,
                                 canvas::Color color, float opacity, const LineLevels* levels) const {
  if (color.translucent()) opacity *= std::max(color.a, 0.0f);
  color = color.opaque();
  // Written so that a NaN opacity draws nothing either.
  if (!(opacity > kMinOpacity)) return;
  canvas::ScopedSave save(canvas);
  canvas.set_fill_color(color);
  const float o = std::min(opacity, 1.0f);
  canvas.append(canvas::cmd::SetOpacity{o, o});
  draw_line(canvas, x, y, text, levels);
  const style::TextDecorationLine& lines = style_->text_decoration;
  if (lines.underline == 1 || (lines.is_value() && (lines.overline == 1 || lines.line_through == 1))) {
    style::TextStyle tinted = style_->clone();
    tinted.text_decoration_color = color;
    draw_text_decorations(canvas, tinted, font_registry().get(), x, y, width);
  }
}

void Paragraph::draw_text_shadows(canvas::Canvas& canvas, Pt x, Pt y, std::string_view text, Pt width,
                                  const LineLevels* levels) const {
  if (text.empty() || style_->text_shadow.empty()) return;
  const Pt fs = style_->font_size;
  const Pt root = style_->root_font_size;
  // Last to first, so that the first shadow of the list ends up on top.
  const std::span<const style::ShadowSpec> drawn = paint::drawn_shadows(style_->text_shadow);
  // The copies are decoration that repeats the text: one artifact that
  // reads as no text, so that the words are read once.
  bool marked = false;
  // Closes the artifact when a copy's drawing throws (running out of memory:
  // the document is then dropped); a destructor must not throw, so a close
  // that cannot be appended then is left out. The normal path closes it
  // below, where a failure can be reported.
  struct EndArtifact {
    canvas::Canvas& canvas;
    bool& marked;
    ~EndArtifact() {
      if (!marked) return;
      try {
        canvas.append(canvas::cmd::EndMarkedContent{});
      } catch (...) {
      }
    }
  } end_artifact{canvas, marked};
  for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) {
    const style::ShadowSpec& shadow = *it;
    if (!(shadow.alpha > kMinOpacity)) continue;
    if (!marked) {
      canvas.append(canvas::cmd::BeginArtifact{std::nullopt, true});
      marked = true;
    }
    const Pt dx = resolve_shadow_length(fs, root, shadow.offset_x);
    const Pt dy = resolve_shadow_length(fs, root, shadow.offset_y);
    const Pt blur = resolve_shadow_length(fs, root, shadow.blur_radius);
    const Pt xs = x.add(dx);
    const Pt ys = y.add(dy);
    const float o = std::min(shadow.alpha, 1.0f);
    if (blur <= Pt::from_milli(kSharpBlurMilli)) {
      draw_line_tinted(canvas, xs, ys, text, width, shadow.color, o, levels);
      continue;
    }
    const Pt r = std::max(Pt::from_f32(0.45f * blur.to_f32()), Pt::from_milli(500));
    for (const BlurPass& pass : kBlurPasses) {
      draw_line_tinted(canvas, xs.add(times_sign(r, pass.ox)), ys.add(times_sign(r, pass.oy)), text, width,
                       shadow.color, o * pass.weight, levels);
    }
  }
  if (marked) {
    canvas.append(canvas::cmd::EndMarkedContent{});
    marked = false;
  }
}

}  // namespace qv::layout
