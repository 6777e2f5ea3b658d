/*
 * Checks that PDF/A-1 output is kept free of transparency, at two levels. The first test runs
 * check_transparency alone on hand-built command lists and compares the whole refusal message
 * under several profiles. The second runs write_pdf and looks at its error or at the bytes it
 * produced. refusal turns the outcome of a check into a string, empty for acceptance, so one table
 * of expected strings covers both outcomes.
 */
#include "pdf/transparency.h"

#include <gtest/gtest.h>


#include "image/encode.h"
#include "pdf/document.h"
#include "util/base64.h"
#include "pdf_support.h"

namespace qv::pdf {
namespace {

using canvas::Command;
using testing::pt;
namespace cmd = canvas::cmd;

// The first pixel stays opaque whatever alpha is, so with 128 the transparency sits only in the
// second pixel and a check that stopped at the first would miss it.
std::string png_uri(std::uint8_t alpha) {
  auto png = image::encode_png(image::RgbaImage{2, 1, {10, 20, 30, 255, 40, 50, 60, alpha}});
  EXPECT_TRUE(png);
  return "data:image/png;base64," + util::base64_encode(png ? *png : std::vector<std::uint8_t>());
}

std::vector<canvas::Page> pages_of(std::vector<std::vector<Command>> lists) {
  std::vector<canvas::Page> pages;
  for (auto& l : lists) pages.push_back(canvas::Page{std::move(l)});
  return pages;
}

// An empty result means accepted. A refusal must also carry the InvalidInput kind, which is
// checked here so that callers need to compare only the text.
std::string refusal(PdfProfile profile, std::vector<std::vector<Command>> lists) {
  const Status st = check_transparency(pages_of(std::move(lists)), profile);
  if (st) return "";
  EXPECT_EQ(st.error().kind, util::IoErrorKind::InvalidInput);
  return st.error().message;
}

const std::string kTail = ". draw it opaque or use a profile that allows transparency (pdfa2b or later).";

TEST(Transparency, PdfA1RefusesWhatNeedsIt) {
  const cmd::DrawImage translucent{pt(0), pt(0), pt(10), pt(10), png_uri(128)};
  const cmd::DrawImage opaque{pt(0), pt(0), pt(10), pt(10), png_uri(255)};
  // The payload is valid base64 but not a PNG. The check lets an image it can't read pass, as the
  // last case below expects.
  const cmd::DrawImage missing{pt(0), pt(0), pt(10), pt(10), "data:image/png;base64,AAAA"};
  struct Case {
    std::vector<std::vector<Command>> pages;
    std::string what;  // empty: accepted
  };
  // Pages are numbered from 1 by their place in the list, so the empty first list puts the nested
  // forms on page 2. When both opacities are below 1 the message names the first one; stroke
  // opacity is named when the first is 1.
  const Case cases[] = {
      {{{cmd::SetOpacity{0.5f, 0.5f}}}, "opacity 0.5 on page 1"},
      {{{cmd::SetOpacity{1.0f, 0.25f}}}, "stroke opacity 0.25 on page 1"},
      {{{cmd::SetBlendMode{canvas::BlendMode::Multiply}}}, "blend mode Multiply on page 1"},
      {{{translucent}}, "an image with transparent pixels on page 1"},
      // Found inside forms, on the page that defines them.
      {{{}, {cmd::DefineForm{"f", pt(1), pt(1), {cmd::DefineIsolatedForm{"g", pt(1), pt(1), {cmd::SetOpacity{0.004f, 1}}}}}}},
       "opacity 0.004 on page 2"},
      // What draws the same without transparency passes.
      {{{cmd::SetOpacity{1.0f, 1.0f}, cmd::SetBlendMode{canvas::BlendMode::Normal}, opaque, missing,
         cmd::DefineIsolatedForm{"g", pt(1), pt(1), {cmd::DrawRect{pt(0), pt(0), pt(1), pt(1)}}}}},
       ""},
  };
  for (const Case& c : cases) {
    for (const PdfProfile p : {PdfProfile::Pdfa1a, PdfProfile::Pdfa1b}) {
      const std::string expected = c.what.empty() ? "" : std::string(profile_name(p)) + " forbids transparency; " +
                                                             c.what + kTail;
      EXPECT_EQ(refusal(p, c.pages), expected) << c.what;
    }
    // The same lists must pass under the other profiles, so a refusal depends on the profile and
    // not on the content alone.
    for (const PdfProfile p : {PdfProfile::None, PdfProfile::Pdfa2b, PdfProfile::Pdfa4, PdfProfile::Pdfua1,
                               PdfProfile::Pdfx4}) {
      EXPECT_EQ(refusal(p, c.pages), "") << profile_name(p) << " " << c.what;
    }
  }
  EXPECT_TRUE(forbids_transparency(PdfProfile::Pdfa1a));
  EXPECT_FALSE(forbids_transparency(PdfProfile::Pdfa2a));
}

TEST(Transparency, WriterRefusesBeforeAnyPageAndDropsGroups) {
  PdfOptions o;
  o.pdf_profile = PdfProfile::Pdfa1b;
  o.output_intent = OutputIntent{testing::minimal_icc_profile(3), "sRGB", std::nullopt, 3};
  canvas::Document doc = testing::document_of({{cmd::DrawRect{pt(0), pt(0), pt(5), pt(5)}}});
  // Page 1 is acceptable and only the added page 2 is not, yet the call returns an error and no
  // bytes at all.
  doc.pages.push_back(canvas::Page{{cmd::SetOpacity{0.5f, 0.5f}}});
  auto refused = write_pdf(doc, nullptr, o);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "pdfa1b forbids transparency; opacity 0.5 on page 2" + kTail);

  // An isolated form with opaque content is written without its group.
  const canvas::Document grouped = testing::document_of(
      {{cmd::DefineIsolatedForm{"g", pt(5), pt(5), {cmd::DrawRect{pt(0), pt(0), pt(5), pt(5)}}},
        cmd::DrawForm{pt(0), pt(0), pt(5), pt(5), "g"}}});
  for (const PdfProfile p : {PdfProfile::Pdfa1b, PdfProfile::Pdfa2b}) {
    o.pdf_profile = p;
    auto bytes = write_pdf(grouped, nullptr, o);
    ASSERT_TRUE(bytes) << bytes.error().message;
    const std::string pdf(bytes->begin(), bytes->end());
    // Compares two conditions: the group must be absent for pdfa1b and present for pdfa2b. The
    // second half proves that the searched text matches what the writer emits, without which the
    // first could pass by accident.
    EXPECT_EQ(pdf.find("/Group << /S /Transparency") == std::string::npos, p == PdfProfile::Pdfa1b)
        << profile_name(p);
  }
}

}  // namespace
}  // namespace qv::pdf
