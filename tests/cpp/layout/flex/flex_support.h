/*
 * Lets a test run flex layout on boxes of known size and then see what the layout did with them. A
 * test makes its boxes through one Fakes value, wraps each with item() and passes the list to
 * flex(). Clones and split pieces keep the log and counter of the box they came from, so both go
 * on adding up across copies until the test resets them. Lengths go in as plain doubles in points.
 */
#pragma once
// Fakes of the flex and inline-row tests: a box of fixed size that counts
// its wraps and logs where it is drawn, optionally splitting into equal
// lines.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "canvas/canvas.h"
#include "layout/flex/flex.h"
#include "layout/flex/inline_block.h"
#include "../fake_flowables.h"

namespace qv::layout::testing {

struct Drawn {
  std::string label;
  Pt x, y, width, height;
};

struct DrawLog {
  std::vector<Drawn> entries;
  // Returns the first entry with the label, or null if nothing with it was drawn. The pointer goes
  // into the vector, so a later draw or clear may invalidate it.
  const Drawn* find(const std::string& label) const {
    for (const Drawn& d : entries)
      if (d.label == label) return &d;
    return nullptr;
  }
};

struct FakeSpec {
  std::string label = "box";
  double width = 0;  // 0: the available width
  double height = 10;
  std::optional<double> preferred;
  // The narrowest it gets; without one, as narrow as it is wide (preferred).
  std::optional<double> min_content;
  // > 0: the box is `height` / line_height lines and splits between them.
  double line_height = 0;
};

class FakeBox final : public Flowable {
 public:
  FakeBox(FakeSpec spec, std::shared_ptr<DrawLog> log, std::shared_ptr<std::atomic<int>> wraps)
      : spec_(std::move(spec)), log_(std::move(log)), wraps_(std::move(wraps)) {}
  FlowablePtr clone_box() const override { return std::make_unique<FakeBox>(spec_, log_, wraps_); }
  Size wrap(const LayoutContext&, Pt w, Pt) const override {
    ++*wraps_;
    // The height is reported in full even when it exceeds the room offered; fitting it is left to
    // the caller.
    return Size{spec_.width == 0 ? w : pt(spec_.width), pt(spec_.height)};
  }
  // With height 100, line_height 10 and 35 pt of room, 3 of 10 lines fit, giving pieces of 30 and
  // 70 pt. No split is made when not even one line fits or when all of them do.
  std::optional<SplitParts> split(const LayoutContext&, Pt, Pt h) const override {
    if (spec_.line_height <= 0) return std::nullopt;
    // Adding 0.5 rounds to the nearest count, so a quotient just under a whole number does not
    // lose a line.
    const int lines = static_cast<int>(spec_.height / spec_.line_height + 0.5);
    const int fit = static_cast<int>(h.to_milli() / pt(spec_.line_height).to_milli());
    if (fit <= 0 || fit >= lines) return std::nullopt;
    // Both pieces keep line_height and can be split again, the suffixes adding up: "p" gives "pb",
    // which gives "pba" and "pbb".
    FakeSpec a = spec_, b = spec_;
    a.label += "a";
    b.label += "b";
    a.height = fit * spec_.line_height;
    b.height = (lines - fit) * spec_.line_height;
    return SplitParts{std::make_unique<FakeBox>(a, log_, wraps_), std::make_unique<FakeBox>(b, log_, wraps_)};
  }
  void draw(const LayoutContext&, canvas::Canvas&, Pt x, Pt y, Pt w, Pt h) const override {
    // The log may be null, in which case drawing leaves no trace; the wrap counter is used
    // unchecked and must be set.
    if (log_) log_->entries.push_back(Drawn{spec_.label, x, y, w, h});
  }
  std::optional<Pt> preferred_width() const override {
    if (!spec_.preferred) return std::nullopt;
    return pt(*spec_.preferred);
  }
  std::optional<Pt> min_content_width() const override {
    if (spec_.min_content) return pt(*spec_.min_content);
    return preferred_width();
  }
  BreakProps pagination() const override { return {}; }
  std::string_view type_name() const override { return "quirevane::flowable::Spacer"; }
  const FakeSpec& spec() const { return spec_; }

 private:
  FakeSpec spec_;
  std::shared_ptr<DrawLog> log_;
  std::shared_ptr<std::atomic<int>> wraps_;
};

// Builds fakes sharing one draw log and one wrap counter.
struct Fakes {
  std::shared_ptr<DrawLog> log = std::make_shared<DrawLog>();
  std::shared_ptr<std::atomic<int>> wraps = std::make_shared<std::atomic<int>>(0);

  FlowablePtr box(FakeSpec spec) const { return std::make_unique<FakeBox>(std::move(spec), log, wraps); }
  FlowablePtr box(std::string label, double width, double height) const {
    FakeSpec s;
    s.label = std::move(label);
    s.width = width;
    s.height = height;
    return box(std::move(s));
  }
};

inline FlexItem item(FlowablePtr child, float grow = 0.0f, std::optional<style::Length> basis = std::nullopt,
                     std::uint8_t align_self = kAlignSelfAuto) {
  FlexItem i;
  i.child = std::move(child);
  i.flex_grow = grow;
  i.flex_basis = basis;
  i.align_self = align_self;
  return i;
}

inline style::Length len(double v) { return style::Length::points(pt(v)); }

// Being an aggregate, it lets a test name just the settings that differ from the defaults.
// Designated initializers must follow the order of the fields, so direction comes before gap.
struct FlexSpec {
  style::FlexDirection direction = style::FlexDirection::Row;
  style::FlexWrap wrap = style::FlexWrap::NoWrap;
  style::JustifyContent justify = style::JustifyContent::FlexStart;
  style::AlignItems align = style::AlignItems::Stretch;
  style::JustifyContent content = style::JustifyContent::FlexStart;
  double gap = 0;
};

// justify and content have the same type, so swapping them in this call would still compile.
inline FlexFlowable flex(std::vector<FlexItem> items, FlexSpec s = {}) {
  return FlexFlowable(std::move(items), s.direction, s.justify, s.align, s.content, len(s.gap), s.wrap, pt(12),
                      pt(12));
}

// Keeps the order and moves each child into an item with default settings.
inline std::vector<FlexItem> items_of(std::vector<FlowablePtr> children) {
  std::vector<FlexItem> out;
  for (auto& c : children) out.push_back(item(std::move(c)));
  return out;
}

// Goes through thousandths of a point, so 95 pt reads back as 95000 / 1000 = 95.0 and can be
// compared with plain numbers.
inline double as_pt(Pt v) { return static_cast<double>(v.to_milli()) / 1000.0; }

}  // namespace qv::layout::testing
