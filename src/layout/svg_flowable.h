#pragma once
// An SVG drawing in a fixed box, parsed once at construction and replayed
// at each draw, inline under a clip or as a form defined and placed.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "layout/flowable.h"
#include "svg/document.h"
#include "util/heap_optional.h"

namespace qv::layout {

class SvgFlowable final : public Flowable {
 public:
  static constexpr std::string_view kTypeName = "quirevane::flowable::SvgFlowable";

  // Width and height below 0 become 0; the text is parsed for that box.
  SvgFlowable(Pt width, Pt height, std::string svg);
  // A text and the document parsed from it for the same box (width and
  // height at least 0), both shared: equal drawings of a story hold one
  // copy of each.
  SvgFlowable(Pt width, Pt height, std::shared_ptr<const std::string> svg,
              std::shared_ptr<const svg::SvgDocument> document);

  SvgFlowable with_tag(std::string_view role) &&;
  // with_tag with a text already shared.
  SvgFlowable with_shared_tag(std::shared_ptr<const std::string> role) &&;
  // Keeps the text (untrimmed) only when it holds a non-white-space
  // character; otherwise clears the alternative text, and a given text
  // without one (a decorative picture) also clears the tag and makes the
  // drawing decoration.
  SvgFlowable with_alt(std::optional<std::string_view> alt) &&;

  // Set by the creator after construction.
  BreakProps break_props;
  bool as_form = false;
  bool visible = true;
  bool decorative = false;  // drawn as decoration
  // The language of the tag and its alternative text, none for the
  // document's.
  std::shared_ptr<const std::string> tag_lang;

  const std::string& svg() const { return *document_->source(); }
  const std::shared_ptr<const std::string>& shared_svg() const { return document_->source(); }
  std::optional<std::string_view> alt() const {
    return alt_ ? std::optional<std::string_view>(*alt_) : std::nullopt;
  }
  const std::shared_ptr<const std::string>& role() const { return role_; }
  const std::shared_ptr<const svg::SvgDocument>& document() const { return document_; }
  Pt width() const { return width_; }
  Pt height() const { return height_; }

  // "svg:" and the hex digest of the text and the box size: equal text at
  // an equal size always gives an equal key.
  std::string form_key() const;

  FlowablePtr clone_box() const override;
  Size wrap(const LayoutContext& ctx, Pt available_width, Pt available_height) const override;
  void draw(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height) const override;
  std::optional<Pt> preferred_width() const override { return width_; }
  BreakProps pagination() const override { return break_props; }
  std::string_view type_name() const override { return kTypeName; }

 private:
  // Never null, and its source (the text) never null: one pointer holds
  // both. A story holds one of these per picture, so every member counts.
  std::shared_ptr<const svg::SvgDocument> document_;
  std::shared_ptr<const std::string> role_;
  util::HeapOptional<std::string> alt_;  // mostly absent
  Pt width_;
  Pt height_;
};

}  // namespace qv::layout
