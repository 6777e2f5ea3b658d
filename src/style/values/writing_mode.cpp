/*
 * Turns the texts of writing-mode, vertical-align and the container properties into the codes a
 * DeclaredStyle holds. parse_writing_mode and apply_container_text write into the record
 * themselves, while the other readers return a value for the caller to store. The container
 * shorthand reads its two halves with the readers of the single properties. Keywords are compared
 * in lower case, but container names are taken from the trimmed text so that their letter case
 * survives.
 */
#include "style/values/writing_mode.h"

#include <string>

#include "style/values/value_text.h"

namespace qv::style {

namespace {

std::string normalized(std::string_view text) { return ascii_lowercase(trim_value(text)); }

}  // namespace

void parse_writing_mode(DeclaredStyle& d, std::string_view text) {
  using Code = DeclaredStyle::KeepsWide<WritingMode>;
  const std::string t = normalized(text);
  Code code;
  // Stored together with the code for every accepted text, so an ordinary value also clears the
  // flag an earlier revert-layer set.
  std::uint8_t flag = 0;
  if (t == "horizontal-tb" || t == "lr" || t == "rl" || t == "lr-tb") {
    code = Code::of(WritingMode::HorizontalTb);
  } else if (t == "vertical-rl" || t == "tb-rl") {
    code = Code::of(WritingMode::VerticalRl);
  } else if (t == "vertical-lr" || t == "tb" || t == "tb-lr") {
    code = Code::of(WritingMode::VerticalLr);
  } else if (t == "sideways-rl") {
    code = Code::of(WritingMode::SidewaysRl);
  } else if (t == "sideways-lr") {
    code = Code::of(WritingMode::SidewaysLr);
  } else if (t == "inherit") {
    code = Code::inherit();
  } else if (t == "initial" || t == "unset" || t == "revert") {
    code = Code::initial();
  } else if (t == "revert-layer") {
    code = Code{};
    flag = 1;
  } else {
    // Leaves before either write, so code and flag keep describing the same earlier declaration.
    return;
  }
  d.writing_mode = code;
  d.revert_flags[revert_flag::kWritingMode] = flag;
}

std::uint8_t parse_vertical_align(std::string_view text) {
  const std::string t = normalized(text);
  struct Entry {
    std::string_view text;
    VerticalAlign value;
  };
  // The result cannot tell initial, unset or revert from a written baseline. revert-layer has no
  // entry and reads as not set.
  static constexpr Entry kTable[] = {
      {"baseline", VerticalAlign::Baseline}, {"initial", VerticalAlign::Baseline},
      {"unset", VerticalAlign::Baseline},    {"revert", VerticalAlign::Baseline},
      {"sub", VerticalAlign::Sub},           {"super", VerticalAlign::Super},
      {"text-top", VerticalAlign::TextTop},  {"top", VerticalAlign::Top},
      {"middle", VerticalAlign::Middle},     {"text-bottom", VerticalAlign::TextBottom},
      {"bottom", VerticalAlign::Bottom},
  };
  for (const Entry& e : kTable) {
    if (e.text == t) return static_cast<std::uint8_t>(e.value);
  }
  return DeclaredStyle::NoWide<VerticalAlign>::kNotSet;
}

std::uint8_t parse_container_type(std::string_view text) {
  const std::string t = normalized(text);
  if (t == "normal") return container_type::kNormal;
  if (t == "inline-size") return container_type::kInlineSize;
  if (t == "size") return container_type::kSize;
  if (t == "scroll-state") return container_type::kScrollState;
  if (t == "inherit") return container_type::kInherit;
  if (t == "initial" || t == "unset" || t == "revert" || t == "revert-layer") return container_type::kInitial;
  return container_type::kNotSet;
}

ContainerNamesValue parse_container_name(std::string_view text) {
  const std::string_view trimmed = trim_value(text);
  const std::string t = ascii_lowercase(trimmed);
  if (t == "inherit") return ContainerNamesValue::inherit();
  // These words count only as the whole text: "none card" gives two names.
  if (t == "none" || t == "initial" || t == "unset" || t == "revert" || t == "revert-layer") {
    return ContainerNamesValue::list({});
  }
  std::vector<std::string> names = collect_trimmed_strings(trimmed);
  // Reached only for a text that is empty or all white space.
  if (names.empty()) return ContainerNamesValue{};
  return ContainerNamesValue::list(std::move(names));
}

void apply_container_text(DeclaredStyle& d, std::string_view text) {
  const std::string_view trimmed = trim_value(text);
  const std::string t = ascii_lowercase(trimmed);
  // Whole-text keywords are handled before the split because they set both halves; read as a name
  // part, "inherit" would leave the type Normal.
  if (t == "inherit") {
    d.container_names = ContainerNamesValue::inherit();
    d.container_type = container_type::kInherit;
    return;
  }
  if (t == "initial" || t == "unset" || t == "revert" || t == "revert-layer") {
    d.container_names = ContainerNamesValue::list({});
    d.container_type = container_type::kInitial;
    return;
  }
  std::string_view name_part = trimmed;
  std::uint8_t type = container_type::kNormal;
  // Splits at the first slash: "card / inline-size" gives "card " and " inline-size", and each
  // reader trims its half.
  if (const std::size_t slash = trimmed.find('/'); slash != std::string_view::npos) {
    name_part = trimmed.substr(0, slash);
    type = parse_container_type(trimmed.substr(slash + 1));
    if (type == container_type::kNotSet) type = container_type::kNormal;
  }
  ContainerNamesValue names = parse_container_name(name_part);
  // For "/ size" the name part is empty, so the earlier names stay while the type becomes kSize.
  if (names.is_set()) d.container_names = std::move(names);
  d.container_type = type;
}

}  // namespace qv::style
