/*
 * Holds an SVG picture parsed for a fixed box and replays its items onto a canvas. Both
 * constructors leave a document with a text in place, which the key, the accessors and the drawing
 * rely on. The tag and alternative text are set by chained calls on a temporary, and wrap reports
 * the fixed box whatever room is offered.
 */
#include "layout/svg_flowable.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "canvas/decoration.h"
#include "layout/image_flowable.h"
#include "svg/emit.h"
#include "util/siphash.h"

namespace qv::layout {
namespace {

// Feeds the value lowest byte first whatever the machine's byte order, so the digest does not
// depend on it: 258 goes in as 2, 1 and six zeros.
void write_le64(util::SipHasher13& h, std::int64_t v) {
  std::array<std::uint8_t, 8> bytes{};
  const auto u = static_cast<std::uint64_t>(v);
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(u >> (8 * i));
  h.write(std::span<const std::uint8_t>(bytes));
}

}  // namespace

SvgFlowable::SvgFlowable(Pt width, Pt height, std::string svg)
    : width_(std::max(width, Pt())), height_(std::max(height, Pt())) {
  // Parsed in the body because document_ is declared before the sizes; in the initializer list it
  // would read them before they are set.
  document_ = std::make_shared<const svg::SvgDocument>(
      svg::SvgDocument::parse(std::make_shared<const std::string>(std::move(svg)), width_, height_));
}

SvgFlowable::SvgFlowable(Pt width, Pt height, std::shared_ptr<const std::string> svg,
                         std::shared_ptr<const svg::SvgDocument> document)
    : document_(std::move(document)), width_(std::max(width, Pt())), height_(std::max(height, Pt())) {
  if (!svg) svg = std::make_shared<const std::string>();
  if (!document_) {
    document_ = std::make_shared<const svg::SvgDocument>(svg::SvgDocument::parse(std::move(svg), width_, height_));
  } else if (document_->source() != svg) {
    // A document read elsewhere: a copy that keeps this text (the items
    // stay shared).
    document_ = std::make_shared<const svg::SvgDocument>(document_->with_source(std::move(svg)));
  }
}

SvgFlowable SvgFlowable::with_tag(std::string_view tag_role) && {
  role_ = std::make_shared<const std::string>(tag_role);
  return std::move(*this);
}

// A null pointer leaves the drawing untagged, since draw tests only whether a role is held.
SvgFlowable SvgFlowable::with_shared_tag(std::shared_ptr<const std::string> tag_role) && {
  role_ = std::move(tag_role);
  return std::move(*this);
}

SvgFlowable SvgFlowable::with_alt(std::optional<std::string_view> text) && {
  if (text && has_visible_text(*text)) {
    alt_ = std::string(*text);
  } else {
    // An empty alternative marks the picture decorative: drawn untagged,
    // as decoration.
    if (text) {
      // A tag set after this call would bring the role back while the drawing stays decorative, so
      // the alternative text belongs last in the chain.
      role_.reset();
      decorative = true;
    }
    alt_.reset();
  }
  return std::move(*this);
}

std::string SvgFlowable::form_key() const {
  util::SipHasher13 h;
  h.write(svg());
  // Marks where the text ends, so its last bytes cannot run into the width that follows.
  const std::array<std::uint8_t, 1> separator{0xFF};
  h.write(std::span<const std::uint8_t>(separator));
  write_le64(h, width_.to_milli());
  write_le64(h, height_.to_milli());
  std::array<char, 16> hex{};
  const auto res = std::to_chars(hex.data(), hex.data() + hex.size(), h.finish(), 16);
  return "svg:" + std::string(hex.data(), res.ptr);
}

FlowablePtr SvgFlowable::clone_box() const { return std::make_unique<SvgFlowable>(*this); }

Size SvgFlowable::wrap(const LayoutContext&, Pt, Pt) const { return Size{width_, height_}; }

void SvgFlowable::draw(const LayoutContext&, canvas::Canvas& canvas, Pt x, Pt y, Pt, Pt) const {
  if (!visible) return;
  std::optional<canvas::ScopedDecoration> decoration;
  if (decorative) decoration.emplace(canvas);
  if (role_) {
    canvas.begin_tag(*role_, alt_.as_optional(), std::nullopt, std::nullopt, std::nullopt, false,
                     tag_lang ? std::optional<std::string>(*tag_lang) : std::nullopt);
  }
  if (as_form) {
    // Defined again at every draw: nothing here remembers which keys the
    // page already holds.
    const std::string key = form_key();
    canvas::Canvas form(width_, height_);
    {
      canvas::ScopedSave save(form);
      form.clip_rect(Pt(), Pt(), width_, height_);
      svg::emit_svg_commands(document_->items(), form, Pt(), Pt());
    }
    canvas::Document doc = std::move(form).finish();
    std::vector<canvas::Command> commands;
    if (!doc.pages.empty()) commands = std::move(doc.pages.front().commands);
    canvas.append(canvas::cmd::DefineForm{key, width_, height_, std::move(commands)});
    canvas.append(canvas::cmd::DrawForm{x, y, width_, height_, key});
  } else {
    // The block ends the save before the tag is closed, so the two nest properly.
    canvas::ScopedSave save(canvas);
    canvas.clip_rect(x, y, width_, height_);
    svg::emit_svg_commands(document_->items(), canvas, x, y);
  }
  if (role_) canvas.end_tag();
}

}  // namespace qv::layout
