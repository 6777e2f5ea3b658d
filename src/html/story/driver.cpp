// Placeholder definitions so the library links while the builder is written.
#include "html/story/story.h"
#include "html/story/walk.h"

namespace qv::html {

Story parse_html_story(std::string_view, const style::CompiledStylesheet&, std::shared_ptr<const font::FontRegistry>,
                       std::shared_ptr<const assets::AssetBundle>, font::GlyphReport*, bool, bool,
                       const diag::DiagLog&, std::optional<std::uint64_t>) {
  return {};
}

bool html_has_page_placeholders(std::string_view) { return false; }

std::vector<HtmlAssetWarning> html_asset_warnings(std::string_view) { return {}; }

void walk_node(std::vector<LayoutItem>&, NodeId, const style::ComputedStyle&, StoryWalkContext&) {}

void walk_children(std::vector<LayoutItem>&, NodeId, const style::ComputedStyle&, StoryWalkContext&) {}

void ElementInfo::set(std::string_view, std::optional<std::string>) {}

}  // namespace qv::html
