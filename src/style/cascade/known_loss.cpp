/*
 * Walks a block of parsed declarations and, for a value or name it judges simplified or ignored,
 * writes one JSON record and adds one to a counter. report_known_losses makes a single Reporter
 * and passes each declaration to check, which picks a path by the form it holds: typed value,
 * unparsed tokens, or a name kept as text. Except for display, values are judged as text, so typed
 * values and tokens are serialized before the support tests read them. The Reporter holds the only
 * shared state, the borrowed log and label.
 */
#include "style/cascade/known_loss.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <variant>

#include "css/values/property.h"
#include "css/values/value.h"
#include "style/cascade/detail/text.h"
#include "style/declare/apply.h"
#include "style/values/clip_shape.h"
#include "style/values/filter.h"
#include "style/values/gradient.h"
#include "style/values/token_serialize.h"
#include "util/utf8.h"

namespace qv::style {

namespace {

using css::values::PropertyId;

// Looked up only in check_named, with a lower-cased name and ahead of the exempt list. Names that
// stand in both lists, such as "columns", therefore give a multi-column record.
constexpr std::array<std::string_view, 9> kMulticolNames = {
    "columns",   "column-count", "column-width",      "column-fill",      "column-span",
    "column-rule", "column-rule-width", "column-rule-style", "column-rule-color",
};

constexpr std::array<std::string_view, 11> kEffectNames = {
    "filter", "backdrop-filter", "opacity", "clip-path", "isolation", "mix-blend-mode",
    "mask",   "mask-image",      "mask-border", "mask-border-source", "mask-composite",
};

// Reported by id alone, whatever the value. Keep the array size equal to the number of entries: a
// larger size would add zero-valued ids, which would then match whichever property has that value.
constexpr std::array<PropertyId, 16> kNoEffectProperties = {
    PropertyId::JustifySelf,      PropertyId::JustifyItems,    PropertyId::GridTemplateRows,
    PropertyId::GridAutoColumns,  PropertyId::GridAutoRows,    PropertyId::GridAutoFlow,
    PropertyId::GridTemplateAreas, PropertyId::GridTemplate,   PropertyId::Grid,
    PropertyId::GridRowStart,     PropertyId::GridRowEnd,      PropertyId::GridColumnStart,
    PropertyId::GridColumnEnd,    PropertyId::GridRow,         PropertyId::GridColumn,
    PropertyId::GridArea,
};

// Names an unrecognised declaration may carry without counting as having no
// effect: properties the engine reads by name. Sorted for binary search.
constexpr std::array<std::string_view, 151> kNoEffectExemptNames = {
    "-webkit-hyphenate-character", "align-content", "align-items", "align-self", "backdrop-filter",
    "background-blend-mode", "background-clip", "background-image", "background-origin",
    "background-position", "background-repeat", "background-size", "block-size", "border",
    "border-block-end", "border-block-start", "border-bottom", "border-bottom-color",
    "border-bottom-style", "border-bottom-width", "border-collapse", "border-color",
    "border-inline-end", "border-inline-start", "border-left", "border-left-color",
    "border-left-style", "border-left-width", "border-radius", "border-right", "border-right-color",
    "border-right-style", "border-right-width", "border-spacing", "border-style", "border-top",
    "border-top-color", "border-top-style", "border-top-width", "border-width", "bottom", "box-shadow",
    "box-sizing", "break-after", "break-before", "break-inside", "caption-side", "clip-path",
    "column-count", "column-fill", "column-gap", "column-rule", "column-rule-color",
    "column-rule-style", "column-rule-width", "column-span", "column-width", "columns", "content",
    "counter-increment", "counter-reset", "counter-set", "display", "empty-cells", "filter",
    "flex-direction", "flex-flow", "flex-wrap", "gap", "hyphenate-character", "inline-size", "inset",
    "inset-block", "inset-block-end", "inset-block-start", "inset-inline", "inset-inline-end",
    "inset-inline-start", "isolation", "justify-content", "left", "line-break", "list-style-image",
    "list-style-position", "list-style-type", "margin", "margin-block", "margin-block-end",
    "margin-block-start", "margin-bottom", "margin-inline", "margin-inline-end", "margin-inline-start",
    "margin-left", "margin-right", "margin-top", "mask", "mask-border", "mask-border-source",
    "mask-composite", "mask-image", "max-block-size", "max-inline-size", "min-block-size",
    "min-inline-size", "mix-blend-mode", "object-fit", "object-position", "opacity", "order",
    "orphans", "outline", "outline-color", "outline-offset", "outline-style", "outline-width",
    "overflow-block", "overflow-inline", "padding", "padding-block", "padding-block-end",
    "padding-block-start", "padding-bottom", "padding-inline", "padding-inline-end",
    "padding-inline-start", "padding-left", "padding-right", "padding-top", "page-break-after",
    "page-break-before", "page-break-inside", "place-content", "position", "quotes", "right",
    "row-gap", "size", "table-layout", "text-shadow", "text-underline-offset", "text-underline-position",
    "text-wrap", "text-wrap-mode", "text-wrap-style", "top", "transform-origin", "white-space-collapse",
    "widows", "writing-mode", "z-index",
};

// is_exempt relies on this order, as a binary search over unsorted names can miss entries. A
// declared size larger than the list leaves empty names at the end; they sort before all others,
// so the check fails for that mistake too.
static_assert(std::is_sorted(kNoEffectExemptNames.begin(), kNoEffectExemptNames.end()) &&
              !kNoEffectExemptNames.front().empty());

// Compares exactly, so names must arrive in lower case.
template <std::size_t N>
bool in_list(const std::array<std::string_view, N>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

bool is_no_effect_property(PropertyId id) {
  return std::find(kNoEffectProperties.begin(), kNoEffectProperties.end(), id) != kNoEffectProperties.end();
}

bool is_exempt(std::string_view name) {
  return std::binary_search(kNoEffectExemptNames.begin(), kNoEffectExemptNames.end(), name);
}

// Each public method starts a JSON object and leaves it open; finish adds the label and closes it.
// The log is held by reference and the label as a view, so both must outlive the Reporter.
class Reporter {
 public:
  Reporter(const diag::DiagLog& log, std::string_view label) : log_(log), label_(label) {}

  void layout(std::string_view requested, std::string_view applied, std::string_view reason) const {
    std::string line = R"({"type":"jit.known_loss","code":"LAYOUT_MODE_NORMALIZED","property":"display","requested":)";
    quoted(line, requested);
    line += R"(,"applied":)";
    quoted(line, applied);
    line += R"(,"reason":)";
    quoted(line, reason);
    finish(line, kLayoutModeNormalizedCounter);
  }
  void multicol(std::string_view property) const {
    std::string line = R"({"type":"jit.known_loss","code":"MULTICOL_SINGLE_COLUMN_FALLBACK","property":)";
    quoted(line, property);
    line += R"(,"fallback":"single-column")";
    finish(line, kMulticolFallbackCounter);
  }
  void effect(std::string_view property) const {
    std::string line = R"({"type":"jit.known_loss","code":"FILTERS_EFFECTS_FALLBACK","property":)";
    quoted(line, property);
    line += R"(,"fallback":"effect-ignored")";
    finish(line, kFiltersEffectsFallbackCounter);
  }
  // Needs no quoting of its own, because the property and the fallback are fixed text.
  void conic() const {
    std::string line =
        R"({"type":"jit.known_loss","code":"CONIC_GRADIENT_FALLBACK","property":"background","fallback":"gradient-ignored")";
    finish(line, kConicGradientFallbackCounter);
  }
  void no_effect(std::string_view property) const {
    std::string line = R"({"type":"jit.known_loss","code":"DECLARATION_PARSED_NO_EFFECT","property":)";
    quoted(line, property);
    finish(line, kDeclarationNoEffectCounter);
  }

 private:
  static void quoted(std::string& line, std::string_view text) {
    line += '"';
    line += diag::json_escape(text);
    line += '"';
  }
  // Starts with a comma, so the line passed in must be an open object that already has a member.
  // The record is written before its counter is raised.
  void finish(std::string& line, std::string_view counter) const {
    line += R"(,"selector":)";
    quoted(line, label_);
    line += '}';
    log_.write_line(line);
    log_.add_count(counter, 1);
  }

  const diag::DiagLog& log_;
  std::string_view label_;
};

// Check A: display values the layout replaces by a simpler one.
void check_display(const css::values::PropertyValue& value, const Reporter& out) {
  const auto* display = std::get_if<css::values::DisplayValue>(&value);
  if (display == nullptr) return;
  using D = css::values::DisplayValue;
  std::string_view reason;
  std::string_view applied;
  // Only the four ruby keywords count here. Other internal keywords leave without a record, and
  // "block" is reported for these four with no regard to an outer display.
  if (display->kind == D::Kind::Internal) {
    const std::string& k = display->keyword;
    if (k != "ruby-base" && k != "ruby-text" && k != "ruby-base-container" && k != "ruby-text-container") return;
    reason = "display_ruby_internal_not_supported";
    applied = "block";
  } else if (display->kind == D::Kind::Pair &&
             (display->inner == D::Inner::LegacyBox || display->inner == D::Inner::Ruby)) {
    reason = display->inner == D::Inner::LegacyBox ? "display_legacy_box_not_supported" : "display_ruby_not_supported";
    // Any outer value other than Inline counts as block. An inline outer with a ruby inner gives
    // "inline"; the same pair with list_item set gives "inline list-item".
    const bool inline_outer = display->outer == D::Outer::Inline;
    if (display->list_item) {
      applied = inline_outer ? "inline list-item" : "list-item";
    } else {
      applied = inline_outer ? "inline" : "block";
    }
  } else {
    return;
  }
  // Serialized only once a loss is certain. The string stays in a local because the view passed to
  // layout points into it; a value without a text form is reported as "display".
  const std::optional<std::string> requested = css::values::serialize_value(value);
  out.layout(requested ? std::string_view(*requested) : std::string_view("display"), applied, reason);
}

// Check D: a conic gradient in the background shorthand that does not read.
void check_background_text(std::string_view text, const Reporter& out) {
  // The order matters: text without a conic gradient leaves first, then text with a variable or
  // color reference, which is passed over without trying the parser. Only a gradient free of those
  // that fails to parse is reported.
  if (!contains_conic_gradient(text)) return;
  if (contains_conic_with_var_or_color_ref(text)) return;
  if (parse_conic_gradient(text)) return;
  out.conic();
}

// Cases with their own test return, so the no-effect lookup at the end sees only the remaining
// ids. That keeps a declaration to one record.
void check_typed(const css::values::TypedDeclaration& d, const Reporter& out) {
  switch (d.id) {
    case PropertyId::Display:
      check_display(d.value, out);
      return;
    case PropertyId::ClipPath:
    case PropertyId::Filter:
    case PropertyId::BackdropFilter: {
      const std::optional<std::string> text = css::values::serialize_value(d.value);
      // A value that cannot be turned into text cannot be judged, so nothing is reported for it.
      if (!text) return;
      const bool supported =
          d.id == PropertyId::ClipPath ? clip_path_value_supported(*text) : filter_value_supported(*text);
      if (!supported) out.effect(css::values::property_name(d.id));
      return;
    }
    case PropertyId::Background: {
      const std::optional<std::string> text = css::values::serialize_value(d.value);
      if (text) check_background_text(*text, out);
      return;
    }
    default:
      break;
  }
  if (is_no_effect_property(d.id)) out.no_effect(css::values::property_name(d.id));
}

// Mirrors check_typed for values kept as tokens, with two differences: opacity is tested here but
// not there, and an unparsed display gives no record because it is neither a case nor a no-effect
// id.
void check_unparsed(const css::values::UnparsedDeclaration& d, const Reporter& out) {
  switch (d.id) {
    case PropertyId::Opacity:
      if (classify_opacity_value(serialize_tokens(d.tokens, false)).kind == OpacityValue::Kind::NotSet) {
        out.effect("opacity");
      }
      return;
    case PropertyId::ClipPath:
      if (!clip_path_value_supported(serialize_tokens(d.tokens, false))) out.effect("clip-path");
      return;
    case PropertyId::Filter:
    case PropertyId::BackdropFilter:
      if (!filter_value_supported(serialize_tokens(d.tokens, false))) {
        out.effect(css::values::property_name(d.id));
      }
      return;
    case PropertyId::Background:
      check_background_text(serialize_tokens(d.tokens, false), out);
      return;
    default:
      break;
  }
  if (is_no_effect_property(d.id)) out.no_effect(css::values::property_name(d.id));
}

// Checks B, C (by name) and E for a name the parser does not know.
void check_named(const css::values::CustomDeclaration& d, const Reporter& out) {
  // Custom properties such as "--x" are never reported. The size test guards the two index reads,
  // and a single dash, as in "-webkit-foo", goes on to the lookups.
  if (d.name.size() >= 2 && d.name[0] == '-' && d.name[1] == '-') return;
  const std::string name = detail::ascii_lowercase(d.name);
  if (in_list(kMulticolNames, name)) {
    out.multicol(name);
    return;
  }
  if (is_effect_property_name(name)) {
    // Serializes on demand, so names whose value is not tested skip that work.
    const auto text = [&] { return serialize_tokens(d.tokens, false); };
    // Stays true for the mask names, which have no value test below and so are reported with any
    // value.
    bool report = true;
    if (name == "filter" || name == "backdrop-filter") {
      report = !filter_value_supported(text());
    } else if (name == "opacity") {
      report = classify_opacity_value(text()).kind == OpacityValue::Kind::NotSet;
    } else if (name == "clip-path") {
      report = !clip_path_value_supported(text());
    } else if (name == "isolation") {
      report = parse_isolation(text()) == IsolationValue::NotSet;
    } else if (name == "mix-blend-mode") {
      report = parse_blend_mode(text()) == kBlendModeNotSet;
    }
    if (report) out.effect(name);
    return;
  }
  // Reached by names in neither list above. "Column-Gap" is lower-cased to "column-gap", found
  // among the exempt names and passed over; a name on no list, such as "foo", is reported.
  if (!is_exempt(name)) out.no_effect(name);
}

// The alternatives exclude each other, so one form takes one path.
void check(const css::values::TypedDeclarationForm& form, const Reporter& out) {
  if (const auto* typed = std::get_if<css::values::TypedDeclaration>(&form)) {
    check_typed(*typed, out);
  } else if (const auto* unparsed = std::get_if<css::values::UnparsedDeclaration>(&form)) {
    check_unparsed(*unparsed, out);
  } else if (const auto* named = std::get_if<css::values::CustomDeclaration>(&form)) {
    check_named(*named, out);
  }
}

}  // namespace

void report_known_losses(const css::values::TypedDeclarationBlock& block, std::string_view source_label,
                         const diag::DiagLog& log) {
  // Leaves before any value is serialized when the log tests false.
  if (!log) return;
  const Reporter out(log, util::trim_unicode_white_space(source_label));
  for (const css::values::TypedDeclarationForm& form : block.normal) check(form, out);
  for (const css::values::TypedDeclarationForm& form : block.important) check(form, out);
}

bool contains_conic_with_var_or_color_ref(std::string_view text) {
  if (!contains_conic_gradient(text)) return false;
  // Searches the whole text, not just the gradient's arguments, so a var( in another background
  // layer also makes this true. Lower-casing first lets "currentColor" match.
  const std::string lower = detail::ascii_lowercase(text);
  return lower.find("var(") != std::string::npos || lower.find("currentcolor") != std::string::npos ||
         lower.find("color-mix(") != std::string::npos;
}

bool is_effect_property_name(std::string_view name) { return in_list(kEffectNames, name); }

}  // namespace qv::style
