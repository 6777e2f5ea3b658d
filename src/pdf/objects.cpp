/*
 * Turns numbers, strings and names into PDF syntax and frames numbered objects onto a byte sink.
 * The text helpers work on strings alone, while the object writers send their pieces through put,
 * which moves the caller's position on only after a write has succeeded. That running position is
 * what goes into the offset table, so an object's offset has to be noted before its first piece is
 * written. A sink error ends the object at once and is handed back, with the earlier pieces
 * already written.
 */
#include "pdf/objects.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "pdf/detail/text_util.h"

namespace qv::pdf {
namespace {

// The largest 64-bit value has 20 digits, so the buffer always suffices and the error code of
// to_chars needs no test.
void append_u64(std::string& out, std::uint64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

util::Status<util::IoError> put(ByteSink& sink, std::uint64_t& pos, std::string_view piece) {
  if (auto st = write_all(sink, piece); !st) return st;
  pos += piece.size();
  return util::Ok{};
}

util::Status<util::IoError> put(ByteSink& sink, std::uint64_t& pos, std::span<const std::uint8_t> piece) {
  if (auto st = write_all(sink, piece); !st) return st;
  pos += piece.size();
  return util::Ok{};
}

std::string object_header(std::uint64_t n) {
  std::string head;
  append_u64(head, n);
  head += " 0 obj\n";
  return head;
}

}  // namespace

// Uses integers only. For -1500 the magnitude 1500 splits into 1 and 500, and the trimmed fraction
// gives "-1.5".
void append_milli(std::string& out, std::int64_t m) {
  if (m == 0) {
    out.push_back('0');
    return;
  }
  // |m| as unsigned so that the most negative value has a magnitude too.
  const std::uint64_t a = m < 0 ? 0 - static_cast<std::uint64_t>(m) : static_cast<std::uint64_t>(m);
  // The sign is written apart from the whole part, because -5 has a whole part of 0 and would lose
  // it.
  if (m < 0) out.push_back('-');
  append_u64(out, a / 1000);
  std::uint64_t f = a % 1000;
  if (f == 0) return;
  char digits[3] = {static_cast<char>('0' + f / 100), static_cast<char>('0' + (f / 10) % 10),
                    static_cast<char>('0' + f % 10)};
  // The fraction is not zero here, so the trimming loop stops at some digit without a bound: 50
  // gives "050" and then "05".
  int len = 3;
  while (digits[len - 1] == '0') --len;
  out.push_back('.');
  out.append(digits, static_cast<std::size_t>(len));
}

std::string format_milli(std::int64_t milli) {
  std::string s;
  append_milli(s, milli);
  return s;
}

std::string format_pdf_number(float x) {
  if (!std::isfinite(x)) return "0";
  // Exact in double: a float times a power of two.
  const double scaled = static_cast<double>(x) * 4294967296.0;
  std::int64_t raw = 0;
  // Converting a double outside the int64 range is undefined, so both ends are clamped before the
  // cast below.
  constexpr double kLimit = 9223372036854775807.0;  // rounds to 2^63
  if (scaled >= kLimit) {
    raw = std::numeric_limits<std::int64_t>::max();
  } else if (scaled <= -kLimit) {
    raw = std::numeric_limits<std::int64_t>::min();
  } else {
    raw = static_cast<std::int64_t>(std::nearbyint(scaled));  // ties to even
  }
  return format_milli(canvas::Pt::from_raw(raw).to_milli());
}

// Each input byte is looked at once, so the backslashes added here are not escaped again. A raw
// carriage return has to be escaped because PDF readers take it as a line feed inside a literal
// string.
std::string escape_pdf_string(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '(': out += "\\("; break;
      case ')': out += "\\)"; break;
      case '\\': out += "\\\\"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string pdf_text_string(std::string_view text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return std::string("(").append(escape_pdf_string(text)).append(")");
  std::string out = "<FEFF";
  // Six characters for the "<FEFF" and ">", and four hex digits for an ASCII byte, the case that
  // grows most.
  out.reserve(6 + text.size() * 4);
  for (std::size_t i = 0; i < text.size();) detail::append_utf16_hex(out, detail::next_code_point(text, i));
  out.push_back('>');
  return out;
}

// '#' is itself escaped, as #23, so a literal "A#20" and an "A" followed by a space stay different
// names.
std::string escape_pdf_name(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == 0) continue;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') {
      out.push_back(ch);
    } else {
      out.push_back('#');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  if (out.empty()) out = "Span";
  return out;
}

// The loop tests each candidate, since a numbered key may itself be taken: "" gets "Span", then
// "Span" gets "Span-2", then a name "Span-2" gets "Span-2-2". The returned reference stays valid
// while the object lives, as later map insertions do not move entries.
const std::string& UniqueNameKeys::key_for(std::string_view name) {
  if (const auto it = by_name_.find(name); it != by_name_.end()) return it->second;
  const std::string base = escape_pdf_name(name);
  std::string key = base;
  for (std::uint64_t n = 2; taken_.contains(key); ++n) {
    key = base + "-";
    append_u64(key, n);
  }
  taken_.insert(key);
  return by_name_.emplace(std::string(name), std::move(key)).first->second;
}

util::Status<util::IoError> write_object(ByteSink& sink, std::uint64_t& pos,
                                         std::vector<std::uint64_t>& offsets, std::uint64_t n,
                                         std::string_view body) {
  // Must come before the first put, which moves pos past the start of the object.
  if (n < offsets.size()) offsets[n] = pos;
  if (auto st = put(sink, pos, object_header(n)); !st) return st;
  if (auto st = put(sink, pos, body); !st) return st;
  return put(sink, pos, std::string_view("\nendobj\n"));
}

util::Status<util::IoError> write_stream_object(ByteSink& sink, std::uint64_t& pos,
                                                std::vector<std::uint64_t>& offsets, std::uint64_t n,
                                                std::string_view extra, std::span<const std::uint8_t> data) {
  if (n < offsets.size()) offsets[n] = pos;
  if (auto st = put(sink, pos, object_header(n)); !st) return st;
  const std::string_view trimmed = detail::trim_unicode_whitespace(extra);
  std::string dict = "<< ";
  if (!trimmed.empty()) {
    dict.append(trimmed);
    dict.push_back(' ');
  }
  // The length is that of the data as given, already encoded if a filter is named in extra. The
  // line feed written before endstream is not counted.
  dict += "/Length ";
  append_u64(dict, data.size());
  dict += " >>\nstream\n";
  if (auto st = put(sink, pos, dict); !st) return st;
  if (auto st = put(sink, pos, data); !st) return st;
  return put(sink, pos, std::string_view("\nendstream\nendobj\n"));
}

}  // namespace qv::pdf
