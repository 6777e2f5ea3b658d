#include "pdf/content_stream.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <type_traits>
#include <vector>

#include "canvas/decoration.h"
#include "canvas/gradient.h"
#include "pdf/detail/shaping.h"
#include "pdf/detail/text_util.h"
#include "pdf/fonts.h"
#include "pdf/forms.h"
#include "pdf/objects.h"
#include "pdf/images.h"
#include "pdf/resources.h"
#include "pdf/text.h"

namespace qv::pdf {
namespace {

using canvas::Color;
using canvas::Command;
using canvas::Pt;
namespace cmd = canvas::cmd;

float clamp01(float v) {
  if (std::isnan(v)) return 0.0f;
  return std::clamp(v, 0.0f, 1.0f);
}

void append_u64(std::string& out, std::uint64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Graphics state values a form body may paint with, as bits.
constexpr std::uint8_t kFillState = 1;
constexpr std::uint8_t kStrokeState = 2;
constexpr std::uint8_t kWidthState = 4;
constexpr std::uint8_t kCapState = 8;
constexpr std::uint8_t kJoinState = 16;
constexpr std::uint8_t kDashState = 32;
constexpr std::uint8_t kMiterState = 64;
constexpr std::uint8_t kStrokeUse =
    kStrokeState | kWidthState | kCapState | kJoinState | kDashState | kMiterState;

// The values that `commands` paint with while still inherited from where
// the form is drawn: used before the body sets them (a restore brings the
// inherited value back). Nested forms set their own.
std::uint8_t form_inherited_state(std::span<const Command> commands) {
  std::uint8_t set = 0;
  std::uint8_t need = 0;
  std::vector<std::uint8_t> saved;
  for (const Command& c : commands) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, cmd::SetFillColor>) {
            set |= kFillState;
          } else if constexpr (std::is_same_v<T, cmd::SetStrokeColor>) {
            set |= kStrokeState;
          } else if constexpr (std::is_same_v<T, cmd::SetLineWidth>) {
            set |= kWidthState;
          } else if constexpr (std::is_same_v<T, cmd::SetLineCap>) {
            set |= kCapState;
          } else if constexpr (std::is_same_v<T, cmd::SetLineJoin>) {
            set |= kJoinState;
          } else if constexpr (std::is_same_v<T, cmd::SetDash>) {
            set |= kDashState;
          } else if constexpr (std::is_same_v<T, cmd::SetMiterLimit>) {
            set |= kMiterState;
          } else if constexpr (std::is_same_v<T, cmd::SaveState>) {
            saved.push_back(set);
          } else if constexpr (std::is_same_v<T, cmd::RestoreState>) {
            if (!saved.empty()) {
              set = saved.back();
              saved.pop_back();
            }
          } else if constexpr (std::is_same_v<T, cmd::Fill> || std::is_same_v<T, cmd::FillEvenOdd> ||
                               std::is_same_v<T, cmd::DrawRect> || std::is_same_v<T, cmd::DrawString>) {
            need |= kFillState & ~set;
          } else if constexpr (std::is_same_v<T, cmd::Stroke>) {
            need |= kStrokeUse & ~set;
          } else if constexpr (std::is_same_v<T, cmd::FillStroke> || std::is_same_v<T, cmd::FillStrokeEvenOdd>) {
            need |= (kFillState | kStrokeUse) & ~set;
          }
        },
        c.v);
  }
  return need;
}

// The state of one call: dropped at its end.
//
// A read-only walk (effects given) changes nothing in the writer: what it
// would register is either already there, collected in the effects, or
// makes it stop (missed()).
class Walk {
 public:
  Walk(PdfWriter& w, Pt height, bool is_page, std::uint64_t page_index, FormWalk* form)
      : w_(&w),
        r_(w),
        form_(!is_page),
        used_(is_page ? nullptr : form),
        tagged_(is_tagged(w.options.pdf_profile) && (is_page || (form != nullptr && form->tagged))),
        struct_page_(is_page ? page_index : form != nullptr ? form->page_index : 0),
        height_milli_(height.to_milli()),
        document_index_(w.document_index) {
    if (used_ != nullptr && tagged_) parent_base_ = used_->parent;
  }
  Walk(const PdfWriter& w, Pt height, std::uint64_t page_index, std::uint64_t document_index,
       StreamEffects& effects)
      : r_(w),
        fx_(&effects),
        tagged_(is_tagged(w.options.pdf_profile)),
        struct_page_(page_index),
        height_milli_(height.to_milli()),
        document_index_(document_index) {}

  bool missed() const { return missed_; }

  Status run(std::span<const Command> commands) {
    if (form_) write_form_start_state(commands);
    if (tagged_) next_mcid_ = first_free_mcid(commands);
    for (std::size_t i = 0; i < commands.size(); ++i) {
      const Command& c = commands[i];
      line_end_space_ = tagged_ && in_tagged_content() && c.is<cmd::DrawString>() &&
                        ends_a_line(commands, i, !tagged_roles_.empty() && tagged_roles_.back() == "Span");
      Status st = std::visit([&](const auto& v) { return on(v); }, c.v);
      if (!st) return st;
    }
    close_all();
    return util::Ok{};
  }

  std::string take() { return std::move(out_); }

 private:
  // The read-only walk cannot go on without changing the writer.
  Status miss() {
    missed_ = true;
    return util::unexpected(util::IoError{util::IoErrorKind::Other, "content stream needs the writer"});
  }
  Status named(std::optional<std::string> name, std::string_view suffix) {
    if (name) {
      out_ += "/";
      out_ += *name;
      out_ += suffix;
    }
    return util::Ok{};
  }

  // A form is drawn with whatever state its Do finds, while its commands
  // assume the state every page starts with (the canvas leaves out what
  // equals it: black, 1 pt lines, ...). Its stream therefore sets, up front,
  // each value that it paints with before setting it itself.
  void write_form_start_state(std::span<const Command> commands) {
    const std::uint8_t need = form_inherited_state(commands);
    if (need & kFillState) out_ += fill_color_operator(Color{}, r_.options.color_space);
    if (need & kStrokeState) out_ += stroke_color_operator(Color{}, r_.options.color_space);
    if (need & kWidthState) op("1 w");
    if (need & kCapState) op("0 J");
    if (need & kJoinState) op("0 j");
    if (need & kDashState) op("[] 0 d");
    if (need & kMiterState) op("10 M");
  }

  // Marked: a sequence whose content is not yet accounted for (a grouping
  // tag, optional content). Covered: an artifact, whose content is declared
  // decoration or page furniture.
  // Tagged: a tag with a content id, whose content belongs to its element.
  // Splitting: an artifact drawn directly inside a Tagged sequence, which
  // the walk closed first (artifacts belong to no element) and reopens, with
  // a content id of its own for the same element, when the artifact ends.
  // Copy: the span inside an artifact of copied text that gives it an empty
  // replacement text; it ends with its artifact.
  // TaggedSplit: tagged content that began inside its parent's, whose
  // sequence goes on after it.
  // Content drawn outside all of these is left unmarked, so that readers
  // and checks see it as untagged instead of losing it as decoration.
  enum class Open : std::uint8_t { State, Marked, Covered, Tagged, Splitting, Copy, TaggedSplit };
  struct Suspended {
    std::string role;       // escaped
    std::uint64_t element;  // index into the element list
    std::optional<std::uint32_t> mcid = {};  // the id it goes on under; else the next free one
  };
  struct Saved {
    TextState text;
    Color fill;
  };

  // Operands.
  void milli(std::int64_t m) {
    append_milli(out_, m);
    out_.push_back(' ');
  }
  void len(Pt p) { milli(p.to_milli()); }
  void num(float f) {
    out_ += format_pdf_number(f);
    out_.push_back(' ');
  }
  // A y position and a rectangle's lower edge, flipped against the height in
  // thousandths and saturated at the Pt range.
  void flip_y(Pt y) { milli(Pt::from_milli(__int128{height_milli_} - y.to_milli()).to_milli()); }
  void flip_rect(Pt y, Pt h) {
    milli(Pt::from_milli(__int128{height_milli_} - y.to_milli() - h.to_milli()).to_milli());
  }
  void op(std::string_view o) {
    out_ += o;
    out_.push_back('\n');
  }

  static bool covering(Open kind) {
    return kind == Open::Covered || kind == Open::Tagged || kind == Open::Splitting ||
           kind == Open::TaggedSplit;
  }
  // One past the largest content id the commands give, or none when that
  // would overflow.
  static std::optional<std::uint32_t> first_free_mcid(std::span<const Command> commands) {
    std::uint32_t next = 0;
    for (const Command& c : commands) {
      if (const auto* t = c.get_if<cmd::BeginTag>(); t != nullptr && t->mcid && !t->group_only) {
        if (*t->mcid == std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
        next = std::max(next, *t->mcid + 1);
      }
    }
    return next;
  }
  void open(Open kind) {
    open_.push_back(kind);
    if (covering(kind)) ++covered_;
  }
  void erase_open(std::vector<Open>::reverse_iterator it) {
    if (covering(*it)) --covered_;
    open_.erase(std::next(it).base());
  }
  bool in_tagged_content() const {
    const auto it = std::find_if(open_.rbegin(), open_.rend(), [](Open k) { return k != Open::State; });
    return it != open_.rend() && (*it == Open::Tagged || *it == Open::TaggedSplit);
  }

  // A text line's break is a space the drawing does not show; tagged text
  // carries it, so that the structure's text keeps its word breaks. True
  // for a string that the same sequence follows with a string on another
  // line, when neither side shows a break of its own (white space, a
  // hyphen) and the line does not end in a script written without spaces.
  // Spans of a paragraph's text (in another language) are passed over: a
  // line that ends inside or just before one still ends the line; `in_span`
  // tells that the string is a span's.
  static bool ends_a_line(std::span<const Command> commands, std::size_t i, bool in_span) {
    constexpr std::size_t kLookahead = 64;
    const auto& here = std::get<cmd::DrawString>(commands[i].v);
    if (here.text.empty() || !breaks_with_space(last_code_point(here.text))) return false;
    std::size_t spans = 0;  // spans opened after the string, passed over
    bool left_span = !in_span;
    std::size_t copies = 0;  // open artifacts of copied text (shadows), passed over
    for (std::size_t j = i + 1; j < commands.size() && j <= i + kLookahead; ++j) {
      const Command& c = commands[j];
      if (const auto* a = c.get_if<cmd::BeginArtifact>(); a != nullptr && (a->empty_text || copies > 0)) {
        ++copies;
        continue;
      }
      if (copies > 0 && c.is<cmd::EndMarkedContent>()) {
        --copies;
        continue;
      }
      if (copies == 0) {
        if (const auto* t = c.get_if<cmd::BeginTag>(); t != nullptr && t->role == "Span" && !t->group_only) {
          ++spans;
          continue;
        }
        if (c.is<cmd::EndTag>() && (spans > 0 || !left_span)) {
          if (spans > 0) {
            --spans;
          } else {
            left_span = true;
          }
          continue;
        }
      }
      if (c.is<cmd::BeginTag>() || c.is<cmd::EndTag>() || c.is<cmd::BeginArtifact>() ||
          c.is<cmd::BeginOptionalContent>() || c.is<cmd::EndMarkedContent>() || c.is<cmd::DefineForm>() || c.is<cmd::DefineIsolatedForm>()) {
        return false;
      }
      if (copies > 0) continue;
      if (const auto* next = c.get_if<cmd::DrawString>()) {
        if (next->y == here.y || next->text.empty()) return false;
        std::size_t k = 0;
        const char32_t first = detail::next_code_point(next->text, k);
        return !is_white_space(first);
      }
    }
    return false;
  }
  static bool is_white_space(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0xA0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200B);
  }
  static char32_t last_code_point(std::string_view text) {
    std::size_t start = text.size();
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
    if (start > 0) --start;
    return detail::next_code_point(text, start);
  }
  // Not white space, a hyphen or a soft hyphen, nor a character of the
  // scripts that break lines between letters without spaces.
  static bool breaks_with_space(char32_t c) {
    if (is_white_space(c) || c == '-' || c == 0xAD || c == 0x2010 || c == 0x2011) return false;
    if ((c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
        (c >= 0x20000 && c <= 0x3FFFF) || (c >= 0x0E00 && c <= 0x0EFF) || (c >= 0x1000 && c <= 0x109F) ||
        (c >= 0x1780 && c <= 0x17FF)) {
      return false;
    }
    return true;
  }
  bool close_last_state() {
    const auto it = std::find(open_.rbegin(), open_.rend(), Open::State);
    if (it == open_.rend()) return false;
    erase_open(it);
    return true;
  }
  void close_all() {
    while (!open_.empty()) {
      op(open_.back() == Open::State ? "Q" : "EMC");
      erase_open(open_.rbegin());
    }
  }
  // Ends the innermost marked-content sequence; nothing when none is open.
  // A split tag goes on in a new sequence after its artifact.
  void end_marked_content() {
    const auto it = std::find_if(open_.rbegin(), open_.rend(), [](Open k) { return k != Open::State; });
    if (it == open_.rend()) return;
    if (*it == Open::Copy) {
      erase_open(it);
      op("EMC");
      end_marked_content();
      return;
    }
    const bool resume = *it == Open::Splitting || *it == Open::TaggedSplit;
    erase_open(it);
    op("EMC");
    if (resume && !suspended_.empty()) {
      const Suspended s = std::move(suspended_.back());
      suspended_.pop_back();
      const std::uint32_t mcid = s.mcid ? *s.mcid : *next_mcid_;
      if (!s.mcid) {
        next_mcid_ = mcid == std::numeric_limits<std::uint32_t>::max() ? std::nullopt : std::optional(mcid + 1);
      }
      write_tagged_opening(s.role, mcid);
      open(Open::Tagged);
      std::vector<StructElemRecord>& elems = w_ != nullptr ? w_->struct_elems : fx_->struct_elems;
      if (!s.mcid && s.element < elems.size()) elems[s.element].more_mcids.push_back(mcid);
    }
  }
  void write_tagged_opening(std::string_view role, std::uint32_t mcid) {
    bdc_begin_ = out_.size();
    out_ += "/";
    out_ += role;
    out_ += " <</MCID ";
    append_u64(out_, mcid);
    op(">> BDC");
    bdc_end_ = out_.size();
    bdc_mcid_ = mcid;
  }
  // Tagged content that has drawn nothing yet, innermost: it is taken back,
  // to open after the artifact that begins now under the same id.
  bool defer_empty_tagged_content() {
    if (!tagged_ || open_.empty() || open_.back() != Open::Tagged || out_.size() != bdc_end_ ||
        tagged_roles_.empty() || open_tags_.empty()) {
      return false;
    }
    out_.resize(bdc_begin_);
    erase_open(open_.rbegin());
    suspended_.push_back({tagged_roles_.back(), open_tags_.back(), bdc_mcid_});
    return true;
  }
  // An artifact that begins directly inside tagged content (no saved state
  // between) splits that content; false where it cannot.
  bool split_tagged_content() {
    if (!tagged_ || open_.empty() || open_.back() != Open::Tagged || tagged_roles_.empty() || !next_mcid_ ||
        open_tags_.empty()) {
      return false;
    }
    op("EMC");
    erase_open(open_.rbegin());
    suspended_.push_back({tagged_roles_.back(), open_tags_.back()});
    return true;
  }
  Status on(const cmd::SaveState&) {
    op("q");
    open(Open::State);
    saved_.push_back({text_, current_fill_});
    return util::Ok{};
  }
  Status on(const cmd::RestoreState&) {
    if (saved_.empty()) return util::Ok{};  // unmatched: dropped
    close_last_state();
    op("Q");
    text_ = std::move(saved_.back().text);
    current_fill_ = saved_.back().fill;
    saved_.pop_back();
    return util::Ok{};
  }
  Status on(const cmd::Translate& c) {
    out_ += "1 0 0 1 ";
    len(c.dx);
    len(c.dy);
    op("cm");
    return util::Ok{};
  }
  Status on(const cmd::Scale& c) {
    num(c.sx);
    out_ += "0 0 ";
    num(c.sy);
    out_ += "0 0 ";
    op("cm");
    return util::Ok{};
  }
  Status on(const cmd::Rotate& c) {
    const float co = std::cos(c.angle);
    const float si = std::sin(c.angle);
    num(co);
    num(si);
    num(-si);
    num(co);
    out_ += "0 0 ";
    op("cm");
    return util::Ok{};
  }
  Status on(const cmd::ConcatMatrix& c) {
    num(c.a);
    num(c.b);
    num(c.c);
    num(c.d);
    len(c.e);
    len(c.f);
    op("cm");
    return util::Ok{};
  }
  // Marks of decoration: an artifact of a tagged page, written once where an
  // artifact is open already; they leave no trace elsewhere.
  Status on(const cmd::Meta& c) {
    if (c.key != canvas::kDecorationKey) return util::Ok{};
    if (c.value == canvas::kDecorationBegin) {
      const bool mark = tagged_ && !in_artifact();
      decorations_.push_back(mark);
      if (mark) {
        const bool split = defer_empty_tagged_content() || split_tagged_content();
        op("/Artifact BMC");
        open(split ? Open::Splitting : Open::Covered);
      }
    } else if (c.value == canvas::kDecorationEnd && !decorations_.empty()) {
      const bool marked = decorations_.back();
      decorations_.pop_back();
      if (marked) end_decoration();
    }
    return util::Ok{};
  }
  bool in_artifact() const {
    return std::any_of(open_.begin(), open_.end(),
                       [](Open k) { return k == Open::Covered || k == Open::Splitting || k == Open::Copy; });
  }
  // Ends the artifact of a decoration, when it is the innermost sequence:
  // one opened inside and left open stays so.
  void end_decoration() {
    const auto it = std::find_if(open_.rbegin(), open_.rend(), [](Open k) { return k != Open::State; });
    if (it != open_.rend() && (*it == Open::Covered || *it == Open::Splitting || *it == Open::Copy)) {
      end_marked_content();
    }
  }
  // Decoration holds no content: a tag that begins while one is open (its
  // end was lost) ends it first, so that no tagged content sits inside it.
  void end_open_decoration() {
    const auto it = std::find(decorations_.begin(), decorations_.end(), true);
    if (it == decorations_.end()) return;
    *it = false;
    end_decoration();
  }
  Status on(const cmd::SetFillColor& c) {
    current_fill_ = c.color;
    out_ += fill_color_operator(c.color, r_.options.color_space);
    return util::Ok{};
  }
  Status on(const cmd::SetStrokeColor& c) {
    out_ += stroke_color_operator(c.color, r_.options.color_space);
    return util::Ok{};
  }
  Status on(const cmd::SetLineWidth& c) {
    len(c.width);
    op("w");
    return util::Ok{};
  }
  Status on(const cmd::SetLineCap& c) {
    append_u64(out_, c.cap);
    out_.push_back(' ');
    op("J");
    return util::Ok{};
  }
  Status on(const cmd::SetLineJoin& c) {
    append_u64(out_, c.join);
    out_.push_back(' ');
    op("j");
    return util::Ok{};
  }
  Status on(const cmd::SetMiterLimit& c) {
    len(c.limit);
    op("M");
    return util::Ok{};
  }
  Status on(const cmd::SetDash& c) {
    out_.push_back('[');
    for (std::size_t i = 0; i < c.pattern.size(); ++i) {
      if (i > 0) out_.push_back(' ');
      append_milli(out_, c.pattern[i].to_milli());
    }
    out_ += "] ";
    len(c.phase);
    op("d");
    return util::Ok{};
  }
  Status named_gs(NameResult r) {
    if (!r) return util::unexpected(std::move(r).error());
    if (*r) {
      out_ += "/" + **r + " gs\n";
      if (used_ != nullptr) used_->ext_gstates.emplace(**r, 0);
    }
    return util::Ok{};
  }
  Status on(const cmd::SetOpacity& c) {
    if (w_ != nullptr) return named_gs(ensure_opacity_state(*w_, c.fill, c.stroke));
    const auto it = r_.opacity_states.find({opacity_thousandths(c.fill), opacity_thousandths(c.stroke)});
    if (it == r_.opacity_states.end()) return miss();
    return named(it->second, " gs\n");
  }
  Status on(const cmd::SetBlendMode& c) {
    if (w_ != nullptr) return named_gs(ensure_blend_state(*w_, c.mode));
    if (!blend_mode_pdf_name(c.mode)) return util::Ok{};
    const auto it = r_.blend_states.find(c.mode);
    if (it == r_.blend_states.end()) return miss();
    return named(it->second, " gs\n");
  }
  Status on(const cmd::ApplyBackdropFilter&) { return util::Ok{}; }
  Status on(const cmd::SetFontName& c) {
    if (w_ != nullptr) return set_font_name(*w_, text_, c.name);
    text_.current_font = c.name;
    return font_resource_known(r_, text_.current_font, *fx_) ? util::Ok{} : miss();
  }
  Status on(const cmd::SetFontSize& c) {
    set_font_size(text_, c.size);
    return util::Ok{};
  }
  Status on(const cmd::ClipRect& c) {
    len(c.x);
    flip_rect(c.y, c.height);
    len(c.width);
    len(c.height);
    op("re");
    op("W");
    op("n");
    return util::Ok{};
  }
  Status on(const cmd::ClipPath& c) {
    op(c.evenodd ? "W*" : "W");
    op("n");
    return util::Ok{};
  }
  Status on(const cmd::ShadingFill& c) {
    const std::vector<canvas::ShadingStop>& stops =
        std::visit([](const auto& g) -> const std::vector<canvas::ShadingStop>& { return g.stops; }, c.shading->v);
    if (canvas::has_translucent_stop(stops)) {
      // The alphas as a soft mask around the colour shading.
      std::optional<std::string> mask;
      if (w_ == nullptr) {
        mask = known_shading_mask_state(r_, *c.shading, Pt::from_milli(height_milli_));
        if (!mask) return miss();
      } else {
        NameResult r = ensure_shading_mask_state(*w_, *c.shading, Pt::from_milli(height_milli_));
        if (!r) return util::unexpected(std::move(r).error());
        mask = std::move(*r);
      }
      op("q");
      if (mask) {
        out_ += "/" + *mask + " gs\n";
        if (used_ != nullptr) used_->ext_gstates.emplace(*mask, 0);
      }
      Status st = shading_operator(c);
      op("Q");
      return st;
    }
    return shading_operator(c);
  }
  Status shading_operator(const cmd::ShadingFill& c) {
    if (w_ == nullptr) {
      const canvas::Shading placed = shading_in_stream_space(*c.shading, Pt::from_milli(height_milli_));
      const std::uint64_t key = shading_key(placed);
      const auto known = r_.shading_names.find(key);
      const auto value = r_.shading_values.find(key);
      if (known == r_.shading_names.end() || value == r_.shading_values.end() || !(value->second == placed)) {
        return miss();
      }
      return named(known->second, " sh\n");
    }
    NameResult r = ensure_shading(*w_, *c.shading, Pt::from_milli(height_milli_));
    if (!r) return util::unexpected(std::move(r).error());
    if (*r) {
      out_ += "/" + **r + " sh\n";
      if (used_ != nullptr) used_->shadings.emplace(**r, 0);
    }
    return util::Ok{};
  }
  Status on(const cmd::MoveTo& c) {
    len(c.x);
    flip_y(c.y);
    op("m");
    return util::Ok{};
  }
  Status on(const cmd::LineTo& c) {
    len(c.x);
    flip_y(c.y);
    op("l");
    return util::Ok{};
  }
  Status on(const cmd::CurveTo& c) {
    len(c.x1);
    flip_y(c.y1);
    len(c.x2);
    flip_y(c.y2);
    len(c.x);
    flip_y(c.y);
    op("c");
    return util::Ok{};
  }
  Status on(const cmd::ClosePath&) { return simple("h"); }
  Status on(const cmd::Fill&) { return simple("f"); }
  Status on(const cmd::FillEvenOdd&) { return simple("f*"); }
  Status on(const cmd::Stroke&) { return simple("S"); }
  Status on(const cmd::FillStroke&) { return simple("B"); }
  Status on(const cmd::FillStrokeEvenOdd&) { return simple("B*"); }
  Status simple(std::string_view o) {
    op(o);
    return util::Ok{};
  }
  Status on(const cmd::DrawString& c) {
    const std::string spaced = line_end_space_ ? std::string(c.text.view()) + " " : std::string();
    const std::string_view text = line_end_space_ ? std::string_view(spaced) : std::string_view(c.text);
    // A string with a replacement text reads as that text (with the line's
    // break), in every profile.
    if (c.actual_text) {
      out_ += "/Span <</ActualText " + pdf_text_string(*c.actual_text + (line_end_space_ ? " " : "")) + ">> BDC\n";
    }
    if (w_ != nullptr) {
      if (Status st = draw_string(*w_, text_, out_, c.x, c.y, text, height_milli_); !st) return st;
      if (used_ != nullptr) {
        if (const auto font = font_resource_entry(*w_, text_.current_font)) used_->fonts.emplace(font->name, font->id);
      }
    } else if (!draw_string_readonly(r_, text_, out_, c.x, c.y, text, height_milli_, *fx_)) {
      return miss();
    }
    if (c.actual_text) op("EMC");
    return util::Ok{};
  }
  Status on(const cmd::DrawStringTransformed&) { return util::Ok{}; }
  Status on(const cmd::DrawGlyphRun&) { return util::Ok{}; }
  Status on(const cmd::DrawRect& c) {
    len(c.x);
    flip_rect(c.y, c.height);
    len(c.width);
    len(c.height);
    op("re");
    op("f");
    return util::Ok{};
  }
  // A form that carries its own tags marks its content inside its stream.
  void placed_xobject(std::string_view sx, std::string_view sy, Pt x, Pt y, Pt height, std::string_view name,
                      bool self_marked = false) {
    if (self_marked && used_ != nullptr) used_->draws_tagged_form = true;
    if (used_ != nullptr) used_->xobjects.emplace(std::string(name), 0);
    op("q");
    out_ += sx;
    out_ += " 0 0 ";
    out_ += sy;
    out_.push_back(' ');
    len(x);
    flip_rect(y, height);
    op("cm");
    out_ += "/";
    out_ += name;
    op(" Do");
    op("Q");
  }
  Status on(const cmd::DrawImage& c) {
    NameResult r = std::optional<std::string>();
    if (w_ != nullptr) {
      r = ensure_image(*w_, c.resource_id);
    } else {
      std::optional<std::optional<std::string>> known = known_image_name(r_, c.resource_id, document_index_);
      if (!known) return miss();
      r = std::move(*known);
    }
    if (!r) return util::unexpected(std::move(r).error());
    if (!*r) {
      // A missing image draws nothing but the current fill colour.
      out_ += fill_color_operator(current_fill_, r_.options.color_space);
      return util::Ok{};
    }
    placed_xobject(format_pt(c.width), format_pt(c.height), c.x, c.y, c.height, **r);
    return util::Ok{};
  }
  template <class Form>
  Status define(const Form& c, bool isolated) {
    if (w_ == nullptr) return r_.form_names.contains(c.resource_id) ? util::Ok{} : miss();
    FormWalk form;
    // Inside marked content the form's drawing belongs to that sequence.
    form.tagged = tagged_ && covered_ == 0;
    form.parent = open_tags_.empty() ? parent_base_ : std::optional(open_tags_.back());
    form.page_index = struct_page_;
    auto r = write_form_xobject(*w_, c.resource_id, c.width, c.height, c.commands, isolated, std::move(form));
    if (!r) return util::unexpected(std::move(r).error());
    return util::Ok{};
  }
  Status on(const cmd::DefineForm& c) { return define(c, false); }
  Status on(const cmd::DefineIsolatedForm& c) { return define(c, true); }
  template <class Draw>
  Status draw_form(const Draw& c) {
    const auto name = r_.form_names.find(c.resource_id);
    // The form may be defined by the time an ordinary walk would draw it.
    if (name == r_.form_names.end()) return w_ != nullptr ? util::Ok{} : miss();
    float sx = 1.0f;
    float sy = 1.0f;
    if (const auto size = r_.form_sizes.find(c.resource_id); size != r_.form_sizes.end()) {
      if (size->second.first > Pt()) sx = c.width.to_f32() / size->second.first.to_f32();
      if (size->second.second > Pt()) sy = c.height.to_f32() / size->second.second.to_f32();
    }
    placed_xobject(format_pdf_number(sx), format_pdf_number(sy), c.x, c.y, c.height, name->second,
                   tagged_ && (r_.tagged_form_names.contains(name->second) ||
                               r_.tag_holding_form_names.contains(name->second)));
    return util::Ok{};
  }
  Status on(const cmd::DrawForm& c) { return draw_form(c); }
  Status on(const cmd::DrawFilteredForm& c) { return draw_form(c); }
  Status on(const cmd::BeginTag& c) {
    if (!tagged_) return util::Ok{};
    end_open_decoration();
    const std::string role = escape_pdf_name(c.role);
    // Content of its own directly inside another tag's (a span of a
    // paragraph): the parent's sequence ends before it and goes on after,
    // so that no content id nests in another.
    std::optional<std::uint64_t> split_parent;
    if (c.mcid && !c.group_only && !open_.empty() && open_.back() == Open::Tagged && !open_tags_.empty()) {
      const std::uint64_t parent = open_tags_.back();
      if (split_tagged_content()) split_parent = parent;
    }
    if (c.mcid && !c.group_only) {
      write_tagged_opening(role, *c.mcid);
    } else {
      // Grouping tags (and a tag without content id) still open a sequence,
      // so that their EndTag stays balanced.
      op("/" + role + " BMC");
    }
    open(c.mcid && !c.group_only ? (split_parent ? Open::TaggedSplit : Open::Tagged) : Open::Marked);
    tagged_roles_.push_back(role);
    StructElemRecord rec;
    rec.parent = open_tags_.empty() ? parent_base_ : std::optional(open_tags_.back());
    rec.role = c.role;
    rec.alt = c.alt.as_optional();
    rec.scope = c.scope.as_optional();
    rec.mcid = c.mcid;
    rec.table_id = c.table_id;
    rec.page_index = struct_page_;
    rec.col_index = c.col_index;
    rec.col_span = c.col_span;
    rec.lang = c.lang.as_optional();
    std::vector<StructElemRecord>& elems = w_ != nullptr ? w_->struct_elems : fx_->struct_elems;
    if (split_parent && *split_parent < elems.size()) {
      rec.after_parent_parts = static_cast<std::uint32_t>(1 + elems[*split_parent].more_mcids.size());
    }
    if (used_ != nullptr && rec.mcid) used_->marked_elements.push_back(elems.size());
    open_tags_.push_back(elems.size());
    elems.push_back(std::move(rec));
    return util::Ok{};
  }
  Status on(const cmd::EndTag&) {
    if (!tagged_) return util::Ok{};
    end_marked_content();
    if (!open_tags_.empty()) open_tags_.pop_back();
    if (!tagged_roles_.empty()) tagged_roles_.pop_back();
    return util::Ok{};
  }
  Status on(const cmd::BeginArtifact& c) {
    const bool split = split_tagged_content();
    if (c.subtype) {
      // Page headers and footers are the pagination artifacts of that name.
      const bool pagination = *c.subtype == "Header" || *c.subtype == "Footer";
      op(std::string(pagination ? "/Artifact <</Type /Pagination /Subtype /" : "/Artifact <</Subtype /") +
         escape_pdf_name(*c.subtype) + ">> BDC");
    } else {
      op("/Artifact BMC");
    }
    open(split ? Open::Splitting : Open::Covered);
    if (c.empty_text) {
      // A copy of text (a shadow) reads as nothing, in every profile.
      op("/Span <</ActualText ()>> BDC");
      open(Open::Copy);
    }
    return util::Ok{};
  }
  Status on(const cmd::BeginOptionalContent& c) {
    if (w_ == nullptr) return miss();
    w_->optional_content_groups.insert(c.name);
    const std::string key = w_->optional_content_keys.key_for(c.name);
    if (used_ != nullptr) {
      auto [it, fresh] = w_->optional_content_ids.try_emplace(c.name, 0);
      if (fresh) it->second = w_->new_object_ids(1);
      used_->properties.emplace(key, it->second);
    }
    op("/OC /" + key + " BDC");
    open(Open::Marked);
    return util::Ok{};
  }
  Status on(const cmd::EndMarkedContent&) {
    end_marked_content();
    return util::Ok{};
  }

  PdfWriter* w_ = nullptr;  // null for a read-only walk
  const PdfWriter& r_;
  bool form_ = false;
  FormWalk* used_ = nullptr;  // a form body's record of what it names
  std::optional<std::uint64_t> parent_base_;  // a tagged form's outer element
  StreamEffects* fx_ = nullptr;
  bool missed_ = false;
  bool line_end_space_ = false;  // for the DrawString being written
  std::string out_;
  TextState text_;
  Color current_fill_;
  bool tagged_;
  std::uint64_t struct_page_;
  std::int64_t height_milli_;
  std::uint64_t document_index_;
  std::vector<std::uint64_t> open_tags_;
  std::vector<std::string> tagged_roles_;  // escaped, beside open_tags_
  std::vector<Suspended> suspended_;       // tags split by the artifacts open
  std::optional<std::uint32_t> next_mcid_;  // for the sequences a split opens
  std::vector<Saved> saved_;
  std::vector<bool> decorations_;  // open decorations: whether each wrote an artifact
  // Where the last tagged sequence's opening was written, and its id.
  std::size_t bdc_begin_ = 0;
  std::size_t bdc_end_ = std::numeric_limits<std::size_t>::max();
  std::uint32_t bdc_mcid_ = 0;
  std::vector<Open> open_;  // saved states and marked content, in opening order
  std::size_t covered_ = 0;  // Covered, Tagged, Splitting and TaggedSplit entries of open_
};

}  // namespace

util::Result<std::string, util::IoError> write_content_stream(PdfWriter& writer,
                                                              std::span<const canvas::Command> commands,
                                                              canvas::Pt height, bool is_page,
                                                              std::uint64_t page_index, FormWalk* form) {
  Walk walk(writer, height, is_page, page_index, form);
  if (Status st = walk.run(commands); !st) return util::unexpected(std::move(st).error());
  return walk.take();
}

std::optional<std::string> write_content_stream_readonly(const PdfWriter& writer,
                                                         std::span<const canvas::Command> commands, canvas::Pt height,
                                                         std::uint64_t page_index, std::uint64_t document_index,
                                                         StreamEffects& effects) {
  Walk walk(writer, height, page_index, document_index, effects);
  if (Status st = walk.run(commands); !st) return std::nullopt;
  return walk.take();
}

void apply_stream_effects(PdfWriter& writer, const StreamEffects& effects, std::uint64_t document_index,
                          std::uint64_t page_index) {
  if (!effects.document_fonts.empty()) {
    std::set<std::string>& fonts = writer.document_fonts[document_index];
    for (const std::string& name : effects.document_fonts) fonts.insert(name);
  }
  for (const StreamEffects::GlyphText& g : effects.glyph_texts) {
    const auto it = writer.fonts.find(g.font_key);
    if (it != writer.fonts.end()) {
      detail::add_glyph_text(it->second.glyph_text, it->second.glyph_text_guessed, g.glyph, g.text, g.guess);
    }
  }
  const std::uint64_t base = writer.struct_elems.size();
  for (const StructElemRecord& rec : effects.struct_elems) {
    writer.struct_elems.push_back(rec);
    if (rec.parent) writer.struct_elems.back().parent = *rec.parent + base;
    writer.struct_elems.back().page_index = page_index;
  }
}

Cmyk rgb_to_cmyk(canvas::Color color) {
  const float r = clamp01(color.r);
  const float g = clamp01(color.g);
  const float b = clamp01(color.b);
  const float k = 1.0f - std::max({r, g, b});
  if (k >= 0.999999f) return {0.0f, 0.0f, 0.0f, 1.0f};
  const float d = 1.0f - k;
  return {clamp01((1.0f - r - k) / d), clamp01((1.0f - g - k) / d), clamp01((1.0f - b - k) / d), clamp01(k)};
}

namespace {
std::string color_operator(canvas::Color color, OutputColorSpace space, std::string_view rgb_op,
                           std::string_view cmyk_op) {
  std::string s;
  const auto add = [&](float v) {
    s += format_pdf_number(v);
    s.push_back(' ');
  };
  if (space == OutputColorSpace::Cmyk) {
    const Cmyk c = rgb_to_cmyk(color);
    add(c.c);
    add(c.m);
    add(c.y);
    add(c.k);
    s += cmyk_op;
  } else {
    add(color.r);
    add(color.g);
    add(color.b);
    s += rgb_op;
  }
  s.push_back('\n');
  return s;
}
}  // namespace

std::string fill_color_operator(canvas::Color color, OutputColorSpace space) {
  return color_operator(color, space, "rg", "k");
}

std::string stroke_color_operator(canvas::Color color, OutputColorSpace space) {
  return color_operator(color, space, "RG", "K");
}

}  // namespace qv::pdf
