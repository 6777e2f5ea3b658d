// Typed appliers of backgrounds, colour, box shadows, opacity, display and
// visibility.

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "style/declare/apply.h"
#include "style/declare/detail/appliers.h"
#include "style/declare/detail/typed.h"
#include "style/values/background.h"
#include "style/values/color.h"
#include "style/values/display.h"
#include "style/values/filter.h"
#include "style/values/shadow.h"
#include "style/values/value_text.h"

namespace qv::style::declare_detail {

namespace {

namespace cv = css::values;
using cv::PropertyId;
using cv::PropertyValue;

// A value of another type gives a null pointer and is ignored. BoxSide::All only fills the
// parameter, since the side is read for border targets alone.
void apply_background_color(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  if (const auto* c = as<cv::CssColor>(value)) apply_color_rule(d, ColorTarget::Background, BoxSide::All, *c);
}

void apply_color(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  if (const auto* c = as<cv::CssColor>(value)) apply_color_rule(d, ColorTarget::Color, BoxSide::All, *c);
}

// Layers that are all none declare that there is no image: an empty list,
// which clears a paint an earlier rule set.
void clear_background_images(DeclaredStyle& d) {
  // An empty list is not the same as an unset field: it says that there is no image. The single
  // paint has to go as well, or one stored earlier in this record would remain beside the empty
  // list.
  d.background_layers = std::vector<BackgroundPaint>{};
  d.background_paint.reset();
}

void apply_background_image(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto* list = as<cv::ImageList>(value);
  if (list == nullptr) return;
  // The emptiness test is needed because all_of is true for an empty range. A list mixing none
  // with real images takes the text path below.
  if (!list->images.empty() && std::all_of(list->images.begin(), list->images.end(), [](const cv::Image& i) {
        return i.kind == cv::Image::Kind::None;
      })) {
    clear_background_images(d);
    return;
  }
  if (const auto text = serialized(value)) apply_background_image_text(d, *text);
}

// The five lists that only hand their serialised text to a list writer.
template <void (*Writer)(std::string_view, DeclaredStyle&)>
void apply_background_list(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  // The writer is a template argument, so each list property gets a plain function of its own that
  // fits a table slot without captured state.
  if (const auto text = serialized(value)) Writer(*text, d);
}

void store_background_color(DeclaredStyle& d, const Rgba& rgba) {
  // A NaN or negative alpha fails the comparison and counts as transparent, the same outcome as in
  // store_color.
  commit_color_b(d, rgba.a > 0.0f ? record_color(rgba) : no_background());
}

// The list must not be empty, since its first entry is read. That entry is copied before the move
// hands the whole list over, so the single paint mirrors the first layer.
void store_background_paints(DeclaredStyle& d, std::vector<BackgroundPaint> paints) {
  d.background_paint = paints.front();
  d.background_layers = std::move(paints);
}

// The colour search over the whole serialised shorthand, for a value that
// gave no layer.
void search_background_color(DeclaredStyle& d, std::string_view text) {
  // Tries the whole text as a colour, then each word, and keeps the first hit: in `none red` the
  // first word is no colour and red is stored. Only when no word is a colour can the text be kept
  // pending.
  const std::string_view trimmed = trim_value(text);
  if (ascii_equals_ignoring_case(trimmed, "currentcolor")) {
    commit_color_b(d, StyleColor::of(StyleColor::Kind::CurrentColor));
    return;
  }
  if (const auto rgba = parse_color(trimmed)) {
    store_background_color(d, *rgba);
    return;
  }
  for (const std::string& piece : split_top_level_whitespace(trimmed)) {
    const std::string_view word = trim_value(piece);
    if (ascii_equals_ignoring_case(word, "currentcolor")) {
      commit_color_b(d, StyleColor::of(StyleColor::Kind::CurrentColor));
      return;
    }
    if (const auto rgba = parse_color(word)) {
      store_background_color(d, *rgba);
      return;
    }
  }
  if (contains_conic_gradient(trimmed) || contains_var(trimmed)) {
    // Kept as written: urls and custom property names are case-sensitive.
    set_background_color_pending(d, std::string(trimmed));
    return;
  }
  if (auto name = var_reference_name(trimmed)) set_background_color_pending(d, std::move(*name));
}

template <class T, class Reader>
void push_parsed(std::optional<std::string> text, std::vector<T>& list, Reader&& read) {
  // Missing text and text the reader rejects add nothing, so a list may end up with fewer entries
  // than there are layers.
  if (!text) return;
  if (auto v = read(*text)) list.push_back(std::move(*v));
}

template <class T>
void replace_if_any(std::optional<std::vector<T>>& field, std::vector<T>&& list) {
  // With no entry the field keeps what an earlier declaration in the same record gave it.
  if (!list.empty()) field = std::move(list);
}

// Spreads the shorthand over the record in stages. The colour comes from the typed value, then
// each layer is serialised part by part into the position, repeat, size, origin and clip lists and
// the image list. After that the serialised shorthand is split at its commas and each piece is
// read again as a whole layer. A value of another type changes nothing.
void apply_background(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto* bg = as<cv::BackgroundValue>(value);
  if (bg == nullptr) return;
  if (!bg->layers.empty()) {
    // The last layer's colour; transparent when it is not written.
    if (const auto rgba = color_from_css_rgba(bg->color)) store_background_color(d, *rgba);
  }
  std::vector<BackgroundPaint> images;
  std::vector<std::optional<BackgroundPaint>> layer_images;  // the same, one entry per layer
  std::vector<BackgroundPosition> positions;
  std::vector<BackgroundRepeat> repeats;
  std::vector<BackgroundSize> sizes;
  std::vector<std::uint8_t> origins;
  std::vector<std::uint8_t> clips;
  // Starts false without layers, so a value that has none does not clear images set earlier.
  bool all_none = !bg->layers.empty();
  for (const cv::BackgroundLayer& layer : bg->layers) {
    if (layer.image.kind != cv::Image::Kind::None) all_none = false;
    // An entry is added before the image is read, so that index i stays layer i even when the
    // layer yields no paint. The reference holds because the vector does not grow again until the
    // next pass.
    std::optional<BackgroundPaint>& image = layer_images.emplace_back();
    if (const auto text = cv::serialize_image(layer.image)) {
      for (const std::string& piece : split_top_level_commas(*text)) {
        if (auto paint = parse_background_layer(piece)) {
          // Copied before the next line moves the paint away; the other order would keep a
          // moved-from value.
          image = *paint;
          images.push_back(std::move(*paint));
          // One paint per layer is enough; further pieces of the same image text are not read.
          break;
        }
      }
    }
    push_parsed(cv::serialize_position(layer.position), positions,
                [](const std::string& t) { return parse_background_position(t); });
    push_parsed(cv::serialize_background_repeat(layer.repeat), repeats,
                [](const std::string& t) { return parse_background_repeat(t); });
    push_parsed(cv::serialize_background_size(layer.size), sizes,
                [](const std::string& t) { return parse_background_size(t); });
    // Origin and clip are already keyword text, so they are only wrapped in an optional to fit the
    // helper.
    push_parsed(std::optional<std::string>(layer.origin), origins,
                [](const std::string& t) { return parse_box_keyword(t); });
    push_parsed(std::optional<std::string>(layer.clip), clips,
                [](const std::string& t) { return parse_box_keyword(t); });
  }
  replace_if_any(d.background_positions, std::move(positions));
  replace_if_any(d.background_repeats, std::move(repeats));
  replace_if_any(d.background_sizes, std::move(sizes));
  replace_if_any(d.background_origins, std::move(origins));
  replace_if_any(d.background_clips, std::move(clips));
  // When a layer has an image that cannot be read and no other gives a paint, neither branch runs
  // and the images of the record stay.
  if (!images.empty()) {
    store_background_paints(d, std::move(images));
  } else if (all_none) {
    clear_background_images(d);
  }

  const auto text = serialized(value);
  if (!text) return;
  // Each whole layer text read as one paint. A layer with a position, size
  // or repeat beside its image reads as none, and then the image found above
  // stands for it: every layer keeps its paint.
  const std::vector<std::string> pieces = split_top_level_commas(*text);
  std::vector<BackgroundPaint> whole;
  bool whole_read = false;
  bool whole_missed = false;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (auto paint = parse_background_layer(pieces[i])) {
      whole.push_back(std::move(*paint));
      whole_read = true;
      continue;
    }
    whole_missed = true;
    // Indexes line up only when both counts agree. For `url(a.png) center, linear-gradient(red,
    // blue)` the first piece reads as none and takes layer_images[0], the second is read whole,
    // and the list keeps two paints in order.
    if (pieces.size() == layer_images.size() && layer_images[i]) whole.push_back(*layer_images[i]);
  }
  if (whole_read) {
    // Layers that cannot be matched piece by piece keep the images above
    // rather than lose the ones the whole reading misses.
    if (!whole_missed || pieces.size() == layer_images.size() || images.empty()) {
      store_background_paints(d, std::move(whole));
    }
    return;
  }
  // Reached only when no piece was read as a paint. It can store what the typed colour could not,
  // such as currentcolor or a text waiting for var().
  search_background_color(d, *text);
}

void apply_box_shadow(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto text = serialized(value);
  if (!text) return;
  // The list is taken as a whole: if the parser gives no result, the earlier shadows stay.
  if (auto shadows = parse_box_shadow_list(*text)) set_box_shadow(d, std::move(*shadows));
}

void apply_opacity(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto text = serialized(value);
  if (!text) return;
  const OpacityValue v = classify_opacity_value(*text);
  // Leaves before both writes, so an unusable value changes neither the opacity nor its revert
  // flag.
  if (!v.is_set()) return;
  d.opacity = v;
  // Cleared together with the store, so that a flag set earlier in this record does not outlast
  // the newer value.
  d.revert_flags[revert_flag::kOpacity] = 0;
}

// Folds the two-part display value into one code, testing the box keywords first, then the table
// internals, the list-item flag and last the inner type. Of the box keywords, anything but
// contents becomes None.
Display display_of(const cv::DisplayValue& v) {
  using Kind = cv::DisplayValue::Kind;
  using Outer = cv::DisplayValue::Outer;
  using Inner = cv::DisplayValue::Inner;
  if (v.kind == Kind::Box) return v.keyword == "contents" ? Display::Contents : Display::None;
  if (v.kind == Kind::Internal) {
    static constexpr std::pair<std::string_view, Display> kInternal[] = {
        {"table-row-group", Display::TableRowGroup},
        {"table-header-group", Display::TableHeaderGroup},
        {"table-footer-group", Display::TableFooterGroup},
        {"table-row", Display::TableRow},
        {"table-cell", Display::TableCell},
        {"table-column-group", Display::TableColumnGroup},
        {"table-column", Display::TableColumn},
        {"table-caption", Display::TableCaption},
    };
    for (const auto& [name, code] : kInternal) {
      // The comparison is exact, so a keyword in another letter case would miss the table and end
      // as Block.
      if (v.keyword == name) return code;
    }
    return Display::Block;  // the ruby internal boxes
  }
  const bool inline_outer = v.outer == Outer::Inline;
  // Tested before the inner type, which is then dropped: `inline flow-root list-item` becomes
  // InlineListItem.
  if (v.list_item) return inline_outer ? Display::InlineListItem : Display::ListItem;
  switch (v.inner) {
    case Inner::Table: return inline_outer ? Display::InlineTable : Display::Table;
    case Inner::Flex: return inline_outer ? Display::InlineFlex : Display::Flex;
    case Inner::Grid: return inline_outer ? Display::InlineGrid : Display::Grid;
    // Only the inline form differs from plain flow: a block flow-root gives the same Block code as
    // a normal block.
    case Inner::FlowRoot: return inline_outer ? Display::InlineBlock : Display::Block;
    case Inner::Flow:
    case Inner::Ruby:
    case Inner::LegacyBox: return inline_outer ? Display::Inline : Display::Block;
  }
  return Display::Block;
}

void apply_display(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto* v = as<cv::DisplayValue>(value);
  if (v == nullptr) return;
  d.display = DeclaredStyle::KeepsWide<Display>::of(display_of(*v));
  d.revert_flags[revert_flag::kDisplay] = 0;
}

void apply_visibility(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  if (const auto text = serialized(value)) apply_visibility_text(d, *text);
}

}  // namespace

// Fills the slots under the same id-to-index cast that apply_declarations uses for its lookup. A
// new property needs a line here, or its slot stays null and its typed values are ignored.
void register_background_appliers(ApplierTable& table) {
  auto set = [&table](PropertyId id, TypedApplier f) { table[static_cast<std::size_t>(id)] = f; };
  set(PropertyId::BackgroundColor, apply_background_color);
  set(PropertyId::BackgroundImage, apply_background_image);
  set(PropertyId::BackgroundPosition, apply_background_list<parse_background_position_list>);
  set(PropertyId::BackgroundSize, apply_background_list<parse_background_size_list>);
  set(PropertyId::BackgroundRepeat, apply_background_list<parse_background_repeat_list>);
  set(PropertyId::BackgroundClip, apply_background_list<parse_background_clip_list>);
  set(PropertyId::BackgroundOrigin, apply_background_list<parse_background_origin_list>);
  set(PropertyId::Background, apply_background);
  set(PropertyId::BoxShadow, apply_box_shadow);
  set(PropertyId::Opacity, apply_opacity);
  set(PropertyId::Color, apply_color);
  set(PropertyId::Display, apply_display);
  set(PropertyId::Visibility, apply_visibility);
}

}  // namespace qv::style::declare_detail
