/*
 * Names the layout and plan modes, builds watermarks and parses the page-data operations given as
 * text. Parsing trims and lowercases the text, tries the fixed words, and then hands what follows
 * the sum prefix to a strict number parser. Bad text gives an empty result, and the message for it
 * is built by a separate function.
 */
#include "engine/settings.h"

#include <string>
#include <utility>

#include "util/ascii.h"
#include "util/utf8.h"

namespace qv::engine {

std::string_view layout_strategy_name(LayoutStrategy strategy) {
  return strategy == LayoutStrategy::Lazy ? "lazy" : "eager";
}

std::string_view jit_mode_name(JitMode mode) {
  // With no default label, a value outside the enumeration ends up as "off", like Off itself.
  switch (mode) {
    case JitMode::Plan:
      return "plan";
    case JitMode::PlanAndReplay:
      return "plan_and_replay";
    case JitMode::Off:
      break;
  }
  return "off";
}

namespace {

// Sets the kind and the value and leaves the other fields at the defaults of the struct.
Watermark make_watermark(WatermarkKind kind, std::string value) {
  Watermark w;
  w.kind = kind;
  w.value = std::move(value);
  return w;
}

// An optional "+" then only digits, at most kMaxSumScale.
std::optional<std::uint32_t> parse_sum_scale(std::string_view text) {
  // At most one sign is dropped: "+4" gives 4, while "+" and "++4" give nothing.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // The value is at most 18 before this step, so it cannot exceed 189 after it. "018" runs
    // through 0, 1 and 18 and is accepted; "19" is refused at its second digit.
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Leading zeros keep the value small, so this bound also stops overflow.
    if (value > kMaxSumScale) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

Watermark Watermark::text(std::string value) { return make_watermark(WatermarkKind::Text, std::move(value)); }
Watermark Watermark::html(std::string value) { return make_watermark(WatermarkKind::Html, std::move(value)); }
Watermark Watermark::image(std::string value) { return make_watermark(WatermarkKind::Image, std::move(value)); }

std::optional<PaginatedContextOp> parse_paginated_context_op(std::string_view text) {
  // The views taken below point into this string, so it has to live until the scale is parsed.
  std::string lowered(util::trim_unicode_white_space(text));
  for (char& c : lowered) c = util::ascii_lower(c);
  if (lowered == "every") return PaginatedContextOp::every();
  if (lowered == "count") return PaginatedContextOp::count();
  if (lowered == "sum") return PaginatedContextOp::sum(2);
  constexpr std::string_view kSumPrefix = "sum:";
  if (lowered.starts_with(kSumPrefix)) {
    // White space after the colon is allowed as well: " SUM: 4 " becomes "sum: 4", and the rest
    // "4" gives scale 4. A bare "sum:" leaves an empty rest and is refused.
    const std::string_view rest =
        util::trim_unicode_white_space(std::string_view(lowered).substr(kSumPrefix.size()));
    // Scales above 18 would need 10^scale beyond the signed 64-bit totals and
    // a text padded to that many digits: refused like any other bad text.
    if (auto scale = parse_sum_scale(rest)) return PaginatedContextOp::sum(*scale);
  }
  return std::nullopt;
}

std::string invalid_paginated_context_op_message(std::string_view key, std::string_view text) {
  std::string out = "Invalid paginated_context op for key ";
  out += key;
  out += ": ";
  out += text;
  out += ". Expected one of: 'every', 'count', 'sum', 'sum:<scale>'";
  return out;
}

}  // namespace qv::engine
