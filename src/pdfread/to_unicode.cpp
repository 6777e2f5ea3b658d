/*
 * Builds a map from character codes to UTF-8 text out of the lines of a ToUnicode CMap. The parser
 * walks the text line by line, remembers which kind of section it is in, and hands each entry line
 * to the handler for that kind. Both handlers split the line into hexadecimal tokens, write into
 * the same map and draw on the same budget. A malformed line is skipped and the lines after it are
 * still read.
 */
#include "pdfread/to_unicode.h"

#include <optional>

#include "pdfread/detail/text_util.h"

namespace qv::pdfread {

namespace {

bool ends_with(std::string_view s, std::string_view k) {
  return s.size() >= k.size() && s.substr(s.size() - k.size()) == k;
}

int nibble(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return -1;
}

// One-byte and two-byte tokens of equal value share a key: 41 and 0041 both give 0x41. Any other
// length, the empty token included, gives none.
std::optional<std::uint16_t> code_of(const std::string& token) {
  if (token.size() == 2) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(token[0]) << 8) | static_cast<unsigned char>(token[1]));
  }
  if (token.size() == 1) return static_cast<unsigned char>(token[0]);
  return std::nullopt;
}

// Mappings written per CMap: each range line may cover 65536 codes, so a
// large file of ranges is bounded by work, not by its size. Past the budget
// the rest of the CMap contributes nothing.
constexpr std::uint64_t kMappingBudget = std::uint64_t{1} << 22;

std::uint16_t saturating_add(std::uint32_t a, std::uint32_t b) {
  const std::uint32_t s = a + b;
  return static_cast<std::uint16_t>(s > 0xFFFF ? 0xFFFF : s);
}

void bfchar_line(std::string_view line, ToUnicodeMap& map, std::uint64_t& budget) {
  const auto tokens = parse_hex_tokens(line);
  if (tokens.size() < 2) return;
  const auto code = code_of(tokens[0]);
  if (!code) return;
  if (budget == 0) return;
  --budget;
  // A later entry for the same code replaces an earlier one, and an empty second token maps the
  // code to empty text.
  map[*code] = decode_utf16be_text(tokens[1]);
}

void bfrange_line(std::string_view line, ToUnicodeMap& map, std::uint64_t& budget) {
  const auto tokens = parse_hex_tokens(line);
  if (tokens.size() < 3) return;
  const auto lo = code_of(tokens[0]);
  const auto hi = code_of(tokens[1]);
  if (!lo || !hi || *lo > *hi) return;
  if (line.find('[') != std::string_view::npos) {
    std::uint32_t code = *lo;
    // In the bracket form each token is the full text of one code, counting up from lo. Surplus
    // tokens are ignored, and codes left without a token stay unmapped.
    for (std::size_t i = 2; i < tokens.size() && code <= *hi && budget > 0; ++i, --budget) {
      map[static_cast<std::uint16_t>(code)] = decode_utf16be_text(tokens[i]);
      if (code == 0xFFFF) break;  // saturated: no further code exists
      ++code;
    }
    return;
  }
  const auto start = code_of(tokens[2]);
  if (!start) return;
  // The counter is wider than 16 bits so that a range ending at 0xFFFF can stop. For 0010, 0012
  // and 0041 the codes 0x10 to 0x12 become A, B and C. Surrogate results are left out of the map
  // but still use up budget.
  for (std::uint32_t c = *lo; c <= *hi && budget > 0; ++c, --budget) {
    const std::uint16_t u = saturating_add(*start, c - *lo);
    if (u < 0xD800 || u > 0xDFFF) map[static_cast<std::uint16_t>(c)] = detail::utf8_of(u);
  }
}

}  // namespace

std::vector<std::string> parse_hex_tokens(std::string_view line) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while ((pos = line.find('<', pos)) != std::string_view::npos) {
    const std::size_t start = pos + 1;
    std::size_t end = line.find('>', start);
    if (end == std::string_view::npos) end = line.size();
    const std::string_view body = line.substr(start, end - start);
    std::vector<int> nibbles;
    bool ok = true;
    for (std::size_t i = 0; i < body.size();) {
      const auto c = util::decode_utf8(body, i);
      i += c.length;
      if (detail::is_white_space(c.code)) continue;
      const int n = nibble(c.code);
      if (n < 0) {
        ok = false;
        break;
      }
      nibbles.push_back(n);
    }
    if (ok) {
      // An odd digit count is filled with a 0 on the right, so 414 becomes the bytes 41 40.
      if (nibbles.size() % 2 == 1) nibbles.push_back(0);
      std::string token;
      for (std::size_t i = 0; i < nibbles.size(); i += 2) token.push_back(static_cast<char>((nibbles[i] << 4) | nibbles[i + 1]));
      out.push_back(std::move(token));
    }
    pos = end < line.size() ? end + 1 : line.size();
  }
  return out;
}

std::string decode_utf16be_text(std::string_view bytes) {
  if (bytes.empty()) return {};
  if (bytes.size() % 2 == 1) return detail::utf8_lossy(bytes);
  std::string out;
  const std::size_t n = bytes.size() / 2;
  auto unit = [&](std::size_t i) {
    return static_cast<char32_t>((static_cast<unsigned char>(bytes[2 * i]) << 8) | static_cast<unsigned char>(bytes[2 * i + 1]));
  };
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step
      // of i then passes over the second half.
      util::append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      util::append_utf8(out, 0xFFFD);
    } else {
      util::append_utf8(out, u);
    }
  }
  return out;
}

ToUnicodeMap parse_to_unicode_cmap(std::span<const std::uint8_t> bytes) {
  const std::string text = detail::utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  ToUnicodeMap map;
  bool in_bfchar = false;
  bool in_bfrange = false;
  std::uint64_t budget = kMappingBudget;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string_view line(text.data() + pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = detail::trim_white(line);
    pos = nl + 1;
    if (line.empty()) continue;
    // The keyword is matched at the end of the line because a count may stand before it. Entries
    // on a keyword's own line are not read, and opening one section closes the other.
    if (ends_with(line, "beginbfchar")) {
      in_bfchar = true, in_bfrange = false;
    } else if (ends_with(line, "endbfchar")) {
      in_bfchar = false;
    } else if (ends_with(line, "beginbfrange")) {
      in_bfrange = true, in_bfchar = false;
    } else if (ends_with(line, "endbfrange")) {
      in_bfrange = false;
    } else if (in_bfchar) {
      bfchar_line(line, map, budget);
    } else if (in_bfrange) {
      bfrange_line(line, map, budget);
    }
  }
  return map;
}

}  // namespace qv::pdfread
