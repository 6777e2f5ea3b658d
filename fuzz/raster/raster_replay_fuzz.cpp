// Decodes the input into a small document of draw commands (every one of
// the 45 kinds, with raw floats including NaN and infinities, extreme
// lengths, nested and cyclic forms) and rasterises it.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "canvas/command.h"
#include "font/font_registry.h"
#include "raster/raster.h"

namespace {

using namespace qv::canvas;

// Cursor over the input that never reads past its end: u8() yields 0 from there on, and the other
// readers are built on it. The span does not own the bytes, so they must outlive the reader.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}
  bool done() const { return pos_ >= data_.size(); }
  std::uint8_t u8() { return done() ? 0 : data_[pos_++]; }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | u8();
    return v;
  }
  // The selector takes a byte of its own. Values below 200 give a multiple of 4 from -512 to 508,
  // so a following 0xFF becomes -4; callers divide the result down to the scale they need.
  float f32() {
    // Mostly small values, sometimes raw bits (NaN, infinities, huge).
    const std::uint8_t kind = u8();
    if (kind < 200) return static_cast<float>(static_cast<std::int8_t>(u8())) * 4.0f;
    const std::uint32_t bits = u32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  // Selectors below 220 give a signed 16-bit count of 50-milli steps, from -1638400 to 1638350
  // milli. The others fill the whole 64-bit raw value from eight bytes.
  Pt pt() {
    const std::uint8_t kind = u8();
    if (kind < 220) return Pt::from_milli(static_cast<__int128>(static_cast<std::int16_t>(u8() << 8 | u8())) * 50);
    std::int64_t raw = 0;
    for (int i = 0; i < 8; ++i) raw = (raw << 8) | u8();
    return Pt::from_raw(raw);
  }
  // After the division the common values span -8 to 7.9375, so components fall outside 0 to 1 as
  // well as inside it.
  Color color() { return {f32() / 64.0f, f32() / 64.0f, f32() / 64.0f}; }
  // With just four names, a to d, draws often hit a defined form, definitions replace each other,
  // and a body can draw its own name, which makes the cycles.
  std::string id() { return std::string(1, static_cast<char>('a' + u8() % 4)); }
  std::string text() {
    std::string s;
    const int n = u8() % 12;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(u8()));
    return s;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

// Each mask bit switches on one field, and a clear bit leaves the default and reads nothing. A
// mask of 33 (1 + 32) sets saturate and blur_radius alone.
PaintFilterSpec filter(Reader& r) {
  PaintFilterSpec f;
  const std::uint8_t mask = r.u8();
  if (mask & 1) f.saturate = r.f32() / 32;
  if (mask & 2) f.brightness = r.f32() / 32;
  if (mask & 4) f.invert = r.f32() / 256;
  if (mask & 8) f.hue_rotate = r.f32() / 16;
  if (mask & 16) f.opacity = r.f32() / 256;
  if (mask & 32) f.blur_radius = r.pt();
  if (mask & 64) f.drop_shadows.push_back({r.pt(), r.pt(), r.pt(), r.color(), r.f32() / 256, false});
  if (mask & 128) f.sepia = r.f32() / 256;
  return f;
}

// Declared ahead because command() and commands() call each other for form bodies.
std::vector<Command> commands(Reader& r, int depth, std::size_t budget);

// One byte picks the kind. As 256 is 5 * 45 + 31, kinds 0 to 30 have six byte values each and the
// rest five. Adding a kind changes the modulo and so what existing inputs decode to.
Command command(Reader& r, int depth) {
  switch (r.u8() % 45) {
    case 0: return cmd::SaveState{};
    case 1: return cmd::RestoreState{};
    case 2: return cmd::Translate{r.pt(), r.pt()};
    case 3: return cmd::Scale{r.f32() / 32, r.f32() / 32};
    case 4: return cmd::Rotate{r.f32() / 32};
    case 5: return cmd::ConcatMatrix{r.f32() / 32, r.f32() / 32, r.f32() / 32, r.f32() / 32, r.pt(), r.pt()};
    case 6: return cmd::Meta{"k", "v"};
    case 7: return cmd::SetFillColor{r.color()};
    case 8: return cmd::SetStrokeColor{r.color()};
    case 9: return cmd::SetLineWidth{r.pt()};
    // The byte is passed on unreduced, so values beyond the usual three cap styles occur too.
    case 10: return cmd::SetLineCap{r.u8()};
    case 11: return cmd::SetLineJoin{r.u8()};
    case 12: return cmd::SetMiterLimit{r.pt()};
    case 13: {
      std::vector<Pt> pattern;
      const int n = r.u8() % 5;
      for (int i = 0; i < n; ++i) pattern.push_back(r.pt());
      return cmd::SetDash{pattern, r.pt()};
    }
    case 14: return cmd::SetOpacity{r.f32() / 256, r.f32() / 256};
    case 15: return cmd::SetBlendMode{static_cast<BlendMode>(r.u8() % 19)};
    case 16: return cmd::ApplyBackdropFilter{r.pt(), r.pt(), r.pt(), r.pt(), r.pt(), filter(r)};
    // "Face" is the name registry() gives its font, so odd bytes select a name known there, while
    // even bytes try arbitrary text.
    case 17: return cmd::SetFontName{r.u8() % 2 ? "Face" : r.text()};
    case 18: return cmd::SetFontSize{r.pt()};
    case 19: return cmd::ClipRect{r.pt(), r.pt(), r.pt(), r.pt()};
    case 20: return cmd::ClipPath{(r.u8() & 1) != 0};
    case 21: {
      std::vector<ShadingStop> stops;
      // Zero to three stops, unsorted, with common offsets from -2 to just under 2, so empty and
      // out-of-order gradients are covered.
      const int n = r.u8() % 4;
      for (int i = 0; i < n; ++i) stops.push_back({r.f32() / 256, r.color()});
      if (r.u8() & 1) return cmd::ShadingFill{shading::Axial{r.f32(), r.f32(), r.f32(), r.f32(), stops}};
      return cmd::ShadingFill{shading::Radial{r.f32(), r.f32(), r.f32(), r.f32(), r.f32(), r.f32(), stops}};
    }
    case 22: return cmd::MoveTo{r.pt(), r.pt()};
    case 23: return cmd::LineTo{r.pt(), r.pt()};
    case 24: return cmd::CurveTo{r.pt(), r.pt(), r.pt(), r.pt(), r.pt(), r.pt()};
    case 25: return cmd::ClosePath{};
    case 26: return cmd::Fill{};
    case 27: return cmd::FillEvenOdd{};
    case 28: return cmd::Stroke{};
    case 29: return cmd::FillStroke{};
    case 30: return cmd::FillStrokeEvenOdd{};
    case 31: return cmd::DrawString{r.pt(), r.pt(), r.text()};
    case 32: return cmd::DrawStringTransformed{r.pt(), r.pt(), r.text(), r.f32() / 32, r.f32() / 32, r.f32() / 32, r.f32() / 32};
    case 33: {
      cmd::DrawGlyphRun run{r.pt(), r.pt(), {}, {}, r.f32() / 32, r.f32() / 32, r.f32() / 32, r.f32() / 32};
      const int n = r.u8() % 6;
      for (int i = 0; i < n; ++i) run.glyph_ids.push_back(static_cast<std::uint16_t>(r.u32()));
      // This count is drawn separately from the glyph count, so a run can hold five glyphs and no
      // advances, or advances and no glyphs.
      const int a = r.u8() % 4;
      for (int i = 0; i < a; ++i) run.advances.push_back({r.pt(), r.pt()});
      return run;
    }
    case 34: return cmd::DrawRect{r.pt(), r.pt(), r.pt(), r.pt()};
    case 35: {
      // Besides a PNG data URL, the choices are a data URL holding plain text, a device that never
      // reaches end of file, and a payload with characters outside the base64 alphabet.
      static const char* const ids[] = {
          "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFElEQVR4nGP4z8DwHwyBNIM/AwMAPuMF+wIX4Q0AAAAASUVORK5CYII=",
          "data:,abc", "/dev/zero", "data:image/png;base64,@@"};
      return cmd::DrawImage{r.pt(), r.pt(), r.pt(), r.pt(), ids[r.u8() % 4]};
    }
    case 36:
    case 37: {
      std::string id = r.id();
      const Pt w = r.pt(), h = r.pt();
      // Bodies hold at most eight commands and nest down to depth 3; a form defined there is still
      // emitted, but empty. The byte choosing plain or isolated is read after the body.
      std::vector<Command> body = depth < 3 ? commands(r, depth + 1, 8) : std::vector<Command>{};
      if (r.u8() & 1) return cmd::DefineForm{id, w, h, body};
      return cmd::DefineIsolatedForm{id, w, h, body};
    }
    case 38: return cmd::DrawForm{r.pt(), r.pt(), r.pt(), r.pt(), r.id()};
    case 39: return cmd::DrawFilteredForm{r.pt(), r.pt(), r.pt(), r.pt(), r.id(), filter(r)};
    case 40: return cmd::BeginTag{"P", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false};
    case 41: return cmd::EndTag{};
    case 42: return cmd::BeginArtifact{};
    case 43: return cmd::BeginOptionalContent{"oc"};
    default: return cmd::EndMarkedContent{};
  }
}

// The leading byte asks for a length and the budget caps it: 200 with a budget of 64 gives 64.
// Input is checked before each command, so the last one may be completed with zeros.
std::vector<Command> commands(Reader& r, int depth, std::size_t budget) {
  std::vector<Command> out;
  const std::size_t n = std::min<std::size_t>(r.u8(), budget);
  for (std::size_t i = 0; i < n && !r.done(); ++i) out.push_back(command(r, depth));
  return out;
}

// The static is built on the first call and shared by later inputs, so the font file is read once
// per process. If it can't be opened, the byte vector is empty and the run goes on.
const qv::font::FontRegistry& registry() {
  static const auto fonts = [] {
    auto r = std::make_unique<qv::font::FontRegistry>();
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    (void)r->register_bytes(std::move(bytes), "Face", qv::font::FontSourceKind::Bytes);
    return r;
  }();
  return *fonts;
}

}  // namespace

// The order of reads is the input format: page size, dpi, page count, page commands, then one flag
// byte. Moving or inserting a read changes the meaning of the bytes after it in saved inputs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader r(std::span<const std::uint8_t>(data, size));
  Document doc;
  // Each side runs from 1000 to 200000 milli in steps of 1000, so the page is never empty or
  // negative.
  doc.page_size = {Pt::from_milli(1000 + (r.u8() % 200) * 1000), Pt::from_milli(1000 + (r.u8() % 200) * 1000)};
  // Gives 18 to 77 dpi, which together with the page limits bounds the size of the raster.
  const std::uint32_t dpi = 18 + r.u8() % 60;
  const int pages = 1 + r.u8() % 2;
  for (int p = 0; p < pages; ++p) doc.pages.push_back({commands(r, 0, 64)});
  (void)qv::raster::rasterize_document_png_pages(doc, &registry(), dpi, (r.u8() & 1) != 0);
  return 0;
}
