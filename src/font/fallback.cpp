#include <algorithm>
#include <memory>

#include "font/detail/runtime.h"
#include "font/detail/utf8.h"
#include "font/font_registry.h"
#include "font/standard_fonts.h"

namespace qv::font {

using canvas::Pt;

namespace {

// The candidates of a call: the names as given, and the registered font
// each one means (nothing when unregistered).
struct Candidate {
  std::shared_ptr<const std::string> name;
  std::optional<std::size_t> index;
};

}  // namespace

bool FontRegistry::covers(std::size_t font_index, char32_t c) const {
  return font_index < runtime_.size() && runtime_[font_index]->loaded().coverage.covers(c);
}

std::optional<std::size_t> FontRegistry::stand_in_font(char32_t c) const {
  for (const StandIn& s : stand_in_order_) {
    if (covers(s.index, c)) return s.index;
  }
  return std::nullopt;
}

std::vector<FallbackRun> FontRegistry::split_fallback_runs(std::string_view primary,
                                                           std::span<const std::string> fallbacks,
                                                           std::string_view text) const {
  std::vector<FallbackRun> runs;
  if (text.empty()) return runs;
  std::vector<Candidate> candidates;
  candidates.reserve(fallbacks.size() + 1);
  candidates.push_back({std::make_shared<const std::string>(primary), index_of(primary)});
  for (const std::string& f : fallbacks) {
    candidates.push_back({std::make_shared<const std::string>(f), index_of(f)});
  }
  // A standard primary draws only what its WinAnsi strings carry; for any
  // other character no candidate has, the first registered font with a glyph
  // stands in, rather than a "?".
  const bool standard_primary = !candidates.front().index && standard_font(primary).has_value();
  std::vector<Candidate> stand_ins;
  // Coverage is precomputed per font, so each question is one binary search
  // and no face is parsed here.
  for (std::size_t pos = 0; pos < text.size();) {
    const detail::Utf8Char c = detail::decode_utf8(text, pos);
    const std::shared_ptr<const std::string>* chosen = nullptr;
    for (const Candidate& cand : candidates) {
      if (cand.index && covers(*cand.index, c.code)) {
        chosen = &cand.name;
        break;
      }
    }
    if (chosen == nullptr && standard_primary && !winansi_byte(c.code)) {
      if (const auto index = stand_in_font(c.code)) {
        auto known = std::find_if(stand_ins.begin(), stand_ins.end(),
                                  [&](const Candidate& s) { return s.index == index; });
        if (known == stand_ins.end()) {
          stand_ins.push_back({std::make_shared<const std::string>(fonts_[*index].name), index});
          known = stand_ins.end() - 1;
        }
        chosen = &known->name;
      }
    }
    if (chosen == nullptr) chosen = &candidates.front().name;
    if (runs.empty() || *runs.back().font != **chosen) runs.push_back({std::string(), *chosen});
    runs.back().text.append(text.substr(pos, c.length));
    pos += c.length;
  }
  return runs;
}

Pt FontRegistry::measure_with_fallback(std::string_view primary, std::span<const std::string> fallbacks,
                                       Pt size, std::string_view text) const {
  Pt total;
  for (const FallbackRun& run : split_fallback_runs(primary, fallbacks, text)) {
    total = total.add(measure_text(*run.font, size, run.text));
  }
  return total;
}

void FontRegistry::glyph_report(std::string_view primary, std::span<const std::string> fallbacks,
                                std::string_view text, GlyphReport& report) const {
  std::vector<std::pair<std::string, std::size_t>> kept;
  const auto keep = [&](std::string_view name) {
    if (const auto index = index_of(name)) kept.emplace_back(std::string(name), *index);
  };
  keep(primary);
  for (const std::string& f : fallbacks) keep(f);
  if (kept.empty()) return;
  for (std::size_t pos = 0; pos < text.size();) {
    const detail::Utf8Char c = detail::decode_utf8(text, pos);
    pos += c.length;
    if (c.code < 128) continue;
    bool covered = false;
    for (const auto& [name, index] : kept) {
      if (covers(index, c.code)) {
        covered = true;
        break;
      }
    }
    if (covered) continue;
    if (auto found = report.find(c.code); found != report.end()) {
      if (found->second.count != UINT64_MAX) ++found->second.count;
      continue;
    }
    GlyphReportEntry entry;
    entry.codepoint = c.code;
    entry.character = c.code;
    entry.count = 1;
    for (const auto& [name, index] : kept) entry.fonts_tried.push_back(name);
    report.emplace(c.code, std::move(entry));
  }
}

}  // namespace qv::font
