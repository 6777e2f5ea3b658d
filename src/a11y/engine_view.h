#pragma once
// The two engine settings the accessibility rules and the paged-media audits
// read: the document language and title the engine was configured with,
// each absent or a text, compared exactly as stored. Borrowed for one call.

#include <optional>
#include <string_view>

namespace qv::a11y {

struct EngineView {
  std::optional<std::string_view> document_lang;
  std::optional<std::string_view> document_title;
};

}  // namespace qv::a11y
