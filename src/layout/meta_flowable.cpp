/*
 * Passes layout questions on to the owned child and adds owner entries to what it draws and
 * reports. Splitting and cloning hand the entries on, so both parts of a box cut across pages
 * still name its source. The entries sit behind a shared pointer to const, which lets clones share
 * one list; drawing writes them into the canvas stream, while meta_entries reports them to the
 * paginator for its events.
 */
#include "layout/meta_flowable.h"

#include <algorithm>
#include <utility>

namespace qv::layout {

MetaFlowable::MetaFlowable(FlowablePtr child, MetaEntries entries)
    : child_(std::move(child)), entries_(std::make_shared<const MetaEntries>(std::move(entries))) {}

// A null list becomes an empty one here, because later uses dereference entries_ without a test.
MetaFlowable::MetaFlowable(FlowablePtr child, std::shared_ptr<const MetaEntries> entries)
    : child_(std::move(child)), entries_(std::move(entries)) {
  if (!entries_) entries_ = std::make_shared<const MetaEntries>();
}

FlowablePtr MetaFlowable::clone_box() const {
  return std::make_unique<MetaFlowable>(child_->clone_box(), entries_);
}

// Raw units are 2^-32 pt: 0.01 × 2^32 = 42949672.96, rounded to 42949673.
Size MetaFlowable::wrap(const LayoutContext& ctx, Pt available_width, Pt available_height) const {
  Size size = child_->wrap(ctx, available_width, available_height);
  // 0.01 pt: the smallest height that still gets the box placed and marked.
  if (!entries_->empty() && size.height <= Pt()) size.height = Pt::from_raw(42949673);
  return size;
}

std::optional<SplitParts> MetaFlowable::split(const LayoutContext& ctx, Pt available_width, Pt available_height) const {
  std::optional<SplitParts> parts = child_->split(ctx, available_width, available_height);
  if (!parts) return std::nullopt;
  SplitParts out;
  out.first = std::make_unique<MetaFlowable>(std::move(parts->first), MetaEntries(*entries_));
  out.rest = std::make_unique<MetaFlowable>(std::move(parts->rest), MetaEntries(*entries_));
  return out;
}

void MetaFlowable::draw(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height) const {
  // Writes the own entries only: a nested wrapper adds its own in an inner scope.
  canvas.meta_str(kScopeBeginKey, "flowable");
  for (const MetaEntry& entry : *entries_) canvas.meta_str(entry.first, entry.second);
  child_->draw(ctx, canvas, x, y, width, height);
  canvas.meta_str(kScopeEndKey, "flowable");
}

std::optional<Pt> MetaFlowable::preferred_width() const { return child_->preferred_width(); }
std::optional<Pt> MetaFlowable::min_content_width() const { return child_->min_content_width(); }
// The paginator sorts boxes into fixed, absolute and flow by these answers, so the wrapper must
// give the child's.
bool MetaFlowable::is_absolute() const { return child_->is_absolute(); }
std::int32_t MetaFlowable::z_index() const { return child_->z_index(); }
BreakProps MetaFlowable::pagination() const { return child_->pagination(); }
bool MetaFlowable::is_relative() const { return child_->is_relative(); }
bool MetaFlowable::is_fixed() const { return child_->is_fixed(); }
std::string_view MetaFlowable::type_name() const { return "quirevane::flowable::MetaFlowable"; }

MetaEntries MetaFlowable::meta_entries() const {
  // Child {a:1, b:2} with own {b:3, c:4} gives {a:1, b:3, c:4}; among nested wrappers the
  // outermost value wins.
  MetaEntries merged = child_->meta_entries();
  for (const MetaEntry& own : *entries_) {
    auto it = std::find_if(merged.begin(), merged.end(),
                           [&](const MetaEntry& e) { return e.first == own.first; });
    if (it != merged.end()) {
      it->second = own.second;
    } else {
      merged.push_back(own);
    }
  }
  return merged;
}

}  // namespace qv::layout
