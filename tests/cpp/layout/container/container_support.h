/*
 * Lets a test put a container on a canvas and read back what it drew, comparing command lists or
 * labels instead of pixels. Probe children are handed to a container, one draw call fills a fresh
 * canvas, and the commands that come back can be stripped of decoration marks, reduced to their
 * names or searched for labels. The wrap count of a probe sits in a shared atomic, so a test can
 * hold on to it after the probe has been moved into a container.
 */
#pragma once
// Fakes and helpers of the container tests.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "canvas/canvas.h"
#include "canvas/debug_text.h"
#include "canvas/decoration.h"
#include "layout/container/container.h"
#include "../fake_flowables.h"

namespace qv::layout::testing {

using canvas::Canvas;
using canvas::Command;
using style::Length;
namespace cmd = canvas::cmd;

inline Length len(double v) { return Length::points(pt(v)); }

// A fixed box that counts how often it is asked for its size and draws its
// label where it is placed.
struct ProbeSpec {
  double height = 10;
  std::optional<double> preferred;  // none: no preferred width
  BreakProps props;
  bool absolute = false;
  bool relative = false;
  std::int32_t z = 0;
  std::string label = "probe";
};

class ProbeBox final : public Flowable {
 public:
  // `wraps` must not be null, because wrap() dereferences it without a check; probe() makes a
  // counter when the caller passes none.
  ProbeBox(ProbeSpec spec, std::shared_ptr<std::atomic<int>> wraps)
      : spec_(std::move(spec)), wraps_(std::move(wraps)) {}
  // The clone shares the counter, so wraps of the original and of its copies add up in one number.
  // It does not take over last_offer.
  FlowablePtr clone_box() const override { return std::make_unique<ProbeBox>(spec_, wraps_); }
  Size wrap(const LayoutContext&, Pt w, Pt) const override {
    ++*wraps_;
    return Size{w, pt(spec_.height)};
  }
  void draw(const LayoutContext&, Canvas& c, Pt x, Pt y, Pt w, Pt h) const override {
    c.append(cmd::DrawString{x, y, spec_.label});
    last_offer = Size{w, h};
  }
  std::optional<Pt> preferred_width() const override {
    // No preference and a preference of 0 are different answers: only an empty optional gives
    // nullopt, while 0 gives a width of zero.
    if (!spec_.preferred) return std::nullopt;
    return pt(*spec_.preferred);
  }
  bool is_absolute() const override { return spec_.absolute; }
  bool is_relative() const override { return spec_.relative; }
  std::int32_t z_index() const override { return spec_.z; }
  BreakProps pagination() const override { return spec_.props; }
  std::string_view type_name() const override { return "quirevane::flowable::Spacer"; }

  const std::shared_ptr<std::atomic<int>>& wraps() const { return wraps_; }
  // Mutable because draw() is const. It holds the size passed to the latest draw, so an earlier
  // one is lost when the box is drawn twice.
  mutable Size last_offer;

 private:
  ProbeSpec spec_;
  std::shared_ptr<std::atomic<int>> wraps_;
};

inline FlowablePtr probe(ProbeSpec spec, std::shared_ptr<std::atomic<int>> wraps = nullptr) {
  if (!wraps) wraps = std::make_shared<std::atomic<int>>(0);
  return std::make_unique<ProbeBox>(std::move(spec), std::move(wraps));
}

inline FlowablePtr probe_box(double height, std::string label) {
  ProbeSpec s;
  s.height = height;
  s.label = std::move(label);
  return probe(std::move(s));
}

inline ContainerFlowable container(std::vector<FlowablePtr> children = {}) {
  return ContainerFlowable(std::move(children), pt(12), pt(12));
}

// The commands one draw appends to a fresh canvas of the given page size,
// with its decoration marks.
inline std::vector<Command> draw_commands_with_marks(const Flowable& f, double x, double y, double w, double h,
                                                     double page_w = 600, double page_h = 800) {
  Canvas canvas(pt(page_w), pt(page_h));
  f.draw(LayoutContext{}, canvas, pt(x), pt(y), pt(w), pt(h));
  return canvas.commands();
}

// The same without the decoration marks, which draw nothing.
inline std::vector<Command> draw_commands(const Flowable& f, double x, double y, double w, double h,
                                          double page_w = 600, double page_h = 800) {
  std::vector<Command> out;
  // The returned vector lives as long as the loop, so its elements can be moved out instead of
  // copied.
  for (Command& c : draw_commands_with_marks(f, x, y, w, h, page_w, page_h)) {
    const auto* m = c.get_if<cmd::Meta>();
    // Meta commands with another key are kept. Only the top level is filtered: a mark inside the
    // command list of a form stays there.
    if (m == nullptr || m->key != canvas::kDecorationKey) out.push_back(std::move(c));
  }
  return out;
}

// The name of a command (the head of its debug text).
inline std::string kind_name(const Command& c) {
  const std::string text = canvas::debug_text(c);
  // Takes the leading run of letters, digits and underscores; a text that starts with anything
  // else gives an empty name. The cast to unsigned char is needed because isalnum is undefined for
  // negative values.
  std::size_t end = 0;
  while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
  return text.substr(0, end);
}

inline std::vector<std::string> kind_names(const std::vector<Command>& commands) {
  std::vector<std::string> out;
  for (const auto& c : commands) out.push_back(kind_name(c));
  return out;
}

// Labels of the DrawString commands, in order, searching nested forms.
inline void collect_labels(const std::vector<Command>& commands, std::vector<std::string>& out) {
  // Appends to `out` without clearing it. Labels inside a form appear at the point where the form
  // is defined, which need not be the point where it is painted.
  for (const auto& c : commands) {
    if (const auto* s = c.get_if<cmd::DrawString>()) out.push_back(s->text);
    if (const auto* f = c.get_if<cmd::DefineForm>()) collect_labels(f->commands, out);
    if (const auto* f = c.get_if<cmd::DefineIsolatedForm>()) collect_labels(f->commands, out);
  }
}
inline std::vector<std::string> labels(const std::vector<Command>& commands) {
  std::vector<std::string> out;
  collect_labels(commands, out);
  return out;
}

}  // namespace qv::layout::testing
