#include "html/story/replaced.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include "assets/resolution.h"
#include "html/story/match.h"
#include "html/story/replaced_box.h"
#include "html/story/replaced_size.h"
#include "html/story/text_content.h"
#include "layout/background_paint.h"
#include "layout/image_flowable.h"
#include "layout/svg_flowable.h"
#include "svg/document.h"
#include "svg/raster_fallback.h"
#include "svg/xml.h"

namespace qv::html {

namespace {

using canvas::Pt;

constexpr float kPxToPt = 0.75f;
constexpr Pt kMinSide = Pt::from_milli(1000);
constexpr Pt kImgPercentBaseWidth = Pt::from_milli(300000);
constexpr Pt kImgPercentBaseHeight = Pt::from_milli(150000);
constexpr std::string_view kFigureRole = "Figure";
constexpr std::string_view kMarkerRole = "Lbl";
constexpr std::string_view kSvgCompile = "svg.compile";
constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";

Pt at_least_one(Pt side) { return side < kMinSide ? kMinSide : side; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ascii_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// A width or height attribute: every trailing "px" removed, trimmed, read
// as CSS pixels. Not a number: absent; a product that is not finite: 0.
std::optional<Pt> attribute_pixels(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  std::string_view text = *value;
  while (text.size() >= 2 && text.substr(text.size() - 2) == "px") text.remove_suffix(2);
  text = trim_unicode_white_space(text);
  // One leading "+" is a sign like "-"; from_chars reads only the latter.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  }
  float number = 0.0f;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  const float points = number * kPxToPt;
  if (!std::isfinite(points)) return Pt();
  return Pt::from_f32(points);
}

// A computed width or height that gives a size: resolved against the
// percentage base, and only when it is a length above zero.
std::optional<Pt> computed_side(const style::Length& length, Pt percent_base, const style::ComputedStyle& style) {
  if (!length.is_value() || length.kind == style::Length::Kind::Auto) return std::nullopt;
  const Pt resolved = length.resolve(percent_base, style.font_size, style.root_font_size);
  if (resolved <= Pt()) return std::nullopt;
  return resolved;
}

std::optional<std::string_view> first_attribute(const Dom& dom, NodeId node,
                                                std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (auto value = dom.attribute(node, name)) return value;
  }
  return std::nullopt;
}

// The WAI-ARIA 1.2 roles, sorted: a role attribute is a list of tokens of
// which the first one named here counts (later ones are fallbacks).
constexpr std::array<std::string_view, 82> kAriaRoles = {
    "alert",       "alertdialog", "application", "article",     "banner",       "blockquote",   "button",
    "caption",     "cell",        "checkbox",    "code",        "columnheader", "combobox",     "complementary",
    "contentinfo", "definition",  "deletion",    "dialog",      "directory",    "document",     "emphasis",
    "feed",        "figure",      "form",        "generic",     "grid",         "gridcell",     "group",
    "heading",     "img",         "insertion",   "link",        "list",         "listbox",      "listitem",
    "log",         "main",        "marquee",     "math",        "menu",         "menubar",      "menuitem",
    "menuitemcheckbox", "menuitemradio", "meter", "navigation", "none",         "note",         "option",
    "paragraph",   "presentation", "progressbar", "radio",      "radiogroup",   "region",       "row",
    "rowgroup",    "rowheader",   "scrollbar",   "search",      "searchbox",    "separator",    "slider",
    "spinbutton",  "status",      "strong",      "subscript",   "superscript",  "switch",       "tab",
    "table",       "tablist",     "tabpanel",    "term",        "textbox",      "time",         "timer",
    "toolbar",     "tooltip",     "tree",        "treegrid",    "treeitem"};

// role="presentation" (or its synonym "none") makes a picture decorative,
// as an empty alt does: it is drawn as an artifact, not as a figure. Of a
// list such as "none presentation" the first recognised role counts.
bool is_presentational(const Dom& dom, NodeId node) {
  const std::optional<std::string_view> role = dom.attribute(node, "role");
  if (!role) return false;
  std::string word;
  const auto decide = [&]() -> std::optional<bool> {
    if (word.empty() || !std::binary_search(kAriaRoles.begin(), kAriaRoles.end(), std::string_view(word))) {
      word.clear();
      return std::nullopt;
    }
    return word == "presentation" || word == "none";
  };
  for (const char c : *role) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      if (auto d = decide()) return *d;
      continue;
    }
    word.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return decide().value_or(false);
}

// The text of a drawing's first <title> child with its white space
// collapsed; none when there is no such child or its text is blank.
std::optional<std::string> svg_title_text(const Dom& dom, NodeId svg) {
  for (NodeId child = dom.node(svg).first_child; child != kNoNode; child = dom.node(child).next_sibling) {
    if (!dom.is_element(child) || dom.local_name(child) != "title") continue;
    std::string out;
    bool space = false;
    for (const char c : dom.text_content(child)) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
        space = !out.empty();
        continue;
      }
      if (space) out.push_back(' ');
      space = false;
      out.push_back(c);
    }
    if (out.empty()) return std::nullopt;
    return out;
  }
  return std::nullopt;
}

bool has_percent_part(const style::Length& length) {
  return length.kind == style::Length::Kind::Percent || length.kind == style::Length::Kind::Calc;
}

bool is_absolutely_placed(const style::ComputedStyle& style) {
  return style.position == style::Position::Absolute || style.position == style::Position::Fixed;
}

// How one side of an img or svg box is given: by the author outright
// (`explicit_side`: the style attribute, the width or height attribute, a
// computed length without percentages), as a share of the containing block,
// or not at all. A percentage of a height counts only where the containing
// block's height is known: for an absolutely placed box, whose wrapper has
// already resolved it against the containing block and offers it whole.
ReplacedSide side_of(bool explicit_side, const style::Length& computed, bool is_height,
                     const style::ComputedStyle& style) {
  ReplacedSide side;
  if (explicit_side) return side;
  if (has_percent_part(computed)) {
    if (is_absolutely_placed(style)) {
      side.kind = ReplacedSide::Kind::Relative;
      side.length = style::Length::percent(1.0f);
    } else if (is_height) {
      side.kind = ReplacedSide::Kind::Auto;
    } else {
      side.kind = ReplacedSide::Kind::Relative;
      side.length = computed;
    }
    return side;
  }
  if (computed.is_value() && computed.kind != style::Length::Kind::Auto) return side;
  side.kind = ReplacedSide::Kind::Auto;
  return side;
}

ReplacedSizing sizing_of(ReplacedSide width, ReplacedSide height, std::optional<float> ratio,
                         const style::ComputedStyle& style) {
  ReplacedSizing sizing;
  sizing.width = width;
  sizing.height = height;
  sizing.ratio = ratio;
  sizing.fit_to_width = width.kind == ReplacedSide::Kind::Auto && height.kind == ReplacedSide::Kind::Auto;
  sizing.min_width = style.min_width;
  sizing.max_width = style.max_width;
  sizing.min_height = style.min_height;
  sizing.max_height = style.max_height;
  sizing.definite_height = is_absolutely_placed(style);
  sizing.font_size = style.font_size;
  sizing.root_font_size = style.root_font_size;
  return sizing;
}

// The flowable as it is when its box depends on nothing around it, else in
// the box that settles its size at layout.
layout::FlowablePtr sized_to_container(layout::FlowablePtr flowable, const ReplacedSizing& sizing,
                                       ParagraphShares* shares) {
  if (!sizing.depends_on_container()) return flowable;
  if (shares == nullptr) return std::make_unique<ReplacedBoxFlowable>(std::move(flowable), sizing);
  // Equal, and a ratio of the same sign even at zero (it divides).
  const bool same = shares->sizing && *shares->sizing == sizing &&
                    (!sizing.ratio || std::signbit(*sizing.ratio) == std::signbit(*shares->sizing->ratio));
  if (!same) shares->sizing = std::make_shared<const ReplacedSizing>(sizing);
  return std::make_unique<ReplacedBoxFlowable>(std::move(flowable), shares->sizing);
}

LayoutItem replaced_item(layout::FlowablePtr flowable, const style::ComputedStyle& style) {
  LayoutItem item = block_item(std::move(flowable));
  item.flex_basis = flex_basis_of(style);
  return item;
}

// The raster form of a drawing: a PNG data URI of the box, when the engine
// asks for the fallback, the drawing needs it and rendering succeeds. A
// drawing past the fallback's bounds becomes a warning of the document.
std::optional<std::string> raster_fallback_uri(bool enabled, std::string_view svg_text, Pt width, Pt height,
                                               std::vector<HtmlAssetWarning>* warnings = nullptr) {
  if (!enabled || !svg::svg_needs_raster_fallback(svg_text)) return std::nullopt;
  std::string refused;
  auto uri = svg::rasterize_svg_to_png_data_uri(svg_text, width, height, &refused);
  if (!uri && !refused.empty() && warnings != nullptr) {
    warnings->push_back(HtmlAssetWarning{
        "svg-raster", "SVG raster fallback left out: " + refused + "; the drawing is drawn without it.", {}});
  }
  return uri;
}

layout::ImageFlowable image_flowable(std::shared_ptr<const std::string> source, std::optional<canvas::Size> intrinsic,
                                     Pt width, Pt height, const style::ComputedStyle& style) {
  return layout::ImageFlowable(std::move(source), intrinsic, style.object_position.x, style.object_position.y,
                               style.object_fit, width, height, style.font_size, style.root_font_size,
                               break_props_of(style), style.visibility == style::Visibility::Visible);
}

// An image tagged as a figure, in the language in effect where that is
// not the document's.
std::unique_ptr<layout::ImageFlowable> figure_image(layout::ImageFlowable image, std::optional<std::string_view> alt,
                                                    const StoryWalkContext& ctx) {
  auto flowable = std::make_unique<layout::ImageFlowable>(
      std::move(image).with_shared_tag(shared_role(ctx.paragraph_shares, kFigureRole)).with_alt(alt).with_lang(
          ctx.content_lang));
  return flowable;
}

// A drawing of the text in the box, sharing the text and its parsed
// document with an equal drawing of the story met before.
layout::SvgFlowable shared_drawing(std::string svg_text, Pt width, Pt height, ParagraphShares* shares) {
  if (shares == nullptr) return layout::SvgFlowable(width, height, std::move(svg_text));
  const std::int64_t w = std::max(width, Pt()).to_milli();
  const std::int64_t h = std::max(height, Pt()).to_milli();
  const auto found = shares->drawings.find(std::make_tuple(std::string_view(svg_text), w, h));
  if (found != shares->drawings.end()) {
    return layout::SvgFlowable(width, height, found->second.text, found->second.document);
  }
  layout::SvgFlowable drawing(width, height, std::move(svg_text));
  const std::shared_ptr<const std::string>& text = drawing.shared_svg();
  shares->drawings.emplace(std::make_tuple(std::string_view(*text), w, h),
                           ParagraphShares::Drawing{text, drawing.document()});
  return drawing;
}

// A drawing flowable, timed as "svg.compile" (null document number) with
// its text length when the perf log is present.
layout::FlowablePtr svg_flowable(std::string svg_text, Pt width, Pt height, const style::ComputedStyle& style,
                                 std::optional<std::string_view> alt, const StoryWalkContext& ctx) {
  const StoryPerfSpan span(ctx.perf_log, std::nullopt);
  const std::uint64_t bytes = svg_text.size();
  layout::SvgFlowable drawing = shared_drawing(std::move(svg_text), width, height, ctx.paragraph_shares);
  drawing.break_props = break_props_of(style);
  drawing.as_form = ctx.svg_form_xobjects;
  drawing.visible = style.visibility == style::Visibility::Visible;
  drawing.tag_lang = ctx.content_lang;
  auto flowable = std::make_unique<layout::SvgFlowable>(
      std::move(drawing).with_shared_tag(shared_role(ctx.paragraph_shares, kFigureRole)).with_alt(alt));
  span.finish(kSvgCompile);
  if (ctx.perf_log.attached()) ctx.perf_log.perf_counts(kSvgCompile, std::nullopt, {{"bytes", bytes}});
  return flowable;
}

// Characters that would end or break a name in the markup.
bool is_markup_safe_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || c == '"' || c == '\'' || c == '<' || c == '>' || c == '=' || c == '/' || c == '&' ||
        u == 0x7F) {
      return false;
    }
  }
  return true;
}

void append_escaped_text(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
}

void append_escaped_value(std::string& out, std::string_view value) {
  for (const char c : value) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
}

// The start tag of one element. Namespace prefixes are already gone from
// the DOM's names, so `xlink:href` and `href` (or `xml:lang` and `lang`)
// meet as one name: the first in DOM order is written, a repeat would make
// the markup unreadable.
void write_start_tag(std::string& out, const Node& element) {
  out += '<';
  out += element.name_or_data;
  std::vector<std::string_view> written;
  written.reserve(element.attributes.size());
  bool has_xmlns = false;
  for (const Attribute& attribute : element.attributes) {
    const std::string_view name = attribute.name;
    if (equals_ascii_ci(name, "xmlns")) has_xmlns = true;
    if (!is_markup_safe_name(name)) continue;
    bool repeated = false;
    for (std::string_view seen : written) repeated = repeated || seen == name;
    if (repeated) continue;
    written.push_back(name);
    out += ' ';
    out += name;
    out += "=\"";
    append_escaped_value(out, attribute.value);
    out += '"';
  }
  if (equals_ascii_ci(element.name_or_data, "svg") && !has_xmlns) {
    out += " xmlns=\"";
    out += kSvgNamespace;
    out += '"';
  }
  out += '>';
}

void write_end_tag(std::string& out, const Node& element) {
  out += "</";
  out += element.name_or_data;
  out += '>';
}

}  // namespace

std::string serialize_inline_svg(const Dom& dom, NodeId svg) {
  std::string out;
  if (svg >= dom.size() || !dom.is_element(svg) || !is_markup_safe_name(dom.node(svg).name_or_data)) return out;

  // Iterative, so the nesting of the drawing never reaches the stack.
  struct Frame {
    NodeId element;
    NodeId next_child;
  };
  std::vector<Frame> stack;
  write_start_tag(out, dom.node(svg));
  stack.push_back({svg, dom.node(svg).first_child});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next_child == kNoNode) {
      write_end_tag(out, dom.node(top.element));
      stack.pop_back();
      continue;
    }
    const NodeId child = top.next_child;
    const Node& node = dom.node(child);
    top.next_child = node.next_sibling;
    if (node.kind == NodeKind::Text) {
      append_escaped_text(out, node.name_or_data);
    } else if (node.kind == NodeKind::Element && stack.size() <= kMaxWalkDepth &&
               is_markup_safe_name(node.name_or_data)) {
      write_start_tag(out, node);
      stack.push_back({child, node.first_child});
    }
  }
  return out;
}

LayoutItem build_image_item(NodeId img, const style::ComputedStyle& style, StoryWalkContext& ctx) {
  const Dom& dom = ctx.dom;
  const assets::AssetBundle* bundle = ctx.assets.get();
  const std::string_view source = dom.attribute(img, "src").value_or("image");

  const InlineStyleSize declared = inline_style_size(dom.attribute(img, "style"));
  std::optional<Pt> width = declared.width;
  if (!width) width = attribute_pixels(dom.attribute(img, "width"));
  if (!width) width = computed_side(style.width, kImgPercentBaseWidth, style);
  std::optional<Pt> height = declared.height;
  if (!height) height = attribute_pixels(dom.attribute(img, "height"));
  // A share of a height the containing block does not fix is no height.
  if (!height && !(has_percent_part(style.height) && !is_absolutely_placed(style))) {
    height = computed_side(style.height, kImgPercentBaseHeight, style);
  }

  assets::ImageSourceInfo uncached;
  const assets::ImageSourceInfo& described = ctx.image_sources != nullptr
                                                 ? assets::describe_image_source(*ctx.image_sources, bundle, source)
                                                 : (uncached = assets::describe_image_source(bundle, source));
  std::optional<canvas::Size> intrinsic;
  std::optional<float> ratio;
  if (described.svg_text) {
    // A drawing's natural size is its root's width and height, its ratio
    // that of its viewBox (a drawing may have a ratio and no size).
    const svg::SvgIntrinsicSize natural = svg::svg_intrinsic_size(*described.svg_text);
    ratio = natural.ratio;
    if (natural.width && natural.height) {
      intrinsic = canvas::Size{Pt::from_f32(*natural.width), Pt::from_f32(*natural.height)};
    }
  } else if (const auto& pixels = described.raster_size) {
    intrinsic = canvas::Size{Pt::from_f32(static_cast<float>(pixels->width) * kPxToPt),
                             Pt::from_f32(static_cast<float>(pixels->height) * kPxToPt)};
    const float iw = intrinsic->width.to_f32();
    const float ih = intrinsic->height.to_f32();
    if (ih > 0.0f && std::isfinite(ih)) ratio = iw / ih;
  }

  const Pt four_em = style.font_size.mul_f32(4.0f);
  const Pt three_em = style.font_size.mul_f32(3.0f);
  Pt box_width, box_height;
  if (width && height) {
    box_width = *width;
    box_height = *height;
  } else if (width) {
    box_width = *width;
    box_height = ratio && *ratio != 0.0f ? Pt::from_f32(width->to_f32() / *ratio) : three_em;
  } else if (height) {
    box_height = *height;
    box_width = ratio ? Pt::from_f32(height->to_f32() * *ratio) : four_em;
  } else if (intrinsic) {
    box_width = intrinsic->width;
    box_height = intrinsic->height;
  } else {
    box_width = four_em;
    box_height = three_em;
  }
  box_width = at_least_one(box_width);
  box_height = at_least_one(box_height);

  const bool explicit_width = declared.width || attribute_pixels(dom.attribute(img, "width"));
  const bool explicit_height = declared.height || attribute_pixels(dom.attribute(img, "height"));
  ReplacedSide width_side = side_of(explicit_width, style.width, false, style);
  const ReplacedSide height_side = side_of(explicit_height, style.height, true, style);
  if (!intrinsic && ratio && width_side.kind == ReplacedSide::Kind::Auto &&
      height_side.kind == ReplacedSide::Kind::Auto) {
    // A ratio and no size: as wide as the containing block.
    width_side.kind = ReplacedSide::Kind::Relative;
    width_side.length = style::Length::percent(1.0f);
    box_height = at_least_one(Pt::from_f32(box_width.to_f32() / *ratio));
  }
  std::optional<float> sizing_ratio = ratio;
  if (!sizing_ratio && width_side.kind == ReplacedSide::Kind::Auto && height_side.kind == ReplacedSide::Kind::Auto) {
    sizing_ratio = box_width.to_f32() / box_height.to_f32();
  }
  ReplacedSizing sizing = sizing_of(width_side, height_side, sizing_ratio, style);
  // Only a natural size can be too wide; the stand-in box of a source
  // without one is small.
  if (!intrinsic) sizing.fit_to_width = false;

  // An empty alt stops the search: the image is decorative.
  const std::optional<std::string_view> alt = is_presentational(dom, img)
                                                  ? std::optional<std::string_view>(std::string_view())
                                                  : first_attribute(dom, img, {"alt", "aria-label", "title"});

  if (const std::optional<std::string>& svg_text = described.svg_text) {
    if (ctx.warnings != nullptr && !svg::XmlDocument::parse(*svg_text)) {
      ctx.warnings->push_back(HtmlAssetWarning{
          "svg",
          "SVG image " + (source.starts_with("data:") ? std::string("data: URI") : std::string(source)) +
              " left out: it is not well-formed XML; nothing is drawn.",
          {}});
    }
    if (auto uri = raster_fallback_uri(ctx.svg_raster_fallback, *svg_text, box_width, box_height, ctx.warnings)) {
      auto image =
          image_flowable(std::make_shared<const std::string>(std::move(*uri)), std::nullopt, box_width, box_height,
                         style);
      return replaced_item(
          sized_to_container(
              figure_image(std::move(image), alt, ctx), sizing, ctx.paragraph_shares),
          style);
    }
    return replaced_item(
        sized_to_container(svg_flowable(std::string(*svg_text), box_width, box_height, style, alt, ctx), sizing,
                           ctx.paragraph_shares),
        style);
  }

  // Boxes of one source share its text, which may be a whole data URI.
  std::shared_ptr<const std::string> resolved =
      ctx.image_sources != nullptr ? assets::shared_image_source_uri(*ctx.image_sources, bundle, source)
                                   : std::make_shared<const std::string>(described.uri.value_or(std::string(source)));
  std::optional<canvas::Size> passed_intrinsic;
  if (intrinsic && intrinsic->width > Pt() && intrinsic->height > Pt()) passed_intrinsic = intrinsic;
  auto image = image_flowable(std::move(resolved), passed_intrinsic, box_width, box_height, style);
  return replaced_item(
      sized_to_container(figure_image(std::move(image), alt, ctx), sizing, ctx.paragraph_shares),
      style);
}

LayoutItem build_inline_svg_item(NodeId svg, const style::ComputedStyle& style, StoryWalkContext& ctx) {
  const Dom& dom = ctx.dom;
  std::string text = serialize_inline_svg(dom, svg);
  std::optional<std::string_view> view_box = dom.attribute(svg, "viewBox");
  if (!view_box) view_box = dom.attribute(svg, "viewbox");
  const canvas::Size box = inline_svg_size(inline_style_size(dom.attribute(svg, "style")),
                                           dom.attribute(svg, "width"), dom.attribute(svg, "height"), view_box, style);
  const Pt width = at_least_one(box.width);
  const Pt height = at_least_one(box.height);
  std::optional<std::string_view> alt = is_presentational(dom, svg)
                                            ? std::optional<std::string_view>(std::string_view())
                                            : first_attribute(dom, svg, {"aria-label", "title"});
  // A drawing's own <title> names it when no attribute does.
  const std::optional<std::string> title = alt ? std::nullopt : svg_title_text(dom, svg);
  if (title) alt = *title;

  const InlineStyleSize declared = inline_style_size(dom.attribute(svg, "style"));
  const bool explicit_width = declared.width || attribute_pixels(dom.attribute(svg, "width"));
  const bool explicit_height = declared.height || attribute_pixels(dom.attribute(svg, "height"));
  ReplacedSide width_side = side_of(explicit_width, style.width, false, style);
  const ReplacedSide height_side = side_of(explicit_height, style.height, true, style);
  std::optional<float> ratio;
  if (view_box) {
    // The viewBox alone gives the drawing's ratio (the default box when it
    // is refused, as the box itself does).
    style::ComputedStyle plain;
    const canvas::Size natural = inline_svg_box_size(std::nullopt, std::nullopt, std::nullopt, std::nullopt, view_box,
                                                     plain);
    if (natural.height > Pt()) ratio = natural.width.to_f32() / natural.height.to_f32();
  }
  if (ratio && width_side.kind == ReplacedSide::Kind::Auto && height_side.kind == ReplacedSide::Kind::Auto) {
    // Only a viewBox: a ratio and no size, so as wide as the containing
    // block.
    width_side.kind = ReplacedSide::Kind::Relative;
    width_side.length = style::Length::percent(1.0f);
  }
  if (!ratio && width_side.kind == ReplacedSide::Kind::Auto && height_side.kind == ReplacedSide::Kind::Auto) {
    ratio = width.to_f32() / height.to_f32();
  }
  ReplacedSizing sizing = sizing_of(width_side, height_side, ratio, style);
  // A drawing is as wide as it is drawn; only images are fitted to their
  // containing block without an author size.
  sizing.fit_to_width = false;

  if (auto uri = raster_fallback_uri(ctx.svg_raster_fallback, text, width, height, ctx.warnings)) {
    auto image = image_flowable(std::make_shared<const std::string>(std::move(*uri)), std::nullopt, width, height, style);
    return replaced_item(
        sized_to_container(
            figure_image(std::move(image), alt, ctx), sizing, ctx.paragraph_shares),
        style);
  }
  return replaced_item(
      sized_to_container(svg_flowable(std::move(text), width, height, style, alt, ctx), sizing, ctx.paragraph_shares),
      style);
}

layout::FlowablePtr build_list_image_marker(const style::ComputedStyle& style,
                                            const std::shared_ptr<const assets::AssetBundle>& assets,
                                            bool svg_form_xobjects, bool svg_raster_fallback,
                                            assets::ImageSourceCache* image_sources,
                                            std::vector<HtmlAssetWarning>* warnings) {
  if (!style.list_style_image) return nullptr;
  const std::string_view source = trim_unicode_white_space(*style.list_style_image);
  if (source.empty()) return nullptr;

  const Pt side = at_least_one(style.font_size);
  const layout::BreakProps breaks = break_props_of(style);
  const bool visible = style.visibility == style::Visibility::Visible;

  if (style.list_style_image_paint) {
    layout::BackgroundPaintFlowable paint(*style.list_style_image_paint, side, side, breaks, visible);
    return std::make_unique<layout::BackgroundPaintFlowable>(std::move(paint).with_tag(kMarkerRole));
  }

  const assets::AssetBundle* bundle = assets.get();
  const auto marker_image = [&](std::shared_ptr<const std::string> uri, std::optional<canvas::Size> intrinsic) {
    layout::ImageFlowable image(std::move(uri), intrinsic, style::PositionComponent::center(),
                                style::PositionComponent::center(), style::ObjectFit::Fill, side, side,
                                style.font_size, style.root_font_size, breaks, visible);
    return std::make_unique<layout::ImageFlowable>(std::move(image).with_tag(kMarkerRole));
  };

  assets::ImageSourceInfo uncached;
  const assets::ImageSourceInfo& described = image_sources != nullptr
                                                 ? assets::describe_image_source(*image_sources, bundle, source)
                                                 : (uncached = assets::describe_image_source(bundle, source));
  if (const std::optional<std::string>& svg_text = described.svg_text) {
    if (auto uri = raster_fallback_uri(svg_raster_fallback, *svg_text, side, side, warnings)) {
      return marker_image(std::make_shared<const std::string>(std::move(*uri)), std::nullopt);
    }
    layout::SvgFlowable drawing(side, side, std::string(*svg_text));
    drawing.break_props = breaks;
    drawing.as_form = svg_form_xobjects;
    drawing.visible = visible;
    return std::make_unique<layout::SvgFlowable>(std::move(drawing).with_tag(kMarkerRole));
  }

  // A picture that cannot be read leaves the item its list-style-type
  // marker rather than none.
  const auto& pixels = described.raster_size;
  if (!pixels) return nullptr;
  std::optional<canvas::Size> intrinsic;
  const canvas::Size size{Pt::from_f32(static_cast<float>(pixels->width) * kPxToPt),
                          Pt::from_f32(static_cast<float>(pixels->height) * kPxToPt)};
  if (size.width > Pt() && size.height > Pt()) intrinsic = size;
  return marker_image(image_sources != nullptr
                          ? assets::shared_image_source_uri(*image_sources, bundle, source)
                          : std::make_shared<const std::string>(described.uri.value_or(std::string(source))),
                      intrinsic);
}

bool has_only_inline_content(NodeId element, const style::ComputedStyle& style, StoryWalkContext& ctx) {
  // A br is no reason to split: it becomes a hard line break of the
  // paragraph (shown_text).
  static constexpr std::string_view kBreaking[] = {"hr",    "img",    "svg",    "video",  "audio",
                                                   "embed", "input",  "canvas", "iframe", "object"};
  const Dom& dom = ctx.dom;
  if (element >= dom.size()) return true;
  bool any_element = false;
  for (NodeId child = dom.node(element).first_child; child != kNoNode && !any_element;
       child = dom.node(child).next_sibling) {
    any_element = dom.is_element(child);
  }
  if (!any_element) return true;
  // The inline elements below are looked into at any depth, since a picture
  // or a block inside a link is a box of its own too. An explicit stack:
  // deep documents never grow the thread's stack. Each level below the
  // element is on ctx.ancestors while its children are styled.
  struct Level {
    NodeId node;
    NodeId next;
    std::unique_ptr<style::ComputedStyle> style;  // null for the element itself
  };
  std::vector<Level> stack;
  std::vector<std::unique_ptr<ElementSnapshot>> owned;
  std::optional<ChildSnapshots> own_children;
  const std::size_t ancestors_base = ctx.ancestors.size();
  struct Restore {
    StoryWalkContext& ctx;
    std::size_t base;
    ~Restore() { ctx.ancestors.resize(base); }
  } restore{ctx, ancestors_base};
  stack.push_back({element, dom.node(element).first_child, nullptr});
  while (!stack.empty()) {
    Level& top = stack.back();
    const NodeId child = top.next;
    if (child == kNoNode) {
      if (stack.size() > 1) {
        ctx.ancestors.pop_back();
        // Read here only; the walk builds them again when it gets there.
        if (ctx.snapshots != nullptr) ctx.snapshots->release_children(top.node);
      }
      stack.pop_back();
      continue;
    }
    top.next = dom.node(child).next_sibling;
    if (!dom.is_element(child)) continue;
    const std::string_view name = dom.local_name(child);
    if (equals_ascii_ci(name, "script") || equals_ascii_ci(name, "style")) continue;
    bool breaking = false;
    for (std::string_view tag : kBreaking) {
      if (equals_ascii_ci(name, tag)) breaking = true;
    }
    const style::MatchElement* record = nullptr;
    if (ctx.snapshots != nullptr) {
      record = &ctx.snapshots->snapshot(child);
    } else if (stack.size() == 1) {
      if (!own_children) {
        own_children.emplace(dom, element, ctx.stylesheet.has_sibling_selectors, ctx.stylesheet.names);
      }
      record = &own_children->get(child);
    } else {
      owned.push_back(build_match_element(dom, child, ctx.stylesheet));
      record = &owned.back()->match();
    }
    const style::ComputedStyle& parent_style = top.style ? *top.style : style;
    auto child_style = std::make_unique<style::ComputedStyle>(ctx.stylesheet.compute_element_style(
        *record, parent_style, dom.attribute(child, "style"), ctx.ancestors, usable_style_walk(ctx)));
    // Hidden: neither shown nor a reason to split.
    if (child_style->display == style::Display::None) continue;
    if (breaking || is_absolutely_placed(*child_style)) return false;
    // Inline-level boxes (inline blocks, tables, flex and grid) keep their
    // own box; only plain inline elements are part of the text.
    if (child_style->display != style::Display::Inline && child_style->display != style::Display::Contents) {
      return false;
    }
    if (dom.node(child).first_child == kNoNode) continue;
    if (ctx.ancestors.size() - ancestors_base >= kMaxWalkDepth) continue;
    ctx.ancestors.push_back(record);
    stack.push_back({child, dom.node(child).first_child, std::move(child_style)});
  }
  return true;
}

bool element_has_content(const Dom& dom, NodeId element) {
  for (NodeId child = dom.node(element).first_child; child != kNoNode; child = dom.node(child).next_sibling) {
    if (dom.is_element(child)) return true;
  }
  // Some descendant text with a character other than white space.
  for (NodeId n = dom.next_in_subtree(element, element); n != kNoNode; n = dom.next_in_subtree(n, element)) {
    if (dom.is_text(n) && !trim_unicode_white_space(dom.node(n).name_or_data).empty()) return true;
  }
  return false;
}

}  // namespace qv::html
