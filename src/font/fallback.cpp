#include <algorithm>
#include <memory>

#include "font/detail/runtime.h"
#include "font/detail/utf8.h"
#include "font/font_registry.h"
#include "font/standard_fonts.h"

namespace qv::font {

using canvas::Pt;

// An index past the end of runtime_ answers false, so callers need no range check of their own.
bool FontRegistry::covers(std::size_t font_index, char32_t c) const {
  return font_index < runtime_.size() && runtime_[font_index]->loaded().coverage.covers(c);
}

// The first face in stand_in_order_ that has the character settles the family. Style comes second:
// if the bold sibling lacks the character, the regular face is returned, since a glyph in the
// wrong weight beats none.
std::optional<std::size_t> FontRegistry::stand_in_font(char32_t c, std::uint16_t weight, bool italic) const {
  for (const StandIn& s : stand_in_order_) {
    if (!covers(s.index, c)) continue;
    // The face of the same family in the asked weight and slant, when it
    // has the character too.
    const FaceStyle& st = face_styles_[s.index];
    if (!st.family_key.empty() && (st.weight != weight || st.italic != italic)) {
      if (const auto styled = match_family_face(st.family_key, weight, italic); styled && covers(*styled, c)) {
        return styled;
      }
    }
    return s.index;
  }
  return std::nullopt;
}

// Keeps names and faces parallel, with the primary at index 0; the other methods rely on front()
// existing. A null primary becomes Helvetica, and null fallbacks are dropped, so an index into the
// chain may differ from the one in the caller's list.
FontChain FontRegistry::make_chain(std::shared_ptr<const std::string> primary,
                                   std::span<const std::shared_ptr<const std::string>> fallbacks,
                                   std::uint16_t weight, bool italic) const {
  FontChain chain;
  chain.weight = weight;
  chain.italic = italic;
  chain.names.reserve(fallbacks.size() + 1);
  chain.faces.reserve(fallbacks.size() + 1);
  if (!primary) primary = std::make_shared<const std::string>("Helvetica");
  chain.names.push_back(std::move(primary));
  for (const auto& f : fallbacks) {
    if (f) chain.names.push_back(f);
  }
  for (const auto& name : chain.names) chain.faces.push_back(index_of(*name));
  const std::optional<std::size_t> first = chain.faces.front();
  // Set only when the primary is not registered: a registered face under a standard name is judged
  // by its own coverage instead.
  chain.standard_primary = !first && standard_font(*chain.names.front()).has_value();
  chain.registered_fallbacks = std::any_of(chain.faces.begin() + 1, chain.faces.end(), [](const auto& f) { return f.has_value(); });
  if (first) {
    chain.primary_has_ascii = true;
    for (char32_t c = 0x20; c < 0x7F && chain.primary_has_ascii; ++c) chain.primary_has_ascii = covers(*first, c);
  }
  return chain;
}

// Must agree with choose_font, because a true answer skips the per-character choice. With neither
// a registered candidate nor a standard primary it is true for any text, as choose_font would
// return the primary each time. An unregistered primary with registered fallbacks gives false at
// once, which only costs the slower path.
bool FontRegistry::primary_draws_all(const FontChain& chain, std::string_view text) const {
  const std::optional<std::size_t> primary = chain.faces.front();
  // Registered fallbacks come before what a standard primary's strings carry.
  if (!primary && (chain.registered_fallbacks || !chain.standard_primary)) return !chain.registered_fallbacks;
  for (std::size_t pos = 0; pos < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[pos]);
    // Printable ASCII is one byte per character in UTF-8, so these bytes can be passed over
    // without decoding.
    if (b >= 0x20 && b < 0x7F && (chain.standard_primary || chain.primary_has_ascii)) {
      ++pos;
      continue;
    }
    const detail::Utf8Char c = detail::decode_utf8(text, pos);
    pos += c.length;
    if (primary ? !covers(*primary, c.code) : !winansi_byte(c.code).has_value()) return false;
  }
  return true;
}

// The result points into chain.names or shared_names_, not to a copy, so the chain has to outlive
// it.
const std::shared_ptr<const std::string>* FontRegistry::choose_font(const FontChain& chain, char32_t c) const {
  for (std::size_t i = 0; i < chain.faces.size(); ++i) {
    if (chain.faces[i] && covers(*chain.faces[i], c)) return &chain.names[i];
  }
  if (chain.standard_primary && winansi_byte(c)) return &chain.names.front();
  // A primary that names no font at all keeps what no candidate has: there
  // is no face whose style a stand-in would follow.
  if (!chain.faces.front() && !chain.standard_primary) return &chain.names.front();
  if (const auto index = stand_in_font(c, chain.weight, chain.italic)) return &shared_names_[*index];
  return &chain.names.front();
}

// Expects out to be empty: a span already there with the same font would be lengthened by the
// first character. If only the euro sign in "a€b" needs a fallback, the spans are (0,1), (1,3) and
// (4,1), as offsets and lengths count bytes.
void FontRegistry::split_runs(const FontChain& chain, std::string_view text, std::vector<FallbackSpan>& out) const {
  // Coverage is precomputed per font, so each question is one binary search
  // and no face is parsed here. Runs are compared by the face's name text,
  // so a stand-in that is also a candidate joins the candidate's run.
  for (std::size_t pos = 0; pos < text.size();) {
    const detail::Utf8Char c = detail::decode_utf8(text, pos);
    const std::shared_ptr<const std::string>* chosen = choose_font(chain, c.code);
    if (!out.empty() && (out.back().font == chosen || **out.back().font == **chosen)) {
      out.back().length += c.length;
    } else {
      out.push_back({pos, c.length, chosen});
    }
    pos += c.length;
  }
}

std::vector<FallbackRun> FontRegistry::split_fallback_runs(std::string_view primary,
                                                           std::span<const std::string> fallbacks,
                                                           std::string_view text) const {
  std::vector<FallbackRun> runs;
  if (text.empty()) return runs;
  std::vector<std::shared_ptr<const std::string>> names;
  names.reserve(fallbacks.size());
  for (const std::string& f : fallbacks) names.push_back(std::make_shared<const std::string>(f));
  const FontChain chain = make_chain(std::make_shared<const std::string>(primary), names);
  std::vector<FallbackSpan> spans;
  split_runs(chain, text, spans);
  runs.reserve(spans.size());
  // Copies the shared pointer to the name, since the span's pointer may lead into the local chain,
  // which ends with this call.
  for (const FallbackSpan& s : spans) runs.push_back({std::string(text.substr(s.offset, s.length)), *s.font});
  return runs;
}

Pt FontRegistry::measure_with_fallback(const FontChain& chain, Pt size, std::string_view text) const {
  if (primary_draws_all(chain, text)) return measure_text(*chain.names.front(), size, text);
  // Measured run by run as they are found: nothing is collected.
  Pt total;
  std::size_t start = 0;
  const std::shared_ptr<const std::string>* current = nullptr;
  for (std::size_t pos = 0; pos < text.size();) {
    const detail::Utf8Char c = detail::decode_utf8(text, pos);
    const std::shared_ptr<const std::string>* chosen = choose_font(chain, c.code);
    // Different pointers may hold equal names, so the text decides; the run then continues, as it
    // does in split_runs.
    if (current != nullptr && current != chosen && **current != **chosen) {
      total = total.add(measure_text(**current, size, text.substr(start, pos - start)));
      start = pos;
    }
    if (current == nullptr || **current != **chosen) current = chosen;
    pos += c.length;
  }
  // The last run has no following character to close it. For empty text current is still null and
  // nothing is added.
  if (current != nullptr) total = total.add(measure_text(**current, size, text.substr(start)));
  return total;
}

Pt FontRegistry::measure_with_fallback(std::string_view primary, std::span<const std::string> fallbacks,
                                       Pt size, std::string_view text) const {
  Pt total;
  for (const FallbackRun& run : split_fallback_runs(primary, fallbacks, text)) {
    total = total.add(measure_text(*run.font, size, run.text));
  }
  return total;
}

// Adds to whatever the report already holds, so several texts can share one. With no registered
// fonts it records nothing.
void FontRegistry::glyph_report(const FontChain& chain, std::string_view text, GlyphReport& report) const {
  if (fonts_.empty()) return;
  for (std::size_t pos = 0; pos < text.size();) {
    const detail::Utf8Char c = detail::decode_utf8(text, pos);
    pos += c.length;
    // ASCII is never reported, even if no face has it.
    if (c.code < 128) continue;
    // As choose_font decides: a character some face draws, a candidate or a
    // stand-in, is on the page and no entry of the report.
    bool covered = chain.standard_primary && winansi_byte(c.code).has_value();
    for (std::size_t i = 0; i < chain.faces.size() && !covered; ++i) {
      covered = chain.faces[i] && covers(*chain.faces[i], c.code);
    }
    if (!covered && (chain.faces.front() || chain.standard_primary)) {
      covered = stand_in_font(c.code, chain.weight, chain.italic).has_value();
    }
    if (covered) continue;
    if (auto found = report.find(c.code); found != report.end()) {
      // The count stops at its maximum instead of wrapping to 0. A repeated character keeps the
      // fonts_tried of its first entry, even when a later chain differs.
      if (found->second.count != UINT64_MAX) ++found->second.count;
      continue;
    }
    GlyphReportEntry entry;
    entry.codepoint = c.code;
    entry.character = c.code;
    entry.count = 1;
    for (std::size_t i = 0; i < chain.faces.size(); ++i) {
      // Only registered candidates are listed; a standard primary or an unknown name is left out.
      if (chain.faces[i]) entry.fonts_tried.push_back(*chain.names[i]);
    }
    report.emplace(c.code, std::move(entry));
  }
}

void FontRegistry::glyph_report(std::string_view primary, std::span<const std::string> fallbacks,
                                std::string_view text, GlyphReport& report) const {
  std::vector<std::shared_ptr<const std::string>> names;
  names.reserve(fallbacks.size());
  for (const std::string& f : fallbacks) names.push_back(std::make_shared<const std::string>(f));
  glyph_report(make_chain(std::make_shared<const std::string>(primary), names), text, report);
}

}  // namespace qv::font
