/*
 * Stands in for real content with boxes whose size and split points follow from simple arithmetic.
 * Sizes are fixed at construction, and drawing only appends labelled DrawString commands, so a
 * test can tell from the canvas which piece landed where. Splitting leaves the original untouched
 * and returns two new boxes. One class splits in a regular way, while another offers a cut that
 * makes no progress.
 */
#pragma once
// Small flowables for paginator tests: a fixed box and a box of equal lines
// that splits between lines.

#include <memory>
#include <string>

#include "layout/flowable.h"

namespace qv::layout::testing {

// Rounds to the nearest thousandth of a point, halves away from zero. The cast truncates towards
// zero, so the half must carry the sign of the value: -1.5 becomes -1500.5 and then -1500, while
// adding +0.5 would end at -1499.
inline Pt pt(double v) { return Pt::from_milli(static_cast<__int128>(v * 1000.0 + (v >= 0 ? 0.5 : -0.5))); }

struct BoxSpec {
  Pt height;
  Pt width;  // zero: take the available width
  BreakProps props;
  bool fixed = false;
  bool absolute = false;
  std::int32_t z = 0;
  std::string label = "box";
};

class FixedBox final : public Flowable {
 public:
  explicit FixedBox(BoxSpec spec) : spec_(std::move(spec)) {}
  FlowablePtr clone_box() const override { return std::make_unique<FixedBox>(spec_); }
  // The offered height is ignored, so the box reports its full height even when that does not fit.
  Size wrap(const LayoutContext&, Pt w, Pt) const override { return Size{spec_.width == Pt() ? w : spec_.width, spec_.height}; }
  void draw(const LayoutContext&, canvas::Canvas& c, Pt x, Pt y, Pt, Pt) const override {
    c.append(canvas::cmd::DrawString{x, y, spec_.label});
  }
  bool is_absolute() const override { return spec_.absolute; }
  bool is_fixed() const override { return spec_.fixed; }
  std::int32_t z_index() const override { return spec_.z; }
  BreakProps pagination() const override { return spec_.props; }
  std::string_view type_name() const override { return "quirevane::flowable::Spacer"; }

 private:
  BoxSpec spec_;
};

inline FlowablePtr box(double height, std::string label = "box", BreakProps props = {}) {
  // The width stays zero, so the box takes whatever width it is offered.
  BoxSpec s;
  s.height = pt(height);
  s.label = std::move(label);
  s.props = props;
  return std::make_unique<FixedBox>(std::move(s));
}

// `lines` lines of `line_height`, drawn as "label:i"; splits after as many
// lines as fit (at least one when `force_one`), nothing when none fit.
class LinesBox final : public Flowable {
 public:
  LinesBox(std::string label, int first, int lines, Pt line_height, bool force_one = false)
      : label_(std::move(label)), first_(first), lines_(lines), lh_(line_height), force_one_(force_one) {}
  FlowablePtr clone_box() const override { return std::make_unique<LinesBox>(*this); }
  Size wrap(const LayoutContext&, Pt w, Pt) const override { return Size{w, Pt::from_milli(__int128{lh_.to_milli()} * lines_)}; }
  std::optional<SplitParts> split(const LayoutContext&, Pt, Pt h) const override {
    // Whole lines only: 30 pt over lines of 12 pt gives 2. The check on the line height avoids a
    // division by zero.
    int fit = lh_.to_milli() > 0 ? static_cast<int>(h.to_milli() / lh_.to_milli()) : 0;
    if (fit <= 0 && force_one_) fit = 1;
    // A cut must leave at least one line on each side. A box with a single line therefore never
    // splits, even with force_one_.
    if (fit <= 0 || fit >= lines_) return std::nullopt;
    // The second part starts at first_ + fit, so numbering runs on across the cut: five lines cut
    // after two become 0 and 1, then 2 to 4, if first_ is 0.
    return SplitParts{std::make_unique<LinesBox>(label_, first_, fit, lh_, force_one_),
                      std::make_unique<LinesBox>(label_, first_ + fit, lines_ - fit, lh_, force_one_)};
  }
  void draw(const LayoutContext&, canvas::Canvas& c, Pt x, Pt y, Pt, Pt) const override {
    // All lines are recorded at the y of the box, so the labels show which lines are present and
    // in what order, but not their positions.
    for (int i = 0; i < lines_; ++i) c.append(canvas::cmd::DrawString{x, y, label_ + ":" + std::to_string(first_ + i)});
  }
  BreakProps pagination() const override { return {}; }
  std::string_view type_name() const override { return "quirevane::flowable::Paragraph"; }

 private:
  std::string label_;
  int first_, lines_;
  Pt lh_;
  bool force_one_;
};

// Splits into a first part of height 0 and the rest: a cut to refuse.
class ZeroFirstSplit final : public Flowable {
 public:
  explicit ZeroFirstSplit(Pt height) : h_(height) {}
  FlowablePtr clone_box() const override { return std::make_unique<ZeroFirstSplit>(h_); }
  Size wrap(const LayoutContext&, Pt w, Pt) const override { return Size{w, h_}; }
  std::optional<SplitParts> split(const LayoutContext&, Pt, Pt) const override {
    // The rest is a full copy with the same height as before. A paginator that accepted this cut
    // would face the same box again and never get further.
    BoxSpec empty;
    return SplitParts{std::make_unique<FixedBox>(empty), clone_box()};
  }
  void draw(const LayoutContext&, canvas::Canvas& c, Pt x, Pt y, Pt, Pt) const override {
    c.append(canvas::cmd::DrawString{x, y, "zero-split"});
  }
  BreakProps pagination() const override { return {}; }
  std::string_view type_name() const override { return "quirevane::flowable::Paragraph"; }

 private:
  Pt h_;
};

}  // namespace qv::layout::testing
