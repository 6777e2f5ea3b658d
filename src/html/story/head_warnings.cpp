// Head resources that rendering ignores: linked stylesheets, font preloads,
// embedded style blocks and external scripts. The details are the attribute
// values as written; escaping them for a log or a terminal is the caller's.
#include <optional>
#include <string>
#include <vector>

#include "html/dom/dom.h"
#include "html/story/story.h"
#include "util/ascii.h"

namespace qv::html {

namespace {

// Folds a copy byte by byte, so the length stays the same and the result can be compared with the
// lower-case literals below.
std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = util::ascii_lower(c);
  return out;
}

// Climbs from the parent up to the root, so the element itself is not tested: an outermost svg
// element is not inside one, while anything nested in it at any depth is.
bool inside_svg(const Dom& dom, NodeId node) {
  for (NodeId id = dom.node(node).parent; id != kNoNode; id = dom.node(id).parent) {
    if (dom.is_element(id) && util::ascii_iequals(dom.local_name(id), "svg")) return true;
  }
  return false;
}

// True when the text holds "<" followed by one of the names (any case). The
// parser makes a link, style or script element only from such a tag, so a
// document without one has no warnings and needs no second parse.
bool may_hold_head_resources(std::string_view html) {
  static constexpr std::string_view kNames[] = {"link", "style", "script"};
  // The search resumes one byte after the last "<", so "<<link" is still found: the first "<" is
  // followed by "<link" and fails, the second by "link" and matches.
  for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    const std::string_view rest = html.substr(at + 1);
    for (std::string_view name : kNames) {
      // Only a prefix is compared, so "<linkage>" passes as well; that costs a parse which then
      // finds nothing. A closing tag such as "</style>" does not match, because its rest begins
      // with "/". The size test keeps a "<" near the end of the text from matching a shortened
      // name.
      if (rest.size() >= name.size() && util::ascii_iequals(rest.substr(0, name.size()), name)) return true;
    }
  }
  return false;
}

// True when the text holds "<text" in any case: only such a tag makes a
// text element.
bool may_hold_text_element(std::string_view html) {
  constexpr std::string_view kTag = "text";
  for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    const std::string_view rest = html.substr(at + 1);
    // A prefix test again: "<textarea>" passes too, and the selector on the parsed tree then
    // decides.
    if (rest.size() >= kTag.size() && util::ascii_iequals(rest.substr(0, kTag.size()), kTag)) return true;
  }
  return false;
}

}  // namespace

// The scan spares documents without such a tag the cost of a parse; the other overload does the
// real check on the tree.
std::optional<HtmlAssetWarning> svg_text_warning(std::string_view html) {
  if (!may_hold_text_element(html)) return std::nullopt;
  return svg_text_warning(Dom::parse(html));
}

std::optional<HtmlAssetWarning> svg_text_warning(const Dom& dom) {
  for (NodeId text : dom.select_all(dom.document(), SimpleSelector::parse("text"))) {
    // The first text element under an svg settles it, so a document gets at most one such warning
    // however many it holds.
    if (!inside_svg(dom, text)) continue;
    return HtmlAssetWarning{"svg-text",
                            "SVG <text> omitted: inline SVG is drawn without its text; pass "
                            "svg_raster_fallback=True to draw it.",
                            {}};
  }
  return std::nullopt;
}

std::vector<HtmlAssetWarning> html_asset_warnings(std::string_view html) {
  if (!may_hold_head_resources(html)) return {};
  return html_asset_warnings(Dom::parse(html));
}

std::vector<HtmlAssetWarning> html_asset_warnings(const Dom& dom) {
  const NodeId root = dom.document();

  std::vector<std::string> stylesheets;
  std::vector<std::string> fonts;
  for (NodeId link : dom.select_all(root, SimpleSelector::parse("link[rel][href]"))) {
    // Only the values that are compared get lowered; the href goes into the warning as written.
    const std::string rel = ascii_lowered(dom.attribute(link, "rel").value_or(""));
    const std::string href(dom.attribute(link, "href").value_or(""));
    // A substring search, since rel may hold several words: "alternate stylesheet" counts. Because
    // of the continue, a link that is both "preload" and "stylesheet" is listed once, as a
    // stylesheet.
    if (rel.find("stylesheet") != std::string::npos) {
      stylesheets.push_back(href);
      continue;
    }
    // This also lets through longer words such as "dns-prefetch"; the font test below then has to
    // hold as well.
    if (rel.find("preload") == std::string::npos && rel.find("prefetch") == std::string::npos) continue;
    const std::string as = ascii_lowered(dom.attribute(link, "as").value_or(""));
    const std::string type = ascii_lowered(dom.attribute(link, "type").value_or(""));
    // Either attribute is enough: type="font/woff2" counts without an "as", and as="FONT" counts
    // without a type.
    if (as == "font" || type.starts_with("font/")) fonts.push_back(href);
  }

  std::size_t style_blocks = 0;
  bool has_import = false;
  for (NodeId block : dom.select_all(root, SimpleSelector::parse("style"))) {
    // A style element inside an svg belongs to the drawing and is left out of both the count and
    // the @import check.
    if (inside_svg(dom, block)) continue;
    ++style_blocks;
    if (dom.text_content(block).find("@import") != std::string::npos) has_import = true;
  }

  std::vector<std::string> scripts;
  // Scripts with inline code only have no src, do not match the selector and give no warning.
  for (NodeId script : dom.select_all(root, SimpleSelector::parse("script[src]"))) {
    scripts.emplace_back(dom.attribute(script, "src").value_or(""));
  }

  // The order is fixed (stylesheet, font-preload, style-tag, script) whatever the order in the
  // document, with at most one warning of each kind. The lists are moved into the warnings, so
  // they must not be read after their push.
  std::vector<HtmlAssetWarning> warnings;
  if (!stylesheets.empty()) {
    warnings.push_back({"stylesheet",
                        "HTML <link rel=\"stylesheet\"> detected. QuireVane ignores external CSS in HTML; use "
                        "AssetBundle and engine.register_bundle(bundle).",
                        std::move(stylesheets)});
  }
  if (!fonts.empty()) {
    warnings.push_back({"font-preload",
                        "HTML font preload detected. QuireVane does not resolve font preloads in HTML; register "
                        "fonts via AssetBundle.",
                        std::move(fonts)});
  }
  if (style_blocks > 0) {
    std::string message = "HTML contains " + std::to_string(style_blocks) +
                          " <style> block(s). QuireVane ignores embedded CSS in HTML; use AssetBundle instead.";
    if (has_import) message += " Detected @import which will be ignored.";
    warnings.push_back({"style-tag", std::move(message), {}});
  }
  if (!scripts.empty()) {
    warnings.push_back({"script",
                        "HTML <script src=...> detected. QuireVane does not execute JS; remove scripts or "
                        "precompute markup.",
                        std::move(scripts)});
  }
  return warnings;
}

// The same options object supplies the limit for the count and the number in the message, so the
// two agree.
std::optional<HtmlAssetWarning> html_attribute_warning(std::string_view html) {
  const ParseOptions options;
  const std::size_t dropped = count_dropped_attributes(html, options);
  if (dropped == 0) return std::nullopt;
  const std::string cap = std::to_string(options.max_attributes);
  return HtmlAssetWarning{"attributes",
                          "HTML element(s) with more than " + cap + " attributes: QuireVane keeps the first " +
                              cap + " of each element and dropped " + std::to_string(dropped) + ".",
                          {}};
}

}  // namespace qv::html
