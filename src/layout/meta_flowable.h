#pragma once
// A wrapper that attaches owner entries (which source element a box came
// from) to one child. It behaves as its child except in drawing, where it
// brackets the child's commands with scope markers and its entries, and in
// reporting its merged entries.

#include <memory>

#include "layout/flowable.h"

namespace qv::layout {

inline constexpr std::string_view kScopeBeginKey = "__qv_diag_scope_begin";
inline constexpr std::string_view kScopeEndKey = "__qv_diag_scope_end";

class MetaFlowable final : public Flowable {
 public:
  MetaFlowable(FlowablePtr child, MetaEntries entries);
  MetaFlowable(FlowablePtr child, std::shared_ptr<const MetaEntries> entries);

  const Flowable& child() const { return *child_; }
  const MetaEntries& entries() const { return *entries_; }

  FlowablePtr clone_box() const override;
  // The child's size; with entries, a height of 0 or less becomes 0.01 pt so
  // that the box is placed and marked.
  Size wrap(const LayoutContext& ctx, Pt available_width, Pt available_height) const override;
  std::optional<SplitParts> split(const LayoutContext& ctx, Pt available_width, Pt available_height) const override;
  void draw(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height) const override;
  std::optional<Pt> preferred_width() const override;
  std::optional<Pt> min_content_width() const override;
  bool is_absolute() const override;
  std::int32_t z_index() const override;
  BreakProps pagination() const override;
  bool is_relative() const override;
  bool is_fixed() const override;
  std::string_view type_name() const override;
  // The child's entries with the own entries merged over them: a key already
  // present keeps its place and takes the own value, a new key is appended.
  MetaEntries meta_entries() const override;

 private:
  FlowablePtr child_;
  std::shared_ptr<const MetaEntries> entries_;
};

}  // namespace qv::layout
