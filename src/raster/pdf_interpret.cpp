/*
 * Turns decoded PDF content operations into canvas draw commands. An Interpreter takes the
 * operations in order, updates the graphics state and appends commands, mapping points through the
 * current matrix and flipping y by the page height. A form XObject runs a nested Interpreter with
 * its own state and save stack but the same command list and call record, so the page's counters
 * and caches cover both. Resources are loaded and merged beforehand, so that names in the
 * operations resolve to fonts, colour spaces and XObjects. Content that does not decode at first
 * is tried once more with its inline images cut out.
 */
#include "raster/pdf_interpret.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

#include "image/format.h"
#include "pdfread/detail/text_util.h"
#include "raster/pdf_samples.h"
#include "util/base64.h"

namespace qv::raster {

using canvas::Command;
using canvas::Pt;
using pdfread::DeviceColorKind;
using pdfread::ObjectId;
using pdfread::PdfColorSpace;
using pdfread::PdfDocument;
using pdfread::PdfFont;
using pdfread::PdfMatrix;
using pdfread::PdfObject;
using pdfread::PdfObjectKind;
using pdfread::PdfOperand;
using pdfread::PdfOperation;
namespace cmd = canvas::cmd;

namespace {

using Status = util::Result<std::monostate, std::string>;

Status ok() { return std::monostate{}; }
util::Unexpected<std::string> fail(std::string msg) { return util::unexpected(std::move(msg)); }

// ---- operand readers ----

std::optional<std::string> operand_name(const PdfOperation& op) {
  // No value means a missing or mistyped operand, and the callers then leave the operator without
  // effect.
  if (op.operands.empty() || !op.operands[0].is_name()) return std::nullopt;
  return pdfread::detail::utf8_lossy(op.operands[0].bytes);
}

std::optional<float> operand_number(const PdfOperation& op, std::size_t i) {
  if (i >= op.operands.size() || !op.operands[i].is_number()) return std::nullopt;
  return op.operands[i].number();
}

std::optional<std::int64_t> operand_integer(const PdfOperation& op) {
  // A real number is refused even when it is whole, so 1.0 gives no value where 1 does.
  if (op.operands.empty() || op.operands[0].kind != PdfObjectKind::Integer) return std::nullopt;
  return op.operands[0].integer;
}

// Reads the first N operands and ignores any after them; one that is not a number rejects the
// whole set.
template <std::size_t N>
std::optional<std::array<float, N>> operand_numbers(const PdfOperation& op) {
  if (op.operands.size() < N) return std::nullopt;
  std::array<float, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    if (!op.operands[i].is_number()) return std::nullopt;
    out[i] = op.operands[i].number();
  }
  return out;
}

// Operands of other kinds are passed over, so a colour operator given just a name yields an empty
// list.
std::vector<float> operand_number_list(const PdfOperation& op) {
  std::vector<float> out;
  for (const PdfOperand& o : op.operands) {
    if (o.is_number()) out.push_back(o.number());
  }
  return out;
}

// NaN is tested first because std::clamp would hand it back unchanged.
float clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// The clamp keeps the value inside the 64-bit range, since converting a larger double to an
// integer is undefined. 2.5 gives 3 and -2.5 gives -3.
std::int64_t round_half_away(float v) {
  if (!std::isfinite(v)) return 0;
  const double r = std::round(static_cast<double>(v));
  return static_cast<std::int64_t>(std::clamp(r, -9.0e18, 9.0e18));
}

// The square root of the area factor stands in for one scale when the axes differ: scales of 2 and
// 8 give 4. A singular matrix gives 0.
float line_scale(const PdfMatrix& m) {
  const float det = m[0] * m[3] - m[1] * m[2];
  const float s = std::sqrt(std::fabs(det));
  return std::isfinite(s) ? s : 1.0f;
}

// ---- functions of shadings ----

struct ShadingFunction {
  // Functions are read from the document afresh at each evaluation; nothing is kept between calls.
  PdfDocument& doc;

  // Outputs of a type 2 or type 3 function at t; `segment` forces the
  // sub-function of a stitching function (for both sides of a bound).
  std::optional<std::vector<float>> eval(const PdfObject& fn, float t, int depth, int segment = -1) {
    // Ends stitching functions that contain themselves; the outermost function has depth 0, so
    // five levels can be evaluated.
    if (depth > 4) return std::nullopt;
    auto f = pdfread::resolve_pdf_object(doc, fn);
    if (!f || !f->is_dictionary_like()) return std::nullopt;
    auto type = doc.get(*f, "FunctionType");
    if (!type || !type->is_number()) return std::nullopt;
    const std::int64_t kind = round_half_away(type->number());
    std::vector<float> domain{0, 1};
    if (auto d = doc.get(*f, "Domain")) {
      if (auto v = pdfread::read_number_array(doc, *d); v && v->size() >= 2) domain = *v;
    }
    // std::clamp is undefined when its low bound exceeds the high one, so a reversed domain is put
    // in order first.
    t = std::clamp(t, std::min(domain[0], domain[1]), std::max(domain[0], domain[1]));
    if (kind == 2) {
      std::vector<float> c0{0}, c1{1};
      if (auto v = doc.get(*f, "C0")) {
        if (auto a = pdfread::read_number_array(doc, *v)) c0 = *a;
      }
      if (auto v = doc.get(*f, "C1")) {
        if (auto a = pdfread::read_number_array(doc, *v)) c1 = *a;
      }
      float n = 1;
      if (auto v = doc.get(*f, "N"); v && v->is_number()) n = v->number();
      const float w = domain[1] - domain[0];
      const float x = w != 0 ? (t - domain[0]) / w : 0.0f;
      // With the default domain and end values and N of 2, t = 0.5 gives 0.25. The lower limit of
      // zero keeps pow from returning NaN for a negative base.
      const float xp = std::pow(std::max(x, 0.0f), n);
      std::vector<float> out(std::max(c0.size(), c1.size()));
      for (std::size_t j = 0; j < out.size(); ++j) {
        // The longer array sets the number of outputs: with no C0 and three numbers in C1, all
        // three outputs start from 0.
        const float a = j < c0.size() ? c0[j] : 0.0f, b = j < c1.size() ? c1[j] : 1.0f;
        out[j] = a + xp * (b - a);
      }
      return out;
    }
    if (kind == 3) {
      auto fns = doc.get(*f, "Functions");
      if (!fns) return std::nullopt;
      auto arr = pdfread::resolve_pdf_object(doc, *fns);
      if (!arr || !arr->is(PdfObjectKind::Array)) return std::nullopt;
      const auto items = doc.array_items(*arr);
      if (items.empty()) return std::nullopt;
      std::vector<float> bounds, encode;
      if (auto b = doc.get(*f, "Bounds")) bounds = pdfread::read_number_array(doc, *b).value_or(std::vector<float>{});
      if (auto e = doc.get(*f, "Encode")) encode = pdfread::read_number_array(doc, *e).value_or(std::vector<float>{});
      std::size_t k = 0;
      // At t equal to a bound the search picks the later sub-function. With the bound 0.5, a
      // forced segment 0 gives the colour just before the jump, which the search alone could not
      // reach.
      if (segment >= 0) {
        k = static_cast<std::size_t>(segment);
      } else {
        while (k < bounds.size() && k + 1 < items.size() && t >= bounds[k]) ++k;
      }
      // The bounds can be more numerous than the functions, and a forced segment can lie past the
      // end, so the index is held to the last function.
      if (k >= items.size()) k = items.size() - 1;
      // The first sub-interval starts at the domain's start and the last ends at its end; a
      // missing bound falls back to the same values.
      const float lo = k == 0 ? domain[0] : (k - 1 < bounds.size() ? bounds[k - 1] : domain[0]);
      const float hi = k < bounds.size() ? bounds[k] : domain[1];
      const float e0 = 2 * k + 1 < encode.size() ? encode[2 * k] : 0.0f;
      const float e1 = 2 * k + 1 < encode.size() ? encode[2 * k + 1] : 1.0f;
      // Maps t from [lo, hi] to [e0, e1]. With lo 0.5, hi 1 and the encoding 1 to 0, t = 0.6 gives
      // 0.8. An empty interval would divide by zero and yields e0 instead.
      const float u = hi != lo ? e0 + (t - lo) * (e1 - e0) / (hi - lo) : e0;
      // The forced segment is not passed down, so a nested stitching function chooses its own.
      return eval(items[k], u, depth + 1);
    }
    return std::nullopt;
  }

  // Parameter values at which to place stops: the ends, both sides of each
  // bound of a stitching function, and steps between them for curved
  // functions.
  std::vector<std::pair<float, int>> stop_positions(const PdfObject& fn, float t0, float t1) {
    std::vector<float> bounds;
    auto f = pdfread::resolve_pdf_object(doc, fn);
    if (f && f->is_dictionary_like()) {
      if (auto type = doc.get(*f, "FunctionType"); type && type->is_number() && type->number() == 3.0f) {
        if (auto b = doc.get(*f, "Bounds")) bounds = pdfread::read_number_array(doc, *b).value_or(std::vector<float>{});
      }
    }
    // Limits the work: 256 bounds make at most 257 intervals of 17 stops, or 4369 evaluations.
    if (bounds.size() > 256) bounds.resize(256);
    std::vector<std::pair<float, int>> out;
    std::vector<float> edges{t0};
    for (float b : bounds) {
      // Bounds on or outside the ends are left out, as they would make intervals of no length.
      if (b > std::min(t0, t1) && b < std::max(t0, t1)) edges.push_back(b);
    }
    edges.push_back(t1);
    std::sort(edges.begin() + 1, edges.end() - 1);
    const int steps = 16;
    for (std::size_t s = 0; s + 1 < edges.size(); ++s) {
      const int segment = bounds.empty() ? -1 : static_cast<int>(s);
      // Both ends of an interval are included, so neighbours place two stops at the same t with
      // different segments. That pair keeps a sudden colour change sharp.
      for (int i = 0; i <= steps; ++i) {
        out.emplace_back(edges[s] + (edges[s + 1] - edges[s]) * static_cast<float>(i) / steps, segment);
      }
    }
    return out;
  }
};

// ---- the interpreter ----

// The bytes of the strings a text-showing operation shows (none for others).
std::uint64_t shown_string_bytes(const PdfOperation& op) {
  const std::string& o = op.op;
  if (o != "Tj" && o != "TJ" && o != "'" && o != "\"") return 0;
  std::uint64_t n = 0;
  for (const PdfOperand& operand : op.operands) {
    if (operand.is_string()) n += operand.bytes.size();
    // TJ holds its strings one level down, inside the array operand.
    for (const PdfOperand& item : operand.items) {
      if (item.is_string()) n += item.bytes.size();
    }
  }
  return n;
}

// Interprets one content stream. The state, save stack and command list belong to the caller and
// are held by reference, so they must outlive the object. The open path is tracked by indices into
// the command list, which stay meaningful when the vector grows, unlike iterators.
class Interpreter {
 public:
  Interpreter(PdfRasterCall& call, const PdfRasterResources& res, float h, PdfGraphicsState& state,
              std::vector<PdfGraphicsState>& stack, std::vector<Command>& commands)
      : call_(call), doc_(call.doc), res_(res), h_(h), st_(state), stack_(stack), out_(commands) {}

  // Stops at the first failure and leaves the commands written so far in the list. The limits use
  // counters in the call record, so a nested run adds to the totals of the page that draws it.
  Status run(const std::vector<PdfOperation>& ops) {
    const pdfread::ReadLimits& limits = doc_.limits();
    for (const PdfOperation& op : ops) {
      // Tested before the step too, because a form's box commands are appended before its own run
      // begins.
      if (out_.size() > kMaxPdfPageCommands) {
        return fail("pdf raster error: more than " + std::to_string(kMaxPdfPageCommands) + " draw commands on a page");
      }
      // Forms repeat their operations; the page's count takes them all.
      if (++call_.operations > limits.max_operations_per_stream) {
        return fail("pdf raster error: more than " + std::to_string(limits.max_operations_per_stream) +
                    " operations on a page");
      }
      // The longest operators handled have three characters, and step reads the first one, so an
      // empty name must not reach it. Skipped operators still count towards the operation limit.
      if (op.op.empty() || op.op.size() > 3) continue;
      call_.shown_text_bytes += shown_string_bytes(op);
      if (call_.shown_text_bytes > limits.max_shown_text_bytes_per_page) {
        return fail("pdf raster error: more than " + std::to_string(limits.max_shown_text_bytes_per_page) +
                    " bytes of text shown on a page");
      }
      if (auto r = step(op); !r) return r;
      if (out_.size() > kMaxPdfPageCommands) {
        return fail("pdf raster error: more than " + std::to_string(kMaxPdfPageCommands) + " draw commands on a page");
      }
      // show_string stops drawing once the budget is passed but cannot report it; the failure is
      // raised here.
      if (call_.glyphs > kMaxPdfPageGlyphs) {
        return fail("pdf raster error: more than " + std::to_string(kMaxPdfPageGlyphs) + " glyphs shown on a page");
      }
    }
    return ok();
  }

 private:
  Pt pt(float v) const { return Pt::from_f32(v); }

  // Applies the current matrix, then turns PDF's upward y into a distance from the top: under the
  // identity on a page 792 high, y = 700 becomes 92.
  std::pair<float, float> map(float x, float y) const {
    const PdfMatrix& m = st_.text.ctm;
    return {m[0] * x + m[2] * y + m[4], h_ - (m[1] * x + m[3] * y + m[5])};
  }

  void begin_path() {
    if (clip_at_) {
      // A clip with no paint yet: a new path after W starts afresh.
      clip_at_.reset();
      path_start_.reset();
    }
    // Later segments keep the index of the first command, so that it covers every subpath up to
    // the paint.
    if (!path_start_) path_start_ = out_.size();
  }
  void move_to(float x, float y) {
    begin_path();
    auto [px, py] = map(x, y);
    out_.push_back(cmd::MoveTo{pt(px), pt(py)});
    // Kept in user space, because the v operator feeds this point back through curve_to, which
    // maps it.
    cur_ = {x, y};
    start_ = cur_;
  }
  void line_to(float x, float y) {
    begin_path();
    auto [px, py] = map(x, y);
    out_.push_back(cmd::LineTo{pt(px), pt(py)});
    cur_ = {x, y};
  }
  void curve_to(float x1, float y1, float x2, float y2, float x3, float y3) {
    begin_path();
    auto [ax, ay] = map(x1, y1);
    auto [bx, by] = map(x2, y2);
    auto [cx, cy] = map(x3, y3);
    out_.push_back(cmd::CurveTo{pt(ax), pt(ay), pt(bx), pt(by), pt(cx), pt(cy)});
    cur_ = {x3, y3};
  }
  void close_path() {
    begin_path();
    out_.push_back(cmd::ClosePath{});
    // Closing returns the current point to the start of the subpath, where a following segment
    // begins.
    cur_ = start_;
  }

  void emit_line_width(float scale) { out_.push_back(cmd::SetLineWidth{pt(std::max(st_.line_width, 0.0f) * scale)}); }
  void emit_dash(float scale) {
    std::vector<Pt> pattern;
    pattern.reserve(st_.dash.size());
    // Dash lengths need the same scale as the width, because cm emits no command and the replay
    // does not see the change.
    for (float d : st_.dash) pattern.push_back(pt(d * scale));
    out_.push_back(cmd::SetDash{std::move(pattern), pt(st_.dash_phase * scale)});
  }
  // Width and dash follow the transformation in force at the paint.
  void sync_line() {
    const float s = line_scale(st_.text.ctm);
    // The last scale used is part of the graphics state, so Q brings back the saved one. A width
    // of 2 set before a threefold cm is sent again as 6 at the next stroke.
    if (s == st_.emitted_line_scale) return;
    st_.emitted_line_scale = s;
    emit_line_width(s);
    if (!st_.dash.empty() || st_.dash_phase != 0) emit_dash(s);
  }

  // Paint commands end the path; right after W or W* the path is painted
  // before the clip takes it.
  void paint(std::initializer_list<Command> paint_cmds, bool strokes) {
    if (strokes) sync_line();
    // Painting uses up the path that the clip needs too, so the paint and a copy of the path go in
    // before the clip. Move, line, clip followed by a fill becomes move, line, fill, move, line,
    // clip.
    if (clip_at_ && path_start_ && *clip_at_ < out_.size() && out_[*clip_at_].is<cmd::ClipPath>()) {
      std::vector<Command> path;
      for (std::size_t i = *path_start_; i < *clip_at_; ++i) {
        const Command& c = out_[i];
        // State commands issued between the path's start and the clip have already taken effect
        // and are not repeated.
        if (c.is<cmd::MoveTo>() || c.is<cmd::LineTo>() || c.is<cmd::CurveTo>() || c.is<cmd::ClosePath>()) path.push_back(c);
      }
      std::vector<Command> insert(paint_cmds);
      insert.insert(insert.end(), path.begin(), path.end());
      out_.insert(out_.begin() + static_cast<std::ptrdiff_t>(*clip_at_), insert.begin(), insert.end());
    } else {
      out_.insert(out_.end(), paint_cmds);
    }
    // The insertion shifts what follows, so the stored indices are stale from here on.
    clip_at_.reset();
    path_start_.reset();
  }

  // With a clip pending the path commands must stay, since the clip consumes them. Otherwise
  // nothing will use them and they are taken out of the list.
  void end_path_without_paint() {
    if (clip_at_) {
      clip_at_.reset();
      path_start_.reset();
      return;
    }
    if (!path_start_) return;
    const std::size_t from = *path_start_;
    auto is_path = [](const Command& c) {
      return c.is<cmd::MoveTo>() || c.is<cmd::LineTo>() || c.is<cmd::CurveTo>() || c.is<cmd::ClosePath>();
    };
    // Removes path commands alone; colours, widths and other state set while the path was built
    // stay in force.
    out_.erase(std::remove_if(out_.begin() + static_cast<std::ptrdiff_t>(from), out_.end(), is_path), out_.end());
    path_start_.reset();
  }

  // The fill colour is also kept in the state because stencil images are coloured with it; a
  // stroke colour is sent without being stored.
  void set_fill(canvas::Color c) {
    st_.fill_color = c;
    out_.push_back(cmd::SetFillColor{c});
  }

  // The alpha set by gs multiplies that of the enclosing groups: 0.5 inside a group at 0.5 gives
  // 0.25.
  void emit_opacity() {
    out_.push_back(cmd::SetOpacity{clamp01(st_.fill_alpha * st_.group_fill_alpha),
                                   clamp01(st_.stroke_alpha * st_.group_stroke_alpha)});
  }

  // Null before the first Tf or when the name has no font resource. The pointer refers into the
  // resource tables.
  const PdfFont* current_font() const {
    if (!st_.font_resource) return nullptr;
    auto it = res_.tables.fonts.find(*st_.font_resource);
    return it == res_.tables.fonts.end() ? nullptr : &it->second;
  }

  Status step(const PdfOperation& op);
  void text_op(const PdfOperation& op);
  void show_string(const PdfOperand* s, bool in_tj);
  void next_line();

  // text drawing
  struct TextGeometry {
    float ma, mb, mc, md, x, y;
  };
  // Combines the text matrix with the current matrix: scales of 2 and 3 give 6. The origin still
  // has y pointing up, and neither the font size nor the horizontal scale is included.
  TextGeometry text_geometry(const PdfGraphicsState& st) const {
    const PdfMatrix& t = st.text.text_matrix;
    const PdfMatrix& c = st.text.ctm;
    TextGeometry g{};
    g.ma = t[0] * c[0] + t[1] * c[2];
    g.mb = t[0] * c[1] + t[1] * c[3];
    g.mc = t[2] * c[0] + t[3] * c[2];
    g.md = t[2] * c[1] + t[3] * c[3];
    const float ts = st.text.text_rise;
    // The rise moves the origin along the text's own vertical axis, so it turns with rotated text.
    const float xt = t[2] * ts + t[4], yt = t[3] * ts + t[5];
    g.x = c[0] * xt + c[2] * yt + c[4];
    g.y = c[1] * xt + c[3] * yt + c[5];
    return g;
  }
  bool draw_glyph_run(const std::vector<std::uint16_t>& codes, const PdfFont* font);
  bool draw_codes_as_text(const std::vector<std::uint16_t>& codes, const PdfFont& font);
  void draw_text_string(const PdfGraphicsState& st, const std::string& text);

  // shadings and XObjects
  void shading(const std::string& name);
  Status draw_xobject(ObjectId id);
  Status draw_form(ObjectId id, const PdfObject& stream);
  Status draw_image(ObjectId id, const PdfObject& stream);
  util::Result<std::string, std::string> image_uri(ObjectId id, const PdfObject& stream);

  PdfRasterCall& call_;
  PdfDocument& doc_;
  const PdfRasterResources& res_;
  float h_;
  PdfGraphicsState& st_;
  std::vector<PdfGraphicsState>& stack_;
  std::vector<Command>& out_;
  // Index in the command list where the open path begins; empty when no path is open.
  std::optional<std::size_t> path_start_;
  // Index of the clip command of a W that no paint or n has followed yet; empty otherwise.
  std::optional<std::size_t> clip_at_;
  // The current point and the start of the current subpath, both in user space.
  std::pair<float, float> cur_{0, 0}, start_{0, 0};
  std::size_t skipped_saves_ = 0;  // q past the depth cap, undone by their Q
};

Status Interpreter::step(const PdfOperation& op) {
  const std::string& o = op.op;
  const char c0 = o[0];
  // Text operators first: they are most of the operations of text pages.
  if (c0 == 'T' || o == "BT" || o == "ET" || o == "'" || o == "\"") {
    text_op(op);
    return ok();
  }
  // Path construction and painting.
  if (o == "m") {
    if (auto v = operand_numbers<2>(op)) move_to((*v)[0], (*v)[1]);
  } else if (o == "l") {
    if (auto v = operand_numbers<2>(op)) line_to((*v)[0], (*v)[1]);
  } else if (o == "c") {
    if (auto v = operand_numbers<6>(op)) curve_to((*v)[0], (*v)[1], (*v)[2], (*v)[3], (*v)[4], (*v)[5]);
  } else if (o == "v") {
    // The current point serves as the first control point.
    if (auto v = operand_numbers<4>(op)) curve_to(cur_.first, cur_.second, (*v)[0], (*v)[1], (*v)[2], (*v)[3]);
  } else if (o == "y") {
    // The end point is repeated as the second control point.
    if (auto v = operand_numbers<4>(op)) curve_to((*v)[0], (*v)[1], (*v)[2], (*v)[3], (*v)[2], (*v)[3]);
  } else if (o == "h") {
    close_path();
  } else if (o == "re") {
    if (auto v = operand_numbers<4>(op)) {
      const auto [x, y, w, hh] = *v;
      move_to(x, y);
      line_to(x + w, y);
      line_to(x + w, y + hh);
      line_to(x, y + hh);
      close_path();
      cur_ = start_ = {x, y};
    }
  } else if (o == "f" || o == "F") {
    paint({cmd::Fill{}}, false);
  } else if (o == "f*") {
    paint({cmd::FillEvenOdd{}}, false);
  } else if (o == "S") {
    paint({cmd::Stroke{}}, true);
  } else if (o == "s") {
    paint({cmd::ClosePath{}, cmd::Stroke{}}, true);
  } else if (o == "B") {
    paint({cmd::FillStroke{}}, true);
  } else if (o == "B*") {
    paint({cmd::FillStrokeEvenOdd{}}, true);
  } else if (o == "b") {
    paint({cmd::ClosePath{}, cmd::FillStroke{}}, true);
  } else if (o == "b*") {
    paint({cmd::ClosePath{}, cmd::FillStrokeEvenOdd{}}, true);
  } else if (o == "n") {
    end_path_without_paint();
  } else if (o == "W" || o == "W*") {
    // Taken before the push, so the index names the clip command itself; a second W before the
    // paint keeps the first index.
    if (path_start_ && !clip_at_) clip_at_ = out_.size();
    out_.push_back(cmd::ClipPath{o == "W*"});
  } else if (o == "q") {
    if (stack_.size() >= kMaxPdfSaveDepth) {
      ++skipped_saves_;
      return ok();
    }
    stack_.push_back(st_.clone());
    out_.push_back(cmd::SaveState{});
  } else if (o == "Q") {
    // Saves past the cap are the innermost ones, so their restores come first and must leave the
    // real stack alone.
    if (skipped_saves_ > 0) {
      --skipped_saves_;
      return ok();
    }
    if (!stack_.empty()) {
      st_ = std::move(stack_.back());
      stack_.pop_back();
    }
    out_.push_back(cmd::RestoreState{});
  } else if (o == "cm") {
    if (auto v = operand_numbers<6>(op)) {
      // The new matrix goes on the left and so applies to points before the old one. Nothing is
      // emitted: later points are mapped here.
      st_.text.ctm = pdfread::multiply(*v, st_.text.ctm);
    }
  } else if (o == "w") {
    if (auto v = operand_number(op, 0)) {
      st_.line_width = std::max(*v, 0.0f);
      const float s = line_scale(st_.text.ctm);
      // A dash sent under the old scale would no longer fit the new width, so it is sent again
      // with it.
      if (s != st_.emitted_line_scale) {
        st_.emitted_line_scale = s;
        if (!st_.dash.empty() || st_.dash_phase != 0) emit_dash(s);
      }
      emit_line_width(s);
    }
  } else if (o == "J" || o == "j") {
    if (auto v = operand_integer(op)) {
      // Cap and join styles run from 0 to 2; the clamp also makes the narrowing to one byte
      // lossless.
      const auto b = static_cast<std::uint8_t>(std::clamp<std::int64_t>(*v, 0, 2));
      if (o == "J") {
        out_.push_back(cmd::SetLineCap{b});
      } else {
        out_.push_back(cmd::SetLineJoin{b});
      }
    }
  } else if (o == "M") {
    if (auto v = operand_number(op, 0)) out_.push_back(cmd::SetMiterLimit{pt(std::max(*v, 0.0f))});
  } else if (o == "d") {
    if (op.operands.size() >= 2) {
      // A first operand that is not an array leaves the pattern empty; array elements that are not
      // numbers are dropped and negative lengths lose their sign.
      st_.dash.clear();
      if (op.operands[0].kind == PdfObjectKind::Array) {
        for (const PdfOperand& e : op.operands[0].items) {
          if (e.is_number()) st_.dash.push_back(std::fabs(e.number()));
        }
      }
      st_.dash_phase = op.operands[1].is_number() ? op.operands[1].number() : 0.0f;
      const float s = line_scale(st_.text.ctm);
      // The counterpart of the step in w: a changed scale makes the width stale, so it goes out
      // before the dash.
      if (s != st_.emitted_line_scale) {
        st_.emitted_line_scale = s;
        emit_line_width(s);
      }
      emit_dash(s);
    }
  } else if (o == "gs") {
    if (!op.operands.empty() && op.operands[0].is_name()) {
      auto it = res_.tables.ext_g_states.find(pdfread::detail::utf8_lossy(op.operands[0].bytes));
      // An unknown name leaves the alphas as they were; the pair holds fill alpha first and stroke
      // alpha second.
      if (it != res_.tables.ext_g_states.end()) {
        st_.fill_alpha = clamp01(it->second.first);
        st_.stroke_alpha = clamp01(it->second.second);
        emit_opacity();
      }
    }
  } else if (o == "g" || o == "G") {
    if (auto v = operand_number(op, 0)) {
      const canvas::Color c{*v, *v, *v};
      if (o == "g") {
        // The space is recorded along with the colour, so that a later sc interprets its operands
        // in it.
        st_.fill_color_space = PdfColorSpace::device(DeviceColorKind::Gray);
        set_fill(c);
      } else {
        st_.stroke_color_space = PdfColorSpace::device(DeviceColorKind::Gray);
        out_.push_back(cmd::SetStrokeColor{c});
      }
    }
  } else if (o == "rg" || o == "RG") {
    if (auto v = operand_numbers<3>(op)) {
      const canvas::Color c{(*v)[0], (*v)[1], (*v)[2]};
      if (o == "rg") {
        st_.fill_color_space = PdfColorSpace::device(DeviceColorKind::Rgb);
        set_fill(c);
      } else {
        st_.stroke_color_space = PdfColorSpace::device(DeviceColorKind::Rgb);
        out_.push_back(cmd::SetStrokeColor{c});
      }
    }
  } else if (o == "k" || o == "K") {
    if (auto v = operand_numbers<4>(op)) {
      const canvas::Color c = cmyk_to_rgb((*v)[0], (*v)[1], (*v)[2], (*v)[3]);
      if (o == "k") {
        st_.fill_color_space = PdfColorSpace::device(DeviceColorKind::Cmyk);
        set_fill(c);
      } else {
        st_.stroke_color_space = PdfColorSpace::device(DeviceColorKind::Cmyk);
        out_.push_back(cmd::SetStrokeColor{c});
      }
    }
  } else if (o == "cs" || o == "CS") {
    // A name that cannot be resolved clears the space, after which sc and scn choose one by the
    // number of operands. The current colour is not touched.
    if (auto n = operand_name(op)) {
      (o == "cs" ? st_.fill_color_space : st_.stroke_color_space) = resolve_color_space_name(*n, res_.tables);
    }
  } else if (o == "sc" || o == "scn") {
    const auto& space = st_.fill_color_space;
    // Operands that do not fit the space give no colour, and the previous one stays.
    if (auto c = color_operands_to_rgb(operand_number_list(op), space ? &*space : nullptr)) set_fill(*c);
  } else if (o == "SC" || o == "SCN") {
    const auto& space = st_.stroke_color_space;
    if (auto c = color_operands_to_rgb(operand_number_list(op), space ? &*space : nullptr)) {
      out_.push_back(cmd::SetStrokeColor{*c});
    }
  } else if (o == "sh") {
    if (auto n = operand_name(op)) shading(*n);
  } else if (o == "Do") {
    if (auto n = operand_name(op)) {
      auto it = res_.tables.xobjects.find(*n);
      // Drawing an XObject is the one step that can fail; a name without an entry is ignored.
      if (it != res_.tables.xobjects.end()) return draw_xobject(it->second);
    }
  }
  return ok();
}

// ---- text ----

void Interpreter::next_line() {
  // Starts from the line matrix, not the text matrix, so the horizontal advance of the shown text
  // is discarded. A leading of 12 moves 12 units down in text space.
  st_.text.text_line_matrix = pdfread::multiply({1, 0, 0, 1, 0, -st_.text.leading}, st_.text.text_line_matrix);
  st_.text.text_matrix = st_.text.text_line_matrix;
}

void Interpreter::text_op(const PdfOperation& op) {
  const std::string& o = op.op;
  auto& t = st_.text;
  if (o == "BT") {
    // Resets the two matrices alone; the font, spacing, leading and rise carry over from earlier
    // text objects.
    t.text_matrix = t.text_line_matrix = pdfread::kIdentityMatrix;
  } else if (o == "ET") {
  } else if (o == "Tc") {
    if (auto v = operand_number(op, 0)) t.char_spacing = *v;
  } else if (o == "Tw") {
    if (auto v = operand_number(op, 0)) t.word_spacing = *v;
  } else if (o == "TL") {
    if (auto v = operand_number(op, 0)) t.leading = *v;
  } else if (o == "Ts") {
    if (auto v = operand_number(op, 0)) t.text_rise = *v;
  } else if (o == "Tz") {
    // The operand is a percentage, so 50 becomes 0.5; negative values become 0.
    if (auto v = operand_number(op, 0)) t.horizontal_scale = std::max(*v / 100.0f, 0.0f);
  } else if (o == "Tr") {
    if (auto v = operand_integer(op)) t.text_render_mode = static_cast<int>(std::clamp<std::int64_t>(*v, 0, 7));
  } else if (o == "Td" || o == "TD") {
    if (auto v = operand_numbers<2>(op)) {
      // Stores the negated offset, so after "0 -14 TD" the leading is 14 and T* repeats the same
      // step down.
      if (o == "TD") t.leading = -(*v)[1];
      t.text_line_matrix = pdfread::multiply({1, 0, 0, 1, (*v)[0], (*v)[1]}, t.text_line_matrix);
      t.text_matrix = t.text_line_matrix;
    }
  } else if (o == "T*") {
    next_line();
  } else if (o == "Tm") {
    if (auto v = operand_numbers<6>(op)) t.text_matrix = t.text_line_matrix = *v;
  } else if (o == "Tf") {
    auto name = operand_name(op);
    if (!name) return;
    auto it = res_.tables.fonts.find(*name);
    // The base name may have been replaced by the full subset name while loading, and it is the
    // name under which the font program is registered. An unknown resource falls back to its own
    // name.
    const std::string base = it != res_.tables.fonts.end() ? it->second.base_font : *name;
    const auto size = operand_number(op, 1);
    // A missing size counts as 12, and a negative one is used by its magnitude.
    const float s = size ? std::fabs(*size) : 12.0f;
    st_.font_resource = *name;
    st_.font_name = base;
    // Passed through Pt so that advances are computed from the same rounded size that the command
    // carries.
    t.font_size = Pt::from_f32(s).to_f32();
    out_.push_back(cmd::SetFontName{st_.font_name});
    out_.push_back(cmd::SetFontSize{Pt::from_f32(s)});
  } else if (o == "Tj") {
    show_string(op.operands.empty() ? nullptr : &op.operands[0], false);
  } else if (o == "'") {
    next_line();
    show_string(op.operands.empty() ? nullptr : &op.operands[0], false);
  } else if (o == "\"") {
    // The operands are word spacing, character spacing and the string. Both spacings are set
    // before the string is shown and stay in force after it.
    if (op.operands.size() < 3) return;
    if (op.operands[0].is_number()) t.word_spacing = op.operands[0].number();
    if (op.operands[1].is_number()) t.char_spacing = op.operands[1].number();
    next_line();
    show_string(&op.operands[2], false);
  } else if (o == "TJ") {
    if (op.operands.empty() || op.operands[0].kind != PdfObjectKind::Array) return;
    for (const PdfOperand& e : op.operands[0].items) {
      if (e.is_string()) {
        show_string(&e, true);
      } else if (e.is_number()) {
        // Adjustments are in thousandths of the font size and positive ones move back: 200 at size
        // 10 and full horizontal scale gives -2.
        const float tx = (e.number() / -1000.0f) * t.font_size * std::max(t.horizontal_scale, 0.0f);
        pdfread::advance_text_matrix(t, tx);
      }
    }
  }
}

// Tries three ways to draw, from the most exact to the least: glyphs of the embedded program, text
// placed code by code, then the whole string as text. Afterwards the text matrix moves past the
// string however it was drawn, so that the next one starts in the right place.
void Interpreter::show_string(const PdfOperand* s, bool in_tj) {
  const PdfFont* font = current_font();
  std::optional<std::vector<std::uint16_t>> codes;
  if (s) codes = pdfread::pdf_string_codes(*s, font);
  std::string text;
  if (s) text = pdfread::pdf_string_text(*s, font).value_or(std::string());
  // Counted before drawing, by codes where the string has them and otherwise by bytes of text.
  call_.glyphs += codes ? codes->size() : text.size();
  // Past the page's budget nothing more is drawn; the operation fails
  // once it returns.
  if (call_.glyphs > kMaxPdfPageGlyphs) return;
  bool drawn = codes ? draw_glyph_run(*codes, font) : false;
  if (!drawn) {
    if (codes && font) drawn = draw_codes_as_text(*codes, *font);
    if (!drawn && !text.empty()) draw_text_string(st_, text);
  }
  // Inside TJ, a string that drew nothing and has no text does not move the position.
  if (in_tj && !drawn && text.empty()) return;
  float tx = 0;
  pdfread::StringAdvance adv;
  if (s) adv = pdfread::pdf_string_advance(*s, st_.text, font, text);
  // When no exact advance can be worked out from the string, one is estimated from its text.
  tx = adv.ok ? adv.tx : pdfread::estimate_text_advance(text, st_.text, font);
  pdfread::advance_text_matrix(st_.text, tx);
}

// Returns false without emitting anything when the font has no program or glyph map, or the mode
// is invisible; the caller then goes on to the text routes.
bool Interpreter::draw_glyph_run(const std::vector<std::uint16_t>& codes, const PdfFont* font) {
  if (codes.empty()) return false;
  // Modes 3 and 7 paint no glyphs in PDF: 3 is invisible text and 7 adds to the clip alone.
  if (st_.text.text_render_mode == 3 || st_.text.text_render_mode == 7) return false;
  if (!font || !font->program || !font->cid_to_gid) return false;
  const TextGeometry g = text_geometry(st_);
  cmd::DrawGlyphRun run;
  run.x = pt(g.x);
  run.y = pt(h_ - g.y);
  run.glyph_ids.reserve(codes.size());
  run.advances.reserve(codes.size());
  for (std::uint16_t code : codes) {
    std::uint16_t gid = code;
    // A code beyond the table, or any code of a map that is not a table, is used as the glyph
    // index itself.
    if (font->cid_to_gid->kind == pdfread::CidToGidMap::Kind::Table && code < font->cid_to_gid->table.size()) {
      gid = font->cid_to_gid->table[code];
    }
    run.glyph_ids.push_back(gid);
    // The advance is a length along the text's baseline, so it is carried through the matrix and
    // contributes to both axes when the text is rotated.
    const float a = pdfread::pdf_code_advance(code, st_.text, *font);
    run.advances.emplace_back(pt(g.ma * a), pt(g.mb * a));
  }
  // The replay maps glyph space (u, v) to (m00 u + m01 v, m10 u + m11 v):
  // M's second row (c, d) is the image of v.
  run.m00 = g.ma;
  run.m01 = g.mc;
  run.m10 = g.mb;
  run.m11 = g.md;
  // The run is drawn through its matrix at the size of Tf: a device size
  // set by an earlier plain string must not scale it again.
  out_.push_back(cmd::SetFontSize{pt(st_.text.font_size)});
  out_.push_back(std::move(run));
  return true;
}

void Interpreter::draw_text_string(const PdfGraphicsState& st, const std::string& text) {
  if (st.text.text_render_mode == 3 || st.text.text_render_mode == 7) return;
  const TextGeometry g = text_geometry(st);
  const float size = st.text.font_size;
  // Rotated or skewed text needs the whole matrix in its command; upright text folds the scale
  // into the font size below.
  if (std::fabs(g.mb) > 0.0001f || std::fabs(g.mc) > 0.0001f) {
    out_.push_back(cmd::SetFontSize{pt(size)});
    out_.push_back(cmd::DrawStringTransformed{pt(g.x), pt(g.y), text, g.ma, g.mc, g.mb, g.md});
    return;
  }
  const float sy = std::sqrt(g.mc * g.mc + g.md * g.md), sx = std::sqrt(g.ma * g.ma + g.mb * g.mb);
  // The vertical scale decides the size, with the horizontal one used when it vanishes. Size 12
  // under a scale of 2 becomes 24.
  const float scale = sy > 0.0001f ? sy : sx > 0.0001f ? sx : 1.0f;
  const float device = std::max(scale * size, 0.01f);
  // The lower limit keeps the size above zero, and an infinite size is replaced by a default Pt.
  out_.push_back(cmd::SetFontSize{std::isinf(device) ? Pt() : pt(device)});
  // The command gets a y one font size above the baseline: with a height of 792, a baseline at 700
  // and size 24, it is 68.
  out_.push_back(cmd::DrawString{pt(g.x), pt(h_ - g.y - device), text});
}

bool Interpreter::draw_codes_as_text(const std::vector<std::uint16_t>& codes, const PdfFont& font) {
  if (codes.empty()) return false;
  // Moves a copy of the state, because show_string advances the real matrix over the whole string
  // afterwards.
  PdfGraphicsState copy = st_.clone();
  bool drawn = false;
  for (std::uint16_t code : codes) {
    if (out_.size() > kMaxPdfPageCommands) break;  // the caller fails the page
    const std::string text = pdfread::pdf_code_text(code, font);
    if (!text.empty()) {
      // One command for each code lets the PDF's own widths set the spacing, whatever font is
      // substituted.
      draw_text_string(copy, text);
      drawn = true;
    }
    // Runs for codes without text too, so that their width is left as a gap.
    pdfread::advance_text_matrix(copy.text, pdfread::pdf_code_advance(code, copy.text, font));
  }
  return drawn;
}

// ---- shadings ----

void Interpreter::shading(const std::string& name) {
  std::optional<PdfObject> sh;
  // Dictionaries are searched in order. Merging puts a form's own first, so its shading hides an
  // outer one of the same name.
  for (const PdfObject& dict : res_.dictionaries) {
    auto section = doc_.get(dict, "Shading");
    if (!section) continue;
    auto s = pdfread::resolve_pdf_object(doc_, *section);
    if (!s || !s->is(PdfObjectKind::Dictionary)) continue;
    for (auto& [k, v] : doc_.entries(*s)) {
      if (pdfread::detail::utf8_lossy(k) != name) continue;
      if (auto r = pdfread::resolve_pdf_object(doc_, v); r && r->is_dictionary_like()) sh = *r;
    }
    if (sh) break;
  }
  if (!sh) return;
  auto type = doc_.get(*sh, "ShadingType");
  if (!type || !type->is_number()) return;
  const std::int64_t kind = round_half_away(type->number());
  // Type 2 is axial and type 3 radial; other types draw nothing.
  if (kind != 2 && kind != 3) return;
  DeviceColorKind space = DeviceColorKind::Rgb;
  if (auto cs = doc_.get(*sh, "ColorSpace")) {
    auto parsed = pdfread::parse_pdf_color_space(doc_, *cs);
    if (!parsed || !parsed->as_device()) return;
    space = parsed->as_device()->kind;
  }
  auto coords_obj = doc_.get(*sh, "Coords");
  if (!coords_obj) return;
  auto coords_r = pdfread::resolve_pdf_object(doc_, *coords_obj);
  if (!coords_r) return;
  auto coords = pdfread::read_number_array(doc_, *coords_r);
  // Axial coordinates are two points; radial ones are two circles, each with a centre and a
  // radius.
  if (!coords || coords->size() < (kind == 2 ? 4u : 6u)) return;
  for (float v : *coords) {
    if (!std::isfinite(v)) return;
  }
  auto fn = doc_.get(*sh, "Function");
  if (!fn) return;
  float t0 = 0, t1 = 1;
  if (auto d = doc_.get(*sh, "Domain")) {
    if (auto v = pdfread::read_number_array(doc_, *d); v && v->size() >= 2) t0 = (*v)[0], t1 = (*v)[1];
  }
  ShadingFunction f{doc_};
  std::vector<canvas::ShadingStop> stops;
  for (auto [t, segment] : f.stop_positions(*fn, t0, t1)) {
    auto out = f.eval(*fn, t, 0, segment);
    // One failed evaluation gives up the whole shading, before any command has been written.
    if (!out) return;
    std::vector<float>& y = *out;
    // Padding to four components lets the branches below index without checking the length.
    y.resize(4, 0.0f);
    canvas::Color c;
    if (space == DeviceColorKind::Gray) {
      c = {clamp01(y[0]), clamp01(y[0]), clamp01(y[0])};
    } else if (space == DeviceColorKind::Rgb) {
      c = {clamp01(y[0]), clamp01(y[1]), clamp01(y[2])};
    } else {
      c = cmyk_to_rgb(y[0], y[1], y[2], y[3]);
    }
    // Stop offsets run from 0 to 1 whatever the domain: t = 3 in a domain of 2 to 4 gives 0.5. An
    // empty domain puts every stop at 0.
    const float offset = t1 != t0 ? clamp01((t - t0) / (t1 - t0)) : 0.0f;
    stops.push_back({offset, c});
  }
  if (stops.empty()) return;

  // The shading covers the whole clip. The replay fills the page box under
  // the transformation it is given, so the user space is entered through a
  // uniform scale whose image of the page box covers the page's preimage.
  const PdfMatrix& m = st_.text.ctm;
  const float det = m[0] * m[3] - m[1] * m[2];
  // A matrix that flattens the plane has no inverse, and the division below needs one.
  if (!std::isfinite(det) || std::fabs(det) < 1e-12f) return;
  // Inverts the current matrix, translation included, to carry page points back into user space.
  const float ia = m[3] / det, ib = -m[1] / det, ic = -m[2] / det, id = m[0] / det;
  const float ie = -(m[4] * ia + m[5] * ic), iff = -(m[4] * ib + m[5] * id);
  const float pw = call_.page_width, ph = h_;
  float ux0 = INFINITY, uy0 = INFINITY, ux1 = -INFINITY, uy1 = -INFINITY;
  // All four corners are needed, since under rotation the extremes of the preimage can come from
  // any of them.
  for (auto [px, py] : {std::pair{0.0f, 0.0f}, {pw, 0.0f}, {0.0f, ph}, {pw, ph}}) {
    const float ux = ia * px + ic * py + ie, uy = ib * px + id * py + iff;
    ux0 = std::min(ux0, ux), ux1 = std::max(ux1, ux), uy0 = std::min(uy0, uy), uy1 = std::max(uy1, uy);
  }
  // The larger ratio is taken so that the scaled page box covers the preimage in both directions.
  // A 600 by 800 page under a scale of 0.5 has a preimage of 1200 by 1600, so s is 2 and the
  // combined matrix has scale 1.
  float s = std::max((ux1 - ux0) / std::max(pw, 1.0f), (uy1 - uy0) / std::max(ph, 1.0f));
  if (!std::isfinite(s) || !(s > 0)) return;
  const PdfMatrix k = pdfread::multiply({s, 0, 0, s, ux0, uy0}, m);
  // Coordinates are moved into the scaled space. Because the scale is uniform, circles stay
  // circles and the radii need just a division by s.
  auto qx = [&](float x) { return (x - ux0) / s; };
  auto qy = [&](float y) { return ph - (y - uy0) / s; };  // top-down in the scaled space
  canvas::Shading shade;
  const auto& c = *coords;
  if (kind == 2) {
    shade = canvas::shading::Axial{qx(c[0]), qy(c[1]), qx(c[2]), qy(c[3]), std::move(stops)};
  } else {
    shade = canvas::shading::Radial{qx(c[0]), qy(c[1]), c[2] / s, qx(c[3]), qy(c[4]), c[5] / s, std::move(stops)};
  }
  // Saved and restored so that the matrix applies to this fill alone.
  out_.push_back(cmd::SaveState{});
  out_.push_back(cmd::ConcatMatrix{k[0], k[1], k[2], k[3], pt(k[4]), pt(k[5])});
  out_.push_back(cmd::ShadingFill{std::move(shade)});
  out_.push_back(cmd::RestoreState{});
}

// ---- XObjects ----

std::string kind_name(PdfObjectKind k) {
  switch (k) {
    case PdfObjectKind::Null: return "Null";
    case PdfObjectKind::Boolean: return "Boolean";
    case PdfObjectKind::Integer: return "Integer";
    case PdfObjectKind::Real: return "Real";
    case PdfObjectKind::Name: return "Name";
    case PdfObjectKind::String: return "String";
    case PdfObjectKind::Array: return "Array";
    case PdfObjectKind::Dictionary: return "Dictionary";
    case PdfObjectKind::Stream: return "Stream";
    case PdfObjectKind::Reference: return "Reference";
  }
  return "Null";
}

std::optional<PdfMatrix> parse_pdf_matrix(PdfDocument& doc, const PdfObject& o) {
  // Returns no value unless the array starts with six numbers; the form code then uses the
  // identity.
  if (!o.is(PdfObjectKind::Array)) return std::nullopt;
  const auto items = doc.array_items(o);
  if (items.size() < 6) return std::nullopt;
  PdfMatrix m{};
  for (int i = 0; i < 6; ++i) {
    if (!items[static_cast<std::size_t>(i)].is_number()) return std::nullopt;
    m[static_cast<std::size_t>(i)] = items[static_cast<std::size_t>(i)].number();
  }
  return m;
}

// An object that cannot be looked up or is not a stream fails the page, while a missing or unknown
// subtype is passed over.
Status Interpreter::draw_xobject(ObjectId id) {
  auto obj = doc_.lookup(id);
  if (!obj) return fail("pdf raster error: " + obj.error().message);
  if (!obj->is(PdfObjectKind::Stream)) {
    return fail("pdf raster error: object has wrong type; expected type Stream but found type " + kind_name(obj->kind()));
  }
  auto subtype = doc_.get(*obj, "Subtype");
  if (!subtype || !subtype->is(PdfObjectKind::Name)) return ok();
  const std::string name = pdfread::detail::utf8_lossy(subtype->bytes());
  if (name == "Form") return draw_form(id, *obj);
  if (name == "Image") return draw_image(id, *obj);
  return ok();
}

Status Interpreter::draw_form(ObjectId id, const PdfObject& stream) {
  // Chains of distinct forms are bounded as well as forms drawing themselves.
  if (call_.form_depth >= kMaxPdfFormDepth) return ok();
  // The set holds the forms being drawn at this moment, so A drawing B drawing A stops here, while
  // drawing A twice in a row works.
  if (call_.visited_forms.contains(id)) return ok();
  // Forms that each draw a few others multiply: ten levels of ten reach
  // 10^10 draws from a few kilobytes.
  if (++call_.form_draws > doc_.limits().max_form_draws_per_page) {
    return fail("pdf raster error: more than " + std::to_string(doc_.limits().max_form_draws_per_page) +
                " forms drawn on a page");
  }
  call_.visited_forms.insert(id);
  // Undoes the set entry and the depth on every way out, including the error returns below.
  struct Leave {
    PdfRasterCall& c;
    ObjectId id;
    ~Leave() {
      c.visited_forms.erase(id);
      --c.form_depth;
    }
  } leave{call_, id};
  ++call_.form_depth;
  // The decoded operations are kept by object, so a form drawn many times is decoded once.
  auto cached = call_.form_operations.find(id);
  if (cached == call_.form_operations.end()) {
    auto content = doc_.decoded_stream(stream);
    if (!content) return fail("pdf raster error: " + content.error().message);
    auto decoded = decode_pdf_content_operations(*content, doc_.limits());
    if (!decoded) return fail(decoded.error());
    cached = call_.form_operations.emplace(id, std::move(*decoded)).first;
  }
  // Points into the cache, so the entry must not move while nested forms add theirs.
  const std::vector<pdfread::PdfOperation>* ops = &cached->second;
  PdfRasterResources merged;
  if (auto r = doc_.get(stream, "Resources")) {
    auto own = load_raster_resources(call_, *r);
    if (!own) return fail(own.error());
    merged = merge_pdf_resources(res_, *own);
  } else {
    merged = res_;
  }
  PdfMatrix matrix = pdfread::kIdentityMatrix;
  if (auto m = doc_.get(stream, "Matrix")) matrix = parse_pdf_matrix(doc_, *m).value_or(pdfread::kIdentityMatrix);
  bool group = false;
  if (auto g = doc_.get(stream, "Group")) {
    if (auto gd = pdfread::resolve_pdf_object(doc_, *g); gd && gd->is(PdfObjectKind::Dictionary)) {
      if (auto sv = doc_.get(*gd, "S")) {
        if (auto sr = pdfread::resolve_pdf_object(doc_, *sv); sr && sr->is_name("Transparency")) group = true;
      }
    }
  }
  PdfGraphicsState inner = st_.clone();
  // The form's matrix applies first, then the matrix in force at the Do.
  inner.text.ctm = pdfread::multiply(matrix, st_.text.ctm);
  if (group) {
    // Folding the current alpha into the group factor keeps it in effect when the form sets its
    // own: 0.5 outside and 0.8 inside give 0.4. Without a group, the 0.8 would replace the 0.5.
    inner.group_fill_alpha = clamp01(st_.fill_alpha * st_.group_fill_alpha);
    inner.group_stroke_alpha = clamp01(st_.stroke_alpha * st_.group_stroke_alpha);
  }
  // The form's state stays inside it, and its marks inside its box.
  out_.push_back(cmd::SaveState{});
  if (auto bb = doc_.get(stream, "BBox")) {
    if (auto rb = pdfread::resolve_pdf_object(doc_, *bb)) {
      if (auto b = pdfread::read_number_array(doc_, *rb); b && b->size() >= 4) {
        const PdfMatrix& m = inner.text.ctm;
        // Does the work of map, but with the form's matrix, which the outer state does not hold.
        auto corner = [&](float x, float y) {
          return std::pair{pt(m[0] * x + m[2] * y + m[4]), pt(h_ - (m[1] * x + m[3] * y + m[5]))};
        };
        const auto& v = *b;
        // The corners are mapped one by one because the matrix may rotate or skew the box.
        const auto p0 = corner(v[0], v[1]), p1 = corner(v[2], v[1]), p2 = corner(v[2], v[3]), p3 = corner(v[0], v[3]);
        out_.push_back(cmd::MoveTo{p0.first, p0.second});
        out_.push_back(cmd::LineTo{p1.first, p1.second});
        out_.push_back(cmd::LineTo{p2.first, p2.second});
        out_.push_back(cmd::LineTo{p3.first, p3.second});
        out_.push_back(cmd::ClosePath{});
        out_.push_back(cmd::ClipPath{false});
      }
    }
  }
  std::vector<PdfGraphicsState> inner_stack;
  Interpreter sub(call_, merged, h_, inner, inner_stack, out_);
  auto r = sub.run(*ops);
  if (!r) return r;
  // Closes the saves that the form left open, before the one made for the form itself is restored.
  for (std::size_t i = 0; i < inner_stack.size(); ++i) out_.push_back(cmd::RestoreState{});
  out_.push_back(cmd::RestoreState{});
  return ok();
}

std::vector<std::string> filter_names(PdfDocument& doc, const PdfObject& stream, bool& readable) {
  // Stays false both when there is no filter entry and when the entry is not a name or an array of
  // names, so the caller can tell an empty filter list from one that could not be read.
  readable = false;
  std::vector<std::string> out;
  auto f = doc.get(stream, "Filter");
  if (!f) return out;
  auto r = pdfread::resolve_pdf_object(doc, *f);
  if (!r) return out;
  if (r->is(PdfObjectKind::Name)) {
    readable = true;
    out.push_back(r->bytes());
  } else if (r->is(PdfObjectKind::Array)) {
    for (const PdfObject& e : doc.array_items(*r)) {
      auto n = pdfread::resolve_pdf_object(doc, e);
      if (!n || !n->is(PdfObjectKind::Name)) return {};
      out.push_back(n->bytes());
    }
    readable = true;
  }
  return out;
}

// zlib inflate, bounded.
std::optional<std::vector<std::uint8_t>> inflate_bounded(std::span<const std::uint8_t> in, std::uint64_t cap) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  std::vector<std::uint8_t> out;
  std::uint8_t buf[65536];
  z.next_in = const_cast<Bytef*>(in.data());
  // zlib counts its input in 32 bits, so a longer span is cut at that limit.
  z.avail_in = static_cast<uInt>(std::min<std::size_t>(in.size(), 0xFFFFFFFFu));
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = buf;
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    // Damaged data ends the loop, and what earlier rounds produced is still returned.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
    const std::size_t got = sizeof buf - z.avail_out;
    // Tested before the append, so the output does not grow past the cap; data that would exceed
    // it gives no result at all.
    if (out.size() + got > cap) {
      inflateEnd(&z);
      return std::nullopt;
    }
    out.insert(out.end(), buf, buf + got);
    // No further progress is possible, as when the input stops early; the part decoded so far is
    // kept.
    if (rc == Z_BUF_ERROR) break;
  }
  inflateEnd(&z);
  if (out.empty()) return std::nullopt;
  return out;
}

std::string id_key(ObjectId id) { return std::to_string(id.number) + " " + std::to_string(id.generation); }

// Produces the image as a data URI holding PNG or JPEG, taking the first route that fits: stencil
// mask, JPEG stream, embedded image file, then raw samples. Successful results are cached for
// later draws; failures are not.
util::Result<std::string, std::string> Interpreter::image_uri(ObjectId id, const PdfObject& stream) {
  const std::string unsupported = "pdf raster error: unsupported image xobject encoding";
  bool stencil = false;
  if (auto m = doc_.get(stream, "ImageMask"); m && m->is(PdfObjectKind::Boolean)) stencil = m->boolean();
  std::string key = id_key(id);
  if (stencil) {
    // A stencil is painted in the fill colour, so each colour is its own image.
    char buf[64];
    // Object 12, generation 0, painted in pure red gets the key "12 0 mask 1 0 0".
    std::snprintf(buf, sizeof buf, " mask %.6g %.6g %.6g", st_.fill_color.r, st_.fill_color.g, st_.fill_color.b);
    key += buf;
  }
  if (auto it = call_.image_cache.find(key); it != call_.image_cache.end()) return it->second;
  std::string uri;
  bool readable = false;
  const std::vector<std::string> filters = filter_names(doc_, stream, readable);
  const bool has_dct = std::find(filters.begin(), filters.end(), "DCTDecode") != filters.end();
  auto sniff_uri = [&](std::span<const std::uint8_t> bytes) -> std::optional<std::string> {
    auto f = image::sniff_format(bytes);
    if (f == image::ImageFormat::Png) return encode_data_uri("image/png", bytes);
    if (f == image::ImageFormat::Jpeg) return encode_data_uri("image/jpeg", bytes);
    return std::nullopt;
  };
  if (stencil) {
    // The size is judged from the dictionary before the stream is decoded, which spares the memory
    // for an image that will be refused.
    if (auto big = oversized_image_error(doc_, stream)) return fail(std::move(*big));
    auto data = doc_.decoded_stream(stream);
    if (!data) return fail(unsupported);
    auto png = decode_stencil_mask(doc_, stream, *data, st_.fill_color);
    if (!png) return fail(unsupported);
    uri = encode_data_uri("image/png", *png);
  } else if (readable && has_dct) {
    // The raw bytes are fetched because the JPEG file is embedded as it stands, without decoding
    // to samples.
    auto raw = doc_.raw_stream(stream);
    if (!raw) return fail("pdf raster error: " + raw.error().message);
    std::vector<std::uint8_t> bytes = std::move(*raw);
    // Filters before the DCT one (Flate) are undone here: the JPEG decoder
    // must see the JPEG file itself.
    if (filters.back() == "DCTDecode") {
      bool undone = true;
      std::vector<std::uint8_t> cur = bytes;
      // Runs over all filters but the last, in the order listed: for Flate then DCT it inflates
      // once. A filter other than Flate ends the attempt.
      for (std::size_t i = 0; i + 1 < filters.size() && undone; ++i) {
        if (filters[i] == "FlateDecode" || filters[i] == "Fl") {
          auto inflated = inflate_bounded(cur, kMaxPdfImageBytes);
          if (inflated) {
            cur = std::move(*inflated);
          } else {
            undone = false;
          }
        } else {
          undone = false;
        }
      }
      if (undone) bytes = std::move(cur);
    }
    uri = encode_data_uri("image/jpeg", bytes);
  } else {
    bool done = false;
    if (!readable || filters.empty()) {
      auto raw = doc_.raw_stream(stream);
      if (!raw) return fail("pdf raster error: " + raw.error().message);
      // With no usable filter the stream may itself be an image file, which must be recognised
      // before its bytes are taken for samples.
      if (auto f = image::sniff_format(*raw)) {
        auto u = sniff_uri(*raw);
        // A recognised format other than PNG or JPEG cannot be embedded.
        if (!u) return fail(unsupported);
        (void)f;
        uri = std::move(*u);
        done = true;
      }
    }
    if (!done) {
      if (auto big = oversized_image_error(doc_, stream)) return fail(std::move(*big));
      auto data = doc_.decoded_stream(stream);
      if (!data) return fail(unsupported);
      // The dictionary's description of the samples comes first; the bytes are examined for a file
      // signature when that fails.
      if (auto png = decode_image_samples(doc_, stream, *data)) {
        uri = encode_data_uri("image/png", *png);
      } else if (auto u = sniff_uri(*data)) {
        uri = std::move(*u);
      } else {
        return fail(unsupported);
      }
    }
  }
  call_.image_cache.emplace(key, uri);
  return uri;
}

// PDF paints an image into the unit square of user space, so the current matrix alone gives its
// place and size.
Status Interpreter::draw_image(ObjectId id, const PdfObject& stream) {
  auto uri = image_uri(id, stream);
  if (!uri) return fail(uri.error());
  const PdfMatrix& m = st_.text.ctm;
  const float a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5];
  if (std::fabs(b) <= 0.0001f && std::fabs(c) <= 0.0001f && a > 0 && d > 0) {
    const float w = a, hh = d;
    if (!(w > 0) || !(hh > 0)) return ok();
    // The command wants the top edge: on a page 792 high, an image 50 high at y = 700 has its top
    // at 42.
    out_.push_back(cmd::DrawImage{pt(e), pt(h_ - (f + d)), pt(w), pt(hh), std::move(*uri)});
    return ok();
  }
  // Mirrored, rotated or skewed: the unit square under the matrix itself.
  const float det = a * d - b * c;
  // An image squeezed to a line or point covers nothing and is dropped without an error.
  if (!std::isfinite(det) || std::fabs(det) < 1e-9f || !std::isfinite(e) || !std::isfinite(f)) return ok();
  out_.push_back(cmd::SaveState{});
  out_.push_back(cmd::ConcatMatrix{a, b, c, d, pt(e), pt(f)});
  // In the flipped coordinates the unit square at the user-space origin has its top at the page
  // height less 1.
  out_.push_back(cmd::DrawImage{Pt(), pt(h_ - 1.0f), pt(1.0f), pt(1.0f), std::move(*uri)});
  out_.push_back(cmd::RestoreState{});
  return ok();
}

bool is_delimiter(std::uint8_t c) {
  // White space counts as a delimiter here, which is_white tests by itself.
  switch (c) {
    case 0: case '\t': case '\n': case '\f': case '\r': case ' ':
    case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{': case '}':
      return true;
    default:
      return false;
  }
}
bool is_white(std::uint8_t c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

}  // namespace

// Plain arithmetic without a colour profile: full magenta and yellow with no black give pure red,
// and k = 1 gives black whatever the rest.
canvas::Color cmyk_to_rgb(float c, float m, float y, float k) {
  c = clamp01(c), m = clamp01(m), y = clamp01(y), k = clamp01(k);
  return {(1 - c) * (1 - k), (1 - m) * (1 - k), (1 - y) * (1 - k)};
}

std::optional<canvas::Color> color_operands_to_rgb(const std::vector<float>& v, const PdfColorSpace* space) {
  // Without a space the number of operands decides: one is grey, three RGB, four CMYK, and any
  // other count gives no colour.
  if (!space) {
    if (v.size() == 1) return canvas::Color{clamp01(v[0]), clamp01(v[0]), clamp01(v[0])};
    if (v.size() == 3) return canvas::Color{clamp01(v[0]), clamp01(v[1]), clamp01(v[2])};
    if (v.size() == 4) return cmyk_to_rgb(v[0], v[1], v[2], v[3]);
    return std::nullopt;
  }
  if (const auto* d = space->as_device()) {
    switch (d->kind) {
      case DeviceColorKind::Gray:
        if (v.empty()) return std::nullopt;
        return canvas::Color{clamp01(v[0]), clamp01(v[0]), clamp01(v[0])};
      case DeviceColorKind::Rgb:
        if (v.size() < 3) return std::nullopt;
        return canvas::Color{clamp01(v[0]), clamp01(v[1]), clamp01(v[2])};
      case DeviceColorKind::Cmyk:
        if (v.size() < 4) return std::nullopt;
        return cmyk_to_rgb(v[0], v[1], v[2], v[3]);
    }
  }
  if (v.empty()) return std::nullopt;
  const float t = v[0];
  if (const auto* sep = std::get_if<PdfColorSpace::Separation>(&space->v)) {
    const std::int64_t n = 256;
    // A tint up to 1 is a fraction of the table, so 0.5 becomes 127.5 and picks entry 128. A
    // larger value is used as the entry number and held to 255.
    std::int64_t idx = t <= 1 ? round_half_away(clamp01(t) * static_cast<float>(n - 1))
                              : round_half_away(std::min(t, static_cast<float>(n - 1)));
    if (idx < 0) idx = 0;
    if (idx >= n) return std::nullopt;
    const auto& e = sep->table[static_cast<std::size_t>(idx)];
    return canvas::Color{e[0] / 255.0f, e[1] / 255.0f, e[2] / 255.0f};
  }
  // std::get throws if the space holds another alternative, so a new kind of colour space needs
  // its own branch above.
  const auto& ix = std::get<PdfColorSpace::Indexed>(space->v);
  const std::size_t per = pdfread::component_count(ix.base);
  // Whole entries alone are counted: ten palette bytes with three components make three entries.
  const std::size_t entries = ix.palette.size() / per;
  // Must come before the clamp, since entries - 1 would wrap round at zero.
  if (entries == 0) return std::nullopt;
  std::int64_t idx = round_half_away(t);
  // An index outside the palette takes the nearest entry: with three entries, 7 becomes 2.
  idx = std::clamp<std::int64_t>(idx, 0, static_cast<std::int64_t>(entries - 1));
  auto rgb = pdfread::device_color_to_rgb8(
      ix.base, std::span<const std::uint8_t>(ix.palette.data() + static_cast<std::size_t>(idx) * per, per));
  if (!rgb) return std::nullopt;
  return canvas::Color{(*rgb)[0] / 255.0f, (*rgb)[1] / 255.0f, (*rgb)[2] / 255.0f};
}

std::optional<PdfColorSpace> resolve_color_space_name(const std::string& name, const pdfread::PdfPageResources& res) {
  // The device names are matched before the resource table, so a resource with one of these names
  // has no effect.
  if (name == "G" || name == "DeviceGray") return PdfColorSpace::device(DeviceColorKind::Gray);
  if (name == "RGB" || name == "DeviceRGB") return PdfColorSpace::device(DeviceColorKind::Rgb);
  if (name == "CMYK" || name == "DeviceCMYK") return PdfColorSpace::device(DeviceColorKind::Cmyk);
  auto it = res.color_spaces.find(name);
  if (it == res.color_spaces.end()) return std::nullopt;
  return it->second;
}

std::string encode_data_uri(std::string_view mime, std::span<const std::uint8_t> bytes) {
  return "data:" + std::string(mime) + ";base64," + util::base64_encode(bytes);
}

// Names defined by the form replace the outer ones, and the remaining outer names stay visible
// inside it. Neither argument is changed.
PdfRasterResources merge_pdf_resources(const PdfRasterResources& outer, const PdfRasterResources& own) {
  PdfRasterResources out = outer;
  for (const auto& [k, v] : own.tables.fonts) out.tables.fonts.insert_or_assign(k, v.clone());
  for (const auto& [k, v] : own.tables.xobjects) out.tables.xobjects.insert_or_assign(k, v);
  for (const auto& [k, v] : own.tables.ext_g_states) out.tables.ext_g_states.insert_or_assign(k, v);
  for (const auto& [k, v] : own.tables.color_spaces) out.tables.color_spaces.insert_or_assign(k, v);
  // The form's own dictionaries go in front because the shading search stops at the first match.
  out.dictionaries.insert(out.dictionaries.begin(), own.dictionaries.begin(), own.dictionaries.end());
  return out;
}

// Loads the tables and registers each embedded font program in the call record under a name that
// tells it apart from other programs. The base name stored in the font then leads to the right
// program when Tf emits it.
util::Result<PdfRasterResources, std::string> load_raster_resources(PdfRasterCall& call, const PdfObject& resources) {
  PdfDocument& doc = call.doc;
  pdfread::FontProgramTable scratch;
  auto loaded = pdfread::load_pdf_page_resources(doc, resources, scratch);
  if (!loaded) return util::unexpected(loaded.error());
  PdfRasterResources out;
  out.tables = std::move(*loaded);
  auto dict = pdfread::resolve_pdf_object(doc, resources);
  // Without a dictionary the tables are still returned, but there is nothing to search for
  // shadings.
  if (!dict || !dict->is(PdfObjectKind::Dictionary)) return out;
  out.dictionaries.push_back(*dict);
  // The BaseFont names as written, with their subset prefixes.
  std::map<std::string, std::string> full_names;
  if (auto f = doc.get(*dict, "Font")) {
    if (auto fd = pdfread::resolve_pdf_object(doc, *f); fd && fd->is(PdfObjectKind::Dictionary)) {
      for (auto& [k, v] : doc.entries(*fd)) {
        auto font = pdfread::resolve_pdf_object(doc, v);
        if (!font || !font->is(PdfObjectKind::Dictionary)) continue;
        auto bf = doc.get(*font, "BaseFont");
        if (!bf || !bf->is(PdfObjectKind::Name)) continue;
        std::string full = pdfread::detail::utf8_lossy(bf->bytes());
        while (!full.empty() && full.front() == '/') full.erase(full.begin());
        full_names[pdfread::detail::utf8_lossy(k)] = full;
      }
    }
  }
  // Comparing the pointers first spares a comparison of the contents when both fonts share one
  // program.
  auto same = [](const pdfread::FontProgram& a, const pdfread::FontProgram& b) { return a == b || *a == *b; };
  for (auto& [key, font] : out.tables.fonts) {
    if (!font.program) continue;
    auto it = call.programs.find(font.base_font);
    // The first font with a given base name claims it, and this lasts for the whole call, across
    // the page and its forms.
    if (it == call.programs.end()) {
      call.programs.emplace(font.base_font, font.program);
      continue;
    }
    if (same(it->second, font.program)) continue;
    // Another subset holds the short name: this one keeps its full name so
    // that its text is drawn with its own glyphs.
    auto full = full_names.find(key);
    // Without a different full name the two programs cannot be told apart by name, so the font
    // stays with the one registered first.
    if (full == full_names.end() || full->second == font.base_font) continue;
    auto it2 = call.programs.find(full->second);
    if (it2 == call.programs.end()) call.programs.emplace(full->second, font.program);
    font.base_font = full->second;
  }
  return out;
}

// State, stack and commands are updated in place, and saves left open remain on the stack for the
// caller. An unfinished path or pending clip is not carried into another call. After a failure the
// commands already appended remain.
util::Result<std::monostate, std::string> interpret_pdf_content_stream(PdfRasterCall& call, const std::vector<PdfOperation>& ops,
                                                             const PdfRasterResources& resources, float page_height,
                                                             PdfGraphicsState& state,
                                                             std::vector<PdfGraphicsState>& stack,
                                                             std::vector<Command>& commands) {
  Interpreter in(call, resources, page_height, state, stack, commands);
  return in.run(ops);
}

// Both neighbours must be delimiters, with the ends of the data counting as such, so the "BI" in
// "ABI" does not match.
bool is_delimited_token(std::span<const std::uint8_t> b, std::size_t pos, const char token[2]) {
  if (pos + 2 > b.size()) return false;
  if (b[pos] != static_cast<std::uint8_t>(token[0]) || b[pos + 1] != static_cast<std::uint8_t>(token[1])) return false;
  if (pos > 0 && !is_delimiter(b[pos - 1])) return false;
  if (pos + 2 < b.size() && !is_delimiter(b[pos + 2])) return false;
  return true;
}

// Decodes the bytes as they are first. When that fails, a copy without its inline images is
// decoded instead, so the other operations still draw; if this fails too, the first error is the
// one reported.
util::Result<std::vector<PdfOperation>, std::string> decode_pdf_content_operations(std::span<const std::uint8_t> bytes,
                                                                                  const pdfread::ReadLimits& limits) {
  auto first = pdfread::decode_content_operations(bytes, limits);
  if (first) return std::move(*first);
  const std::string error = "pdf raster error: " + first.error().message;
  std::vector<std::uint8_t> copy;
  copy.reserve(bytes.size());
  bool cut = false;
  bool exhausted = false;  // no later image can end: stop searching
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    if (!exhausted && is_delimited_token(bytes, i, "BI")) {
      std::optional<std::size_t> end;
      for (std::size_t j = i + 2; j + 1 < n; ++j) {
        if (!is_delimited_token(bytes, j, "ID")) continue;
        std::size_t k = j + 2;
        while (k < n && is_white(bytes[k])) ++k;
        // Fewer than two bytes cannot hold the closing EI.
        if (n - k < 2) break;
        for (; k + 1 < n; ++k) {
          if (bytes[k] != 'E' || bytes[k + 1] != 'I') continue;
          // Image data may contain the letters EI by chance, so white space is required before
          // them, and white space, a delimiter or the end of the data after them.
          if (k > 0 && !is_white(bytes[k - 1])) continue;
          if (k + 2 < n && !is_white(bytes[k + 2]) && !is_delimiter(bytes[k + 2])) continue;
          end = k;
          break;
        }
        // One ID is tried for each BI; the search does not go on to a later one.
        break;
      }
      if (!end) exhausted = true;
      if (end) {
        // A space takes the image's place so that the tokens on either side do not run together.
        copy.push_back(' ');
        i = *end + 2;
        cut = true;
        continue;
      }
    }
    copy.push_back(bytes[i]);
    ++i;
  }
  // With nothing cut, the copy equals the input and would be decoded no differently.
  if (cut) {
    if (auto second = pdfread::decode_content_operations(copy, limits)) return std::move(*second);
  }
  return util::unexpected(error);
}

}  // namespace qv::raster
