/*
 * Turns text into widths and finds the places where a hyphen lets a line break. A text enters at
 * measure, which strips soft hyphens, asks the cache and cuts the text at TABs; measure_run then
 * takes a raw width from the font registry, or a fixed estimate, and adds letter and word spacing.
 * The cache is entered once to look up and once to store, so the measuring between them, including
 * measure calling itself for spaces and TAB pieces, runs outside its lock.
 */
#include "layout/paragraph/measure.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "layout/recorder.h"
#include "util/utf8.h"

namespace qv::layout {
namespace {

using canvas::Pt;

Pt max_zero(Pt p) { return p < Pt() ? Pt() : p; }

// The product is formed in 128 bits, so a large count cannot overflow the 64-bit thousandths.
Pt times(Pt p, std::size_t n) { return Pt::from_milli(__int128{p.to_milli()} * static_cast<__int128>(n)); }

}  // namespace

bool is_letter_or_digit(char32_t code) {
  // Setting bit 0x20 folds capitals onto small letters: 'A' (0x41) becomes 0x61. Digits are tested
  // before it, unfolded.
  if (code < 0x80) return (code >= U'0' && code <= U'9') || ((code | 0x20) >= U'a' && (code | 0x20) <= U'z');
  // 0xD7 and 0xF7 are the multiplication and division signs, which sit among the Latin-1 letters.
  if (code < 0xC0 || code == 0xD7 || code == 0xF7) return false;
  if (util::is_unicode_white_space(code)) return false;
  // General punctuation to miscellaneous symbols and arrows, CJK
  // punctuation, vertical and small forms, full-width ASCII punctuation,
  // specials.
  if (code >= 0x2000 && code <= 0x2BFF) return false;
  if (code >= 0x3000 && code <= 0x303F) return false;
  if (code >= 0xFE10 && code <= 0xFE6F) return false;
  if (code >= 0xFF00 && code <= 0xFF0F) return false;
  if (code >= 0xFFF0 && code <= 0xFFFF) return false;
  return true;
}

bool breaks_after_hyphen(std::string_view text, std::size_t pos, std::size_t length, char32_t code) {
  if (code != U'-' && code != 0x2010) return false;
  if (pos == 0 || pos + length >= text.size()) return false;
  // The byte before the hyphen may be the tail of a longer character, so the loop backs over
  // continuation bytes to its lead byte. In "é-a" the hyphen is at 2; `before` goes from 1 to 0.
  std::size_t before = pos - 1;
  while (before > 0 && (static_cast<unsigned char>(text[before]) & 0xC0) == 0x80) --before;
  if (!is_letter_or_digit(util::decode_utf8(text, before).code)) return false;
  const char32_t next = util::decode_utf8(text, pos + length).code;
  if (!is_letter_or_digit(next)) return false;
  // Only the hyphen-minus refuses a following digit: "A-4" stays whole with U+002D but may break
  // with U+2010.
  return code != U'-' || next < U'0' || next > U'9';
}

std::vector<std::size_t> hyphen_break_offsets(std::string_view word) {
  std::vector<std::size_t> out;
  for (std::size_t pos = 0; pos < word.size();) {
    const util::Utf8Char c = util::decode_utf8(word, pos);
    // The offset lies past the hyphen, so the hyphen stays with the head: "well-known" gives 5.
    if (breaks_after_hyphen(word, pos, c.length, c.code)) out.push_back(pos + c.length);
    pos += c.length;
  }
  return out;
}

std::string without_soft_hyphens(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0;;) {
    const std::size_t hit = text.find(kSoftHyphen, pos);
    if (hit == std::string_view::npos) {
      out.append(text.substr(pos));
      return out;
    }
    out.append(text.substr(pos, hit - pos));
    pos = hit + kSoftHyphen.size();
  }
}

std::optional<Pt> MeasureCache::find(std::string_view text) const {
  const std::size_t h = std::hash<std::string_view>{}(text);
  for (const Entry& e : entries_) {
    // The hash only rejects quickly; different texts can share one, so the bytes decide.
    if (e.hash == h && e.text == text) return e.width;
  }
  return std::nullopt;
}

void MeasureCache::insert(std::string_view text, Pt width) {
  const std::size_t h = std::hash<std::string_view>{}(text);
  const auto same =
      std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.hash == h && e.text == text; });
  // Removing the old entry keeps texts unique and frees its slot, so storing a known text again in
  // a full cache evicts no other.
  if (same != entries_.end()) entries_.erase(same);
  if (entries_.size() == kCapacity) entries_.erase(entries_.begin());
  entries_.push_back(Entry{std::string(text), width, h});
}

std::size_t count_scalar_values(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); ++n) pos += util::decode_utf8(text, pos).length;
  return n;
}

// For "ab c" with 1 pt letter and 2 pt word spacing, three gaps and one space add 5 pt. Negative
// spacing can outweigh the glyphs, hence the floor at 0.
Pt apply_text_spacing(Pt width, Pt letter_spacing, Pt word_spacing, std::string_view text) {
  Pt extra;
  if (letter_spacing != Pt()) {
    const std::size_t n = count_scalar_values(text);
    if (n >= 2) extra = times(letter_spacing, n - 1);
  }
  if (word_spacing != Pt() && !text.empty()) {
    const auto s = static_cast<std::size_t>(std::count(text.begin(), text.end(), ' '));
    if (s > 0) extra = extra.add(times(word_spacing, s));
  }
  return max_zero(width.add(extra));
}

Pt tab_width(const style::TextStyle& style, Pt space_width) {
  const style::TabSize& t = style.tab_size;
  Pt out;
  if (t.is_length()) {
    out = t.length.resolve(Pt(), style.font_size, style.root_font_size);
  } else {
    float spaces = 8.0f;
    if (t.tag == style::TabSize::kSpaces && std::isfinite(t.spaces)) spaces = std::max(t.spaces, 0.0f);
    out = Pt::from_f32(spaces * space_width.to_f32());
  }
  return max_zero(out);
}

std::optional<std::string> expand_tabs(const style::TabSize& tab_size, std::string_view text) {
  if (text.find('\t') == std::string_view::npos) return std::nullopt;
  if (tab_size.tag != style::TabSize::kSpaces) return std::nullopt;
  const float x = tab_size.spaces;
  if (!std::isfinite(x)) return std::nullopt;
  // The tolerance absorbs float noise: 4.00005 expands to 4 spaces, while 4.5 gives nothing. A
  // size of 0 removes the TABs.
  const float r = std::round(x);  // halves away from zero
  if (std::fabs(x - r) > 0.0001f || r < 0.0f || r > 64.0f) return std::nullopt;
  const std::string spaces(static_cast<std::size_t>(r), ' ');
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\t') {
      out += spaces;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void TextMeasurer::count(std::string_view outcome) const {
  const std::optional<LayoutRecorder> recorder = current_layout_recorder();
  if (!recorder) return;
  recorder->perf_log.perf_counts(counts_name, recorder->doc_id, {{outcome, 1}});
}

Pt TextMeasurer::measure_run(std::string_view text) const {
  const style::TextStyle& s = *style;
  Pt raw;
  if (registry != nullptr) {
    ResolvedRunFonts local;
    const ResolvedRunFonts* f = fonts;
    // `local` is declared outside this block because `f` points to it until the measuring is done.
    if (f == nullptr) {
      local = resolve_run_fonts(registry, s);
      f = &local;
    }
    if (needs_fallback_runs(*registry, *f, text)) {
      raw = registry->measure_with_fallback(f->chain, s.font_size, text);
    } else {
      raw = registry->measure_text(*f->fonts.primary, s.font_size, text);
    }
  } else {
    // A 12 pt font gives 7.2 pt per character, so five characters take 36 pt; very small fonts are
    // held at 1 pt per character.
    Pt per = Pt::from_f32(0.6f * s.font_size.to_f32());
    if (per <= Pt::from_milli(1000)) per = Pt::from_milli(1000);
    raw = times(per, count_scalar_values(text));
  }
  return apply_text_spacing(raw, s.letter_spacing, s.word_spacing, text);
}

Pt TextMeasurer::measure(std::string_view text) const {
  // The shortened text is measured afresh, so it is cached without its soft hyphens and shares the
  // entry of the plain word.
  if (text.find(kSoftHyphen) != std::string_view::npos) return measure(without_soft_hyphens(text));
  if (fonts != nullptr && fonts->space_width && text == " ") return *fonts->space_width;

  const bool cacheable = cache != nullptr && text.size() <= MeasureCache::kMaxTextBytes;
  if (cacheable) {
    const auto hit = cache->with([&](MeasureCache& c) -> std::optional<Pt> {
      std::optional<Pt> w = c.find(text);
      if (w) count("cache_hit");
      return w;
    });
    if (hit && *hit) return **hit;
  }

  Pt width;
  if (text.find('\t') != std::string_view::npos) {
    const Pt tab = tab_width(*style, measure(" "));
    Pt total;
    std::size_t start = 0;
    // A TAB is a fixed advance, not a jump to a stop. "a\t\tb" is the width of "a", two tabs and
    // the width of "b"; the empty piece between the TABs adds nothing.
    for (bool first = true;; first = false) {
      const std::size_t end = std::min(text.find('\t', start), text.size());
      if (!first) total = total.add(tab);
      if (end > start) total = total.add(measure(text.substr(start, end - start)));
      if (end == text.size()) break;
      start = end + 1;
    }
    width = max_zero(total);
  } else {
    width = measure_run(text);
  }

  if (cacheable) cache->with([&](MeasureCache& c) { c.insert(text, width); });
  // A miss is also counted when there is no cache or the text is too long for it, and once more
  // for TAB pieces that had to be measured.
  count("cache_miss");
  return width;
}

}  // namespace qv::layout
