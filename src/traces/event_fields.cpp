#include "traces/event_fields.h"

#include <algorithm>
#include <charconv>

#include "traces/marker_keys.h"
#include "traces/text_stats.h"
#include "util/base64.h"
#include "util/utf8.h"

namespace qv::traces {

EventFields::EventFields(std::vector<std::pair<std::string_view, std::string_view>> fields)
    : fields_(std::move(fields)) {
  std::stable_sort(fields_.begin(), fields_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Keep the last of each run of equal names.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (i + 1 < fields_.size() && fields_[i + 1].first == fields_[i].first) continue;
    fields_[kept++] = fields_[i];
  }
  fields_.resize(kept);
}

const std::string_view* EventFields::find(std::string_view name) const {
  const auto it = std::lower_bound(fields_.begin(), fields_.end(), name,
                                   [](const auto& field, std::string_view n) { return field.first < n; });
  return it != fields_.end() && it->first == name ? &it->second : nullptr;
}

EventFields parse_event_fields(std::string_view value) {
  std::vector<std::pair<std::string_view, std::string_view>> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t bar = value.find('|', start);
    const std::string_view piece = value.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
    const std::size_t eq = piece.find('=');
    if (eq != std::string_view::npos) fields.emplace_back(piece.substr(0, eq), piece.substr(eq + 1));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return EventFields(std::move(fields));
}

std::optional<std::string_view> event_field(const EventFields& fields, std::string_view name) {
  const std::string_view* v = fields.find(name);
  if (v == nullptr) return std::nullopt;
  return *v;
}

namespace {

bool valid_utf8(std::string_view s) {
  for (std::size_t pos = 0; pos < s.size();) {
    const auto c = util::decode_utf8(s, pos);
    // A real U+FFFD is three bytes; one byte means an invalid sequence.
    if (c.code == 0xFFFD && c.length == 1) return false;
    pos += c.length;
  }
  return true;
}

}  // namespace

std::optional<std::string> decode_b64_field(const EventFields& fields, std::string_view name) {
  const auto raw = event_field(fields, name);
  if (!raw) return std::nullopt;
  const auto bytes = util::base64url_decode(*raw);
  if (!bytes) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  if (!valid_utf8(text)) return std::nullopt;
  return text;
}

OwnerRecord decode_owner_b64_fields(const EventFields& fields) {
  OwnerRecord owner;
  for (std::size_t i = 0; i < kOwnerEventFields.size(); ++i) owner.field(i) = decode_b64_field(fields, kOwnerEventFields[i]);
  return owner;
}

std::optional<std::int64_t> parse_strict_int(std::string_view text) {
  std::size_t pos = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    pos = 1;
  }
  if (pos == text.size()) return std::nullopt;
  std::uint64_t magnitude = 0;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (magnitude > (UINT64_MAX - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
    if (magnitude > (std::uint64_t{1} << 63)) return std::nullopt;
  }
  if (negative) {
    if (magnitude == (std::uint64_t{1} << 63)) return INT64_MIN;
    return -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

std::optional<std::int64_t> event_int_field(const EventFields& fields, std::string_view name) {
  const auto raw = event_field(fields, name);
  if (!raw) return std::nullopt;
  return parse_strict_int(*raw);
}

bool event_flag_field(const EventFields& fields, std::string_view name) {
  const auto raw = event_field(fields, name);
  return raw && *raw == "1";
}

std::optional<Box> parse_bbox_marker(std::string_view value) {
  float v[4];
  std::size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    if (start > value.size()) return std::nullopt;
    const std::size_t comma = value.find(',', start);
    const std::string_view piece = value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const auto n = parse_strict_int(piece);
    if (!n) return std::nullopt;
    v[i] = static_cast<float>(static_cast<double>(*n) / 1000.0);
    start = comma == std::string_view::npos ? value.size() + 1 : comma + 1;
  }
  return Box{v[0], v[1], v[2], v[3]};
}

std::uint64_t count_box_overlaps(const std::vector<Box>& boxes) {
  std::vector<SweepBox> taking;
  taking.reserve(boxes.size());
  for (const Box& b : boxes) {
    if (!(b.w > 0.0f) || !(b.h > 0.0f)) continue;
    taking.push_back({b.x, b.y, b.x + b.w, b.y + b.h});
  }
  return count_overlapping_pairs(taking, 0).count;
}

}  // namespace qv::traces
