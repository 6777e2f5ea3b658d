// Build a story from any bytes: CSS up to the first NUL byte, HTML after it
// (all HTML without one). Every flowable is then measured at a page width,
// and the two fragment checks run over the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "html/story/story.h"
#include "style/cascade/stylesheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view css;
  std::string_view html = input;
  if (const auto nul = input.find('\0'); nul != std::string_view::npos) {
    css = input.substr(0, nul);
    html = input.substr(nul + 1);
  }
  const qv::style::CompiledStylesheet sheet = qv::style::build_stylesheet(css);
  const qv::html::Story story =
      qv::html::parse_html_story(html, sheet, nullptr, nullptr, nullptr, false, false, {}, std::nullopt);
  using qv::canvas::Pt;
  for (const auto& flowable : story.flowables) {
    if (!flowable) std::abort();
    const auto size_at = flowable->wrap(Pt::from_milli(451000), Pt::from_milli(700000));
    if (size_at.width.raw() < 0 || size_at.height.raw() < 0) std::abort();
  }
  (void)qv::html::html_has_page_placeholders(html);
  for (const auto& warning : qv::html::html_asset_warnings(html)) {
    if (warning.kind.empty() || warning.message.empty()) std::abort();
  }
  return 0;
}
