/*
 * Checks the rules that a chosen PDF profile puts on the writer's options. Two tests feed output
 * intents to check_output_intent and compare the exact message and error kind, one for the order
 * of the checks and one for the ICC header. The last test is a truth table of the profile
 * predicates and of the PDF version that results from them. An empty expected error means that the
 * input must be accepted.
 */
#include "pdf/options.h"

#include <gtest/gtest.h>

#include "pdf_support.h"

namespace qv::pdf {
namespace {

// Valid for every profile that needs an intent: the CMYK data space agrees with the count of 4.
// Tests copy it and spoil only the fields they are about.
OutputIntent good_intent() { return OutputIntent{testing::minimal_icc_profile(4), "FOGRA39", std::nullopt, 4}; }

// The order is missing intent, component count, empty ICC profile, then identifier. A count of 2
// also contradicts the CMYK profile, yet the count message must win.
TEST(CheckOutputIntent, FirstFailureInOrder) {
  struct Case {
    PdfProfile profile;
    std::optional<OutputIntent> intent;
    std::string error;  // empty: accepted
  };
  OutputIntent two = good_intent();
  two.n_components = 2;
  OutputIntent zero = good_intent();
  zero.n_components = 0;
  OutputIntent five = good_intent();
  five.n_components = 5;
  // Both fields are empty so that the message shows which one is looked at first.
  OutputIntent empty_both = good_intent();
  empty_both.icc_profile.clear();
  empty_both.identifier.clear();
  OutputIntent blanks = good_intent();
  blanks.identifier = " \t\xE3\x80\x80 ";  // ideographic space counts as white space
  // Blanks around a real name do not make the identifier empty.
  OutputIntent padded = good_intent();
  padded.identifier = "  FOGRA39 ";
  const Case cases[] = {
      {PdfProfile::Pdfa2b, std::nullopt, "pdfa2b requires an output intent"},
      {PdfProfile::Pdfvt1, two, "pdfvt1 output intent n_components must be one of 1, 3, or 4 (got 2)"},
      {PdfProfile::Pdfvt1, zero, "pdfvt1 output intent n_components must be one of 1, 3, or 4 (got 0)"},
      {PdfProfile::Pdfa1a, five, "pdfa1a output intent n_components must be one of 1, 3, or 4 (got 5)"},
      {PdfProfile::Pdfx4, empty_both, "pdfx4 output intent ICC profile cannot be empty"},
      {PdfProfile::Pdfa4f, blanks, "pdfa4f output intent identifier cannot be empty"},
      {PdfProfile::Pdfa3u, padded, ""},
      {PdfProfile::Pdfa2b, good_intent(), ""},
      // Profiles without the requirement accept anything.
      {PdfProfile::None, std::nullopt, ""},
      {PdfProfile::Pdfua1, std::nullopt, ""},
      {PdfProfile::Pdfua2, two, ""},
      {PdfProfile::Wtpdf1a, empty_both, ""},
      {PdfProfile::Tagged, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    PdfOptions o;
    o.pdf_profile = c.profile;
    o.output_intent = c.intent;
    const auto st = o.check_output_intent();
    if (c.error.empty()) {
      EXPECT_TRUE(st) << profile_name(c.profile);
    } else {
      // An assertion, since the error is read next; it ends the whole test, so later cases do not
      // run.
      ASSERT_FALSE(st) << profile_name(c.profile);
      EXPECT_EQ(st.error().message, c.error);
      EXPECT_EQ(st.error().kind, util::IoErrorKind::InvalidInput);
    }
  }
}

TEST(CheckOutputIntent, IccHeaderIsChecked) {
  // Takes the profile by value and returns the patched copy, leaving the caller's bytes as they
  // were. It overwrites in place without growing, so the patch must fit inside the profile.
  // Patches holding NULs need a string_view with an explicit length.
  const auto with = [](std::vector<std::uint8_t> icc, std::size_t at, std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) icc[at + i] = static_cast<std::uint8_t>(bytes[i]);
    return icc;
  };
  const std::vector<std::uint8_t> cmyk = testing::minimal_icc_profile(4);
  std::vector<std::uint8_t> longer = cmyk;
  longer.resize(400, 0);  // bytes after the declared size are tolerated
  // The big-endian tag count sits right after the 128-byte header. Three entries of 12 bytes make
  // the table end at 132 + 36 = 168.
  std::vector<std::uint8_t> three_tags = with(cmyk, 128, std::string_view("\0\0\0\3", 4));
  // The buffer holds the full table, so the case that declares 0xA0 = 160 bytes fails on the
  // declared size alone and not on missing data.
  three_tags.resize(132 + 36, 0);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> icc;
    unsigned n;
    std::string defect;  // empty: accepted
  };
  // Each rejected row breaks one rule. A bare header of 128 bytes is too short because the 4-byte
  // tag count must follow it. Size bytes 0, 0, 1, 0 declare 256, more than the 132 present. A
  // colour space that is not printable text is reported in hex.
  const Case cases[] = {
      {"minimal CMYK", cmyk, 4, ""},
      {"minimal grey", testing::minimal_icc_profile(1), 1, ""},
      {"minimal RGB", testing::minimal_icc_profile(3), 3, ""},
      {"trailing bytes", longer, 4, ""},
      {"garbage", {1, 2, 3}, 4, "the 3 bytes are too short for an ICC header"},
      {"header only", std::vector<std::uint8_t>(cmyk.begin(), cmyk.begin() + 128), 4,
       "the 128 bytes are too short for an ICC header"},
      {"size past the end", with(cmyk, 0, std::string_view("\0\0\1\0", 4)), 4,
       "the declared size of 256 bytes exceeds the 132 bytes given"},
      {"tag table past the size", with(three_tags, 0, std::string_view("\0\0\0\xA0", 4)), 4,
       "the declared size of 160 bytes does not hold its tag table"},
      {"no signature", with(cmyk, 36, "ascp"), 4, "the 'acsp' signature is missing"},
      {"RGB data for four components", testing::minimal_icc_profile(3), 4,
       "the data colour space 'RGB ' does not have 4 components"},
      {"unknown data space", with(cmyk, 16, std::string_view("\xFF\0\0\1", 4)), 4,
       "the data colour space 0xFF000001 does not have 4 components"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The defect is checked twice: bare from the function itself, then through the options, where
    // the profile name and a fixed prefix go in front.
    EXPECT_EQ(icc_profile_defect(c.icc, c.n).value_or(""), c.defect);
    PdfOptions o;
    o.pdf_profile = PdfProfile::Pdfx4;
    o.output_intent = OutputIntent{c.icc, "FOGRA39", std::nullopt, static_cast<std::uint8_t>(c.n)};
    const auto st = o.check_output_intent();
    if (c.defect.empty()) {
      EXPECT_TRUE(st);
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().message, "pdfx4 output intent ICC profile is invalid: " + c.defect);
      EXPECT_EQ(st.error().kind, util::IoErrorKind::InvalidInput);
    }
  }
}

TEST(Profiles, NamesAndSets) {
  // name, forces 2.0, requires OI, embedded fonts, tagged, pdf2 ns, boxes, vt
  struct Row {
    PdfProfile p;
    std::string_view name;
    bool f20, oi, emb, tag, ns, boxes, vt;
  };
  // Some patterns to keep when adding a row: a profile that requires an output intent also
  // requires embedded fonts, but not the reverse (pdfua1), and the PDF 2.0 structure namespace
  // goes with profiles that are both tagged and forced to 2.0. The pdfa4 family is forced to 2.0
  // but not tagged, so it has no namespace.
  const Row rows[] = {
      {PdfProfile::None, "none", 0, 0, 0, 0, 0, 0, 0},      {PdfProfile::Pdfa1a, "pdfa1a", 0, 1, 1, 1, 0, 0, 0},
      {PdfProfile::Pdfa1b, "pdfa1b", 0, 1, 1, 0, 0, 0, 0},  {PdfProfile::Pdfa2a, "pdfa2a", 0, 1, 1, 1, 0, 0, 0},
      {PdfProfile::Pdfa2b, "pdfa2b", 0, 1, 1, 0, 0, 0, 0},  {PdfProfile::Pdfa2u, "pdfa2u", 0, 1, 1, 0, 0, 0, 0},
      {PdfProfile::Pdfa3a, "pdfa3a", 0, 1, 1, 1, 0, 0, 0},  {PdfProfile::Pdfa3b, "pdfa3b", 0, 1, 1, 0, 0, 0, 0},
      {PdfProfile::Pdfa3u, "pdfa3u", 0, 1, 1, 0, 0, 0, 0},  {PdfProfile::Pdfa4, "pdfa4", 1, 1, 1, 0, 0, 0, 0},
      {PdfProfile::Pdfa4e, "pdfa4e", 1, 1, 1, 0, 0, 0, 0},  {PdfProfile::Pdfa4f, "pdfa4f", 1, 1, 1, 0, 0, 0, 0},
      {PdfProfile::Pdfx4, "pdfx4", 0, 1, 1, 0, 0, 1, 0},    {PdfProfile::Pdfua1, "pdfua1", 0, 0, 1, 1, 0, 0, 0},
      {PdfProfile::Pdfua2, "pdfua2", 1, 0, 1, 1, 1, 0, 0},  {PdfProfile::Pdfvt1, "pdfvt1", 0, 1, 1, 0, 0, 1, 1},
      {PdfProfile::Wtpdf1r, "wtpdf1r", 1, 0, 1, 1, 1, 0, 0}, {PdfProfile::Wtpdf1a, "wtpdf1a", 1, 0, 1, 1, 1, 0, 0},
      {PdfProfile::Tagged, "tagged", 0, 0, 0, 1, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.name));
    EXPECT_EQ(profile_name(r.p), r.name);
    EXPECT_EQ(forces_pdf_2_0(r.p), r.f20);
    EXPECT_EQ(requires_output_intent(r.p), r.oi);
    EXPECT_EQ(requires_embedded_fonts(r.p), r.emb);
    EXPECT_EQ(is_tagged(r.p), r.tag);
    EXPECT_EQ(uses_pdf2_structure_namespace(r.p), r.ns);
    EXPECT_EQ(has_page_boxes(r.p), r.boxes);
    // Shares the page box column: both hold for pdfx4 and pdfvt1 alone among these rows.
    EXPECT_EQ(has_gts_info(r.p), r.boxes);
    EXPECT_EQ(is_pdfvt(r.p), r.vt);
    EXPECT_EQ(writes_profile_metadata(r.p), r.p != PdfProfile::None);
    EXPECT_EQ(has_pdf_declaration(r.p), r.p == PdfProfile::Wtpdf1r || r.p == PdfProfile::Wtpdf1a);
    // Set for pdfa4f only, not for its siblings pdfa4 and pdfa4e.
    EXPECT_EQ(has_seed_file(r.p), r.p == PdfProfile::Pdfa4f);

    PdfOptions o;
    o.pdf_profile = r.p;
    // With the version left at its default, the result is 1.7 unless the profile forces 2.0.
    EXPECT_EQ(effective_pdf_version(o), r.f20 ? PdfVersion::V2_0 : PdfVersion::V1_7);
    o.pdf_version = PdfVersion::V2_0;
    EXPECT_EQ(effective_pdf_version(o), PdfVersion::V2_0);  // nothing forces 1.7
  }
}

}  // namespace
}  // namespace qv::pdf
