/*
 * Reads background layers, sizes, positions, repeats, boxes and blend modes from text, and the
 * image of list-style-image from typed values or tokens. The list functions cut their text at
 * top-level commas and hand each piece to an item reader, whose failure is an empty optional. Item
 * readers touch no style; the list writers and the two apply functions are what change a
 * DeclaredStyle. A typed image that is neither none nor a URL is turned back into text and read by
 * the same layer readers as a background, so both get the same gradient paints.
 */
#include "style/values/background.h"

#include <string>
#include <utility>

#include "style/values/filter.h"
#include "style/values/gradient.h"
#include "style/values/length.h"
#include "style/values/token_serialize.h"
#include "style/values/value_text.h"

namespace qv::style {

namespace {

using Anchor = PositionComponent::Anchor;

// Callers compare the result with lower-case literals, so their matching ignores ASCII case and
// outer white space.
std::string normalized(std::string_view text) { return ascii_lowercase(trim_value(text)); }

// Split, read each piece, and replace the list when one item read.
template <class T, class Reader>
void write_list(const std::vector<std::string>& pieces, std::optional<std::vector<T>>& field, Reader&& read) {
  // Items are gathered aside, so a text with no readable item leaves the field's earlier value
  // alone. A dropped item leaves no gap: when the second of three pieces fails, the third is
  // stored at index 1.
  std::vector<T> items;
  for (const std::string& p : pieces) {
    if (auto v = read(p)) items.push_back(std::move(*v));
  }
  if (!items.empty()) field = std::move(items);
}

// The offset belongs to the chosen edge: "right 10px" in a longer position becomes End with 10px,
// not a distance from the left.
PositionComponent at_edge(bool end, Length offset) { return PositionComponent{end ? Anchor::End : Anchor::Start, offset}; }

}  // namespace

std::optional<BackgroundPaint> parse_image_url(std::string_view text) {
  const std::string_view t = trim_value(text);
  if (t.empty()) return std::nullopt;
  // A text that begins with "url(" and ends in ")" has at least five bytes, so the subtraction
  // below cannot wrap. "url()" has exactly five, which leaves an empty argument that is refused
  // further down.
  if (!ascii_starts_with_ignoring_case(t, "url(") || t.back() != ')') return std::nullopt;
  std::string_view arg = trim_value(t.substr(4, t.size() - 5));
  // Two bytes are required so that a lone quote mark is not taken as both the opening and the
  // closing one. White space just inside the quotes is trimmed as well.
  if (arg.size() >= 2 && (arg.front() == '"' || arg.front() == '\'') && arg.back() == arg.front()) {
    arg = trim_value(arg.substr(1, arg.size() - 2));
  }
  if (arg.empty()) return std::nullopt;
  return BackgroundPaint(canvas::background::Image{std::string(arg)});
}

std::optional<BackgroundPaint> parse_background_layer(std::string_view text) {
  if (auto p = parse_image_url(text)) return p;
  if (auto p = parse_linear_gradient(text)) return p;
  if (auto p = parse_radial_gradient(text)) return p;
  return parse_conic_gradient(text);
}

std::optional<BackgroundPaint> parse_background_layer_with_vars(const ComputedStyle& style, const VarLookup& vars,
                                                                std::string_view text) {
  if (auto p = parse_image_url(text)) return p;
  // The style and the variables are used only for texts that need them. When all three style-aware
  // readers give nothing, control falls through to the plain ones.
  if (needs_color_resolution(text)) {
    if (auto p = parse_linear_gradient_with_vars(style, vars, text)) return p;
    if (auto p = parse_radial_gradient_with_vars(style, vars, text)) return p;
    if (auto p = parse_conic_gradient_with_vars(style, vars, text)) return p;
  }
  if (auto p = parse_linear_gradient(text)) return p;
  if (auto p = parse_radial_gradient(text)) return p;
  return parse_conic_gradient(text);
}

std::vector<BackgroundPaint> parse_background_layer_list(std::string_view text) {
  std::vector<BackgroundPaint> out;
  for (const std::string& piece : split_top_level_commas(text)) {
    if (auto p = parse_background_layer(piece)) out.push_back(std::move(*p));
  }
  return out;
}

std::vector<BackgroundPaint> parse_background_layer_list_with_vars(const ComputedStyle& style,
                                                                   const VarLookup& vars, std::string_view text) {
  std::vector<BackgroundPaint> out;
  for (const std::string& piece : split_top_level_commas(text)) {
    if (auto p = parse_background_layer_with_vars(style, vars, piece)) out.push_back(std::move(*p));
  }
  return out;
}

void apply_background_image_text(DeclaredStyle& d, std::string_view text) {
  std::vector<BackgroundPaint> layers = parse_background_layer_list(text);
  if (!layers.empty()) {
    // The first layer is copied before the vector is moved away; in the other order front() would
    // read a moved-from vector.
    d.background_paint = layers.front();
    d.background_layers = std::move(layers);
    return;
  }
  // Reached only when no layer could be read. The text is trimmed but not lower-cased, because
  // custom property names inside it are case-sensitive.
  if (needs_color_resolution(text)) set_background_color_pending(d, std::string(trim_value(text)));
}

void parse_background_size_list(std::string_view text, DeclaredStyle& d) {
  write_list(split_top_level_commas(text), d.background_sizes, parse_background_size);
}

void parse_background_position_list(std::string_view text, DeclaredStyle& d) {
  write_list(split_top_level_commas(text), d.background_positions, parse_background_position);
}

void parse_background_repeat_list(std::string_view text, DeclaredStyle& d) {
  write_list(split_top_level_commas(text), d.background_repeats, parse_background_repeat);
}

void parse_background_blend_mode_list(std::string_view text, DeclaredStyle& d) {
  const std::string t = normalized(text);
  // When one of these words is the whole text, the list becomes a single Normal. That replaces an
  // earlier list, whereas an unreadable text would leave it in place.
  if (t == "unset" || t == "revert" || t == "initial" || t == "revert-layer") {
    d.background_blend_modes = std::vector<BlendMode>{BlendMode::Normal};
    return;
  }
  write_list(split_top_level_on(text, ','), d.background_blend_modes,
             [](const std::string& piece) -> std::optional<BlendMode> {
               const std::uint8_t code = parse_blend_mode(piece);
               // The parser reports failure as a code. It has to become an empty optional here, or
               // write_list would store it as if it were a blend mode.
               if (code == kBlendModeNotSet) return std::nullopt;
               return static_cast<BlendMode>(code);
             });
}

void parse_background_origin_list(std::string_view text, DeclaredStyle& d) {
  write_list(split_top_level_commas(text), d.background_origins, parse_box_keyword);
}

void parse_background_clip_list(std::string_view text, DeclaredStyle& d) {
  write_list(split_top_level_commas(text), d.background_clips, parse_box_keyword);
}

std::optional<BackgroundSize> parse_background_size(std::string_view text) {
  const std::string t = normalized(text);
  if (t.empty()) return std::nullopt;
  // contain and cover carry no lengths of their own; the two auto values only fill the record, and
  // the kind tells the cases apart.
  if (t == "contain") return BackgroundSize{Length::auto_(), Length::auto_(), BackgroundSize::Kind::Contain};
  if (t == "cover") return BackgroundSize{Length::auto_(), Length::auto_(), BackgroundSize::Kind::Cover};
  const std::vector<std::string> words = collect_trimmed_strings(t);
  if (words.empty() || words.size() > 2) return std::nullopt;
  const auto width = parse_background_size_component(words[0]);
  if (!width) return std::nullopt;
  // A single word sets the width and leaves the height auto, so "50%" reads like "50% auto".
  Length height = Length::auto_();
  if (words.size() == 2) {
    const auto h = parse_background_size_component(words[1]);
    if (!h) return std::nullopt;
    height = *h;
  }
  return BackgroundSize{*width, height, BackgroundSize::Kind::Explicit};
}

// What parse_length returns is filtered by its kind. Plain units must be zero or more, so "0px"
// passes and "-1px" does not, and a kind without a case below is refused. Positions have no such
// sign check.
std::optional<Length> parse_background_size_component(std::string_view word) {
  if (ascii_equals_ignoring_case(trim_value(word), "auto")) return Length::auto_();
  const Length l = parse_length(word);
  switch (l.kind) {
    case Length::Kind::Pt: return l.mix.pt.raw() >= 0 ? std::optional<Length>(l) : std::nullopt;
    // >= refuses a NaN as well as a negative value.
    case Length::Kind::Percent: return l.mix.percent >= 0.0f ? std::optional<Length>(l) : std::nullopt;
    case Length::Kind::Em: return l.mix.em >= 0.0f ? std::optional<Length>(l) : std::nullopt;
    case Length::Kind::Rem: return l.mix.rem >= 0.0f ? std::optional<Length>(l) : std::nullopt;
    case Length::Kind::Calc: return l;
    default: return std::nullopt;
  }
}

std::optional<BackgroundPosition> parse_background_position(std::string_view text) {
  const std::vector<std::string> words = collect_trimmed_strings(text);
  if (words.empty()) return std::nullopt;
  // One word places one axis and centres the other: "top" gives a centred x and y at Start with 0,
  // while "20px" gives x at Start with 20px and a centred y.
  if (words.size() == 1) {
    const std::string& w = words[0];
    if (w == "center") return BackgroundPosition{PositionComponent::center(), PositionComponent::center()};
    if (const auto k = parse_background_position_keyword(w)) {
      const PositionComponent edge = at_edge(k->end, Length::zero());
      if (k->vertical) return BackgroundPosition{PositionComponent::center(), edge};
      return BackgroundPosition{edge, PositionComponent::center()};
    }
    const Length l = parse_length(w);
    if (!l.is_set()) return std::nullopt;
    return BackgroundPosition{at_edge(false, l), PositionComponent::center()};
  }
  std::optional<PositionComponent> x;
  std::optional<PositionComponent> y;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (const auto k = parse_background_position_keyword(w)) {
      Length offset = Length::zero();
      // A length after a keyword is its offset only when there are three or more words. "right
      // 10px bottom 5px" gives x End 10px and y End 5px. In "right 10px" the length is left for
      // the next round, where x is taken, so it becomes y at Start.
      if (words.size() >= 3 && i + 1 < words.size()) {
        if (const Length next = parse_length(words[i + 1]); next.is_set()) {
          offset = next;
          // The length has been used as an offset, so it is skipped; otherwise the next round
          // would place it on a free axis.
          ++i;
        }
      }
      (k->vertical ? y : x) = at_edge(k->end, offset);
    } else if (w == "center") {
      // center names no axis, so it takes the first free one. In "top center" the keyword has
      // filled y, and center goes to x.
      if (!x) {
        x = PositionComponent::center();
      } else if (!y) {
        y = PositionComponent::center();
      }
    } else {
      const Length l = parse_length(w);
      // One unreadable word refuses the whole position, even when both axes are already filled.
      if (!l.is_set()) return std::nullopt;
      if (!x) {
        x = at_edge(false, l);
      } else if (!y) {
        y = at_edge(false, l);
      }
    }
  }
  return BackgroundPosition{x.value_or(at_edge(false, Length::zero())), y.value_or(at_edge(false, Length::zero()))};
}

// center is left out because it fits either axis, so callers test for it themselves. The inline
// words map to the horizontal axis and the block words to the vertical one, without asking for a
// writing direction.
std::optional<PositionKeyword> parse_background_position_keyword(std::string_view word) {
  if (word == "left" || word == "x-start" || word == "inline-start") return PositionKeyword{false, false};
  if (word == "right" || word == "x-end" || word == "inline-end") return PositionKeyword{false, true};
  if (word == "top" || word == "y-start" || word == "block-start") return PositionKeyword{true, false};
  if (word == "bottom" || word == "y-end" || word == "block-end") return PositionKeyword{true, true};
  return std::nullopt;
}

std::optional<BackgroundRepeat> parse_background_repeat(std::string_view text) {
  const std::string t = normalized(text);
  if (t.empty()) return std::nullopt;
  // The pair holds the x code, then the y code, with the numbers of parse_repeat_keyword: repeat-x
  // is repeat (0) across and no-repeat (1) down. These words stand alone; next to a second word
  // they reach parse_repeat_keyword, which refuses them.
  if (t == "repeat-x" || t == "repeat-inline") return BackgroundRepeat{0, 1};
  if (t == "repeat-y" || t == "repeat-block") return BackgroundRepeat{1, 0};
  const std::vector<std::string> words = collect_trimmed_strings(t);
  if (words.empty() || words.size() > 2) return std::nullopt;
  const auto x = parse_repeat_keyword(words[0]);
  if (!x) return std::nullopt;
  // One word serves both axes, so "space" gives 2 and 2.
  if (words.size() == 1) return BackgroundRepeat{*x, *x};
  const auto y = parse_repeat_keyword(words[1]);
  if (!y) return std::nullopt;
  return BackgroundRepeat{*x, *y};
}

// The comparison is exact, so the word must arrive trimmed and in lower case, as
// parse_background_repeat passes it.
std::optional<std::uint8_t> parse_repeat_keyword(std::string_view word) {
  if (word == "repeat") return 0;
  if (word == "no-repeat") return 1;
  if (word == "space") return 2;
  if (word == "round") return 3;
  return std::nullopt;
}

// Normalizes its own input, because the origin and clip writers pass their pieces as split. Any
// other word, text included, gives none and is dropped from the list.
std::optional<std::uint8_t> parse_box_keyword(std::string_view text) {
  const std::string t = normalized(text);
  if (t == "border-box") return background_box::kBorderBox;
  if (t == "padding-box") return background_box::kPaddingBox;
  if (t == "content-box") return background_box::kContentBox;
  return std::nullopt;
}

StyleImage image_value_from_css(const css::values::Image& image) {
  using Kind = css::values::Image::Kind;
  StyleImage out;
  if (image.kind == Kind::None) {
    out.kind = StyleImage::Kind::None;
    return out;
  }
  if (image.kind == Kind::Url) {
    out.kind = StyleImage::Kind::Url;
    out.text = image.url;
    return out;
  }
  // trim_value returns a view into the temporary string built here, so the copy into text must
  // happen within this same statement. A failed serialization becomes an empty text and ends as
  // None below.
  const std::string text(trim_value(css::values::serialize_image(image).value_or(std::string())));
  if (text.empty()) {
    out.kind = StyleImage::Kind::None;
    return out;
  }
  std::optional<BackgroundPaint> layer;
  // Commas inside a gradient's parentheses do not split it. The first piece that reads as a layer
  // is kept and the rest are ignored.
  for (const std::string& piece : split_top_level_commas(text)) {
    layer = parse_background_layer(piece);
    if (layer) break;
  }
  const std::string lowered = ascii_lowercase(text);
  // A gradient that could not be read still counts as one: it keeps its text and has no paint. The
  // search is for substrings, so "repeating-linear-gradient(" is found too. Without a layer or
  // such a name the image becomes None.
  if (!layer && lowered.find("linear-gradient(") == std::string::npos &&
      lowered.find("radial-gradient(") == std::string::npos && lowered.find("conic-gradient(") == std::string::npos) {
    out.kind = StyleImage::Kind::None;
    return out;
  }
  out.kind = StyleImage::Kind::Gradient;
  out.text = text;
  out.paint = std::move(layer);
  return out;
}

void apply_list_style_image_tokens(const css::TokenList& tokens, DeclaredStyle& d) {
  // The flag and the value are changed together: revert-layer sets the flag, and a later readable
  // declaration clears it again.
  std::uint8_t& flag = d.revert_flags[revert_flag::kListStyleImage];
  const std::string text(trim_value(serialize_tokens(tokens, true)));
  // The lowered copy is for keywords only. The image parser gets the text as written, since
  // lower-casing could change a URL.
  const std::string lowered = ascii_lowercase(text);
  if (lowered == "revert-layer") {
    d.list_style_image = StyleImage{};
    flag = 1;
    return;
  }
  StyleImage value;
  // list-style-image is an inherited property, so unset means the same as inherit.
  if (lowered == "inherit" || lowered == "unset") {
    value.kind = StyleImage::Kind::Inherit;
  } else if (lowered == "none" || lowered == "initial" || lowered == "revert") {
    value.kind = StyleImage::Kind::Initial;
  } else if (const auto image = css::values::parse_image_text(text)) {
    value = image_value_from_css(*image);
  } else {
    // An unreadable value leaves both the earlier image and the flag as they were.
    return;
  }
  d.list_style_image = std::move(value);
  flag = 0;
}

}  // namespace qv::style
