/*
 * Runs lists of canvas commands through the content stream writer and compares the PDF operators
 * that come out. The harness keeps one writer across its runs, so fonts, forms, layer names and
 * structure elements collected by one run can be read afterwards or carried into the next. Canvas
 * coordinates have y going down from the top, while the expected operators have it going up from
 * the bottom of a page 842 high unless a run says otherwise. The later tests cover the state the
 * writer tracks for itself: open saves and marked content, the current font and fill, content ids,
 * and form definitions.
 */
#include "pdf/content_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <limits>
#include <numbers>

#include "canvas/decoration.h"
#include "writer_support.h"

namespace qv::pdf {
namespace {

using canvas::Color;
using canvas::Command;
using testing::pt;
using testing::tag;
using testing::WriterHarness;
namespace cmd = canvas::cmd;

// Points are flipped as 842 - y, so y = 20 gives 822. A rectangle is given by its top edge but
// written from its bottom one: 842 - 20 - 50 = 772. Translations and matrices are written as they
// are, without a flip. Not-a-number is written as 0, since PDF has no spelling for it, and font
// changes write nothing until a string is drawn.
TEST(ContentStream, OperatorsOfSingleCommands) {
  struct Case {
    std::vector<Command> commands;
    std::string expected;
  };
  const Case cases[] = {
      {{}, ""},
      {{cmd::Meta{"k", "v"}, cmd::ApplyBackdropFilter{}, cmd::DrawStringTransformed{pt(1), pt(2), "x"},
        cmd::DrawGlyphRun{}},
       ""},
      {{cmd::MoveTo{pt(10), pt(20)}}, "10 822 m\n"},
      {{cmd::LineTo{pt(0.5), pt(842)}}, "0.5 0 l\n"},
      {{cmd::CurveTo{pt(1), pt(2), pt(3), pt(4), pt(5), pt(6)}}, "1 840 3 838 5 836 c\n"},
      {{cmd::ClipRect{pt(10), pt(20), pt(100), pt(50)}}, "10 772 100 50 re\nW\nn\n"},
      {{cmd::ClipPath{true}, cmd::ClipPath{false}}, "W*\nn\nW\nn\n"},
      {{cmd::DrawRect{pt(10), pt(20), pt(100), pt(50)}}, "10 772 100 50 re\nf\n"},
      {{cmd::Translate{pt(10), pt(20)}}, "1 0 0 1 10 20 cm\n"},
      {{cmd::Scale{2.0f, 0.5f}}, "2 0 0 0.5 0 0 cm\n"},
      {{cmd::Rotate{0.0f}}, "1 0 0 1 0 0 cm\n"},
      {{cmd::Rotate{std::numbers::pi_v<float> / 2}}, "0 1 -1 0 0 0 cm\n"},
      {{cmd::Rotate{std::numeric_limits<float>::quiet_NaN()}}, "0 0 0 0 0 0 cm\n"},
      {{cmd::ConcatMatrix{1.0f, 0.25f, -0.5f, 1.0f, pt(5), pt(-6)}}, "1 0.25 -0.5 1 5 -6 cm\n"},
      {{cmd::SetFillColor{Color{1, 0, 0}}, cmd::SetStrokeColor{Color{0, 0.5f, 1}}}, "1 0 0 rg\n0 0.5 1 RG\n"},
      {{cmd::SetLineWidth{pt(1.5)}, cmd::SetLineCap{1}, cmd::SetLineJoin{255}, cmd::SetMiterLimit{pt(10)}},
       "1.5 w\n1 J\n255 j\n10 M\n"},
      {{cmd::SetDash{{pt(3), pt(1.5)}, pt(0)}, cmd::SetDash{{}, pt(2)}}, "[3 1.5] 0 d\n[] 2 d\n"},
      {{cmd::ClosePath{}, cmd::Fill{}, cmd::FillEvenOdd{}, cmd::Stroke{}, cmd::FillStroke{}, cmd::FillStrokeEvenOdd{}},
       "h\nf\nf*\nS\nB\nB*\n"},
      // A flipped coordinate saturates at the range of a length.
      {{cmd::MoveTo{pt(0), canvas::Pt::from_raw(std::numeric_limits<std::int64_t>::min())}}, "0 2147483648 m\n"},
      {{cmd::SetFontName{"Helvetica"}, cmd::SetFontSize{pt(20)}}, ""},
  };
  for (const Case& c : cases) {
    // A new harness for each case keeps names, ids and state from one case out of the next.
    WriterHarness h;
    EXPECT_EQ(h.run(c.commands), c.expected) << c.expected;
  }
}

TEST(ContentStream, CmykColours) {
  PdfOptions cmyk;
  cmyk.color_space = OutputColorSpace::Cmyk;
  WriterHarness h(cmyk);
  // Black is one minus the largest channel, and the other inks share what is left: red has black 0
  // and gives 0 1 1 0. Pure black uses the black ink alone.
  EXPECT_EQ(h.run({cmd::SetFillColor{Color{1, 0, 0}}, cmd::SetFillColor{Color{0, 0, 0}},
                   cmd::SetStrokeColor{Color{0, 0, 1}}}),
            "0 1 1 0 k\n0 0 0 1 k\n1 1 0 0 K\n");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Channels are first clamped to 0..1, so (2, -1, 0.5) is handled as (1, 0, 0.5).
  EXPECT_EQ(rgb_to_cmyk({2.0f, -1.0f, 0.5f}), (Cmyk{0, 1, 0.5f, 0}));
  EXPECT_EQ(rgb_to_cmyk({nan, nan, nan}), (Cmyk{0, 0, 0, 1}));
  // So close to black the division by one minus black would turn a tiny red into full magenta and
  // yellow; it has to count as plain black.
  EXPECT_EQ(rgb_to_cmyk({0.0000001f, 0, 0}), (Cmyk{0, 0, 0, 1}));
}

// An end without a matching begin is dropped, and whatever is still open at the end is closed,
// last opened first. A restore is written where it stands even when marked content was opened
// after the save, so there Q comes before EMC.
TEST(ContentStream, EveryStreamIsBalanced) {
  struct Case {
    std::vector<Command> commands;
    std::string expected;
  };
  const Case cases[] = {
      {{cmd::RestoreState{}}, ""},
      {{cmd::EndMarkedContent{}}, ""},
      {{cmd::SaveState{}}, "q\nQ\n"},
      {{cmd::SaveState{}, cmd::SaveState{}, cmd::RestoreState{}}, "q\nq\nQ\nQ\n"},
      {{cmd::SaveState{}, cmd::BeginArtifact{}}, "q\n/Artifact BMC\nEMC\nQ\n"},
      {{cmd::BeginArtifact{"Pagination"}, cmd::SaveState{}},
       "/Artifact <</Subtype /Pagination>> BDC\nq\nQ\nEMC\n"},
      {{cmd::SaveState{}, cmd::BeginArtifact{}, cmd::RestoreState{}}, "q\n/Artifact BMC\nQ\nEMC\n"},
      {{cmd::BeginArtifact{}, cmd::EndMarkedContent{}, cmd::EndMarkedContent{}, cmd::RestoreState{}},
       "/Artifact BMC\nEMC\n"},
      // Untagged profiles write nothing for tags.
      {{tag("P", 0), cmd::EndTag{}, cmd::EndTag{}}, ""},
  };
  for (const Case& c : cases) {
    WriterHarness h;
    EXPECT_EQ(h.run(c.commands), c.expected) << c.expected;
  }
}

TEST(ContentStream, OptionalContentNamesAreCollected) {
  WriterHarness h;
  // The space in the layer's name is written as #20, as PDF names require, but the collected name
  // keeps its plain form. The second layer is left open and gets its EMC at the end of the stream.
  EXPECT_EQ(h.run({cmd::BeginOptionalContent{"Layer 1"}, cmd::EndMarkedContent{}, cmd::BeginOptionalContent{"b"}}),
            "/OC /Layer#201 BDC\nEMC\n/OC /b BDC\nEMC\n");
  // Using a layer again in a later run adds no second entry.
  h.run({cmd::BeginOptionalContent{"Layer 1"}, cmd::EndMarkedContent{}});
  EXPECT_EQ(h.writer.optional_content_groups, (std::set<std::string>{"Layer 1", "b"}));
}

TEST(ContentStream, TaggedPagesRecordStructureElements) {
  PdfOptions tagged;
  tagged.pdf_profile = PdfProfile::Pdfua1;
  WriterHarness h(tagged);
  cmd::BeginTag table = tag("Table");
  // A group holds other elements and no content of its own, so it is written as a bare BMC without
  // an id.
  table.group_only = true;
  cmd::BeginTag th = tag("TH", 1);
  th.scope = "Column";
  th.table_id = 7;
  th.col_index = 0;
  // The ids come with the tags and need not rise: the heading has 2 and the cell 1. The heading's
  // second part therefore takes 3, the first id above all those in use.
  const std::string out = h.run({tag("P", 0, "alt"), cmd::EndTag{}, table, tag("Heading 1", 2),
                                 th, cmd::EndTag{}, cmd::EndTag{}, cmd::EndTag{}, cmd::EndTag{}},
                                842, true);
  // The last EndTag has nothing open and is dropped. The TH's content
  // inside the heading's ends the heading's sequence, which goes on after
  // it under the next free id: no id nests in another.
  EXPECT_EQ(out,
            "/P <</MCID 0>> BDC\nEMC\n/Table BMC\n/Heading#201 <</MCID 2>> BDC\nEMC\n/TH <</MCID 1>> BDC\nEMC\n"
            "/Heading#201 <</MCID 3>> BDC\nEMC\nEMC\n");
  // Elements are recorded in the order their tags begin: P, Table, heading, TH. A parent is an
  // index into this list, so the heading points to 1 and the cell to 2.
  const auto& e = h.writer.struct_elems;
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0], (StructElemRecord{std::nullopt, "P", "alt", std::nullopt, 0, std::nullopt, 0, std::nullopt, std::nullopt}));
  EXPECT_EQ(e[1].parent, std::nullopt);
  EXPECT_EQ(e[2].parent, std::optional<std::uint64_t>(1));
  StructElemRecord th_record{2, "TH", std::nullopt, "Column", 1, 7, 0, 0, std::nullopt};
  // The cell comes after one part of the heading's own content, and this count keeps that reading
  // order when the structure is written.
  th_record.after_parent_parts = 1;
  EXPECT_EQ(e[3], th_record);
  // The heading's first id stays in its main field; only the continued part goes here.
  EXPECT_EQ(e[2].more_mcids, std::vector<std::uint32_t>{3});

  // A tag left open is closed at the end of its page and adopts nothing on
  // the next one; page indexes come from the caller.
  auto next = h.try_run({tag("P", 0)}, 842, true, 3);
  ASSERT_TRUE(next);
  EXPECT_EQ(*next, "/P <</MCID 0>> BDC\nEMC\n");
  EXPECT_EQ(h.writer.struct_elems.back().parent, std::nullopt);
  EXPECT_EQ(h.writer.struct_elems.back().page_index, 3u);

  // Forms are never tagged.
  EXPECT_EQ(h.run({tag("P", 0), cmd::EndTag{}}, 100, false), "");
}

// A tagged page marks as an artifact only what the layout declared
// decoration; anything else that no tag covers stays unmarked, where
// readers and checks see it as untagged. Decoration inside tagged content
// splits it, once inside an artifact it adds nothing, and in untagged
// streams it leaves no trace.
TEST(ContentStream, TaggedPagesMarkOnlyDecorationAsArtifacts) {
  // The rectangle r below as it is written on a page 842 high: 842 - 20 - 50 = 772.
  const std::string rect = "10 772 100 50 re\nf\n";
  const cmd::DrawRect r{pt(10), pt(20), pt(100), pt(50)};
  // Decoration travels as ordinary metadata with a known key; other keys, such as the one in a
  // case below, mark nothing.
  const Command deco = cmd::Meta{std::string(canvas::kDecorationKey), std::string(canvas::kDecorationBegin)};
  const Command end = cmd::Meta{std::string(canvas::kDecorationKey), std::string(canvas::kDecorationEnd)};
  cmd::BeginTag group = tag("Table");
  group.group_only = true;
  struct Case {
    std::vector<Command> commands;
    std::string expected;
  };
  const Case cases[] = {
      {{r}, rect},
      {{cmd::MoveTo{pt(0), pt(0)}, cmd::LineTo{pt(1), pt(1)}, cmd::Stroke{}}, "0 842 m\n1 841 l\nS\n"},
      {{cmd::DrawImage{pt(0), pt(0), pt(1), pt(1), "missing.png"}}, "0 0 0 rg\n"},
      {{deco, r, end}, "/Artifact BMC\n" + rect + "EMC\n"},
      {{deco, r, end, r}, "/Artifact BMC\n" + rect + "EMC\n" + rect},
      {{deco, cmd::SaveState{}, r, cmd::RestoreState{}, end}, "/Artifact BMC\nq\n" + rect + "Q\nEMC\n"},
      // Nested decoration is one artifact.
      {{deco, r, deco, r, end, end}, "/Artifact BMC\n" + rect + rect + "EMC\n"},
      {{tag("P", 0), r, cmd::EndTag{}}, "/P <</MCID 0>> BDC\n" + rect + "EMC\n"},
      // A cell's background drawn first inside its tagged content: the
      // sequence opens after the artifact, under its id.
      {{tag("TD", 0), deco, r, end, cmd::EndTag{}},
       "/Artifact BMC\n" + rect + "EMC\n/TD <</MCID 0>> BDC\nEMC\n"},
      {{tag("TD", 0), deco, r, end, deco, r, end, cmd::EndTag{}},
       "/Artifact BMC\n" + rect + "EMC\n/Artifact BMC\n" + rect + "EMC\n/TD <</MCID 0>> BDC\nEMC\n"},
      {{group, deco, r, end, cmd::EndTag{}}, "/Table BMC\n/Artifact BMC\n" + rect + "EMC\nEMC\n"},
      {{group, r, cmd::EndTag{}}, "/Table BMC\n" + rect + "EMC\n"},
      {{cmd::BeginOptionalContent{"x"}, deco, r, end, cmd::EndMarkedContent{}},
       "/OC /x BDC\n/Artifact BMC\n" + rect + "EMC\nEMC\n"},
      // Inside page furniture it is that artifact's.
      {{cmd::BeginArtifact{"Header"}, deco, r, end, cmd::EndMarkedContent{}},
       "/Artifact <</Type /Pagination /Subtype /Header>> BDC\n" + rect + "EMC\n"},
      {{cmd::BeginArtifact{"Watermark"}, r, cmd::EndMarkedContent{}},
       "/Artifact <</Subtype /Watermark>> BDC\n" + rect + "EMC\n"},
      // Unpaired marks: an end with none open does nothing, an open one ends
      // at the next tag or with the stream, and its end leaves a sequence
      // opened inside alone.
      {{end, r}, rect},
      {{deco, r}, "/Artifact BMC\n" + rect + "EMC\n"},
      {{deco, r, tag("P", 0), r, cmd::EndTag{}, end},
       "/Artifact BMC\n" + rect + "EMC\n/P <</MCID 0>> BDC\n" + rect + "EMC\n"},
      {{cmd::Meta{"__qv_bbox", "1,2,3,4"}, r}, rect},
      {{deco, cmd::BeginOptionalContent{"x"}, end, r, cmd::EndMarkedContent{}, end},
       "/Artifact BMC\n/OC /x BDC\n" + rect + "EMC\nEMC\n"},
      // Clips and state changes paint nothing.
      {{cmd::ClipRect{pt(10), pt(20), pt(100), pt(50)}, cmd::SetFillColor{Color{1, 0, 0}}},
       "10 772 100 50 re\nW\nn\n1 0 0 rg\n"},
  };
  PdfOptions tagged;
  tagged.pdf_profile = PdfProfile::Pdfua1;
  for (const Case& c : cases) {
    WriterHarness h(tagged);
    EXPECT_EQ(h.run(c.commands), c.expected) << c.expected;
  }
  // After content of its own, the element goes on under a new id.
  {
    WriterHarness h(tagged);
    // The first rectangle opens sequence 0, the artifact ends it, and closing the tag still opens
    // the continuation under id 1.
    EXPECT_EQ(h.run({tag("TD", 0), r, deco, r, end, cmd::EndTag{}}),
              "/TD <</MCID 0>> BDC\n" + rect + "EMC\n/Artifact BMC\n" + rect + "EMC\n/TD <</MCID 1>> BDC\nEMC\n");
    ASSERT_EQ(h.writer.struct_elems.size(), 1u);
    EXPECT_EQ(h.writer.struct_elems[0].mcid, std::optional<std::uint32_t>(0));
    EXPECT_EQ(h.writer.struct_elems[0].more_mcids, std::vector<std::uint32_t>{1});
    // With decoration first nothing had been opened yet, so id 0 is still unused and no further id
    // is needed.
    WriterHarness first(tagged);
    first.run({tag("TD", 0), deco, r, end, cmd::EndTag{}});
    ASSERT_EQ(first.writer.struct_elems.size(), 1u);
    EXPECT_TRUE(first.writer.struct_elems[0].more_mcids.empty());
  }
  // Untagged profiles and form bodies of untagged forms write no mark.
  WriterHarness plain;
  // The spare end mark at the close is harmless here as well.
  EXPECT_EQ(plain.run({deco, r, group, r, cmd::EndTag{}, end, end}), rect + rect);
  WriterHarness form(tagged);
  // The fill colour in front is the initial state that a form body writes for itself; a page would
  // not have it.
  EXPECT_EQ(form.run({deco, r, end}, 842, false), "0 0 0 rg\n" + rect);
}

// A tagged line that breaks at a space ends with one, so the structure's
// text keeps its word breaks; hyphens, white space, scripts without spaces,
// the sequence's end and another tag add none. Untagged text is unchanged.
TEST(ContentStream, TaggedLinesEndWithTheirSpace) {
  // The x position is always 0, so only a change of y tells the writer that a new line has begun.
  const auto line = [](std::string text, int y) { return Command(cmd::DrawString{pt(0), pt(y), std::move(text)}); };
  // The space is added to the last string of a line once the next string is seen at another y:
  // "Al" and "pha" share y = 0, so only "pha" gets it. The soft hyphen appears as its byte 0xAD in
  // octal, 255, and characters the font cannot show appear as question marks.
  struct Case {
    std::vector<Command> commands;
    std::string shown;  // the literals, in order
  };
  const Case cases[] = {
      {{tag("P", 0), line("Alpha", 0), line("Beta", 14), cmd::EndTag{}}, "(Alpha ) (Beta)"},
      {{tag("P", 0), line("Alpha", 0), cmd::SetFillColor{Color{1, 0, 0}}, line("Beta", 14), cmd::EndTag{}},
       "(Alpha ) (Beta)"},
      // Runs of one line are not line ends.
      {{tag("P", 0), line("Al", 0), line("pha", 0), line("Beta", 14), cmd::EndTag{}}, "(Al) (pha ) (Beta)"},
      {{tag("P", 0), line("Hyph-", 0), line("en", 14), cmd::EndTag{}}, "(Hyph-) (en)"},
      {{tag("P", 0), line("Soft\u00ad", 0), line("ly", 14), cmd::EndTag{}}, "(Soft\\255) (ly)"},
      {{tag("P", 0), line("Spaced ", 0), line("out", 14), cmd::EndTag{}}, "(Spaced ) (out)"},
      {{tag("P", 0), line("a", 0), line(" b", 14), cmd::EndTag{}}, "(a) ( b)"},
      {{tag("P", 0), line("\u65e5\u672c", 0), line("\u8a9e", 14), cmd::EndTag{}}, "(\?\?) (\?)"},
      {{tag("P", 0), line("End", 0), cmd::EndTag{}, tag("P", 1), line("Next", 14), cmd::EndTag{}}, "(End) (Next)"},
      {{cmd::BeginArtifact{}, line("Head", 0), line("er", 14), cmd::EndMarkedContent{}}, "(Head) (er)"},
  };
  const auto shown = [](const std::string& out) {
    std::string s;
    // Each opening bracket is taken as the start of a shown string, which holds because these
    // cases set no replacement text and none of their strings contains a bracket.
    for (std::size_t at = out.find('('); at != std::string::npos; at = out.find('(', at + 1)) {
      const std::size_t end = out.find(") Tj", at);
      if (!s.empty()) s.push_back(' ');
      s += out.substr(at, end + 1 - at);
      // The search goes on from the end of this literal, so that nothing inside it is matched
      // again.
      at = end;
    }
    return s;
  };
  PdfOptions tagged;
  tagged.pdf_profile = PdfProfile::Tagged;
  for (const Case& c : cases) {
    WriterHarness h(tagged);
    std::string expected = c.shown;
    std::size_t q = 0;
    while ((q = expected.find("\\?", q)) != std::string::npos) expected.replace(q, 2, "?");
    EXPECT_EQ(shown(h.run(c.commands)), expected) << c.shown;
  }
  WriterHarness plain;
  // The same commands without tagging show that the space comes from the tagging and not from the
  // line change alone.
  EXPECT_EQ(shown(plain.run(cases[0].commands)), "(Alpha) (Beta)");
}

// A string with a replacement text is read as that text, with the line's
// break where a tagged line ends, in every profile; others stay as they were.
TEST(ContentStream, StringsWithAReplacementTextReadAsIt) {
  const auto line = [](std::string text, int y, std::optional<std::string> actual) {
    cmd::DrawString d{pt(0), pt(y), std::move(text)};
    d.actual_text = std::move(actual);
    return Command(std::move(d));
  };
  PdfOptions tagged;
  tagged.pdf_profile = PdfProfile::Tagged;
  WriterHarness h(tagged);
  // The word is split over two lines: its first half carries the whole word, and its second half
  // an empty replacement, so that the word is read once.
  const std::string out = h.run({tag("P", 0), line("incompre-", 0, "incomprehensible"), line("hensible", 14, ""),
                                 line("next", 28, std::nullopt), cmd::EndTag{}});
  const std::size_t whole = out.find("/Span <</ActualText (incomprehensible)>> BDC\n");
  // The empty replacement becomes a single space, because the second half ends a line that breaks
  // between words; the first half ends in a hyphen and gets none.
  const std::size_t rest = out.find("/Span <</ActualText ( )>> BDC\n");
  ASSERT_NE(whole, std::string::npos) << out;
  ASSERT_NE(rest, std::string::npos) << out;
  // Each span holds its own string and ends before the next begins.
  EXPECT_LT(whole, out.find("(incompre-) Tj"));
  // The search for EMC starts at the first span, so it finds the end of that span and not an
  // earlier one.
  EXPECT_LT(out.find("(incompre-) Tj"), out.find("EMC", whole));
  EXPECT_LT(out.find("EMC", whole), rest);
  EXPECT_LT(rest, out.find("(hensible ) Tj"));
  // The string without one has no span.
  EXPECT_EQ(out.find("/Span", rest + 1), std::string::npos);
  WriterHarness plain;
  EXPECT_NE(plain.run({line("wide", 0, "wide line")}).find("/Span <</ActualText (wide line)>> BDC\n"),
            std::string::npos);
}

TEST(ContentStream, RestoreBringsBackFontSizeAndFill) {
  WriterHarness h;
  // The restore has to bring back the writer's own record of the state as well as writing Q. The
  // string is then drawn in the first font at the initial size of 12, with its baseline at 842 -
  // 20 - 12 = 810. The missing image leaves only the current fill, which makes the restored red
  // visible.
  const std::string out =
      h.run({cmd::SetFontName{"Times-Roman"}, cmd::SetFillColor{Color{1, 0, 0}}, cmd::SaveState{},
             cmd::SetFontName{"Courier"}, cmd::SetFontSize{pt(20)}, cmd::SetFillColor{Color{0, 0, 1}},
             cmd::RestoreState{}, cmd::DrawString{pt(10), pt(20), "x"},
             cmd::DrawImage{pt(0), pt(0), pt(1), pt(1), "missing.png"}});
  EXPECT_EQ(out,
            "1 0 0 rg\nq\n0 0 1 rg\nQ\n"
            "BT\n/F1 12 Tf\n10 810 Td\n(x) Tj\nET\n"
            "1 0 0 rg\n");
  EXPECT_EQ(h.writer.fonts.at("times-roman").resource_name, "F1");
  // Courier gets a resource name when it is set, although no string is drawn with it. Fonts are
  // looked up by their name in lower case.
  EXPECT_EQ(h.writer.fonts.at("courier").resource_name, "F2");
}

TEST(ContentStream, MissingImageWritesTheCurrentFill) {
  WriterHarness h;
  EXPECT_EQ(h.run({cmd::DrawImage{pt(10), pt(20), pt(100), pt(50), "nowhere.png"}}), "0 0 0 rg\n");
}

TEST(ContentStream, FormsAreDefinedOnceAndDrawnScaled) {
  WriterHarness h;
  const cmd::DefineForm form{"f", pt(100), pt(50), {cmd::DrawRect{pt(0), pt(0), pt(100), pt(50)}}};
  // The first draw comes before the definition and writes nothing. The later ones scale by the
  // wanted size over the form's size, 200 / 100 = 2, and put the bottom edge at 842 - 20 - 100 =
  // 722. Defining the same form again adds no object.
  const std::string out = h.run({cmd::DrawForm{pt(10), pt(20), pt(100), pt(50), "f"}, form,
                                 cmd::DrawForm{pt(10), pt(20), pt(100), pt(50), "f"},
                                 cmd::DrawFilteredForm{pt(10), pt(20), pt(200), pt(100), "f", {}}, form});
  EXPECT_EQ(out, "q\n1 0 0 1 10 772 cm\n/Fm1 Do\nQ\nq\n2 0 0 2 10 722 cm\n/Fm1 Do\nQ\n");
  ASSERT_EQ(h.writer.form_resources.size(), 1u);
  // The length counts the three operator lines, 9 + 14 + 2 = 25 bytes; the line break before
  // endstream is not part of it.
  EXPECT_EQ(h.written().substr(15), std::string("4 0 obj\n<< /Type /XObject /Subtype /Form /FormType 1 /BBox [0 0 100 50] "
                                                "/Resources << >> /Length 25 >>\nstream\n0 0 0 rg\n0 0 100 50 re\nf\n"
                                                "\nendstream\nendobj\n"));
}

// A form is drawn with whatever state is current at that place, so a body must first set each
// value it paints with but has not set itself. A value set inside a save counts only until the
// restore. Setting an empty dash counts as setting it, and a body that paints nothing needs no
// prefix.
TEST(ContentStream, FormBodiesSetTheInitialStateTheyPaintWith) {
  const Command line[] = {cmd::MoveTo{pt(0), pt(0)}, cmd::LineTo{pt(5), pt(5)}};
  const Command red = cmd::SetFillColor{Color{1, 0, 0}};
  const Command box = cmd::DrawRect{pt(0), pt(0), pt(1), pt(1)};
  struct Case {
    const char* name;
    std::vector<Command> body;
    std::string prefix;  // written before the body's own operators
  };
  const Case cases[] = {
      {"fill", {box}, "0 0 0 rg\n"},
      {"text", {cmd::DrawString{pt(0), pt(0), "x"}}, "0 0 0 rg\n"},
      {"stroke", {line[0], line[1], cmd::Stroke{}}, "0 0 0 RG\n1 w\n0 J\n0 j\n[] 0 d\n10 M\n"},
      {"set before use", {red, box}, ""},
      {"set inside a restored save", {cmd::SaveState{}, red, cmd::RestoreState{}, box}, "0 0 0 rg\n"},
      {"stroke partly set",
       {cmd::SetLineWidth{pt(2)}, cmd::SetStrokeColor{Color{0, 0, 1}}, cmd::SetDash{{}, pt(0)}, line[0], line[1],
        cmd::FillStroke{}},
       "0 0 0 rg\n0 J\n0 j\n10 M\n"},
      {"nothing painted", {cmd::ClipRect{pt(0), pt(0), pt(1), pt(1)}, cmd::Translate{pt(1), pt(1)}}, ""},
  };
  for (const Case& c : cases) {
    WriterHarness h;
    auto form = write_content_stream(h.writer, c.body, pt(10), false, 0);
    ASSERT_TRUE(form) << c.name;
    // The same writer serves both streams, so fonts have the same resource names and the prefix is
    // the only difference.
    auto page = write_content_stream(h.writer, c.body, pt(10), true, 0);
    ASSERT_TRUE(page) << c.name;
    EXPECT_EQ(*form, c.prefix + *page) << c.name;  // pages start from that state already
  }
}

TEST(ContentStream, FormSharingFollowsReuseAndIsolation) {
  const std::vector<Command> body = {cmd::DrawRect{pt(0), pt(0), pt(1), pt(1)}};
  for (bool reuse : {true, false}) {
    PdfOptions o;
    o.reuse_xobjects = reuse;
    WriterHarness h(o);
    h.run({cmd::DefineForm{"a", pt(1), pt(1), body}, cmd::DefineForm{"b", pt(1), pt(1), body},
           cmd::DefineIsolatedForm{"c", pt(1), pt(1), body}});
    // With reuse, "a" and "b" share one object while the isolated "c" keeps its own because of its
    // transparency group, which makes 2; without reuse each definition has one.
    EXPECT_EQ(h.writer.form_resources.size(), reuse ? 2u : 3u);
    EXPECT_EQ(h.writer.form_names.at("b"), reuse ? "Fm1" : "Fm2");
    EXPECT_NE(h.written().find("/Group << /S /Transparency /I true /K false >>"), std::string::npos);
  }
}

TEST(ContentStream, FormBodyErrorsEndTheStream) {
  // A PDF/A profile does not accept a font it cannot embed, and no font registry is given here, so
  // the body of the form fails.
  PdfOptions o;
  o.pdf_profile = PdfProfile::Pdfa2b;
  o.output_intent = OutputIntent{testing::minimal_icc_profile(3), "sRGB", std::nullopt, 3};
  WriterHarness h(o);
  auto r = h.try_run({cmd::DefineForm{"f", pt(10), pt(10), {cmd::SetFontName{"Foo"}}},
                      cmd::DrawForm{pt(0), pt(0), pt(10), pt(10), "f"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "pdfa2b requires a font registry for embedded font resolution");
  // A form's name is entered only after its body has been written, so a failed definition leaves
  // no name that could be drawn.
  EXPECT_TRUE(h.writer.form_names.empty());
}

TEST(ContentStream, DeeplyNestedFormsAreBounded) {
  // The nest is built from the inside out: f0 holds the rectangle and f999 is the outermost
  // definition.
  Command inner = cmd::DrawRect{pt(0), pt(0), pt(1), pt(1)};
  for (int i = 0; i < 1000; ++i) {
    std::vector<Command> body;
    // Moving keeps each step cheap; a copy would repeat the whole nest built so far. The
    // moved-from command gets a new value on the next line.
    body.push_back(std::move(inner));
    inner = cmd::DefineForm{"f" + std::to_string(i), pt(1), pt(1), std::move(body)};
  }
  PdfOptions distinct;  // the empty bodies would otherwise share one object
  distinct.reuse_xobjects = false;
  WriterHarness h(distinct);
  // Definitions deeper than the cap are skipped; the outer ones are written,
  // innermost first.
  EXPECT_EQ(h.run({inner, cmd::DrawForm{pt(0), pt(0), pt(1), pt(1), "f999"}}), "q\n1 0 0 1 0 841 cm\n/Fm64 Do\nQ\n");
  // Numbers are given as bodies are finished, so the outermost form comes last as Fm64. The 64
  // levels kept are f999 down to f936, and f935 is the first one skipped.
  EXPECT_EQ(h.writer.form_resources.size(), kMaxFormDepth);
  EXPECT_FALSE(h.writer.form_names.contains("f935"));
}

}  // namespace
}  // namespace qv::pdf
