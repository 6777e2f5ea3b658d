/*
 * Writes strings as PDF text objects, from BT to ET. Simple fonts get a WinAnsi literal, composite
 * fonts a shaped run or a line of glyph ids. draw_string and draw_string_readonly share
 * append_text_ops and differ in the callbacks they pass: the first updates the writer's run cache,
 * glyph texts and loss counts, the second leaves the writer untouched and notes fonts and glyph
 * texts in StreamEffects. The read-only form returns false when the string needs the writer
 * itself.
 */
#include "pdf/text.h"

#include <optional>
#include <utility>

#include "diag/diag_log.h"
#include "pdf/detail/registry_lookup.h"
#include "pdf/detail/shaping.h"
#include "pdf/detail/text_util.h"
#include "pdf/detail/winansi.h"
#include "pdf/fonts.h"
#include "pdf/objects.h"
#include "util/utf8.h"

namespace qv::pdf {
namespace {

// Three digits are written even for small values, so that a digit following in the text is not
// read as part of the escape. 0xE9 gives \351.
void append_octal(std::string& out, unsigned v) {
  out.push_back('\\');
  out.push_back(static_cast<char>('0' + ((v >> 6) & 7)));
  out.push_back(static_cast<char>('0' + ((v >> 3) & 7)));
  out.push_back(static_cast<char>('0' + (v & 7)));
}

// Four digits make one two-byte glyph code: glyph 42 is written as 002A.
void append_hex4(std::string& out, std::uint16_t v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(v >> shift) & 0xF]);
}

// Loss reports of one WinAnsi draw; the font is the name as the stream set it.
// The characters printed as "?" are gathered per font and reported once
// (write_winansi_losses).
void log_winansi(PdfWriter& w, const std::string& font, std::string_view text, const WinAnsiLiteral& lit) {
  if (!w.debug_log || (lit.lossy == 0 && lit.fallbacks == 0)) return;
  const std::string f = std::string("\"").append(diag::json_escape(font)).append("\"");
  const std::string sample = std::string("\"").append(diag::json_escape(log_sample(text))).append("\"");
  if (lit.lossy != 0) {
    std::map<char32_t, std::uint64_t>& lost = w.winansi_losses[font];
    for (std::size_t i = 0; i < text.size();) {
      const char32_t c = detail::next_code_point(text, i);
      // This must pick out the same characters that encode_winansi_literal turns into "?", or the
      // report and the lossy count would disagree. U+2264 and U+2265 are left out because they are
      // counted as fallbacks.
      if (c >= 0x80 && (c < 0xA0 || c > 0xFF) && c != 0x2264 && c != 0x2265 && !detail::winansi_extra_byte(c)) {
        ++lost[c];
      }
    }
    w.debug_log.add_count("pdf.winansi.lossy", lit.lossy);
  }
  if (lit.fallbacks != 0) {
    const std::string n = std::to_string(lit.fallbacks);
    w.debug_log.write_line(R"({"type":"pdf.winansi.fallback","font":)" + f + R"(,"fallbacks":)" + n +
                           R"(,"sample":)" + sample + "}");
    w.debug_log.add_count("pdf.winansi.fallback", lit.fallbacks);
    w.debug_log.write_line(R"({"type":"jit.known_loss","code":"FONT_FALLBACK_USED","font":)" + f +
                           R"(,"fallbacks":)" + n + R"(,"sample":)" + sample + "}");
    w.debug_log.add_count("jit.known_loss.font_fallback_used", lit.fallbacks);
  }
}

// Glyph ids through the font's character map; unmapped characters as 0000.
// add_glyph(gid, text, guess) receives the text of each mapped glyph.
template <class AddGlyph>
std::string hex_line(const PdfWriter& w, const std::string& font_name, std::string_view text, AddGlyph add_glyph) {
  // The font is opened once for the whole string. If it cannot be opened, each character becomes
  // 0000; an empty text gives "<> Tj".
  const std::optional<detail::FontGlyphs> glyphs =
      text.empty() ? std::nullopt : detail::FontGlyphs::open(w.font_registry.get(), font_name);
  std::string line = "<";
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = detail::next_code_point(text, i);
    const std::uint16_t gid = glyphs ? glyphs->glyph_index(c) : 0;
    // Glyph 0 stands for a missing character, so no text is recorded for it, though its code is
    // still written.
    if (gid != 0) add_glyph(gid, text.substr(start, i - start), false);
    append_hex4(line, gid);
  }
  line += "> Tj\n";
  return line;
}

// "BT", the font and the position of a string whose line top is y.
void text_head(std::string& out, const PdfFontEntry& entry, const TextState& state, canvas::Pt x, canvas::Pt y,
               std::int64_t height_milli) {
  const std::int64_t size = state.current_font_size.to_milli();
  out += "BT\n/";
  out += entry.resource_name;
  out.push_back(' ');
  append_milli(out, size);
  out += " Tf\n";
  append_milli(out, x.to_milli());
  out.push_back(' ');
  // Each length was rounded to a thousandth; the differences are exact.
  const __int128 baseline = __int128{height_milli} - y.to_milli() - size;
  // Layout measures y downwards from the top and PDF upwards from the bottom. With height 800000,
  // y 100000 and size 12000, the baseline is at 688000 thousandths, or 688 pt. The 128-bit
  // subtraction cannot overflow.
  append_milli(out, canvas::Pt::from_milli(baseline).to_milli());
  out += " Td\n";
}

// Gives nothing when the font is not registered or no shaped run comes back; the caller then falls
// back to plain glyph ids.
std::optional<detail::ShapedRun> shape(const PdfWriter& w, const PdfFontEntry& entry, std::string_view text) {
  const font::RegisteredFont* font = detail::find_registered_font(w.font_registry.get(), entry.name);
  if (font == nullptr) return std::nullopt;
  return detail::encode_shaped_text(*w.font_registry, *font, text);
}

}  // namespace

void write_winansi_losses(PdfWriter& w) {
  if (!w.debug_log) return;
  for (const auto& [font, lost] : w.winansi_losses) {
    std::uint64_t replaced = 0;
    std::string characters;
    // Each lost character is listed once, in code point order, while replaced counts every
    // occurrence: one character lost twice and another once give replaced 3 and two characters.
    for (const auto& [c, count] : lost) {
      replaced += count;
      util::append_utf8(characters, c);
    }
    w.debug_log.write_line(R"({"type":"pdf.winansi.lossy","font":")" + diag::json_escape(font) +
                           R"(","replaced":)" + std::to_string(replaced) + R"(,"characters":")" +
                           diag::json_escape(characters) + "\"}");
  }
  // Cleared so that a second call does not report the same losses again.
  w.winansi_losses.clear();
}

// The less-or-equal and greater-or-equal signs are spelled with two ASCII characters and counted
// as fallbacks, because their meaning survives; only a "?" counts as lossy. The text "a≤b(" gives
// the body a<=b\( with one fallback.
WinAnsiLiteral encode_winansi_literal(std::string_view text) {
  WinAnsiLiteral r;
  r.body.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = detail::next_code_point(text, i);
    if (c == 0x2264 || c == 0x2265) {
      r.body += c == 0x2264 ? "<=" : ">=";
      ++r.fallbacks;
      continue;
    }
    // In these ranges the WinAnsi byte equals the code point. U+0080 to U+009F are left to the
    // lookup below, since WinAnsi uses those bytes for other characters.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      switch (c) {
        // A raw carriage return inside a literal would be read back as a line feed, and an
        // unescaped parenthesis or backslash could change where the string ends.
        case '\n': r.body += "\\n"; break;
        case '\r': r.body += "\\r"; break;
        case '(': r.body += "\\("; break;
        case ')': r.body += "\\)"; break;
        case '\\': r.body += "\\\\"; break;
        default:
          if (c >= 0x20 && c <= 0x7E) {
            r.body.push_back(static_cast<char>(c));
          } else {
            // Octal keeps control characters and bytes above 0x7E out of the body, which stays
            // plain ASCII.
            append_octal(r.body, static_cast<unsigned>(c));
          }
      }
      continue;
    }
    if (const auto byte = detail::winansi_extra_byte(c)) {
      append_octal(r.body, *byte);
    } else {
      r.body.push_back('?');
      ++r.lossy;
    }
  }
  return r;
}

// Cuts after 80 code points rather than bytes, so a UTF-8 sequence is not split. A text of exactly
// 80 is returned whole, without dots.
std::string log_sample(std::string_view text) {
  std::size_t i = 0;
  std::size_t count = 0;
  while (i < text.size() && count < 80) {
    detail::next_code_point(text, i);
    ++count;
  }
  if (i >= text.size()) return std::string(text);
  return std::string(text.substr(0, i)) + "...";
}

// The zero bytes keep the parts apart. Without them, size 12000 with text "5" and size 120005 with
// no text would share one key.
std::string text_run_cache_key(std::string_view font_key, canvas::Pt size, std::string_view text) {
  std::string key(font_key);
  key.push_back('\0');
  key += std::to_string(size.to_milli());
  key.push_back('\0');
  key.append(text);
  return key;
}

Status set_font_name(PdfWriter& writer, TextState& state, std::string_view name) {
  // Stored before the resource is ensured, so the state names the new font even if that step
  // fails.
  state.current_font = std::string(name);
  return ensure_font_resource(writer, state.current_font);
}

void set_font_size(TextState& state, canvas::Pt size) { state.current_font_size = size; }

namespace {

// The text operators of one string in a known font, after its "BT" head:
// a WinAnsi literal for simple fonts, else a shaped run (cached) or a hex
// line of glyph ids. The policies differ between writing in order and the
// read-only page rounds: `on_literal(lit)` may refuse (false), `keep_run`
// stores a freshly shaped run, `add_glyph` records glyph texts.
template <typename OnLiteral, typename KeepRun, typename AddGlyph>
bool append_text_ops(const PdfWriter& w, const PdfFontEntry& entry, std::string_view key, const TextState& state,
                     std::string& out, canvas::Pt x, canvas::Pt y, std::string_view text, std::int64_t height_milli,
                     OnLiteral on_literal, KeepRun keep_run, AddGlyph add_glyph) {
  text_head(out, entry, state, x, y, height_milli);
  if (entry.kind != PdfFontKind::Composite) {
    const WinAnsiLiteral lit = encode_winansi_literal(text);
    // The head is already in out by now, so after a refusal the caller must drop what was
    // appended.
    if (!on_literal(lit)) return false;
    out.push_back('(');
    out += lit.body;
    out += ") Tj\n";
  } else if (w.options.shape_text) {
    std::string cache_key = text_run_cache_key(key, state.current_font_size, text);
    // A hit does not call add_glyph: the pass that shaped and kept the run has already done so for
    // its glyphs.
    if (const auto cached = w.text_run_cache.find(cache_key); cached != w.text_run_cache.end()) {
      out += cached->second;
    } else if (auto run = shape(w, entry, text)) {
      for (const auto& [gid, t] : run->run_glyphs) add_glyph(gid, t, false);
      for (const auto& [gid, t] : run->run_guesses) add_glyph(gid, t, true);
      out += run->op;
      keep_run(std::move(cache_key), std::move(run->op));
    } else {
      // Not cached, so the glyph ids are looked up again at each draw.
      out += hex_line(w, state.current_font, text, add_glyph);
    }
  } else {
    out += hex_line(w, state.current_font, text, add_glyph);
  }
  out += "ET\n";
  return true;
}

}  // namespace

Status draw_string(PdfWriter& w, const TextState& state, std::string& out, canvas::Pt x, canvas::Pt y,
                   std::string_view text, std::int64_t height_milli) {
  // Fonts are keyed by the normalised form of the resolved name, so different requests that
  // resolve alike share one entry.
  const std::string resolved = canonical_font_name(w.font_registry.get(), state.current_font);
  const std::string key = normalize_font_key(resolved);
  auto it = w.fonts.find(key);
  if (it == w.fonts.end()) {
    if (Status st = ensure_font_resource(w, state.current_font); !st) return st;
    it = w.fonts.find(key);
    // If the font still has no entry, the string is left out and the call succeeds.
    if (it == w.fonts.end()) return util::Ok{};
  } else {
    // A font registered by an earlier document still counts for this one.
    w.document_fonts[w.document_index].insert(resolved);
  }
  // Taken only after the font is ensured, so that it refers to the entry that now exists.
  PdfFontEntry& entry = it->second;
  append_text_ops(
      w, entry, key, state, out, x, y, text, height_milli,
      [&](const WinAnsiLiteral& lit) {
        log_winansi(w, state.current_font, text, lit);
        return true;
      },
      [&](std::string cache_key, std::string op) { w.text_run_cache.emplace(std::move(cache_key), std::move(op)); },
      [&entry](std::uint16_t gid, std::string_view t, bool guess) {
        detail::add_glyph_text(entry.glyph_text, entry.glyph_text_guessed, gid, t, guess);
      });
  return util::Ok{};
}

// The resolved name is noted, as draw_string does, and only when the font is already in the
// writer; otherwise the effects stay unchanged.
bool font_resource_known(const PdfWriter& w, std::string_view requested, StreamEffects& effects) {
  const std::string resolved = canonical_font_name(w.font_registry.get(), requested);
  if (!w.fonts.contains(normalize_font_key(resolved))) return false;
  effects.note_document_font(resolved);
  return true;
}

bool draw_string_readonly(const PdfWriter& w, const TextState& state, std::string& out, canvas::Pt x, canvas::Pt y,
                          std::string_view text, std::int64_t height_milli, StreamEffects& effects) {
  const std::string resolved = canonical_font_name(w.font_registry.get(), state.current_font);
  const std::string key = normalize_font_key(resolved);
  const auto it = w.fonts.find(key);
  if (it == w.fonts.end()) return false;
  // Noted before the operators are built, so the effects may name this font even when the call
  // goes on to return false.
  effects.note_document_font(resolved);
  const PdfFontEntry& entry = it->second;
  return append_text_ops(
      w, entry, key, state, out, x, y, text, height_milli,
      // A loss report is a log line, which must come in page order.
      [&](const WinAnsiLiteral& lit) { return !(w.debug_log && (lit.lossy != 0 || lit.fallbacks != 0)); },
      [](std::string, std::string) {},
      // Only glyphs whose text the writer would still change are kept.
      [&](std::uint16_t gid, std::string_view t, bool guess) {
        // Compared with the writer's texts, not with those already gathered in effects, so the
        // same glyph may be noted more than once.
        if (!detail::glyph_text_would_change(entry.glyph_text, entry.glyph_text_guessed, gid, t, guess)) return;
        effects.glyph_texts.push_back({key, gid, std::string(t), guess});
      });
}

}  // namespace qv::pdf
