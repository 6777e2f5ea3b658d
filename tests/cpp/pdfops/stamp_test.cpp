/*
 * Checks stamping, which draws pages of an overlay PDF as form XObjects on top of the pages of a
 * template PDF. The helpers run stamp_pdf and return either the number of pages written or the
 * error text; the tests then reopen the output and look at its streams, resources, extracted text
 * or rendered pixels. Each stamp adds one content stream that places a form named QV_OVL_ plus a
 * number. Without a page map both files need equal page counts; with one, its pairs decide what
 * goes where.
 */
#include "pdfops/stamp.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "compose_support.h"

namespace qv::pdfops {
namespace {

using namespace testing;
using Map = std::optional<std::vector<StampPair>>;

// Returns 0 after a failure, which is also the result for an empty map. The message after
// EXPECT_TRUE is evaluated on failure alone, so error() is not called on a success.
std::uint64_t stamp_ok(const std::filesystem::path& tpl, const std::filesystem::path& ovl,
                       const std::filesystem::path& out, const Map& map = std::nullopt, float dx = 0, float dy = 0) {
  auto r = stamp_pdf(tpl, ovl, out, map, dx, dy);
  EXPECT_TRUE(r) << r.error().display();
  return r ? r->pages_written : 0;
}

// A success comes back as "ok", so a comparison with an expected message fails readably. Pass out
// to check what happens to an existing file; otherwise a temporary path is used.
std::string stamp_error(const std::filesystem::path& tpl, const std::filesystem::path& ovl, const Map& map,
                        float dx = 0, float dy = 0, std::filesystem::path out = {}) {
  if (out.empty()) out = temp_file("stamp_err");
  auto r = stamp_pdf(tpl, ovl, out, map, dx, dy);
  if (r) return "ok";
  return r.error().display();
}

TEST(Stamp, NumberText) {
  // PDF syntax has no exponent form for numbers, so 1e-7 must be written out as 0.0000001. The
  // shortest text that identifies the float is expected, 0.1 rather than its longer binary
  // expansion, and the sign of negative zero is kept.
  const struct {
    float value;
    const char* text;
  } cases[] = {{0.0f, "0"}, {1.5f, "1.5"}, {-2.0f, "-2"}, {0.1f, "0.1"}, {1e-7f, "0.0000001"}, {-0.0f, "-0"},
               {-5.5f, "-5.5"}, {16777216.0f, "16777216"}};
  for (const auto& c : cases) EXPECT_EQ(format_pdf_number(c.value), c.text) << c.value;
  // The extremes stay in fixed notation and read back as the same float.
  for (float v : {std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::max(), 3.0e38f}) {
    const std::string text = format_pdf_number(v);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    EXPECT_EQ(std::strtof(text.c_str(), nullptr), v) << text;
  }
}

TEST(Stamp, SamePageCountWithoutMap) {
  // The 1.4 header is set so that the test can see the output keep the version of the template.
  const auto tpl = write_temp("tpl14", pages_pdf({text_content("WORDA"), text_content("WORDB")},
                                                  kBox + " " + kOwnResources, "", {}, "%PDF-1.4\n"));
  const auto ovl = square_overlay(2);
  const auto out = temp_file("stamped");
  EXPECT_EQ(stamp_ok(tpl, ovl, out), 2u);
  ASSERT_TRUE(qpdf_check(out));
  auto l = load_output(out);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->doc.version(), "1.4");
  ASSERT_EQ(l->pages.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto streams = content_streams(*l, i);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0], text_content(i == 0 ? "WORDA" : "WORDB"));
    // The page's own stream stays unchanged and the stamp follows in a second one, wrapped in q
    // and Q so its matrix does not leak. The numbers run on across pages: page 2 uses QV_OVL_2,
    // not 1 again.
    EXPECT_EQ(streams[1], "q 1 0 0 1 0 0 cm /QV_OVL_" + std::to_string(i + 1) + " Do Q\n");
  }
  const std::string text = pdftotext(out, 2);
  EXPECT_NE(text.find("WORDB"), std::string::npos) << text;
  EXPECT_NE(text.find("OVL2"), std::string::npos) << text;
  // Equal inputs give equal bytes.
  const auto again = temp_file("stamped");
  stamp_ok(tpl, ovl, again);
  EXPECT_EQ(read_all(out), read_all(again));
}

TEST(Stamp, Errors) {
  const auto tpl3 = word_pdf("T", 3);
  const auto ovl2 = square_overlay(2);
  const auto empty = write_temp("nopages", pages_pdf({}, ""));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::string cfg = "invalid configuration: ";
  const struct {
    std::filesystem::path tpl, ovl;
    // Pairs hold a template index and an overlay index, both from zero. An explicit empty vector
    // is a map without pairs, unlike nullopt: the page counts are then not compared, so the cases
    // for pageless, missing and junk files reach the checks they are about. With {5, 9} both
    // indices are wrong and the template index is reported.
    Map map;
    float dx, dy;
    std::string message;
  } cases[] = {
      {tpl3, ovl2, std::nullopt, 0, 0,
       cfg + "template/overlay page count mismatch without explicit page map (template=3, overlay=2)"},
      {tpl3, ovl2, Map{{{5, 0}}}, 0, 0, cfg + "page_map item 0 template index out of range: 5 (allowed 0..2)"},
      {tpl3, ovl2, Map{{{5, 9}}}, 0, 0, cfg + "page_map item 0 template index out of range: 5 (allowed 0..2)"},
      {tpl3, ovl2, Map{{{0, 0}, {2, 2}}}, 0, 0, cfg + "page_map item 1 overlay index out of range: 2 (allowed 0..1)"},
      {tpl3, ovl2, Map{{{0, 0}}}, nan, 0, cfg + "dx and dy must be finite numbers"},
      {tpl3, ovl2, Map{{{0, 0}}}, 0, -inf, cfg + "dx and dy must be finite numbers"},
      {tpl3, empty, Map{std::vector<StampPair>{}}, 0, 0, cfg + "pdf compose error: overlay PDF has no pages"},
      {empty, ovl2, Map{std::vector<StampPair>{}}, 0, 0, cfg + "pdf compose error: template PDF has no pages"},
      {"/nonexistent/t.pdf", ovl2, Map{std::vector<StampPair>{}}, 0, 0, cfg + "pdf compose error: No such file or directory"},
      {tpl3, write_temp("junk", "not a pdf at all"), Map{std::vector<StampPair>{}}, 0, 0, ""},
  };
  for (const auto& c : cases) {
    // A failure before the save leaves the out path as it was.
    const auto out = write_temp("keep", "keep");
    const std::string got = stamp_error(c.tpl, c.ovl, c.map, c.dx, c.dy, out);
    // An empty message stands for a parser error whose exact wording is not pinned down; the
    // prefix is still checked.
    if (c.message.empty()) {
      EXPECT_TRUE(got.starts_with(cfg + "pdf compose error: ")) << got;
    } else {
      EXPECT_EQ(got, c.message);
    }
    EXPECT_EQ(read_all(out), "keep") << c.message;
  }
}

TEST(Stamp, EncryptedInputIsRefused) {
  if (!have_tool("qpdf")) GTEST_SKIP() << "qpdf not installed";
  const auto plain = word_pdf("E", 1);
  const auto enc = temp_file("encrypted");
  // With an empty user password the file could be opened without asking, yet it is refused, as the
  // template and as the overlay.
  ASSERT_TRUE(run_command("qpdf --encrypt '' owner 256 -- " + shell_quote(plain) + " " + shell_quote(enc)));
  EXPECT_EQ(stamp_error(enc, square_overlay(1), std::nullopt), "invalid configuration: template PDF is encrypted");
  EXPECT_EQ(stamp_error(plain, enc, std::nullopt), "invalid configuration: overlay PDF is encrypted");
}

TEST(Stamp, PageMapOrderNamesAndEmptyMap) {
  const auto tpl = word_pdf("T", 1);
  const auto ovl = square_overlay(2);
  const auto out = temp_file("stamped");
  // Both pairs hit the single template page, overlay page 2 first. Names and drawing order follow
  // the map, not the overlay: QV_OVL_1 is the form that holds the text OVL2.
  EXPECT_EQ(stamp_ok(tpl, ovl, out, Map{{{0, 1}, {0, 0}}}), 2u);
  ASSERT_TRUE(qpdf_check(out));
  auto l = load_output(out);
  ASSERT_TRUE(l);
  EXPECT_EQ(content_streams(*l, 0),
            (std::vector<std::string>{text_content("T1"), "q 1 0 0 1 0 0 cm /QV_OVL_1 Do Q\n",
                                      "q 1 0 0 1 0 0 cm /QV_OVL_2 Do Q\n"}));
  auto xobjects = entry(*l, *entry(*l, page_object(*l, 0), "Resources"), "XObject");
  ASSERT_TRUE(xobjects);
  auto first = entry(*l, *xobjects, "QV_OVL_1");
  ASSERT_TRUE(first);
  auto data = l->doc.decoded_stream(*first);
  ASSERT_TRUE(data);
  EXPECT_NE(std::string(data->begin(), data->end()).find("(OVL2)"), std::string::npos);
  EXPECT_EQ(numbers(*l, *entry(*l, *first, "BBox")), "0 0 200 200");

  // A map without pairs writes 0 stamped pages but still saves a valid file, whose page has just
  // its original stream.
  const auto unchanged = temp_file("unstamped");
  EXPECT_EQ(stamp_ok(tpl, ovl, unchanged, Map{std::vector<StampPair>{}}), 0u);
  ASSERT_TRUE(qpdf_check(unchanged));
  auto u = load_output(unchanged);
  ASSERT_TRUE(u);
  EXPECT_EQ(content_streams(*u, 0), std::vector<std::string>{text_content("T1")});
}

TEST(Stamp, OffsetMovesTheOverlay) {
  const auto tpl = word_pdf("T", 1);
  const auto ovl = square_overlay(1);
  const auto out = temp_file("offset");
  stamp_ok(tpl, ovl, out, std::nullopt, 10, -5.5f);
  auto l = load_output(out);
  ASSERT_TRUE(l);
  // The offset lands in the last two operands of the matrix, x then y.
  EXPECT_EQ(content_streams(*l, 0).back(), "q 1 0 0 1 10 -5.5 cm /QV_OVL_1 Do Q\n");

  const auto moved = temp_file("moved");
  stamp_ok(tpl, ovl, moved, std::nullopt, 100, 50);
  ASSERT_TRUE(qpdf_check(moved));
  // The image is 200 pixels wide for a page of 200 points, so positions can be read in points:
  // (10, 10) shifted by (100, 50) is (110, 60). The limits of 64 and 192 leave room for blended
  // grey values.
  const Gray g = render_gray(moved, 1);
  ASSERT_EQ(g.width, 200);
  EXPECT_LT(g.at(110, 60), 64);   // the square, moved
  EXPECT_GT(g.at(10, 10), 192);   // where it was drawn on the overlay
}

TEST(Stamp, SharedResourceDictionaryIsLeftAlone) {
  // Both pages refer to one resource dictionary, object 80, and the map below stamps the first
  // page alone. Adding the form to the shared object would make it appear in the resources of the
  // second page as well.
  const auto tpl = write_temp("shared", pages_pdf({text_content("S1"), text_content("S2")}, kBox + " /Resources 80 0 R",
                                                  "", {{80, "<< /Font << /F1 90 0 R >> >>"}}));
  const auto out = temp_file("shared_out");
  stamp_ok(tpl, square_overlay(1), out, Map{{{0, 0}}});
  ASSERT_TRUE(qpdf_check(out));
  auto l = load_output(out);
  ASSERT_TRUE(l);
  auto own = l->doc.get(page_object(*l, 0), "Resources");
  auto shared = l->doc.get(page_object(*l, 1), "Resources");
  ASSERT_TRUE(own && shared);
  // The stamped page now has a dictionary of its own, holding the old fonts next to the new form,
  // while the other page keeps its reference.
  EXPECT_TRUE(own->is(pdfread::PdfObjectKind::Dictionary));
  EXPECT_TRUE(entry(*l, *own, "Font") && entry(*l, *own, "XObject"));
  ASSERT_TRUE(shared->is(pdfread::PdfObjectKind::Reference));
  EXPECT_FALSE(entry(*l, *entry(*l, page_object(*l, 1), "Resources"), "XObject"));
  EXPECT_NE(pdftotext(out, 2).find("S2"), std::string::npos);
}

TEST(Stamp, InheritedResourcesAndBoxes) {
  // Resources and boxes on the page-tree node only.
  const auto tpl = write_temp("inherited", pages_pdf({text_content("INHERITED")}, "",
                                                     kBox + " /Resources << /Font << /F1 90 0 R >> >>"));
  const auto ovl = write_temp("ovl_inh", pages_pdf({"0 g 0 0 20 20 re f " + text_content("OVLI", 20, 100)}, "",
                                                   "/MediaBox [0 0 200 200] /Resources << /Font << /F1 90 0 R >> >>"));
  const auto out = temp_file("inherited_out");
  stamp_ok(tpl, ovl, out);
  ASSERT_TRUE(qpdf_check(out));
  const std::string text = pdftotext(out, 1);
  EXPECT_NE(text.find("INHERITED"), std::string::npos) << text;
  EXPECT_NE(text.find("OVLI"), std::string::npos) << text;
  auto l = load_output(out);
  ASSERT_TRUE(l);
  // A form XObject does not inherit from the page tree, so the box and fonts that the overlay page
  // got from its parent must be written into the form itself.
  auto form = entry(*l, *entry(*l, *entry(*l, page_object(*l, 0), "Resources"), "XObject"), "QV_OVL_1");
  ASSERT_TRUE(form);
  EXPECT_EQ(numbers(*l, *entry(*l, *form, "BBox")), "0 0 200 200");
  EXPECT_TRUE(entry(*l, *entry(*l, *form, "Resources"), "Font"));
}

TEST(Stamp, OverlayWithoutBoxUsesLetter) {
  // Neither the page nor the tree node gives a box, so the form falls back to 612 by 792 points.
  const auto ovl = write_temp("nobox", pages_pdf({"0 g 0 0 20 20 re f"}, ""));
  const auto out = temp_file("nobox_out");
  stamp_ok(word_pdf("T", 1), ovl, out);
  auto l = load_output(out);
  ASSERT_TRUE(l);
  auto form = entry(*l, *entry(*l, *entry(*l, page_object(*l, 0), "Resources"), "XObject"), "QV_OVL_1");
  ASSERT_TRUE(form);
  EXPECT_EQ(numbers(*l, *entry(*l, *form, "BBox")), "0 0 612 792");
}

TEST(Stamp, RestampingKeepsBothStampsAndOutMayBeTheTemplate) {
  const auto tpl = word_pdf("T", 1);
  const auto first = write_temp("ova", pages_pdf({text_content("OVA", 20, 100)}, kBox + " " + kOwnResources));
  const auto second = write_temp("ovb", pages_pdf({text_content("OVB", 20, 60)}, kBox + " " + kOwnResources));
  // The output path is the template itself, so the second call reads what the first wrote. It must
  // pick a free name; using QV_OVL_1 again would replace the first form and show the second
  // overlay twice.
  stamp_ok(tpl, first, tpl);
  stamp_ok(tpl, second, tpl);
  ASSERT_TRUE(qpdf_check(tpl));
  auto l = load_output(tpl);
  ASSERT_TRUE(l);
  const auto streams = content_streams(*l, 0);
  ASSERT_EQ(streams.size(), 3u);
  EXPECT_EQ(streams[1], "q 1 0 0 1 0 0 cm /QV_OVL_1 Do Q\n");
  EXPECT_EQ(streams[2], "q 1 0 0 1 0 0 cm /QV_OVL_2 Do Q\n");
  const std::string text = pdftotext(tpl, 1);
  EXPECT_NE(text.find("OVA"), std::string::npos) << text;
  EXPECT_NE(text.find("OVB"), std::string::npos) << text;
  EXPECT_NE(text.find("T1"), std::string::npos) << text;
  // No temporary file stays behind.
  int leftovers = 0;
  // A leftover is looked for beside the output, under a name that starts with a dot and the file
  // name. Each comparison adds 0 or 1 to the count.
  for (const auto& e : std::filesystem::directory_iterator(tpl.parent_path())) {
    leftovers += e.path().filename().string().starts_with("." + tpl.filename().string());
  }
  EXPECT_EQ(leftovers, 0);
}

TEST(Stamp, UnwritableOutIsAnIoError) {
  // The inputs are fine and the save fails, so the kind is Io and not a configuration error.
  auto r = stamp_pdf(word_pdf("T", 1), square_overlay(1), "/nonexistent/dir/out.pdf", std::nullopt, 0, 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), engine::EngineError::Kind::Io);
  // The output routine of every writer words it as the render outputs do.
  EXPECT_EQ(r.error().display(), "io error: No such file or directory (os error 2)");
}

// Deflates n zero bytes in blocks of 1 MiB, so the whole input is not held in memory. For n = 0
// the first round already finishes the stream.
std::string deflated_zeros(std::size_t n) {
  z_stream z{};
  deflateInit(&z, 9);
  std::string out;
  std::vector<unsigned char> zeros(1 << 20, 0);
  std::vector<unsigned char> buf(1 << 16);
  std::size_t left = n;
  int flush = Z_NO_FLUSH;
  do {
    const std::size_t take = std::min(left, zeros.size());
    left -= take;
    // Z_FINISH has to go with the last block, since it makes zlib write the end of the stream; it
    // also ends the outer loop.
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = zeros.data();
    z.avail_in = static_cast<uInt>(take);
    // A completely filled output buffer may mean that zlib holds more output, so deflate runs
    // again until some space is left over.
    do {
      z.next_out = buf.data();
      z.avail_out = static_cast<uInt>(buf.size());
      deflate(&z, flush);
      out.append(reinterpret_cast<char*>(buf.data()), buf.size() - z.avail_out);
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&z);
  return out;
}

TEST(Stamp, ContentThatCannotBeDecodedFails) {
  const auto tpl = word_pdf("T", 1);
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>";
  // The last case stores 300 MiB of zeros, which deflate shrinks to well under one MiB: a small
  // file that must be stopped while it is being unpacked, not by its size on disk.
  const struct {
    const char* name;
    std::string stream;
    const char* message_part;
  } cases[] = {
      {"unknown filter", stream_object("/Filter /NoSuchDecode", "0 g 0 0 20 20 re f"), "cannot be decoded"},
      {"broken flate data", stream_object("/Filter /FlateDecode", "this is not deflate"), "cannot be decoded"},
      {"decompression bomb", stream_object("/Filter /FlateDecode", deflated_zeros(std::size_t{300} << 20)),
       "exceeds the limit"},
  };
  for (const auto& c : cases) {
    const auto ovl = write_temp("badcontent", raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                                       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                                       {3, page},
                                                       {4, c.stream}}));
    // Template and overlay have one page each, so no map is needed and the failure comes from the
    // content stream.
    const std::string got = stamp_error(tpl, ovl, std::nullopt);
    EXPECT_TRUE(got.starts_with("invalid configuration: pdf compose error: ")) << c.name << ": " << got;
    EXPECT_NE(got.find(c.message_part), std::string::npos) << c.name << ": " << got;
  }
}

TEST(Stamp, KidsCycleIsWalkedOnce) {
  // The tree lists its own node among its kids.
  const auto tpl = write_temp("cycle", raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                                {2, "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 1 >>"},
                                                {3, "<< /Type /Page /Parent 2 0 R " + kBox + " " + kOwnResources +
                                                        " /Contents 4 0 R >>"},
                                                {4, stream_object("", text_content("CYC"))},
                                                {kFontObject, kHelvetica}}));
  const auto out = temp_file("cycle_out");
  // One stamped page, and one page in the saved file: the node met again inside its own kids adds
  // nothing.
  EXPECT_EQ(stamp_ok(tpl, square_overlay(1), out), 1u);
  auto l = load_output(out);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->pages.size(), 1u);
}

}  // namespace
}  // namespace qv::pdfops
