#pragma once
// A walk context over one parsed document for the tests of the flex, grid,
// replaced-content and generated-content builders: the elements on the path
// from html to a chosen element are styled the way the walker styles them,
// and their records are pushed on the ancestor stack.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html/dom/dom.h"
#include "html/story/match.h"
#include "html/story/walk.h"
#include "layout/table/table.h"
#include "style/cascade/stylesheet.h"
#include "style/resolve/record_apply.h"

namespace qv::html::s5_testing {

class StoryFixture {
  // Declared first: the context below refers to them.
  style::CompiledStylesheet sheet_;
  Dom dom_;
  std::vector<const style::MatchElement*> ancestors_;
  layout::TableIdSequence table_ids_;
  std::unique_ptr<style::ComputedStyle> root_style_;
  std::vector<std::unique_ptr<ElementSnapshot>> snapshots_;
  std::vector<std::unique_ptr<style::ComputedStyle>> styles_;
  const style::MatchElement* element_match_ = nullptr;

 public:
  explicit StoryFixture(std::string_view html, std::string_view css = {},
                        std::shared_ptr<const assets::AssetBundle> assets = nullptr)
      : sheet_(style::build_stylesheet(css)),
        dom_(Dom::parse(html)),
        ctx(StoryWalkContext{dom_, sheet_, ancestors_, counters, nullptr, std::move(assets), nullptr, false, false,
                             {}, std::nullopt, nullptr, &table_ids_, 0, nullptr, false}) {
    root_style_ = std::make_unique<style::ComputedStyle>(sheet_.root_style());
  }

  const Dom& dom() const { return dom_; }
  const style::CompiledStylesheet& sheet() const { return sheet_; }

  // The first element with this id attribute, or the first element of this
  // tag name; kNoNode when there is none.
  NodeId by_id(std::string_view id) const {
    for (NodeId n = 0; n < dom_.size(); ++n) {
      if (dom_.is_element(n) && dom_.attribute(n, "id") == id) return n;
    }
    return kNoNode;
  }
  NodeId by_tag(std::string_view tag) const {
    for (NodeId n = 0; n < dom_.size(); ++n) {
      if (dom_.is_element(n) && dom_.local_name(n) == tag) return n;
    }
    return kNoNode;
  }

  // Styles the ancestors of `element` and the element; the ancestor stack
  // ends with the element's parent, or with the element itself when
  // `push_self`. Returns the element's style.
  const style::ComputedStyle& enter(NodeId element, bool push_self) {
    ancestors_.clear();
    std::vector<NodeId> path;
    for (NodeId n = element; n != kNoNode && dom_.is_element(n); n = dom_.node(n).parent) path.push_back(n);
    const style::ComputedStyle* parent = root_style_.get();
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      snapshots_.push_back(build_match_element(dom_, *it, sheet_));
      style::MatchElement& match = snapshots_.back()->match();
      styles_.push_back(std::make_unique<style::ComputedStyle>(
          sheet_.compute_element_style(match, *parent, dom_.attribute(*it, "style"), ancestors_)));
      style::set_container_state(match, *styles_.back());
      parent = styles_.back().get();
      if (*it != element || push_self) ancestors_.push_back(&match);
    }
    element_match_ = &snapshots_.back()->match();
    return *styles_.back();
  }

  // The record of the element last entered.
  const style::MatchElement& match() const { return *element_match_; }

  CounterStacks counters;
  StoryWalkContext ctx;

};

}  // namespace qv::html::s5_testing
