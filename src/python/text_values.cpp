/*
 * Turns option texts into typed engine and PDF values: lengths, colors, modes, versions, profiles,
 * watermarks and ICC data. Keyword options are first trimmed and lowercased by trim_fold, then
 * compared with a fixed set of spellings; a miss yields an error text that names the accepted
 * ones. Lengths are computed in 128-bit integers and become a float only in the last step, so
 * rounding does not depend on binary fractions. The watermark spec parser combines the
 * single-option parsers and passes on the first error it meets. No state is kept between calls.
 */
#include "python/text_values.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "assets/resolution.h"
#include "util/ascii.h"
#include "util/base64.h"
#include "util/utf8.h"

namespace qv::python {
namespace {

using u128 = unsigned __int128;
// Shifting an all-ones unsigned value right by one leaves 2^127 - 1. The minimum is built as -max
// - 1 because its magnitude has no positive signed counterpart.
constexpr __int128 kI128Max = static_cast<__int128>(~u128{0} >> 1);
constexpr __int128 kI128Min = -kI128Max - 1;

// On overflow neither factor can be zero, so comparing the two signs is enough to pick the limit.
__int128 sat_mul(__int128 a, __int128 b) {
  __int128 r;
  if (__builtin_mul_overflow(a, b, &r)) return ((a < 0) != (b < 0)) ? kI128Min : kI128Max;
  return r;
}

// A sum can only overflow when both operands have the same sign, so the sign of the first one
// decides the limit.
__int128 sat_add(__int128 a, __int128 b) {
  __int128 r;
  if (__builtin_add_overflow(a, b, &r)) return a < 0 ? kI128Min : kI128Max;
  return r;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True for empty text. parse_length_text relies on this to accept ".5" and "5.", and checks
// separately that there is at least one digit.
bool all_digits(std::string_view s) {
  for (char c : s)
    if (!is_digit(c)) return false;
  return true;
}

// Characters shown escaped in quoted messages besides the controls: the
// line and paragraph separators and the invisible format characters.
bool is_invisible(char32_t c) {
  return c == 0xAD || (c >= 0x600 && c <= 0x605) || c == 0x61C || c == 0x6DD || c == 0x70F || c == 0x180E ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
         (c >= 0x2066 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB);
}

void append_hex_escape(std::string& out, char32_t c) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u{";
  bool started = false;
  for (int shift = 20; shift >= 0; shift -= 4) {
    const unsigned nibble = (c >> shift) & 0xF;
    if (nibble != 0 || started || shift == 0) {
      out += kHex[nibble];
      started = true;
    }
  }
  out += '}';
}

std::optional<unsigned> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

// A plus sign in first place stands for no high digit, so "+f" gives 15, the same as "0f". In
// second place it is not a hex digit and the pair is refused.
std::optional<unsigned> hex_pair(char a, char b) {
  if (a == '+') return hex_digit(b);
  auto hi = hex_digit(a);
  auto lo = hex_digit(b);
  if (!hi || !lo) return std::nullopt;
  return *hi * 16 + *lo;
}

// A linear scan that compares exactly, so the key must already be folded and the table names must
// be lowercase. The first match wins.
template <typename T, std::size_t N>
std::optional<T> lookup(const std::array<std::pair<std::string_view, T>, N>& table, std::string_view key) {
  for (const auto& [name, value] : table)
    if (name == key) return value;
  return std::nullopt;
}

}  // namespace

// Returns an owned copy, so the caller's text stays unchanged for use in error messages.
std::string trim_fold(std::string_view text) {
  std::string out(util::trim_unicode_white_space(text));
  for (char& c : out) c = util::ascii_lower(c);
  return out;
}

std::string quote_text(std::string_view text) {
  std::string out = "\"";
  // Steps by decoded character, not by byte, so a multi-byte character is either copied whole or
  // escaped whole.
  for (std::size_t pos = 0; pos < text.size();) {
    const util::Utf8Char ch = util::decode_utf8(text, pos);
    const char32_t c = ch.code;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\0': out += "\\0"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || is_invisible(c)) {
          append_hex_escape(out, c);
        } else if (c == 0xFFFD && ch.length == 1) {
          util::append_utf8(out, 0xFFFD);  // an invalid byte
        } else {
          out.append(text.substr(pos, ch.length));
        }
    }
    pos += ch.length;
  }
  out += '"';
  return out;
}

// Divides and rounds to the nearest integer, with halves going away from zero. For -5 / 2 the
// magnitudes are 5 and 2, half is 1, and (5 + 1) / 2 = 3, so the result is -3. A zero divisor or a
// result outside int64 gives nullopt.
std::optional<std::int64_t> rounded_div_fits_i64(__int128 num, __int128 den) {
  if (den == 0) return std::nullopt;
  const bool negative = (num < 0) != (den < 0);
  // Negating after the cast to unsigned is defined for every value, including the 128-bit minimum,
  // where a signed negation would overflow.
  const u128 n = num < 0 ? u128{0} - static_cast<u128>(num) : static_cast<u128>(num);
  const u128 d = den < 0 ? u128{0} - static_cast<u128>(den) : static_cast<u128>(den);
  const u128 half = d / 2;
  // The magnitude is at most 2^127, so adding half of another such value
  // cannot wrap an unsigned 128-bit value.
  const u128 q = (n + half) / d;
  constexpr u128 kMaxPositive = static_cast<u128>(std::numeric_limits<std::int64_t>::max());
  if (!negative) {
    if (q > kMaxPositive) return std::nullopt;
    return static_cast<std::int64_t>(q);
  }
  // The negative side reaches one further, to 2^63. The negation is done in 128 bits, so that
  // magnitude becomes the int64 minimum without overflow.
  if (q > kMaxPositive + 1) return std::nullopt;
  return static_cast<std::int64_t>(-static_cast<__int128>(q));
}

// Returns points, rounded to a thousandth. "2.54cm" gives n = 254 over 100; 254 * 7200000 divided
// by 100 * 254 is 72000 thousandths, so 72 points. Zero and negative lengths are accepted, so a
// caller that needs a positive one must check.
std::optional<float> parse_length_text(std::string_view text) {
  text = util::trim_unicode_white_space(text);
  // Takes the longest run of digits, signs and dots and leaves its syntax to the checks below. The
  // rest is the unit, and trim_fold permits a space before it, as in "10 mm". An exponent is not
  // supported: "1e3" has the unit "e3" and is refused.
  std::size_t split = 0;
  while (split < text.size() && (is_digit(text[split]) || text[split] == '+' || text[split] == '-' || text[split] == '.'))
    ++split;
  std::string_view number = text.substr(0, split);
  const std::string unit = trim_fold(text.substr(split));
  if (number.empty()) return std::nullopt;

  bool negative = false;
  // Only one sign is removed. A second one, as in "--5", stays in the digits and fails the check
  // below.
  if (number.front() == '+' || number.front() == '-') {
    negative = number.front() == '-';
    number.remove_prefix(1);
  }
  std::string_view int_part = number;
  std::string_view frac_part;
  // Splits at the first dot, so a second dot ends up in the fraction and is refused as a
  // non-digit.
  if (auto dot = number.find('.'); dot != std::string_view::npos) {
    int_part = number.substr(0, dot);
    frac_part = number.substr(dot + 1);
  }
  if (!all_digits(int_part) || !all_digits(frac_part) || int_part.size() + frac_part.size() == 0)
    return std::nullopt;

  // An integer part too large for 128 bits is refused here, not saturated.
  __int128 integer = 0;
  for (char c : int_part) {
    if (__builtin_mul_overflow(integer, 10, &integer) || __builtin_add_overflow(integer, c - '0', &integer))
      return std::nullopt;
  }
  // Nine fraction digits are kept and the tenth decides the rounding. This bounds the denominator
  // at 10^9, so the unchecked arithmetic in the loop below cannot overflow.
  bool round_up = false;
  if (frac_part.size() > 9) {
    round_up = frac_part[9] >= '5';
    frac_part = frac_part.substr(0, 9);
  }
  __int128 fraction = 0;
  __int128 denominator = 1;
  for (char c : frac_part) {
    fraction = fraction * 10 + (c - '0');
    denominator *= 10;
  }
  // The increment may bring the fraction up to the denominator. For "0.9999999999" it becomes 10^9
  // over 10^9, and the sum below carries it into the whole part as 1.
  if (round_up) ++fraction;
  // Saturating cannot produce a false length. The largest divisor is 254 * 10^9, so a numerator
  // stuck near 1.7 * 10^38 still gives about 6.7 * 10^26, which the int64 check refuses.
  __int128 n = sat_add(sat_mul(integer, denominator), fraction);
  if (negative) n = -n;  // n >= 0 here and at most kI128Max, so this cannot overflow

  __int128 scaled_num;
  // The factors convert to thousandths of a point: an inch is 72 points and a pixel 0.75. A
  // millimetre is 72000 / 25.4 thousandths, written as 720000 / 254 to stay in integers, so "10mm"
  // gives 28346 after rounding.
  __int128 scaled_den = denominator;
  if (unit.empty() || unit == "pt") {
    scaled_num = sat_mul(n, 1000);
  } else if (unit == "in") {
    scaled_num = sat_mul(n, 72000);
  } else if (unit == "px") {
    scaled_num = sat_mul(n, 750);
  } else if (unit == "mm") {
    scaled_num = sat_mul(n, 720000);
    scaled_den = sat_mul(denominator, 254);
  } else if (unit == "cm") {
    scaled_num = sat_mul(n, 7200000);
    scaled_den = sat_mul(denominator, 254);
  } else {
    return std::nullopt;
  }
  auto milli = rounded_div_fits_i64(scaled_num, scaled_den);
  if (!milli) return std::nullopt;
  return static_cast<float>(*milli) / 1000.0f;
}

// Needs exactly '#' and six more characters after trimming; the short three-digit form is refused.
// "#ff8000" gives 1, 128 / 255 and 0. Case needs no folding because hex_digit takes both.
std::optional<canvas::Color> parse_watermark_color(std::string_view text) {
  text = util::trim_unicode_white_space(text);
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  auto r = hex_pair(text[1], text[2]);
  auto g = hex_pair(text[3], text[4]);
  auto b = hex_pair(text[5], text[6]);
  if (!r || !g || !b) return std::nullopt;
  return canvas::Color{static_cast<float>(*r) / 255.0f, static_cast<float>(*g) / 255.0f,
                       static_cast<float>(*b) / 255.0f};
}

TextResult<pdf::OutputColorSpace> parse_color_space(std::string_view text) {
  const std::string key = trim_fold(text);
  if (key == "rgb" || key == "srgb") return pdf::OutputColorSpace::Rgb;
  if (key == "cmyk") return pdf::OutputColorSpace::Cmyk;
  // The message quotes the text as it was passed in, not the folded key.
  return util::unexpected("unsupported color_space: " + std::string(text) + " (expected 'rgb' or 'cmyk')");
}

TextResult<engine::LayoutStrategy> parse_layout_strategy(std::string_view text) {
  const std::string key = trim_fold(text);
  if (key == "eager") return engine::LayoutStrategy::Eager;
  if (key == "lazy") return engine::LayoutStrategy::Lazy;
  return util::unexpected("invalid layout_strategy '" + std::string(text) + "' (expected 'eager' or 'lazy')");
}

TextResult<engine::WatermarkLayer> parse_watermark_layer(std::string_view text) {
  const std::string key = trim_fold(text);
  if (key == "background" || key == "back" || key == "bg") return engine::WatermarkLayer::Background;
  if (key == "overlay" || key == "front" || key == "fg") return engine::WatermarkLayer::Overlay;
  return util::unexpected("Invalid watermark layer: " + quote_text(text) + ". Expected 'background' or 'overlay'.");
}

TextResult<engine::WatermarkSemantics> parse_watermark_semantics(std::string_view text) {
  const std::string key = trim_fold(text);
  if (key == "visual") return engine::WatermarkSemantics::Visual;
  if (key == "artifact") return engine::WatermarkSemantics::Artifact;
  if (key == "ocg") return engine::WatermarkSemantics::Ocg;
  return util::unexpected("Invalid watermark semantics: " + quote_text(text) +
                          ". Expected 'visual', 'artifact', or 'ocg'.");
}

// Only the kind is checked; the value goes to the chosen factory as it stands.
TextResult<engine::Watermark> parse_watermark_kind(std::string_view kind, std::string value) {
  const std::string key = trim_fold(kind);
  if (key == "text") return engine::Watermark::text(std::move(value));
  if (key == "html") return engine::Watermark::html(std::move(value));
  if (key == "image" || key == "img") return engine::Watermark::image(std::move(value));
  return util::unexpected("Invalid watermark kind: " + quote_text(kind) + ". Expected 'text', 'html', or 'image'.");
}

TextResult<engine::JitMode> parse_jit_mode(std::string_view text) {
  const std::string key = trim_fold(text);
  if (key == "off") return engine::JitMode::Off;
  if (key == "plan" || key == "plan-only" || key == "plan_only") return engine::JitMode::Plan;
  if (key == "replay" || key == "plan-and-replay" || key == "plan_and_replay") return engine::JitMode::PlanAndReplay;
  // This message shows the folded key, so " Fast " is reported as 'fast'.
  return util::unexpected("invalid jit_mode '" + key + "' (expected off, plan, replay)");
}

// Has three outcomes: a version, success without a version for blank text, and an error. Callers
// must test the result before looking at the inner optional.
TextResult<std::optional<pdf::PdfVersion>> parse_pdf_version(std::string_view text) {
  const std::string key = trim_fold(text);
  if (key.empty()) return std::optional<pdf::PdfVersion>();
  // The array size has to equal the number of rows. Extra rows do not compile, but a size that is
  // too large would add entries with an empty name.
  static constexpr std::array<std::pair<std::string_view, pdf::PdfVersion>, 10> kVersions = {{
      {"1", pdf::PdfVersion::V1_7},
      {"17", pdf::PdfVersion::V1_7},
      {"1.7", pdf::PdfVersion::V1_7},
      {"pdf17", pdf::PdfVersion::V1_7},
      {"pdf1.7", pdf::PdfVersion::V1_7},
      {"2", pdf::PdfVersion::V2_0},
      {"20", pdf::PdfVersion::V2_0},
      {"2.0", pdf::PdfVersion::V2_0},
      {"pdf20", pdf::PdfVersion::V2_0},
      {"pdf2.0", pdf::PdfVersion::V2_0},
  }};
  if (auto v = lookup(kVersions, key)) return std::optional<pdf::PdfVersion>(*v);
  return util::unexpected("Invalid pdf_version: " + std::string(text) + ". Expected one of: 1.7, 2.0");
}

// Spellings are matched as whole strings, not by a pattern, so each variant needs its own row:
// "pdfa_4" is listed, while "pdfua_1" is not and gives the error. Blank text matches the first row
// and means None. When adding rows, raise the array size by the same number.
TextResult<pdf::PdfProfile> parse_pdf_profile(std::string_view text) {
  using P = pdf::PdfProfile;
  // Every accepted spelling. The bare "pdfa", "pdf/a" and "a" mean PDF/A-2b,
  // which has no "pdf/a-2b" spelling of its own.
  static constexpr std::array<std::pair<std::string_view, P>, 89> kProfiles = {{
      {"", P::None},           {"none", P::None},
      {"pdfa1a", P::Pdfa1a},   {"pdfa-1a", P::Pdfa1a},   {"pdfa_1a", P::Pdfa1a},   {"pdf/a-1a", P::Pdfa1a},
      {"pdf/a1a", P::Pdfa1a},
      {"pdfa1b", P::Pdfa1b},   {"pdfa-1b", P::Pdfa1b},   {"pdfa_1b", P::Pdfa1b},   {"pdf/a-1b", P::Pdfa1b},
      {"pdf/a1b", P::Pdfa1b},
      {"pdfa2a", P::Pdfa2a},   {"pdfa-2a", P::Pdfa2a},   {"pdfa_2a", P::Pdfa2a},   {"pdf/a-2a", P::Pdfa2a},
      {"pdf/a2a", P::Pdfa2a},
      {"pdfa2b", P::Pdfa2b},   {"pdfa-2b", P::Pdfa2b},   {"pdfa_2b", P::Pdfa2b},   {"pdfa", P::Pdfa2b},
      {"pdf/a", P::Pdfa2b},    {"a", P::Pdfa2b},
      {"pdfa2u", P::Pdfa2u},   {"pdfa-2u", P::Pdfa2u},   {"pdfa_2u", P::Pdfa2u},   {"pdf/a-2u", P::Pdfa2u},
      {"pdf/a2u", P::Pdfa2u},
      {"pdfa3a", P::Pdfa3a},   {"pdfa-3a", P::Pdfa3a},   {"pdfa_3a", P::Pdfa3a},   {"pdf/a-3a", P::Pdfa3a},
      {"pdf/a3a", P::Pdfa3a},
      {"pdfa3b", P::Pdfa3b},   {"pdfa-3b", P::Pdfa3b},   {"pdfa_3b", P::Pdfa3b},   {"pdf/a-3b", P::Pdfa3b},
      {"pdf/a3b", P::Pdfa3b},
      {"pdfa3u", P::Pdfa3u},   {"pdfa-3u", P::Pdfa3u},   {"pdfa_3u", P::Pdfa3u},   {"pdf/a-3u", P::Pdfa3u},
      {"pdf/a3u", P::Pdfa3u},
      {"pdfa4", P::Pdfa4},     {"pdfa-4", P::Pdfa4},     {"pdfa_4", P::Pdfa4},     {"pdf/a-4", P::Pdfa4},
      {"pdf/a4", P::Pdfa4},
      {"pdfa4e", P::Pdfa4e},   {"pdfa-4e", P::Pdfa4e},   {"pdfa_4e", P::Pdfa4e},   {"pdf/a-4e", P::Pdfa4e},
      {"pdf/a4e", P::Pdfa4e},
      {"pdfa4f", P::Pdfa4f},   {"pdfa-4f", P::Pdfa4f},   {"pdfa_4f", P::Pdfa4f},   {"pdf/a-4f", P::Pdfa4f},
      {"pdf/a4f", P::Pdfa4f},
      {"pdfx4", P::Pdfx4},     {"pdfx-4", P::Pdfx4},     {"pdfx_4", P::Pdfx4},     {"pdf/x-4", P::Pdfx4},
      {"pdf/x4", P::Pdfx4},
      {"pdfua1", P::Pdfua1},   {"pdfua-1", P::Pdfua1},   {"pdf/ua-1", P::Pdfua1},  {"pdfua", P::Pdfua1},
      {"pdf/ua", P::Pdfua1},   {"ua", P::Pdfua1},
      {"pdfua2", P::Pdfua2},   {"pdfua-2", P::Pdfua2},   {"pdf/ua-2", P::Pdfua2},
      {"pdfvt1", P::Pdfvt1},   {"pdfvt-1", P::Pdfvt1},   {"pdf/vt-1", P::Pdfvt1},  {"pdfvt", P::Pdfvt1},
      {"pdf/vt", P::Pdfvt1},   {"vt", P::Pdfvt1},
      {"wtpdf1r", P::Wtpdf1r}, {"wtpdf-1r", P::Wtpdf1r}, {"wtpdf_1r", P::Wtpdf1r}, {"wt1r", P::Wtpdf1r},
      {"wt-1r", P::Wtpdf1r},
      {"wtpdf1a", P::Wtpdf1a}, {"wtpdf-1a", P::Wtpdf1a}, {"wtpdf_1a", P::Wtpdf1a}, {"wt1a", P::Wtpdf1a},
      {"wt-1a", P::Wtpdf1a},
      {"tagged", P::Tagged},
  }};
  if (auto p = lookup(kProfiles, trim_fold(text))) return *p;
  return util::unexpected(
      "Invalid pdf_profile: " + std::string(text) +
      ". Expected one of: none, pdfa1a, pdfa1b, pdfa2a, pdfa2b, pdfa2u, pdfa3a, pdfa3b, pdfa3u, pdfa4, pdfa4e, "
      "pdfa4f, pdfx4, pdfua1, pdfua2, pdfvt1, wtpdf1r, wtpdf1a, tagged");
}

// The checks run in a fixed order: layer, kind, semantics, opacity, rotation, color. With several
// bad fields only the first is reported. The watermark is built in a local, so a failure never
// exposes a partly filled one, and optional fields that are absent keep what the factory set.
TextResult<engine::Watermark> parse_watermark_spec(const WatermarkSpecFields& spec) {
  auto layer = parse_watermark_layer(spec.layer);
  // The error is moved into a new result because the two result types hold different values and
  // only the error text carries over.
  if (!layer) return util::unexpected(std::move(layer.error()));
  auto made = parse_watermark_kind(spec.kind, spec.value);
  if (!made) return util::unexpected(std::move(made.error()));
  engine::Watermark w = std::move(*made);
  w.layer = *layer;
  if (spec.semantics) {
    auto semantics = parse_watermark_semantics(*spec.semantics);
    if (!semantics) return util::unexpected(std::move(semantics.error()));
    w.semantics = *semantics;
  }
  // A NaN would survive the clamp and reach the PDF as an invalid number.
  if (!std::isfinite(spec.opacity))
    return util::unexpected(std::string("WatermarkSpec opacity must be a finite number"));
  // Rotation has no range limit, so any finite angle passes unchanged.
  if (!std::isfinite(spec.rotation_deg))
    return util::unexpected(std::string("WatermarkSpec rotation_deg must be a finite number"));
  // A finite opacity out of range is adjusted, not refused: 1.5 becomes 1 and -0.2 becomes 0.
  w.opacity = std::clamp(spec.opacity, 0.0f, 1.0f);
  w.rotation_deg = spec.rotation_deg;
  if (spec.font_name) w.font_name = *spec.font_name;
  if (spec.font_size) w.font_size = pt_from_points(*spec.font_size);
  if (spec.color) {
    auto color = parse_watermark_color(*spec.color);
    // parse_watermark_color reports only that it failed, so the message is worded here, with the
    // text quoted to make invisible characters show.
    if (!color) return util::unexpected("Invalid watermark color: " + quote_text(*spec.color) + ". Expected '#RRGGBB'.");
    w.color = *color;
  }
  return w;
}

// Text that starts with exactly "data:" in lowercase is decoded in place; anything else is read as
// a file path. The bytes are returned without a check of their content.
TextResult<std::vector<std::uint8_t>> resolve_output_intent_icc(std::string_view source) {
  if (source.size() >= 5 && source.starts_with("data:")) {
    // The first comma ends the header, so later commas belong to the payload.
    const std::size_t comma = source.find(',');
    if (comma == std::string_view::npos)
      return util::unexpected(std::string("output_intent_icc data URI is missing payload"));
    const std::string_view header = source.substr(0, comma);
    const std::string_view payload = source.substr(comma + 1);
    // The marker may stand anywhere in the header. Without it the payload bytes are returned as
    // they stand, and an empty payload gives an empty vector.
    if (header.find("base64") != std::string_view::npos) {
      auto bytes = util::base64_decode(payload);
      if (!bytes)
        return util::unexpected(std::string(
            "failed to decode base64 output_intent_icc data URI: the payload is not canonical standard Base64"));
      return std::move(*bytes);
    }
    return std::vector<std::uint8_t>(payload.begin(), payload.end());
  }
  // A regular file of bounded size only: a device or FIFO would never end.
  assets::AssetResolution read = assets::resolve_file_source(source, source, "local_path");
  if (!read.success)
    return util::unexpected("failed to read output_intent_icc path " + std::string(source) + ": " +
                            read.message.value_or("unreadable"));
  // The explicit move is needed because a member of a local is not moved implicitly on return, and
  // the whole file content would be copied.
  return std::move(read.bytes);
}

}  // namespace qv::python
