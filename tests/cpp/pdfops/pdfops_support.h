/*
 * Draws numbered text pages, passes them with a font registry and a fixed set of options to the
 * project's PDF writer, and returns the file as a string of bytes. The font and the colour profile
 * are read from fixed system paths, so both must be installed.
 */
#pragma once
// Our own PDFs as fixtures of the inspection tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "canvas/command.h"
#include "font/font_registry.h"
#include "pdf/document.h"
#include "raw_pdf.h"

namespace qv::pdfops::testing {

using namespace qv::testing;

inline std::shared_ptr<const font::FontRegistry> dejavu() {
  auto r = std::make_shared<font::FontRegistry>();
  r->register_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", font::FontSourceKind::File);
  return r;
}

// The sRGB profile of icc-profiles-free (a test dependency).
inline std::vector<std::uint8_t> srgb_icc() {
  const std::string s = read_all("/usr/share/color/icc/sRGB.icc");
  return {s.begin(), s.end()};
}

// Numbers the pages from 1, so two pages read "Hello 1" and "Hello 2" and a test can tell them
// apart.
inline canvas::Document text_pages(int pages, const std::string& word = "Hello") {
  canvas::Document d;
  d.page_size = canvas::Size{canvas::Pt::from_f32(300), canvas::Pt::from_f32(300)};
  for (int i = 0; i < pages; ++i) {
    canvas::Page p;
    p.commands.push_back(canvas::cmd::SetFontName{"DejaVu Sans"});
    // Tagged as a paragraph: the writer leaves text outside any tag untagged.
    p.commands.push_back(canvas::cmd::BeginTag{.role = "P", .mcid = 0u});
    p.commands.push_back(canvas::cmd::DrawString{canvas::Pt::from_f32(20), canvas::Pt::from_f32(40),
                                                 word + " " + std::to_string(i + 1)});
    p.commands.push_back(canvas::cmd::EndTag{});
    d.pages.push_back(std::move(p));
  }
  return d;
}

// Sets the output intent, language and title whatever the profile is, so one fixture serves them
// all. A writer error is recorded as a test failure and gives an empty string, which callers may
// check before going on.
inline std::string our_pdf(pdf::PdfProfile profile, int pages = 1) {
  pdf::PdfOptions o;
  o.pdf_profile = profile;
  o.output_intent = pdf::OutputIntent{srgb_icc(), "sRGB IEC61966-2.1", std::nullopt, 3};
  o.document_lang = "en";
  o.document_title = "Fixture";
  auto bytes = pdf::write_pdf(text_pages(pages), dejavu(), o);
  if (!bytes) ADD_FAILURE() << bytes.error().message;
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

}  // namespace qv::pdfops::testing
