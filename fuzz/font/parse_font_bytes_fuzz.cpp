// Font bytes from outside (bundle assets, fonts embedded in PDFs) go through
// parse_font_bytes and registration; whatever they hold must give a name or
// "invalid font data for ...", never a crash. Registered faces are also
// measured, shaped and asked for coverage, which reads their metrics, kern
// and cmap tables.
//
// Seed corpus: the fixture fonts the font tests generate
// (build/tests/cpp/font/fixtures/*.ttf, *.otf).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "font/font_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv::font;
  const std::vector<std::uint8_t> bytes(data, data + size);
  const auto name = parse_font_bytes(bytes, "fuzz.ttf");

  FontRegistry reg;
  const auto registered = reg.register_bytes(bytes, "fuzz.ttf", FontSourceKind::Bundle);
  if (registered.has_value() != name.has_value()) std::abort();
  if (!registered) {
    if (registered.error().message() != "invalid font data for fuzz.ttf") std::abort();
    return 0;
  }
  const qv::canvas::Pt ten = qv::canvas::Pt::from_milli(10000);
  // Latin-1 with kerning pairs, then text that takes the shaping path.
  reg.measure_text(*registered, ten, "AVATo Wa yes");
  reg.measure_text(*registered, ten, "\xD9\x84\xD8\xA7 \xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7 \xE4\xB8\xAD\tx");
  const std::vector<std::string> fallbacks = {"fuzz"};
  reg.split_fallback_runs(*registered, fallbacks, "a\xC3\xA9\xE4\xB8\xAD\xEF\x80\xA0");
  GlyphReport report;
  reg.glyph_report(*registered, fallbacks, "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", report);
  reg.resolution_record(*registered);
  return 0;
}
