// Byte-driven command lists through the whole writer: no crash, no undefined
// behaviour, and every page stream balanced.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "canvas/command.h"
#include "pdf/document.h"

namespace {

using qv::canvas::Command;
using qv::canvas::Pt;
namespace cmd = qv::canvas::cmd;

// Turns the input into typed values, front to back. byte() gives 0 once the input is used up, so
// the other readers need no length checks and a command cut off midway is completed with zeros.
// Only a pointer is kept, so the input must outlive the reader.
class Reader {
 public:
  Reader(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}
  bool done() const { return i_ >= n_; }
  std::uint8_t byte() { return i_ < n_ ? d_[i_++] : 0; }
  // Reads four bytes, high byte first; the 32-bit cast then restores the sign, so FF FF FF FE
  // gives -2.
  std::int64_t milli() {
    std::int64_t v = 0;
    for (int k = 0; k < 4; ++k) v = (v << 8) | byte();
    return static_cast<std::int32_t>(v);
  }
  // One selector value in eight moves the 32-bit number into the upper half of the raw value,
  // which reaches magnitudes near the 64-bit limits.
  Pt pt() { return (byte() & 7) == 0 ? Pt::from_raw(static_cast<std::int64_t>(milli()) << 32) : Pt::from_milli(milli()); }
  // Bits are taken as they come, so NaN, infinities and denormals occur. memcpy reinterprets them
  // without breaking the aliasing rules.
  float f() {
    std::uint32_t bits = 0;
    for (int k = 0; k < 4; ++k) bits = (bits << 8) | byte();
    float x;
    std::memcpy(&x, &bits, 4);
    return x;
  }
  std::string text() {
    std::string s;
    const int len = byte() % 12;
    for (int k = 0; k < len; ++k) s.push_back(static_cast<char>(byte()));
    return s;
  }

 private:
  const std::uint8_t* d_;
  std::size_t n_;
  std::size_t i_ = 0;
};

// A list ends at 0xFF, after 400 commands or when the input runs out. Form bodies recurse on the
// same reader, so the parent list resumes at the byte after the body. Braced initialisers evaluate
// left to right, which fixes the bytes each member receives.
std::vector<Command> commands(Reader& r, int depth) {
  std::vector<Command> out;
  while (!r.done() && out.size() < 400) {
    const std::uint8_t op = r.byte();
    // This test has to precede the modulo: 255 % 24 is 15, which would open another form instead.
    // At depth 0 the same byte ends a page.
    if (op == 0xFF) break;  // ends a form body
    switch (op % 24) {
      case 0: out.push_back(cmd::SaveState{}); break;
      case 1: out.push_back(cmd::RestoreState{}); break;
      case 2: out.push_back(cmd::Translate{r.pt(), r.pt()}); break;
      case 3: out.push_back(cmd::Rotate{r.f()}); break;
      case 4: out.push_back(cmd::ConcatMatrix{r.f(), r.f(), r.f(), r.f(), r.pt(), r.pt()}); break;
      case 5: out.push_back(cmd::SetFillColor{{r.f(), r.f(), r.f()}}); break;
      case 6: out.push_back(cmd::SetDash{{r.pt(), r.pt()}, r.pt()}); break;
      case 7: out.push_back(cmd::SetFontName{r.text()}); break;
      case 8: out.push_back(cmd::SetFontSize{r.pt()}); break;
      case 9: out.push_back(cmd::ClipRect{r.pt(), r.pt(), r.pt(), r.pt()}); break;
      case 10: out.push_back(cmd::MoveTo{r.pt(), r.pt()}); break;
      case 11: out.push_back(cmd::CurveTo{r.pt(), r.pt(), r.pt(), r.pt(), r.pt(), r.pt()}); break;
      case 12: out.push_back(cmd::DrawString{r.pt(), r.pt(), r.text()}); break;
      case 13: out.push_back(cmd::DrawRect{r.pt(), r.pt(), r.pt(), r.pt()}); break;
      case 14: out.push_back(cmd::DrawImage{r.pt(), r.pt(), r.pt(), r.pt(), r.text()}); break;
      case 15:
        // Bounds the recursion: bodies nest down to depth 80, where this opcode adds nothing and
        // reads no operands.
        if (depth < 80) out.push_back(cmd::DefineForm{r.text(), r.pt(), r.pt(), commands(r, depth + 1)});
        break;
      case 16: out.push_back(cmd::DrawForm{r.pt(), r.pt(), r.pt(), r.pt(), r.text()}); break;
      case 17: {
        cmd::BeginTag t;
        t.role = r.text();
        if (r.byte() & 1) t.mcid = r.byte();
        t.group_only = (r.byte() & 1) != 0;
        out.push_back(std::move(t));
        break;
      }
      case 18: out.push_back(cmd::EndTag{}); break;
      case 19: out.push_back(cmd::BeginArtifact{r.text()}); break;
      case 20: out.push_back(cmd::BeginOptionalContent{r.text()}); break;
      case 21: out.push_back(cmd::EndMarkedContent{}); break;
      case 22: out.push_back(cmd::SetOpacity{r.f(), r.f()}); break;
      default: out.push_back(cmd::Scale{r.f(), r.f()}); break;
    }
  }
  return out;
}

// The smallest ICC header an output intent is accepted with.
std::vector<std::uint8_t> minimal_rgb_icc() {
  std::vector<std::uint8_t> icc(132, 0);
  // The profile size is a big-endian field in bytes 0 to 3. 132 is the 128-byte header plus a
  // four-byte tag count, which stays zero.
  icc[3] = 132;
  for (int i = 0; i < 4; ++i) {
    icc[12 + i] = static_cast<std::uint8_t>("mntr"[i]);
    icc[16 + i] = static_cast<std::uint8_t>("RGB "[i]);
    icc[20 + i] = static_cast<std::uint8_t>("XYZ "[i]);
    icc[36 + i] = static_cast<std::uint8_t>("acsp"[i]);
  }
  icc[8] = 2;
  icc[9] = 0x10;
  return icc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader r(data, size);
  qv::pdf::PdfOptions options;
  options.pdf_profile = static_cast<qv::pdf::PdfProfile>(r.byte() % qv::pdf::kProfileCount);
  options.output_intent = qv::pdf::OutputIntent{minimal_rgb_icc(), "id", std::nullopt, 3};
  options.color_space = static_cast<qv::pdf::OutputColorSpace>(r.byte() & 1);
  options.document_title = r.text();
  qv::canvas::Document doc;
  doc.page_size = {r.pt(), r.pt()};
  while (!r.done() && doc.pages.size() < 8) doc.pages.push_back({commands(r, 0)});
  auto pdf = qv::pdf::write_pdf(doc, nullptr, options);
  if (pdf) {
    const std::string s(pdf->begin(), pdf->end());
    // The length test comes before the last comparison because size() - 5 would wrap on a shorter
    // string. A document the writer refuses is not a failure.
    if (s.rfind("%PDF-", 0) != 0 || s.size() < 5 || s.compare(s.size() - 5, 5, "%%EOF") != 0) std::abort();
  }
  return 0;
}
