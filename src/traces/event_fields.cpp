/*
 * Splits "|"-separated name=value marker text into fields and reads them as text, integers, flags
 * or base64url owner data. Two readers do the splitting: EventFields keeps whatever names occur in
 * a sorted list searched by name, while KnownEventFields fills a fixed table indexed by EventField
 * in one pass. Both hold slices of the marker text, so that text must outlive them, and both let
 * the last field of a repeated name win. Their typed getters share parse_strict_int and
 * decode_b64_text, so a value reads the same through either. Placed-box markers are parsed here
 * too, and overlapping boxes counted.
 */
#include "traces/event_fields.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "traces/marker_keys.h"
#include "traces/text_stats.h"
#include "util/base64.h"
#include "util/utf8.h"

namespace qv::traces {

EventFields::EventFields(std::vector<std::pair<std::string_view, std::string_view>> fields)
    : fields_(std::move(fields)) {
  // The sort must be stable: equal names then stay in marker order, so the last of each run is the
  // last one written.
  std::stable_sort(fields_.begin(), fields_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Keep the last of each run of equal names.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (i + 1 < fields_.size() && fields_[i + 1].first == fields_[i].first) continue;
    // Compacts in place; kept never passes i, so no entry is overwritten before it has been read.
    fields_[kept++] = fields_[i];
  }
  fields_.resize(kept);
}

// Binary search that relies on the constructor's sort by name. The pointer leads into fields_, so
// it is good only while this object lives unchanged; null means the name is absent.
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
    // The first '=' splits, so a value may hold more of them: "a=1|b|a=2=3" drops the piece "b"
    // and ends with a as "2=3".
    const std::size_t eq = piece.find('=');
    if (eq != std::string_view::npos) fields.emplace_back(piece.substr(0, eq), piece.substr(eq + 1));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return EventFields(std::move(fields));
}

// An absent field gives none, while "name=" gives a present but empty value.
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

// An absent field, bad base64url and bytes that are not UTF-8 all come out as none, so a caller
// cannot tell them apart.
std::optional<std::string> decode_b64_text(std::optional<std::string_view> raw) {
  if (!raw) return std::nullopt;
  const auto bytes = util::base64url_decode(*raw);
  if (!bytes) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  if (!valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> decode_b64_field(const EventFields& fields, std::string_view name) {
  return decode_b64_text(event_field(fields, name));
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
  // Catches both empty text (pos 0, size 0) and a lone sign (pos 1, size 1).
  if (pos == text.size()) return std::nullopt;
  std::uint64_t magnitude = 0;
  if (text.size() - pos <= 18) {
    // Up to 18 digits cannot leave the range: no checks per digit.
    for (; pos < text.size(); ++pos) {
      // A character below '0' wraps round to a huge unsigned value, so the single test against 9
      // rejects characters on both sides of the digits.
      const auto digit = static_cast<std::uint64_t>(static_cast<unsigned char>(text[pos]) - '0');
      if (digit > 9) return std::nullopt;
      magnitude = magnitude * 10 + digit;
    }
    const auto v = static_cast<std::int64_t>(magnitude);
    return negative ? -v : v;
  }
  // Longer text is not refused by length alone, as leading zeros may keep the value in range; each
  // digit is checked instead.
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, which could otherwise wrap past 64 bits and yield a small,
    // plausible number.
    if (magnitude > (UINT64_MAX - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
    // 2^63 itself passes here because it is the magnitude of INT64_MIN; the sign decides below
    // whether it is allowed.
    if (magnitude > (std::uint64_t{1} << 63)) return std::nullopt;
  }
  if (negative) {
    // 2^63 has no positive signed counterpart to negate, so "-9223372036854775808" is answered
    // directly.
    if (magnitude == (std::uint64_t{1} << 63)) return INT64_MIN;
    return -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

namespace {

// Names are a few bytes long: compared in line rather than by a library call.
bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

// The order must match the EventField enumerators, since a position here is used as the index into
// values_ and present_. It also serves as the expected order of fields in the KnownEventFields
// constructor.
const std::array<std::string_view, kEventFieldCount> kEventFieldNames = {
    "event",           "source_order",       "segment_index",     "flowable",         "frame_index",
    "is_last_frame",   "placed_on_page_before", "result",        "reason",           "overflow_severity",
    "cursor_y_before", "avail_w",            "avail_h",           "frame_x",          "frame_y",
    "frame_w",         "frame_h",            "wrapped_w",         "wrapped_h",        "placed_x",
    "placed_y",        "placed_w",           "placed_h",          "from_page",        "to_page",
    "from_frame_index", "to_frame_index",    kOwnerEventFields[0], kOwnerEventFields[1], kOwnerEventFields[2],
    kOwnerEventFields[3], kOwnerEventFields[4], kOwnerEventFields[5], kOwnerEventFields[6]};

namespace {

// The first '|' in [p, end), or end. Sixteen bytes at a time where SSE2 is
// there: a layout event's marker is some 350 bytes of short fields.
const char* find_bar(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i bar = _mm_set1_epi8('|');
  // Loads a block only while 16 bytes remain, so nothing past end is read; the byte loop below
  // finishes the tail.
  while (end - p >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, bar));
    // Bit k of the mask stands for byte k, so the lowest set bit is the first bar: one at byte 5
    // gives mask 0x20 and p + 5.
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p != end && *p != '|') ++p;
  return p;
}

// Whether p starts with the name (p holds more bytes than the name): by
// words that may overlap, in line, as the names are 5 to 21 bytes long and
// a library call per field costs more than the compare.
bool starts_with_name(const char* p, std::string_view name) {
  const std::size_t n = name.size();
  const char* q = name.data();
  if (n < 4) return same_text(std::string_view(p, n), name);
  // Two 4-byte words cover 4 to 7 bytes: for "result" they are bytes 0-3 and 2-5. memcpy is used
  // because p may be unaligned.
  if (n < 8) {
    std::uint32_t a0, a1, b0, b1;
    std::memcpy(&a0, p, 4), std::memcpy(&b0, q, 4);
    std::memcpy(&a1, p + n - 4, 4), std::memcpy(&b1, q + n - 4, 4);
    return a0 == b0 && a1 == b1;
  }
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    std::uint64_t a, b;
    std::memcpy(&a, p + i, 8), std::memcpy(&b, q + i, 8);
    if (a != b) return false;
  }
  // The last 8 bytes, overlapping what was compared, cover a remainder: for the 13 bytes of
  // "segment_index" the loop checks 0-7 and this checks 5-12.
  std::uint64_t a, b;
  std::memcpy(&a, p + n - 8, 8), std::memcpy(&b, q + n - 8, 8);
  return a == b;
}

}  // namespace

KnownEventFields::KnownEventFields(std::string_view value) {
  // Writers put the fields in the table's order, so the entry after the last
  // match is tried first: when the piece starts with that name and '=', the
  // name is known without looking for the '=' (no name holds one).
  std::size_t next = 0;
  const char* p = value.data();
  const char* const end = p + value.size();
  while (true) {
    const char* piece = p;
    const char* bar = find_bar(p, end);
    const auto piece_size = static_cast<std::size_t>(bar - piece);
    std::size_t i = kEventFieldCount;
    const char* eq = nullptr;
    if (next < kEventFieldCount) {
      const std::string_view expected = kEventFieldNames[next];
      // The size test comes first: it keeps the '=' lookup inside the piece and meets the length
      // precondition of starts_with_name.
      if (expected.size() < piece_size && piece[expected.size()] == '=' && starts_with_name(piece, expected)) {
        i = next;
        eq = piece + expected.size();
      }
    }
    if (eq == nullptr) {
      eq = static_cast<const char*>(std::memchr(piece, '=', piece_size));
      if (eq != nullptr) {
        const std::string_view name(piece, static_cast<std::size_t>(eq - piece));
        // The scan stops once i is set. After "event", a "segment_index" piece fails the guess
        // "source_order", is found here at 2, and moves the guess to 3. An unknown name leaves i
        // at kEventFieldCount, so the piece is skipped and the guess kept.
        for (std::size_t k = 0; i == kEventFieldCount && k < kEventFieldCount; ++k) {
          if (same_text(kEventFieldNames[k], name)) i = k;
        }
      }
    }
    if (i < kEventFieldCount) {
      // A later field of the same name overwrites the earlier one, which makes the last count.
      values_[i] = std::string_view(eq + 1, static_cast<std::size_t>(bar - eq - 1));
      present_[i] = true;
      next = i + 1;
    }
    // Tested after the piece is handled, so the final one, which has no bar behind it, is still
    // read.
    if (bar == end) break;
    p = bar + 1;
  }
}

std::optional<std::int64_t> KnownEventFields::int_value(EventField f) const {
  const auto raw = text(f);
  if (!raw) return std::nullopt;
  return parse_strict_int(*raw);
}

// Only the exact text "1" is true; an absent field, "01" and "true" are all false.
bool KnownEventFields::flag(EventField f) const {
  const auto raw = text(f);
  return raw && *raw == "1";
}

// Needs the owner enumerators to be contiguous from OwnerSelector and in kOwnerEventFields order,
// as they are reached by offset.
OwnerRecord KnownEventFields::owner() const {
  OwnerRecord owner;
  const auto first = static_cast<std::size_t>(EventField::OwnerSelector);
  for (std::size_t i = 0; i < kOwnerEventFields.size(); ++i)
    owner.field(i) = decode_b64_text(text(static_cast<EventField>(first + i)));
  return owner;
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

// Reads x, y, w and h as integers in thousandths: "1500,0,20000,250" gives 1.5, 0, 20 and 0.25.
// One malformed number rejects the whole box.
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
    // Without a further comma start goes past the end, so "1,2,3" fails on the next turn; "1,2,3,"
    // leaves an empty piece, which parse_strict_int refuses.
    start = comma == std::string_view::npos ? value.size() + 1 : comma + 1;
  }
  return Box{v[0], v[1], v[2], v[3]};
}

std::uint64_t count_box_overlaps(const std::vector<Box>& boxes) {
  std::vector<SweepBox> taking;
  taking.reserve(boxes.size());
  for (const Box& b : boxes) {
    // Boxes without area take no part. The negated form also drops a NaN size, which `<= 0` would
    // let through.
    if (!(b.w > 0.0f) || !(b.h > 0.0f)) continue;
    // Turns position and size into edges: x 10 with w 5 becomes 10 and 15.
    taking.push_back({b.x, b.y, b.x + b.w, b.y + b.h});
  }
  return count_overlapping_pairs(taking, 0).count;
}

}  // namespace qv::traces
