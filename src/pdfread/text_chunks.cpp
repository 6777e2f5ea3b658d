/*
 * Runs a page's content operations and gathers the strings they show into lines of text, with
 * errors placed among them as chunks of their own. extract_page_text_chunks finds the resources,
 * decodes the content and feeds it to a Chunker, whose run passes each operation to step. step
 * updates the text state or calls show, which works out text and position and lets place join it
 * to the current line or start another. A Do operation goes through form, which calls run again
 * for the nested content. Counters, current line and graphics state are shared by these nested
 * runs, and finish must follow the outer run to emit the last line.
 */
#include "pdfread/text_chunks.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "pdfread/content.h"
#include "pdfread/detail/text_util.h"
#include "pdfread/fonts.h"
#include "pdfread/text_show.h"

namespace qv::pdfread {

namespace {

constexpr std::size_t kMaxStateDepth = 4096;
constexpr std::size_t kMaxParentHops = 4096;

struct Point {
  float x = 0, y = 0;
};

// Treats the point as a row vector, with m[4] and m[5] as the shift. The matrix {2, 0, 0, 2, 10,
// 5} takes (3, 4) to (2*3+10, 2*4+5) = (16, 13).
Point apply(const PdfMatrix& m, float x, float y) { return {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]}; }

bool finite(float v) { return std::isfinite(v); }

class Chunker {
 public:
  Chunker(PdfDocument& doc, std::vector<TextChunk>& out, PdfFontCache* fonts) : doc_(doc), out_(out), fonts_(fonts) {}

  void run(const std::vector<PdfOperation>& ops, const PdfPageResources& res, unsigned depth) {
    for (const PdfOperation& op : ops) {
      if (stopped_) return;
      // operations_ is not reset for a form, so the limit covers the page together with the forms
      // it draws. After a stop inside a form, the stopped_ test above also ends the outer runs.
      if (++operations_ > doc_.limits().max_operations_per_stream) {
        stop("page content: more than " + std::to_string(doc_.limits().max_operations_per_stream) + " operations");
        return;
      }
      step(op, res, depth);
    }
  }

  void finish() { flush(); }

 private:
  // The line is flushed first so that text shown before the failure stays ahead of it in the
  // output. Unlike stop, this lets the page go on with the next operation.
  void error(std::string message) {
    flush();
    out_.push_back(TextChunk{true, std::move(message)});
  }
  // Past a cap of the page nothing more of it is read.
  void stop(std::string message) {
    error(std::move(message));
    stopped_ = true;
  }

  void flush() {
    if (has_line_) out_.push_back(TextChunk{false, std::move(line_)});
    line_.clear();
    has_line_ = false;
    pending_space_ = false;
  }

  // ok is only ever set to false, so one flag can cover several operands; the caller must start it
  // as true. A missing, non-numeric or non-finite operand gives 0, which is to be used only if ok
  // still holds.
  static float num(const PdfOperation& op, std::size_t i, bool& ok) {
    if (i >= op.operands.size() || !op.operands[i].is_number() || !finite(op.operands[i].number())) {
      ok = false;
      return 0;
    }
    return op.operands[i].number();
  }

  // Moves from the start of the line, not from where the last string ended, so the advance made by
  // show does not count. The shift is in the units of the line matrix: from {2, 0, 0, 2, 100,
  // 700}, a move of (10, -12) leads to (120, 676).
  void move_line(float tx, float ty) {
    s_.text_line_matrix = multiply(PdfMatrix{1, 0, 0, 1, tx, ty}, s_.text_line_matrix);
    s_.text_matrix = s_.text_line_matrix;
  }

  const PdfFont* font(const PdfPageResources& res) const {
    auto it = res.fonts.find(font_resource_);
    return it == res.fonts.end() ? nullptr : &it->second;
  }

  // The device size of an em: the font size through text matrix and CTM.
  float em() const {
    const PdfMatrix m = multiply(s_.text_matrix, s_.ctm);
    float scale = std::sqrt(m[2] * m[2] + m[3] * m[3]);
    // If the vertical axis has collapsed, the horizontal one gives the scale, and failing that 1.
    // The negated comparison also catches NaN. The floor of 0.01 keeps the distances derived from
    // this in place above zero, even for font size 0.
    if (!(scale > 0.0001f) || !finite(scale)) scale = std::sqrt(m[0] * m[0] + m[1] * m[1]);
    if (!(scale > 0.0001f) || !finite(scale)) scale = 1.0f;
    return std::max(std::fabs(s_.font_size) * scale, 0.01f);
  }

  Point origin() const {
    const Point p = apply(s_.text_matrix, 0, s_.text_rise);
    return apply(s_.ctm, p.x, p.y);
  }

  // The order matters: start and size are measured before the matrix advances, place compares
  // start with the end_ of the previous string, and only then is end_ renewed. A string that
  // yields no text still advances the matrix but leaves end_ alone, so the distance it covers
  // counts as a gap before the next text.
  void show(const PdfOperand& s, const PdfPageResources& res) {
    shown_bytes_ += s.bytes.size();
    if (shown_bytes_ > doc_.limits().max_shown_text_bytes_per_page) {
      return stop("page content: more than " + std::to_string(doc_.limits().max_shown_text_bytes_per_page) +
                  " bytes of text shown");
    }
    const PdfFont* f = font(res);
    const std::string text = pdf_string_text(s, f).value_or(std::string());
    const Point start = origin();
    const float size = em();
    StringAdvance adv = pdf_string_advance(s, s_, f, text);
    if (!adv.ok) adv.tx = estimate_text_advance(text, s_, f);
    if (!text.empty()) place(text, start, size);
    advance_text_matrix(s_, finite(adv.tx) ? adv.tx : 0.0f);
    if (!text.empty()) end_ = origin();
  }

  void place(const std::string& text, Point start, float size) {
    if (has_line_) {
      // For two strings at size 12, baselines up to 3.6 apart share a line, and a space is due
      // when the gap is over 2.4 or the text jumps back by more than 12. Smaller backward moves
      // are taken as kerning. The baseline is that of the line's first string, so small steps add
      // up, and a NaN position starts a new line.
      const float tolerance = std::max(line_size_, size) * 0.3f;
      if (!(std::fabs(start.y - line_y_) <= tolerance)) {
        flush();
      } else {
        const float gap = start.x - end_.x;
        const float threshold = std::max(line_size_, size) * 0.2f;
        if (gap > threshold || gap < -std::max(line_size_, size)) pending_space_ = true;
      }
    }
    if (!has_line_) {
      has_line_ = true;
      line_y_ = start.y;
      line_size_ = size;
      pending_space_ = false;
    }
    // No space is added where either side already has one. text.front() needs a non-empty text,
    // which show checks before calling.
    if (pending_space_ && !line_.empty() && line_.back() != ' ' && text.front() != ' ') line_ += ' ';
    pending_space_ = false;
    line_ += text;
  }

  void step(const PdfOperation& op, const PdfPageResources& res, unsigned depth) {
    const std::string& o = op.op;
    bool ok = true;
    if (o == "q") {
      if (stack_.size() < kMaxStateDepth) stack_.push_back({s_, font_resource_});
    } else if (o == "Q") {
      if (!stack_.empty()) {
        s_ = stack_.back().state;
        font_resource_ = stack_.back().font;
        stack_.pop_back();
      }
    } else if (o == "cm") {
      PdfMatrix m{};
      for (std::size_t i = 0; i < 6; ++i) m[i] = num(op, i, ok);
      if (ok) s_.ctm = multiply(m, s_.ctm);
    } else if (o == "BT") {
      s_.text_matrix = s_.text_line_matrix = kIdentityMatrix;
    } else if (o == "Tf") {
      if (!op.operands.empty() && op.operands[0].is_name()) {
        font_resource_ = detail::utf8_lossy(op.operands[0].bytes);
        const float size = num(op, 1, ok);
        // An unusable size falls back to 12, and a negative one loses its sign, so -9 is kept as
        // 9.
        s_.font_size = ok ? std::fabs(size) : 12.0f;
      }
    } else if (o == "Tc" || o == "Tw" || o == "TL" || o == "Ts" || o == "Tz") {
      const float v = num(op, 0, ok);
      if (!ok) return;
      if (o == "Tc") s_.char_spacing = v;
      if (o == "Tw") s_.word_spacing = v;
      if (o == "TL") s_.leading = v;
      if (o == "Ts") s_.text_rise = v;
      // The operand is a percentage: 80 becomes a factor of 0.8, and negative values become 0.
      if (o == "Tz") s_.horizontal_scale = std::max(v / 100.0f, 0.0f);
    } else if (o == "Tr") {
      if (!op.operands.empty() && op.operands[0].kind == PdfObjectKind::Integer) {
        s_.text_render_mode = static_cast<int>(std::clamp<std::int64_t>(op.operands[0].integer, 0, 7));
      }
    } else if (o == "Td" || o == "TD") {
      const float tx = num(op, 0, ok);
      const float ty = num(op, 1, ok);
      if (!ok) return;
      // TD also sets the leading, so after "0 -14 TD" it is 14 and a following T* moves down by 14
      // again.
      if (o == "TD") s_.leading = -ty;
      move_line(tx, ty);
    } else if (o == "T*") {
      move_line(0, -s_.leading);
    } else if (o == "Tm") {
      PdfMatrix m{};
      for (std::size_t i = 0; i < 6; ++i) m[i] = num(op, i, ok);
      if (ok) s_.text_matrix = s_.text_line_matrix = m;
    } else if (o == "Tj") {
      if (!op.operands.empty()) show(op.operands[0], res);
    } else if (o == "'") {
      move_line(0, -s_.leading);
      if (!op.operands.empty()) show(op.operands[0], res);
    } else if (o == "\"") {
      if (op.operands.size() >= 3) {
        const float aw = num(op, 0, ok);
        const float ac = num(op, 1, ok);
        // Both spacings are set before the string is shown because they apply to it. If either is
        // unusable, neither changes, but the line move and the string still take effect.
        if (ok) s_.word_spacing = aw, s_.char_spacing = ac;
        move_line(0, -s_.leading);
        show(op.operands[2], res);
      }
    } else if (o == "TJ") {
      if (op.operands.empty() || op.operands[0].kind != PdfObjectKind::Array) return;
      for (const PdfOperand& e : op.operands[0].items) {
        if (e.is_string()) {
          show(e, res);
        } else if (e.is_number() && finite(e.number())) {
          const float n = e.number();
          // Numbers in the array are thousandths of the font size and are subtracted from the
          // position. At size 12 and normal scale, -250 moves 3 units forward, and being below
          // -200 it also asks for a space before the next string.
          if (n < -200.0f && has_line_) pending_space_ = true;
          advance_text_matrix(s_, (n / -1000.0f) * s_.font_size * std::max(s_.horizontal_scale, 0.0f));
        }
      }
    } else if (o == "Do") {
      if (!op.operands.empty() && op.operands[0].is_name()) form(detail::utf8_lossy(op.operands[0].bytes), res, depth);
    }
  }

  void form(const std::string& name, const PdfPageResources& res, unsigned depth) {
    auto it = res.xobjects.find(name);
    if (it == res.xobjects.end()) return;
    const ObjectId id = it->second;
    // Only forms now being run are refused, which breaks cycles while letting a form be drawn
    // again later. The draw is counted before the subtype is known, so an image uses up the count
    // too. Forms drawing forms multiply: ten draws at each of five levels make 111,110, past the
    // default limit of 100,000.
    if (depth >= kMaxFormDepth || active_forms_.contains(id)) return;
    if (++form_draws_ > doc_.limits().max_form_draws_per_page) {
      return stop("page content: more than " + std::to_string(doc_.limits().max_form_draws_per_page) +
                  " forms drawn");
    }
    auto obj = doc_.lookup(id);
    if (!obj) return error(obj.error().message);
    if (!obj->is(PdfObjectKind::Stream)) return;
    auto subtype = doc_.get(*obj, "Subtype");
    if (!subtype || !subtype->is_name("Form")) return;
    auto data = doc_.decoded_stream(*obj);
    if (!data) return error(data.error().message);
    auto ops = decode_content_operations(*data, doc_.limits());
    if (!ops) return error(ops.error().message);
    PdfPageResources own;
    // A form without /Resources uses those of the content that draws it. own must outlive the run
    // below, since use may point to it.
    const PdfPageResources* use = &res;
    if (auto r = doc_.get(*obj, "Resources")) {
      auto loaded = load_pdf_page_resources(doc_, *r, programs_, fonts_);
      if (!loaded) return error(loaded.error());
      own = std::move(*loaded);
      use = &own;
    }
    // Taken before the form's matrix is applied, so that neither the matrix nor a font or spacing
    // set inside the form reaches the operations after Do. States left by a q without its Q are
    // cut off the stack as well.
    const Saved saved{s_, font_resource_};
    const std::size_t stack_depth = stack_.size();
    bool ok = true;
    if (auto m = doc_.get(*obj, "Matrix")) {
      auto arr = doc_.resolve(*m);
      if (arr && arr->is(PdfObjectKind::Array)) {
        auto items = doc_.array_items(*arr);
        if (items.size() == 6) {
          PdfMatrix fm{};
          for (std::size_t i = 0; i < 6; ++i) {
            auto v = pdf_object_as_float(doc_, items[i]);
            if (!v) ok = false;
            fm[i] = v.value_or(0);
          }
          if (ok) s_.ctm = multiply(fm, s_.ctm);
        }
      }
    }
    active_forms_.insert(id);
    run(*ops, *use, depth + 1);
    active_forms_.erase(id);
    stack_.resize(std::min(stack_.size(), stack_depth));
    s_ = saved.state;
    font_resource_ = saved.font;
  }

  struct Saved {
    PdfTextState state;
    std::string font;
  };

  PdfDocument& doc_;
  std::vector<TextChunk>& out_;
  PdfTextState s_;
  std::string font_resource_;
  std::vector<Saved> stack_;
  std::set<ObjectId> active_forms_;
  // Shared by the page's resources and those of each form, which is why programs() hands it to the
  // code that loads the former.
  FontProgramTable programs_;
  PdfFontCache* fonts_;
  std::uint64_t operations_ = 0;
  std::uint64_t form_draws_ = 0;
  std::uint64_t shown_bytes_ = 0;
  bool stopped_ = false;

  std::string line_;
  bool has_line_ = false;
  bool pending_space_ = false;
  float line_y_ = 0;
  float line_size_ = 0;
  Point end_;

 public:
  FontProgramTable& programs() { return programs_; }
};

// The page's own /Resources, else the nearest ancestor's.
ReadResult<std::optional<PdfObject>> inherited_resources(PdfDocument& doc, const PdfObject& page) {
  PdfObject node = page;
  std::set<ObjectId> seen;
  // Climbs until a node has /Resources. Running out of parents, or meeting one already seen, gives
  // an empty optional, while a parent that cannot be looked up is an error.
  for (std::size_t hops = 0; hops < kMaxParentHops; ++hops) {
    if (auto r = doc.get(node, "Resources")) return std::optional<PdfObject>{*r};
    auto parent = doc.get(node, "Parent");
    if (!parent || !parent->is(PdfObjectKind::Reference) || !seen.insert(parent->reference()).second) break;
    auto next = doc.lookup(parent->reference());
    if (!next) return util::unexpected(next.error());
    if (!next->is(PdfObjectKind::Dictionary)) break;
    node = std::move(*next);
  }
  return std::optional<PdfObject>{};
}

}  // namespace

// A failure before run gives a single error chunk in place of the page's text. Missing resources
// are no failure: the content is still run, with empty font and form tables.
std::vector<TextChunk> extract_page_text_chunks(PdfDocument& doc, ObjectId page_id, PdfFontCache* fonts) {
  std::vector<TextChunk> out;
  auto page = doc.lookup(page_id);
  if (!page) return {TextChunk{true, page.error().message}};
  if (!page->is(PdfObjectKind::Dictionary)) return {TextChunk{true, "page object is not a dictionary"}};
  Chunker chunker(doc, out, fonts);
  PdfPageResources resources;
  auto res_obj = inherited_resources(doc, *page);
  if (!res_obj) return {TextChunk{true, res_obj.error().message}};
  if (*res_obj) {
    auto loaded = load_pdf_page_resources(doc, **res_obj, chunker.programs(), fonts);
    if (!loaded) return {TextChunk{true, loaded.error()}};
    resources = std::move(*loaded);
  }
  auto content = doc.page_contents(*page);
  if (!content) return {TextChunk{true, content.error().message}};
  auto ops = decode_content_operations(*content, doc.limits());
  if (!ops) return {TextChunk{true, ops.error().message}};
  chunker.run(*ops, resources, 0);
  chunker.finish();
  return out;
}

}  // namespace qv::pdfread
