/*
 * Builds a document template ready for pagination: one A4 page template and n justified paragraphs
 * whose text depends only on their index, so every run gets the same story. The paragraphs share
 * one font registry, created on first use and kept until the process ends. With n = 0 the template
 * has its page but no flowables, and a caller can put in its own.
 */
#pragma once
// The justified text story of the layout benchmarks, shared with the trace
// benchmarks: DejaVu Serif 11 pt on 1.35, A4 with 36 pt margins, paragraphs
// of about 95 words.

#include <memory>
#include <string>
#include <vector>

#include "layout/paginate/paginator.h"
#include "layout/paragraph/paragraph.h"

namespace qv::layout::bench {

inline std::shared_ptr<const font::FontRegistry> serif() {
  static const std::shared_ptr<const font::FontRegistry> registry = [] {
    auto r = std::make_shared<font::FontRegistry>();
    (void)r->register_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", font::FontSourceKind::File);
    return std::shared_ptr<const font::FontRegistry>(r);
  }();
  return registry;
}

inline std::string words(std::size_t seed) {
  static const std::vector<std::string> pool = {
      "the",     "of",      "and",     "a",        "in",      "to",     "layout",  "paragraph", "justified",
      "river",   "stone",   "lantern", "meadow",   "harbour", "ember",  "orchard", "willow",    "compass",
      "saffron", "granite", "beneath", "northern", "copper",  "silent", "morning", "across",    "valley"};
  std::string out;
  for (std::size_t i = 0; i < 95; ++i) {
    if (i) out.push_back(' ');
    // For seed 1 and i = 2 the sum is 131 + 34 + 4 = 169, and 169 % 27 = 7 picks "paragraph". The
    // pool has 27 words, so seeds 27 apart give the same text.
    out += pool[(seed * 131 + i * 17 + i * i) % pool.size()];
  }
  return out;
}

inline DocTemplate story(std::size_t n) {
  style::TextStyle s;
  s.font_name = style::make_shared_string("DejaVu Serif");
  s.font_size = Pt::from_milli(11000);
  s.line_height = Pt::from_milli(14850);
  s.line_height_normal = false;
  DocTemplate t;
  t.page_templates = {PageTemplate{"main",
                                   {Frame{Pt::from_milli(36000), Pt::from_milli(36000), Pt::from_milli(523280),
                                          Pt::from_milli(769890)}},
                                   Pt::from_milli(595280), Pt::from_milli(841890), nullptr}};
  t.flowables.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto p = std::make_unique<Paragraph>(Paragraph(words(i)).with_style(s).with_font_registry(serif()).with_tag("P"));
    p->text_align = LineAlign::Justify;
    t.flowables.push_back(std::move(p));
  }
  return t;
}

}  // namespace qv::layout::bench
