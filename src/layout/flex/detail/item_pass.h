#pragma once
// An item as the flex container measures or draws it once. A box is used
// through a copy that shares its children and style but lays out into a
// cache of its own, dropped with the copy: every item of a container lives
// as long as the container's last part, so a layout kept by each box would
// stay for the whole container (a long row through all of its pages). Any
// other item is used as it is.

#include <optional>

#include "layout/container/container.h"
#include "layout/flowable.h"

namespace qv::layout::detail {

class PassItem {
 public:
  explicit PassItem(const Flowable& child) : child_(&child) {
    if (const auto* box = dynamic_cast<const ContainerFlowable*>(&child)) {
      copy_.emplace(box->clone_with_own_cache());
      child_ = &*copy_;
    }
  }
  PassItem(const PassItem&) = delete;
  PassItem& operator=(const PassItem&) = delete;

  const Flowable& operator*() const { return *child_; }
  const Flowable* operator->() const { return child_; }

 private:
  std::optional<ContainerFlowable> copy_;
  const Flowable* child_;
};

}  // namespace qv::layout::detail
