#pragma once
// The marked-content sections open on one page, as the trace walks see them.

#include <cstdint>
#include <vector>

namespace qv::traces {

// The marked-content sections open on one page. EndMarkedContent closes
// whichever section was opened last, so closing optional content nested in
// an artifact leaves the artifact open.
class MarkedContentStack {
 public:
  void begin_artifact() {
    open_.push_back(Kind::Artifact);
    ++artifacts_;
  }
  void begin_optional_content() { open_.push_back(Kind::Optional); }
  // An unmatched end changes nothing.
  void end() {
    if (open_.empty()) return;
    if (open_.back() == Kind::Artifact) --artifacts_;
    open_.pop_back();
  }
  std::uint64_t artifact_depth() const { return artifacts_; }

 private:
  enum class Kind : std::uint8_t { Artifact, Optional };
  std::vector<Kind> open_;
  std::uint64_t artifacts_ = 0;
};

}  // namespace qv::traces
