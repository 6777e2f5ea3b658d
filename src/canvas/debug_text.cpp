/*
 * Renders canvas values, from a single length or float up to a whole document, as readable text
 * such as Size { width: ..., height: ... }. The debug_text functions wrap a Writer around a
 * string, and its put overloads pick the layout from the static type, calling one another for
 * nested values until they reach the append_ helpers that write numbers and quoted strings. The
 * Writer borrows the string and appends to it, so the text appears in exactly the order of the
 * calls. Variants are dispatched with std::visit, and lists of commands are walked apart from
 * other lists because a form holds a command list of its own.
 */
#include "canvas/debug_text.h"

#include <unicode/uchar.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <type_traits>
#include <vector>

namespace qv::canvas {
namespace {

// Indexed by the numeric value of BlendMode, so the order here must follow the enumeration. With
// the size fixed at 18, an entry left out at the end would be an empty view, and that mode would
// print as BlendMode(n) instead of a name.
constexpr std::array<std::string_view, 18> kBlendNames = {
    "Normal",    "Multiply",   "Screen",     "Overlay",   "Darken",     "Lighten",
    "ColorDodge", "ColorBurn", "HardLight",  "SoftLight", "Difference", "Exclusion",
    "Hue",       "Saturation", "Color",      "Luminosity", "PlusLighter", "PlusDarker",
};

void append_uint(std::string& out, std::uint64_t v) {
  // The largest 64-bit value has 20 decimal digits, so to_chars cannot run out of room and its
  // error code needs no check. No terminator is written; r.ptr marks the end.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_hex(std::string& out, std::uint32_t v) {
  // At most 8 hex digits are needed for 32 bits. They come out in lower case and without leading
  // zeros, so 0xA0 gives a0.
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  out.append(buf, r.ptr);
}

// Fraction digits of F / 2^32 (0 <= F < 2^32): the shortest prefix, at most
// ten digits, after which the rest is within half of 2^-32 (a whole 2^-32 at
// the first digit) of zero or of one unit of the last digit, which is then
// rounded. Returns true when the rounding carried into the integer part.
bool append_fraction_digits(std::string& out, std::uint64_t frac) {
  // Works on the magnitude only; the caller writes the sign. For frac = 2^31 the first step yields
  // digit 5 with remainder 0 and stops, giving "5". For frac = 3 the loop runs to the tenth digit,
  // gets 0000000006 with a large remainder, and rounds to 0000000007.
  constexpr std::uint64_t one = std::uint64_t{1} << 32;
  std::array<char, 10> digits{};
  std::size_t count = 0;
  std::uint64_t rem = frac;  // remainder, as a fraction of one unit of the last digit, times 2^32
  std::uint64_t unit = 1;    // 10^k
  for (std::size_t k = 1; k <= digits.size(); ++k) {
    // rem stays below 2^32, so the product fits easily in 64 bits. Its upper half is the next
    // decimal digit, 0 to 9, and its lower half is the new remainder.
    const std::uint64_t t = rem * 10;
    digits[count++] = static_cast<char>('0' + (t >> 32));
    rem = t & (one - 1);
    unit *= 10;
    // rest = rem / (2^32 * 10^k); margin 2^-33 (2^-32 for the first digit).
    // From the tenth digit on the margin exceeds a unit, so it always stops.
    const std::uint64_t near_zero = (k == 1) ? rem : 2 * rem;
    // Distance up to the next unit of the last digit, for the case where rounding up lands close
    // enough. Both distances are doubled after the first digit, which halves the accepted margin.
    const std::uint64_t near_unit = (k == 1) ? one - rem : 2 * (one - rem);
    if (near_zero <= unit || near_unit <= unit) break;
  }
  // A remainder of exactly one half rounds up, which is away from zero because frac belongs to a
  // magnitude.
  const bool round_up = rem >= one / 2;
  bool carry = round_up;
  // Adds one to the last digit and ripples through nines. For frac = 2^32 - 1 the first digit is 9
  // with a remainder near a full unit, so it turns into 0 and the carry survives the loop: the
  // digits read "0" and the caller must add 1 to the integer part.
  for (std::size_t i = count; carry && i > 0; --i) {
    if (digits[i - 1] == '9') {
      digits[i - 1] = '0';
    } else {
      ++digits[i - 1];
      carry = false;
    }
  }
  while (count > 1 && digits[count - 1] == '0') --count;
  // At least one digit remains after trimming zeros, so the caller can put a decimal point in
  // front without checking.
  out.append(digits.data(), count);
  return carry;
}

void append_pt(std::string& out, Pt p) {
  out += "Pt(";
  // Signed fixed point with 32 fraction bits: the upper half of the magnitude is whole points, the
  // lower half the fraction. Values that sit on the thousandth grid are printed with up to three
  // decimals, the rest with as many digits as append_fraction_digits needs.
  const std::int64_t raw = p.raw();
  const std::int64_t m = p.to_milli();
  // On the grid when raw is exactly the nearest raw value to m / 1000 pt
  // (saturated extremes are not).
  const __int128 t = __int128{m} * (__int128{1} << 32) + (m >= 0 ? 500 : -500);
  // Adding 500 with the sign of m and then dividing, which truncates toward zero, rounds to the
  // nearest raw value. For m = 100, t is 429496730100 and the quotient 429496730, so that raw
  // value prints as Pt(0.1) although it is not exactly a tenth. The product needs 128 bits, since
  // m * 2^32 leaves the 64-bit range once m reaches 2^31.
  if (t / 1000 == raw) {
    if (m < 0) out += '-';
    const std::uint64_t mag = m < 0 ? 0 - static_cast<std::uint64_t>(m) : static_cast<std::uint64_t>(m);
    append_uint(out, mag / 1000);
    out += '.';
    // Split into three fixed places so that leading zeros survive, then trailing zeros are cut
    // down to one digit. A magnitude of 1500 gives "1.5", 1005 gives "1.005" and 2000 gives "2.0".
    std::uint64_t frac = mag % 1000;
    char d[3] = {static_cast<char>('0' + frac / 100), static_cast<char>('0' + frac / 10 % 10),
                 static_cast<char>('0' + frac % 10)};
    std::size_t n = 3;
    while (n > 1 && d[n - 1] == '0') --n;
    out.append(d, n);
  } else {
    if (raw < 0) out += '-';
    // Negating in unsigned arithmetic is well defined even for the smallest 64-bit value, whose
    // magnitude does not fit in the signed type.
    const std::uint64_t mag =
        raw < 0 ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    // The fraction goes to a temporary string because its rounding can carry into the integer
    // part, which has to be written first.
    std::string frac;
    const bool carry = append_fraction_digits(frac, mag & 0xffffffffu);
    append_uint(out, (mag >> 32) + (carry ? 1 : 0));
    out += '.';
    out += frac;
  }
  out += ')';
}

void append_float(std::string& out, float f) {
  // Handled before to_chars so that the parsing below sees finite numbers only. The sign of a NaN
  // is dropped, while infinities keep theirs.
  if (std::isnan(f)) {
    out += "NaN";
    return;
  }
  if (std::isinf(f)) {
    out += f < 0 ? "-inf" : "inf";
    return;
  }
  char buf[64];
  // Without a precision, to_chars gives the shortest digits that read back as the same float. The
  // scientific form is used just as an intermediate: it is taken apart into sign, digits and
  // exponent, then laid out again below. 1234.5 arrives as 1.2345e+03 and becomes digits 12345
  // with exponent 3.
  auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  bool negative = false;
  // The sign is taken from the text rather than from a comparison with zero, so negative zero
  // keeps it and prints as -0.0.
  if (!sci.empty() && sci.front() == '-') {
    negative = true;
    sci.remove_prefix(1);
  }
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits += c;
  }
  int exp = 0;
  // from_chars accepts a minus sign but not a plus, so a plus has to be skipped; otherwise the
  // parse would fail and exp would stay 0.
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exp);
  if (negative) out += '-';
  const bool zero = digits == "0";
  // Positional layout covers exponents -4 to 15, so 0.0001 is written out while 0.00001 becomes
  // 1e-5 and 1e16 stays 1e16. The exponent is written without a plus sign or padding zeros.
  if (!zero && (exp >= 16 || exp < -4)) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    if (exp < 0) out += '-';
    append_uint(out, static_cast<std::uint64_t>(std::abs(exp)));
    return;
  }
  if (exp >= 0) {
    // The number of digits before the decimal point. 1234.5 has exponent 3, so four digits go
    // before the point. 100 has the single digit 1 and exponent 2, so two zeros are added, then
    // ".0" to keep it recognizable as a float.
    const std::size_t int_len = static_cast<std::size_t>(exp) + 1;
    if (digits.size() <= int_len) {
      out += digits;
      out.append(int_len - digits.size(), '0');
      out += ".0";
    } else {
      out.append(digits, 0, int_len);
      out += '.';
      out.append(digits, int_len);
    }
  } else {
    out += "0.";
    // Zeros between the point and the first significant digit: 0.05 is digit 5 with exponent -2,
    // so one zero is added.
    out.append(static_cast<std::size_t>(-exp - 1), '0');
    out += digits;
  }
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
// Returns the code point and its length, or nullopt for an invalid byte.
std::optional<std::pair<char32_t, std::size_t>> decode_utf8(std::string_view s, std::size_t i) {
  // The index must be less than s.size(), as the lead byte is read straight away. The cast to
  // unsigned keeps bytes above 0x7f from turning negative in the mask tests and shifts.
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c0 = b(i);
  std::size_t len;
  char32_t cp;
  char32_t min;
  if (c0 < 0x80) return std::pair{static_cast<char32_t>(c0), std::size_t{1}};
  if ((c0 & 0xe0) == 0xc0) {
    // min is the smallest code point that really needs this length; anything below it is an
    // overlong form. The bytes C0 80 decode to 0, which is less than 0x80, and are refused.
    len = 2, cp = c0 & 0x1f, min = 0x80;
  } else if ((c0 & 0xf0) == 0xe0) {
    len = 3, cp = c0 & 0x0f, min = 0x800;
  } else if ((c0 & 0xf8) == 0xf0) {
    len = 4, cp = c0 & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  // Must come before the loop, which reads up to len - 1 bytes past the lead byte. A sequence cut
  // off by the end of the string counts as invalid.
  if (i + len > s.size()) return std::nullopt;
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xc0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits. For E2 82 AC the value goes from 0x2 to 0x82 to
    // 0x20AC.
    cp = (cp << 6) | (b(i + k) & 0x3f);
  }
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return std::nullopt;
  return std::pair{cp, len};
}

bool needs_unicode_escape(char32_t cp, bool first) {
  const auto c = static_cast<UChar32>(cp);
  // Escapes characters that would be invisible or easily mistaken in the output. The categories
  // come from ICU's Unicode data, so a code point that is unassigned in one ICU release can print
  // differently with a newer one.
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SURROGATE:
      return true;
    case U_SPACE_SEPARATOR:
      return cp != U' ';
    default:
      break;
  }
  // A combining mark at the very start would attach itself to the opening quote, so there it is
  // escaped; later in the string it is copied as it is.
  return first && u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND);
}

void append_quoted(std::string& out, std::string_view s) {
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '\\': out += "\\\\"; ++i; continue;
      case '"': out += "\\\""; ++i; continue;
      case '\t': out += "\\t"; ++i; continue;
      case '\r': out += "\\r"; ++i; continue;
      case '\n': out += "\\n"; ++i; continue;
      case '\0': out += "\\0"; ++i; continue;
      default: break;
    }
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    const auto decoded = decode_utf8(s, i);
    if (!decoded) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
      // Skips just the one bad byte, so decoding resumes right after it. A stray lead byte does
      // not swallow valid text that follows, and each invalid byte stays visible as its own \x
      // escape.
      ++i;
      continue;
    }
    const auto [cp, len] = *decoded;
    if (needs_unicode_escape(cp, i == 0)) {
      out += "\\u{";
      append_hex(out, static_cast<std::uint32_t>(cp));
      out += '}';
    } else {
      out.append(s, i, len);
    }
    i += len;
  }
  out += '"';
}

// A named field of a record.
template <class V>
struct F {
  std::string_view name;
  // A reference, not a copy: an F is meant to be built as an argument and used within that same
  // call, while the record it points into is still alive.
  const V& value;
};
// Lets F{"width", s.width} work out V by itself, so calls need not spell out the type of the
// field.
template <class V>
F(std::string_view, const V&) -> F<V>;

// Overload resolution on put drives the whole formatter, so a new type becomes printable, also
// inside optionals and lists, once it has an overload. The overloads can be in any order, since
// member function bodies see the complete class.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  void put(Pt p) { append_pt(out_, p); }
  void put(float f) { append_float(out_, f); }
  // Pointers convert implicitly to bool, so a raw const char* would land here and print as true or
  // false rather than as text; pass a string type instead.
  void put(bool b) { out_ += b ? "true" : "false"; }
  // Goes through append_uint so that a byte prints as a number and not as a character.
  void put(std::uint8_t v) { append_uint(out_, v); }
  void put(std::uint16_t v) { append_uint(out_, v); }
  void put(std::uint32_t v) { append_uint(out_, v); }
  void put(const std::string& s) { append_quoted(out_, s); }
  void put(const util::TinyString& s) { append_quoted(out_, s.view()); }
  void put(BlendMode m) {
    // An empty name means the value lies outside the table; it then prints with its number, for
    // example BlendMode(200).
    const std::string_view name = blend_mode_name(m);
    if (!name.empty()) {
      out_ += name;
      return;
    }
    // A byte outside the enumeration, kept distinct per value.
    out_ += "BlendMode(";
    append_uint(out_, static_cast<std::uint8_t>(m));
    out_ += ')';
  }
  void put(Size s) { record("Size", F{"width", s.width}, F{"height", s.height}); }
  // Writes the three colour components only; ShadingStop adds the alpha as a separate field where
  // it matters.
  void put(Color c) { record("Color", F{"r", c.r}, F{"g", c.g}, F{"b", c.b}); }
  // A translucent stop shows its alpha; an opaque one reads as it always did.
  void put(const ShadingStop& s) {
    if (s.color.a < 1.0f) {
      record("ShadingStop", F{"offset", s.offset}, F{"color", s.color}, F{"alpha", s.color.a});
    } else {
      record("ShadingStop", F{"offset", s.offset}, F{"color", s.color});
    }
  }

  // Inline and heap optionals read alike.
  template <class O>
  void put_optional(const O& o) {
    if (!o) {
      out_ += "None";
      return;
    }
    out_ += "Some(";
    put(*o);
    out_ += ')';
  }
  template <class T>
  void put(const std::optional<T>& o) { put_optional(o); }
  template <class T>
  void put(const util::HeapOptional<T>& o) { put_optional(o); }
  template <class T>
  void put(util::PackedOptional<T> o) { put_optional(o); }

  template <class T>
  void put(const std::vector<T>& list) { put_list(list); }
  template <class T>
  void put(const util::ThinVector<T>& list) { put_list(list); }
  template <class List>
  void put_list(const List& list) {
    // Shared by both vector types. An empty list gives [], and the separator goes before each
    // element but the first, so there is no trailing comma.
    out_ += '[';
    bool first = true;
    for (const auto& x : list) {
      if (!first) out_ += ", ";
      first = false;
      put(x);
    }
    out_ += ']';
  }

  // Command lists are walked with a stack of their own, so forms nested to
  // any depth print without recursion.
  void put(const std::vector<Command>& list) {
    // This overload is not a template, so it wins over the generic vector one for Command
    // elements. Each frame remembers a list and the next position in it; the lists are borrowed
    // and must not change during the walk.
    struct Frame {
      const std::vector<Command>* list;
      std::size_t next;
    };
    std::vector<Frame> stack{{&list, 0}};
    out_ += '[';
    while (!stack.empty()) {
      // This reference dies when push_back below reallocates the stack, so top must not be used
      // after a push. The command reference c is unaffected, because it points into the list and
      // not into the stack.
      Frame& top = stack.back();
      // Reached for an empty list as well, which then prints as []. A form holding one SaveState
      // ends with "commands: [SaveState] }", the closing brace being supplied here because
      // open_form_fields leaves it out.
      if (top.next == top.list->size()) {
        stack.pop_back();
        out_ += ']';
        if (!stack.empty()) out_ += " }";  // closes the form that held the list
        continue;
      }
      if (top.next > 0) out_ += ", ";
      // The position moves on before an inner list is pushed, so that the walk continues with the
      // next command once that list is finished.
      const Command& c = (*top.list)[top.next++];
      // Not a pure test: for a form this call has already written the name and the leading fields.
      if (const auto* inner = open_form(c)) {
        out_ += '[';
        stack.push_back({inner, 0});
      } else {
        put(c);
      }
    }
  }

  void put(const std::pair<Pt, Pt>& p) {
    out_ += '(';
    put(p.first);
    out_ += ", ";
    put(p.second);
    out_ += ')';
  }

  void put(const shading::Axial& a) {
    record("Axial", F{"x0", a.x0}, F{"y0", a.y0}, F{"x1", a.x1}, F{"y1", a.y1},
           F{"stops", a.stops});
  }
  void put(const shading::Radial& r) {
    record("Radial", F{"x0", r.x0}, F{"y0", r.y0}, F{"r0", r.r0}, F{"x1", r.x1}, F{"y1", r.y1},
           F{"r1", r.r1}, F{"stops", r.stops});
  }
  void put(const Shading& s) {
    // Resolves to the overload for the active alternative, so an alternative added to the variant
    // needs a put of its own.
    std::visit([&](const auto& x) { put(x); }, s.v);
  }

  void put(const FilterDropShadowSpec& s) {
    record("FilterDropShadowSpec", F{"offset_x", s.offset_x}, F{"offset_y", s.offset_y},
           F{"blur_radius", s.blur_radius}, F{"color", s.color}, F{"opacity", s.opacity},
           F{"color_is_current_color", s.color_is_current_color});
  }
  void put(const PaintFilterSpec& f) {
    record("PaintFilterSpec", F{"saturate", f.saturate}, F{"brightness", f.brightness},
           F{"contrast", f.contrast}, F{"invert", f.invert}, F{"sepia", f.sepia},
           F{"hue_rotate", f.hue_rotate}, F{"opacity", f.opacity},
           F{"blur_radius", f.blur_radius}, F{"drop_shadows", f.drop_shadows});
  }

  void put(const background::Image& i) { record("Image", F{"source", i.source}); }
  void put(const background::LinearGradient& g) {
    record("LinearGradient", F{"angle_deg", g.angle_deg}, F{"stops", g.stops});
  }
  void put(const background::RadialGradient& g) {
    record("RadialGradient", F{"center_x_pct", g.center_x_pct},
           F{"center_y_pct", g.center_y_pct}, F{"stops", g.stops});
  }
  void put(const background::ConicGradient& g) {
    record("ConicGradient", F{"start_angle_deg", g.start_angle_deg},
           F{"center_x_pct", g.center_x_pct}, F{"center_y_pct", g.center_y_pct},
           F{"stops", g.stops});
  }
  void put(const BackgroundPaint& b) {
    std::visit([&](const auto& x) { put(x); }, b.v);
  }

  void put(const Command& c) {
    std::visit([&](const auto& x) { command(x); }, c.v);
  }
  void put(const Page& p) { record("Page", F{"commands", p.commands}); }
  void put(const Document& d) {
    record("Document", F{"page_size", d.page_size}, F{"pages", d.pages});
  }

 private:
  // The comma fold in the body runs left to right, so fields appear in the order of the arguments.
  // The shared first flag is what places the separators.
  template <class... V>
  void record(std::string_view name, const F<V>&... fields) {
    out_ += name;
    out_ += " { ";
    bool first = true;
    (field(first, fields), ...);
    out_ += " }";
  }

  template <class V>
  void field(bool& first, const F<V>& f) {
    if (!first) out_ += ", ";
    first = false;
    out_ += f.name;
    out_ += ": ";
    put(f.value);
  }

  // For commands whose values need no names: they are written by position, as in Translate(...,
  // ...), so swapping two arguments changes the meaning of the text without any other sign of it.
  template <class... V>
  void tuple(std::string_view name, const V&... values) {
    out_ += name;
    out_ += '(';
    bool first = true;
    ((first ? void() : void(out_ += ", "), first = false, put(values)), ...);
    out_ += ')';
  }

  void command(const cmd::SaveState&) { out_ += "SaveState"; }
  void command(const cmd::RestoreState&) { out_ += "RestoreState"; }
  void command(const cmd::Translate& c) { tuple("Translate", c.dx, c.dy); }
  void command(const cmd::Scale& c) { tuple("Scale", c.sx, c.sy); }
  void command(const cmd::Rotate& c) { tuple("Rotate", c.angle); }
  void command(const cmd::ConcatMatrix& c) {
    record("ConcatMatrix", F{"a", c.a}, F{"b", c.b}, F{"c", c.c}, F{"d", c.d}, F{"e", c.e},
           F{"f", c.f});
  }
  void command(const cmd::Meta& c) { record("Meta", F{"key", c.key}, F{"value", c.value}); }
  void command(const cmd::SetFillColor& c) { tuple("SetFillColor", c.color); }
  void command(const cmd::SetStrokeColor& c) { tuple("SetStrokeColor", c.color); }
  void command(const cmd::SetLineWidth& c) { tuple("SetLineWidth", c.width); }
  void command(const cmd::SetLineCap& c) { tuple("SetLineCap", c.cap); }
  void command(const cmd::SetLineJoin& c) { tuple("SetLineJoin", c.join); }
  void command(const cmd::SetMiterLimit& c) { tuple("SetMiterLimit", c.limit); }
  void command(const cmd::SetDash& c) {
    record("SetDash", F{"pattern", c.pattern}, F{"phase", c.phase});
  }
  void command(const cmd::SetOpacity& c) {
    record("SetOpacity", F{"fill", c.fill}, F{"stroke", c.stroke});
  }
  void command(const cmd::SetBlendMode& c) { record("SetBlendMode", F{"mode", c.mode}); }
  // The filter is held indirectly and must be set; it is dereferenced so that its contents are
  // printed.
  void command(const cmd::ApplyBackdropFilter& c) {
    record("ApplyBackdropFilter", F{"x", c.x}, F{"y", c.y}, F{"width", c.width},
           F{"height", c.height}, F{"radius", c.radius}, F{"filter", *c.filter});
  }
  void command(const cmd::SetFontName& c) { tuple("SetFontName", c.name); }
  void command(const cmd::SetFontSize& c) { tuple("SetFontSize", c.size); }
  void command(const cmd::ClipRect& c) {
    record("ClipRect", F{"x", c.x}, F{"y", c.y}, F{"width", c.width}, F{"height", c.height});
  }
  void command(const cmd::ClipPath& c) { record("ClipPath", F{"evenodd", c.evenodd}); }
  void command(const cmd::ShadingFill& c) { tuple("ShadingFill", *c.shading); }
  void command(const cmd::MoveTo& c) { record("MoveTo", F{"x", c.x}, F{"y", c.y}); }
  void command(const cmd::LineTo& c) { record("LineTo", F{"x", c.x}, F{"y", c.y}); }
  void command(const cmd::CurveTo& c) {
    record("CurveTo", F{"x1", c.x1}, F{"y1", c.y1}, F{"x2", c.x2}, F{"y2", c.y2}, F{"x", c.x},
           F{"y", c.y});
  }
  void command(const cmd::ClosePath&) { out_ += "ClosePath"; }
  void command(const cmd::Fill&) { out_ += "Fill"; }
  void command(const cmd::FillEvenOdd&) { out_ += "FillEvenOdd"; }
  void command(const cmd::Stroke&) { out_ += "Stroke"; }
  void command(const cmd::FillStroke&) { out_ += "FillStroke"; }
  void command(const cmd::FillStrokeEvenOdd&) { out_ += "FillStrokeEvenOdd"; }
  void command(const cmd::DrawString& c) {
    // The field is left out entirely when there is no replacement text. When present it is
    // dereferenced first, so it prints as a plain quoted string without Some(...).
    if (c.actual_text) {
      record("DrawString", F{"x", c.x}, F{"y", c.y}, F{"text", c.text}, F{"actual_text", *c.actual_text});
    } else {
      record("DrawString", F{"x", c.x}, F{"y", c.y}, F{"text", c.text});
    }
  }
  void command(const cmd::DrawStringTransformed& c) {
    record("DrawStringTransformed", F{"x", c.x}, F{"y", c.y}, F{"text", c.text},
           F{"m00", c.m00}, F{"m01", c.m01}, F{"m10", c.m10}, F{"m11", c.m11});
  }
  void command(const cmd::DrawGlyphRun& c) {
    record("DrawGlyphRun", F{"x", c.x}, F{"y", c.y}, F{"glyph_ids", c.glyph_ids},
           F{"advances", c.advances}, F{"m00", c.m00}, F{"m01", c.m01}, F{"m10", c.m10},
           F{"m11", c.m11});
  }
  void command(const cmd::DrawRect& c) {
    record("DrawRect", F{"x", c.x}, F{"y", c.y}, F{"width", c.width}, F{"height", c.height});
  }
  void command(const cmd::DrawImage& c) {
    record("DrawImage", F{"x", c.x}, F{"y", c.y}, F{"width", c.width}, F{"height", c.height},
           F{"resource_id", c.resource_id});
  }
  // For a form definition: writes its text up to the opening of its
  // command list and returns that list; nothing for any other command.
  template <class Form>
  const std::vector<Command>* open_form_fields(std::string_view name, const Form& c) {
    // Leaves the text unfinished on purpose: the list walk adds the brackets, the commands and the
    // final brace. The fields and their order must match those in the command overloads for the
    // two form types, or the same form would print differently inside a list and on its own.
    out_ += name;
    out_ += " { ";
    bool first = true;
    field(first, F{"resource_id", c.resource_id});
    field(first, F{"width", c.width});
    field(first, F{"height", c.height});
    out_ += ", commands: ";
    return &c.commands;
  }
  const std::vector<Command>* open_form(const Command& c) {
    // The returned pointer refers to the list inside c. A form with no commands still gives a
    // non-null pointer, so null means only that c is not a form, and in that case nothing has been
    // written.
    if (const auto* f = c.get_if<cmd::DefineForm>()) return open_form_fields("DefineForm", *f);
    if (const auto* f = c.get_if<cmd::DefineIsolatedForm>()) {
      return open_form_fields("DefineIsolatedForm", *f);
    }
    return nullptr;
  }

  // Used when a form is itself the value being printed, as with debug_text on one Command. Forms
  // within a list are caught by open_form first, and the commands field here goes to that same
  // list walk.
  void command(const cmd::DefineForm& c) {
    record("DefineForm", F{"resource_id", c.resource_id}, F{"width", c.width},
           F{"height", c.height}, F{"commands", c.commands});
  }
  void command(const cmd::DefineIsolatedForm& c) {
    record("DefineIsolatedForm", F{"resource_id", c.resource_id}, F{"width", c.width},
           F{"height", c.height}, F{"commands", c.commands});
  }
  void command(const cmd::DrawForm& c) {
    record("DrawForm", F{"x", c.x}, F{"y", c.y}, F{"width", c.width}, F{"height", c.height},
           F{"resource_id", c.resource_id});
  }
  void command(const cmd::DrawFilteredForm& c) {
    record("DrawFilteredForm", F{"x", c.x}, F{"y", c.y}, F{"width", c.width},
           F{"height", c.height}, F{"resource_id", c.resource_id}, F{"filter", *c.filter});
  }
  void command(const cmd::BeginTag& c) {
    // The language only where given, so that other tags read as they did.
    if (c.lang) {
      record("BeginTag", F{"role", c.role}, F{"mcid", c.mcid}, F{"alt", c.alt}, F{"scope", c.scope},
             F{"table_id", c.table_id}, F{"col_index", c.col_index}, F{"group_only", c.group_only},
             F{"lang", c.lang});
      return;
    }
    record("BeginTag", F{"role", c.role}, F{"mcid", c.mcid}, F{"alt", c.alt},
           F{"scope", c.scope}, F{"table_id", c.table_id}, F{"col_index", c.col_index},
           F{"group_only", c.group_only});
  }
  void command(const cmd::EndTag&) { out_ += "EndTag"; }
  void command(const cmd::BeginArtifact& c) {
    // The flag is written only when it is set, which keeps ordinary artifacts short.
    if (c.empty_text) {
      record("BeginArtifact", F{"subtype", c.subtype}, F{"empty_text", c.empty_text});
    } else {
      record("BeginArtifact", F{"subtype", c.subtype});
    }
  }
  void command(const cmd::BeginOptionalContent& c) {
    record("BeginOptionalContent", F{"name", c.name});
  }
  void command(const cmd::EndMarkedContent&) { out_ += "EndMarkedContent"; }

  // Borrowed from the caller, so the string must outlive the Writer.
  std::string& out_;
};

template <class T>
std::string text_of(const T& value) {
  std::string out;
  Writer(out).put(value);
  return out;
}

}  // namespace

std::string_view blend_mode_name(BlendMode m) {
  // A value past the end of the table gives an empty view, which Writer relies on to recognize
  // unnamed modes. The names are string literals, so a returned view stays valid for the life of
  // the program.
  const auto i = static_cast<std::size_t>(m);
  return i < kBlendNames.size() ? kBlendNames[i] : std::string_view();
}

std::string debug_text(Pt p) { return text_of(p); }
std::string debug_text(Size s) { return text_of(s); }
std::string debug_text(Color c) { return text_of(c); }
std::string debug_text(BlendMode m) { return text_of(m); }
std::string debug_text(const ShadingStop& s) { return text_of(s); }
std::string debug_text(const Shading& s) { return text_of(s); }
std::string debug_text(const FilterDropShadowSpec& s) { return text_of(s); }
std::string debug_text(const PaintFilterSpec& f) { return text_of(f); }
std::string debug_text(const BackgroundPaint& b) { return text_of(b); }
std::string debug_text(const Command& c) { return text_of(c); }
std::string debug_text(const Page& p) { return text_of(p); }
std::string debug_text(const Document& d) { return text_of(d); }

// Appends after whatever out already holds, without clearing it, which spares a temporary string
// when several pieces are joined.
void append_debug_text(std::string& out, const Command& c) { Writer(out).put(c); }
void append_debug_text(std::string& out, const Document& d) { Writer(out).put(d); }

std::string debug_float(float f) {
  std::string out;
  append_float(out, f);
  return out;
}

// The result includes the surrounding quotes, so empty text gives a pair of quotes and not an
// empty string.
std::string debug_quoted(std::string_view text) {
  std::string out;
  append_quoted(out, text);
  return out;
}

}  // namespace qv::canvas
