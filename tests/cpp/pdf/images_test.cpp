/*
 * These tests check how image sources become PDF image objects, from decoding the source through
 * to the pixels a reader shows. Small PNG and JPEG fixtures are encoded in memory and usually
 * wrapped in data URIs. Most tests then either write a whole document and inspect its bytes,
 * streams and rendered page, or call the loading and encoding functions directly. Others drive a
 * writer by hand to reach its lookup tables, its logs and its behaviour when the sink fails.
 * Expected object numbers and resource names depend on the order in which images are first drawn.
 */
#include "pdf/images.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <regex>

#include "diag/perf.h"
#include "image/decode.h"
#include "image/encode.h"
#include "image/probe.h"
#include "pdf/document.h"
#include "pdf/stream_writer.h"
#include "reader_support.h"
#include "sink_support.h"
#include "util/base64.h"
#include "writer_support.h"

namespace qv::pdf {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::document_of;
using testing::pt;
namespace cmd = canvas::cmd;

// Takes four bytes per pixel, row by row from the top. If encoding fails, the failure is recorded
// and an empty vector comes back, so the caller runs on without dereferencing a missing result.
Bytes png_of(std::uint32_t width, std::uint32_t height, Bytes rgba) {
  auto png = image::encode_png(image::RgbaImage{width, height, std::move(rgba)});
  EXPECT_TRUE(png);
  return png ? *png : Bytes();
}

// A flat JPEG of one pixel value (TurboJPEG pixel format).
Bytes jpeg_of(int width, int height, int pixel_format, Bytes pixel) {
  // The one pixel is repeated width * height times, so its byte count must match the pixel format:
  // 3 for RGB, 1 for grey, 4 for CMYK.
  Bytes pixels;
  for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), pixel.begin(), pixel.end());
  tjhandle h = tjInitCompress();
  // A null buffer with size 0 lets TurboJPEG allocate the output itself, which is why it is copied
  // into a vector first and then released with tjFree.
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  // Grey input needs the grey subsampling mode. Colour uses 4:4:4, which keeps chroma at full
  // resolution.
  const int subsampling = pixel_format == TJPF_GRAY ? TJSAMP_GRAY : TJSAMP_444;
  const int rc = tjCompress2(h, pixels.data(), width, 0, height, pixel_format, &buf, &size, subsampling, 95, 0);
  Bytes out;
  if (rc == 0) out.assign(buf, buf + size);
  tjFree(buf);
  tjDestroy(h);
  EXPECT_EQ(rc, 0);
  return out;
}

// The JPEG without its Adobe (APP14) segment.
Bytes without_adobe_marker(const Bytes& jpeg) {
  // The first two bytes are the start-of-image marker, which has no length field, so they are
  // copied before the segment walk begins at offset 2.
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  std::size_t at = 2;
  // Stops at the start-of-scan marker (0xDA): entropy-coded data follows it and cannot be walked
  // as segments, so the rest is copied whole after the loop.
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
    // The stored length is big-endian and counts its own two bytes but not the two marker bytes,
    // hence the + 2. A stored length of 14 therefore makes a step of 16.
    const std::size_t len = (std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]) + 2;
    if (jpeg[at + 1] != 0xEE) out.insert(out.end(), jpeg.begin() + at, jpeg.begin() + at + len);
    at += len;
  }
  out.insert(out.end(), jpeg.begin() + at, jpeg.end());
  return out;
}

std::string data_uri(std::string_view media, const Bytes& bytes) {
  return "data:" + std::string(media) + ";base64," + util::base64_encode(bytes);
}

std::string bytes_text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Red, green, blue and a half-transparent black, 2 x 2.
const Bytes kQuad = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 128};

// Passes no font registry, as these documents draw no text. A failed write is recorded and gives
// an empty string, so the searches for expected text that follow fail as well.
std::string pdf_of(const canvas::Document& doc, PdfOptions options = {}, diag::DiagLog debug_log = {},
                   diag::DiagLog perf_log = {}) {
  auto r = write_pdf(doc, nullptr, options, std::move(debug_log), std::move(perf_log));
  EXPECT_TRUE(r) << (r ? "" : r.error().message);
  return r ? testing::as_string(*r) : std::string();
}

// One image drawn at (10, 20) with size 40 x 30 on a 100 x 100 page.
canvas::Document drawn(const std::string& source) {
  // Canvas y runs down from the top and PDF y runs up from the bottom, so the box's lower edge
  // lands at 100 - 20 - 30 = 50 in the PDF.
  return document_of({{cmd::DrawImage{pt(10), pt(20), pt(40), pt(30), source}}}, {pt(100), pt(100)});
}

TEST(ImageXObjects, PngWithAlphaGetsASoftMaskBeforeItsImage) {
  const std::string pdf = pdf_of(drawn(data_uri("image/png", png_of(2, 2, kQuad))));
  // The page tree leaf (4), the page's content stream (5) and dictionary (6)
  // are reserved first; the soft mask (7) and the image (8) at first use.
  const auto streams = testing::streams_of(pdf);
  // The mask and the image are expected as the first two streams, ahead of the page's content
  // stream, even though that stream has the lower object number 5.
  ASSERT_GE(streams.size(), 2u);
  EXPECT_NE(pdf.find("7 0 obj\n<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                     "/BitsPerComponent 8 /Filter /FlateDecode /Length "),
            std::string::npos);
  EXPECT_NE(pdf.find("8 0 obj\n<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                     "/BitsPerComponent 8 /Filter /FlateDecode /SMask 7 0 R /Length "),
            std::string::npos);
  // The mask holds just the alpha bytes of the four pixels, and the image stream holds the other
  // three bytes of each. The explicit lengths matter because a plain C string would end at the
  // first zero byte.
  EXPECT_EQ(testing::inflate_to_string(streams[0].data), std::string("\xFF\xFF\xFF\x80", 4));
  EXPECT_EQ(testing::inflate_to_string(streams[1].data),
            std::string("\xFF\0\0\0\xFF\0\0\0\xFF\0\0\0", 12));
  // The matrix scales the unit square to 40 x 30 and moves it to (10, 50), the bottom-left corner
  // in PDF coordinates.
  EXPECT_NE(pdf.find("q\n40 0 0 30 10 50 cm\n/Im1 Do\nQ\n"), std::string::npos);
  EXPECT_NE(pdf.find("/XObject << /Im1 8 0 R >>"), std::string::npos);
  EXPECT_QPDF_CLEAN(pdf);

  // Each quarter of the drawn box shows its pixel; the translucent black one
  // blends with the white page into grey; nothing is drawn outside the box.
  const auto raster = testing::rendered_page(pdf);
  ASSERT_TRUE(raster);
  // The box spans x 10 to 50 and y 20 to 50 from the top, so each source pixel covers 20 x 15
  // points. The sample points sit at about the middle of each quarter, away from edges a renderer
  // may smooth.
  EXPECT_TRUE(raster->at(20, 27).near({255, 0, 0}, 40)) << raster->at(20, 27);
  EXPECT_TRUE(raster->at(40, 27).near({0, 255, 0}, 40)) << raster->at(40, 27);
  EXPECT_TRUE(raster->at(20, 43).near({0, 0, 255}, 40)) << raster->at(20, 43);
  // Black at alpha 128 over white leaves 255 - 128 = 127, within the tolerance of the grey asked
  // for.
  EXPECT_TRUE(raster->at(40, 43).near({128, 128, 128}, 40)) << raster->at(40, 43);
  EXPECT_TRUE(raster->at(5, 5).near({255, 255, 255}, 0));
  EXPECT_TRUE(raster->at(60, 60).near({255, 255, 255}, 0));
}

TEST(ImageXObjects, OpaquePngHasNoSoftMask) {
  Bytes opaque = kQuad;
  // Byte 15 is the alpha of the fourth pixel, the only one in the fixture that is not opaque.
  opaque[15] = 255;
  const std::string pdf = pdf_of(drawn(data_uri("image/png", png_of(2, 2, opaque))));
  // With no mask to reserve first, the image itself becomes object 7.
  EXPECT_NE(pdf.find("7 0 obj\n<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                     "/BitsPerComponent 8 /Filter /FlateDecode /Length "),
            std::string::npos);
  EXPECT_EQ(pdf.find("/SMask"), std::string::npos);
  EXPECT_QPDF_CLEAN(pdf);
}

TEST(ImageXObjects, JpegPassesThroughAsDct) {
  // Stored inverted, as the Adobe marker says: no cyan, no black, full
  // magenta and yellow, which is red on paper.
  const Bytes cmyk = jpeg_of(8, 8, TJPF_CMYK, {255, 0, 0, 255});
  // The fixtures are probed first, so that the cases below really cover one inverted and one plain
  // four-component file.
  const auto cmyk_info = image::probe_jpeg(cmyk);
  ASSERT_TRUE(cmyk_info && cmyk_info->components == 4 && cmyk_info->adobe_inverted);
  const auto red = image::decode_image(cmyk);
  ASSERT_TRUE(red && red->rgba.pixels[0] > 200 && red->rgba.pixels[1] < 60 && red->rgba.pixels[2] < 60);
  // Only the marker goes; the compressed samples stay the same. Readers then take the same values
  // as not inverted, so the two files must be described differently in the PDF.
  const Bytes plain_cmyk = without_adobe_marker(cmyk);
  const auto plain_info = image::probe_jpeg(plain_cmyk);
  ASSERT_TRUE(plain_info && plain_info->components == 4 && !plain_info->adobe_inverted);
  struct Case {
    const char* name;
    Bytes jpeg;
    std::string colour_space;
  };
  // The CMYK entries extend past the colour space on purpose. In the plain case /Length has to
  // follow the filter directly, which proves that no /Decode array was written.
  const Case cases[] = {
      {"rgb", jpeg_of(8, 8, TJPF_RGB, {200, 30, 40}), "/DeviceRGB"},
      {"grey", jpeg_of(8, 8, TJPF_GRAY, {90}), "/DeviceGray"},
      {"cmyk, adobe inverted", cmyk, "/DeviceCMYK /BitsPerComponent 8 /Filter /DCTDecode /Decode [1 0 1 0 1 0 1 0]"},
      {"cmyk, plain", plain_cmyk, "/DeviceCMYK /BitsPerComponent 8 /Filter /DCTDecode /Length"},
  };
  for (const Case& c : cases) {
    const std::string pdf = pdf_of(drawn(data_uri("image/jpeg", c.jpeg)));
    const auto streams = testing::streams_of(pdf);
    ASSERT_FALSE(streams.empty()) << c.name;
    // Byte equality shows the JPEG was embedded as it stood, with no second lossy encoding.
    EXPECT_EQ(streams[0].data, bytes_text(c.jpeg)) << c.name;
    EXPECT_NE(streams[0].dict.find("/Width 8 /Height 8 /ColorSpace " + c.colour_space), std::string::npos)
        << c.name << ": " << streams[0].dict;
    EXPECT_NE(streams[0].dict.find("/Filter /DCTDecode"), std::string::npos) << c.name;
    EXPECT_QPDF_CLEAN(pdf);
    // The reader shows what the image decoders see.
    const auto decoded = image::decode_image(c.jpeg);
    ASSERT_TRUE(decoded);
    // The fixture is flat, so its first decoded pixel stands for the whole image. It is compared
    // with (30, 35), the centre of the drawn box, with room for differences in colour conversion.
    const testing::Rgb want{decoded->rgba.pixels[0], decoded->rgba.pixels[1], decoded->rgba.pixels[2]};
    const auto raster = testing::rendered_page(pdf);
    ASSERT_TRUE(raster);
    EXPECT_TRUE(raster->at(30, 35).near(want, 40)) << c.name << ": " << raster->at(30, 35) << " want " << want;
  }
}

TEST(ImageXObjects, WhatDecidesThePassThrough) {
  const Bytes jpeg = jpeg_of(4, 4, TJPF_RGB, {10, 20, 30});
  const Bytes png = png_of(2, 2, kQuad);
  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<std::string_view> media;
    std::string filter;
  };
  // Passing through takes both JPEG content and a media type that is absent or names JPEG;
  // otherwise the pixels are decoded and stored with Flate.
  const Case cases[] = {
      {"png media, jpeg bytes: re-encoded", jpeg, "image/png", "/FlateDecode"},
      {"no media, jpeg bytes: passed through", jpeg, std::nullopt, "/DCTDecode"},
      {"jpg media", jpeg, "image/jpg", "/DCTDecode"},
      {"other media, jpeg bytes", jpeg, "image/webp", "/FlateDecode"},
      // Data that is not a JPEG never reaches a DCT decoder, whatever the
      // media type claims.
      {"jpeg media, png bytes", png, "image/jpeg", "/FlateDecode"},
  };
  for (const Case& c : cases) {
    const auto e = encode_image_xobject(c.bytes, c.media);
    ASSERT_TRUE(e) << c.name;
    EXPECT_EQ(e->filter, c.filter) << c.name;
    EXPECT_EQ(e->color_space, "/DeviceRGB") << c.name;
  }
  EXPECT_FALSE(encode_image_xobject(Bytes{'n', 'o', 'p', 'e'}, std::nullopt));
  // A JPEG signature the decoders reject is missing, not passed through.
  Bytes broken(jpeg.begin(), jpeg.begin() + 20);
  // Twenty bytes keep the signature but lose the image data, so recognising the signature alone
  // must not be enough.
  EXPECT_FALSE(encode_image_xobject(broken, "image/jpeg"));
}

// A file in the current directory, removed by the destructor.
struct ScratchFile {
  std::filesystem::path path;
  // The stream is local to the constructor, so the file is flushed and closed before any test
  // reads it.
  ScratchFile(std::string name, const Bytes& bytes) : path(std::move(name)) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ~ScratchFile() { std::filesystem::remove(path); }
};

TEST(ImageXObjects, Sources) {
  const Bytes png = png_of(2, 2, kQuad);
  const Bytes jpeg = jpeg_of(4, 4, TJPF_RGB, {10, 20, 30});
  // The process id keeps test processes running at the same time in one directory from overwriting
  // or removing each other's files.
  const std::string tag = std::to_string(getpid());
  const ScratchFile png_file("qv_img_" + tag + ".png", png);
  const ScratchFile jpeg_named_png("qv_img_" + tag + "_jpeg.png", jpeg);
  // Files whose names a malformed data URI would name.
  const ScratchFile lookalike("data:qv_" + tag, png);
  const ScratchFile lookalike_b64("data:qv_" + tag + ";base64,%%%", png);
  const auto fifo = testing::scratch_path("fifo");
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here. A
  // loader that tried it that way would hang the test instead of failing it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    std::string source;
    std::optional<std::string> filter;  // nothing: missing
  };
  // The last entries cover sources that are not regular files (an endless device, a FIFO, a
  // directory), an empty source, and one shorter than the "data:" prefix.
  const Case cases[] = {
      {data_uri("image/png", png), "/FlateDecode"},
      {"data:image/png;charset=x;base64;z," + util::base64_encode(png), "/FlateDecode"},  // "base64" anywhere
      {"data:image/png," + bytes_text(png), "/FlateDecode"},  // raw bytes after the comma
      {png_file.path.string(), "/FlateDecode"},
      {std::filesystem::absolute(png_file.path).string(), "/FlateDecode"},
      {jpeg_named_png.path.string(), "/DCTDecode"},  // content decides, not the name
      {"data:image/png;base64,%%%", std::nullopt},
      {"data:image/png;base64,iVBORw0KGgo", std::nullopt},  // bad padding
      {lookalike.path.string(), std::nullopt},              // no comma: never a file path
      {lookalike_b64.path.string(), std::nullopt},
      {"qv_no_such_file.png", std::nullopt},
      {"/dev/zero", std::nullopt},
      {fifo.string(), std::nullopt},
      {".", std::nullopt},
      {"", std::nullopt},
      {"dat", std::nullopt},
  };
  for (const Case& c : cases) {
    // Failure messages show only the first 60 characters, since a data URI can be long and may
    // hold raw binary.
    const auto e = load_image_resource(c.source);
    ASSERT_EQ(e.has_value(), c.filter.has_value()) << c.source.substr(0, 60);
    if (e) {
      EXPECT_EQ(e->filter, *c.filter) << c.source.substr(0, 60);
    }
  }
  std::filesystem::remove(fifo);
}

TEST(ImageXObjects, AnImageUsedTwiceIsWrittenOnce) {
  const Bytes png = png_of(2, 2, kQuad);
  const std::string a = data_uri("image/png", png);
  const std::string b = data_uri("application/octet-stream", png);  // other text, same content
  // Four draws over two pages: three use source a, and the last uses b, which has the same bytes
  // under a different string.
  const auto doc = document_of({{cmd::DrawImage{pt(0), pt(0), pt(10), pt(10), a},
                                 cmd::DrawImage{pt(20), pt(0), pt(10), pt(10), a}},
                                {cmd::DrawImage{pt(0), pt(0), pt(10), pt(10), a},
                                 cmd::DrawImage{pt(0), pt(20), pt(10), pt(10), b}}},
                               {pt(100), pt(100)});
  // With reuse on, b is matched to a by content, so one image serves all four draws. With it off,
  // the repeated source string a still shares Im1, but b is written again as Im2, giving 3 and 1
  // draws.
  for (const bool reuse : {true, false}) {
    PdfOptions o;
    o.reuse_xobjects = reuse;
    const std::string pdf = pdf_of(doc, o);
    const auto count = [&](const std::string& s) {
      std::size_t n = 0;
      for (std::size_t at = 0; (at = pdf.find(s, at)) != std::string::npos; ++at) ++n;
      return n;
    };
    // Each stored copy adds one DeviceRGB image and one DeviceGray soft mask, as the fixture has
    // alpha, so both counts follow the number of copies.
    EXPECT_EQ(count("/ColorSpace /DeviceRGB"), reuse ? 1u : 2u);
    EXPECT_EQ(count("/ColorSpace /DeviceGray"), reuse ? 1u : 2u);
    EXPECT_EQ(count("/Im1 Do"), reuse ? 4u : 3u);
    EXPECT_EQ(count("/Im2 Do"), reuse ? 0u : 1u);
    EXPECT_QPDF_CLEAN(pdf);
  }
}

TEST(ImageXObjects, EqualHashesAreConfirmedByTheBytes) {
  testing::WriterHarness h;
  Bytes other = kQuad;
  // A red value of 254 instead of 255 gives different content with the same dimensions, so only
  // comparing the data can tell the two images apart.
  other[0] = 254;
  const std::string a = data_uri("image/png", png_of(2, 2, kQuad));
  const std::string b = data_uri("image/png", png_of(2, 2, other));
  ASSERT_EQ(*ensure_image(h.writer, a), "Im1");
  // Pretend b's content hash collides with a's.
  const auto eb = load_image_resource(b);
  ASSERT_TRUE(eb);
  // The table is emptied and given one forged entry that files a's image under b's hash. The
  // lookup for b must find it, see that the bytes differ and write a new image.
  h.writer.image_by_hash.clear();
  h.writer.image_by_hash[image_content_hash(*eb)] = h.writer.image_resources.at(0);
  EXPECT_EQ(*ensure_image(h.writer, b), "Im2");
  EXPECT_EQ(h.writer.image_resources.size(), 2u);
  // A true duplicate under another source is still shared.
  const std::string a2 = data_uri("image/x-png", png_of(2, 2, kQuad));
  // The table is reset to a's real hash. The source string a2 has not been seen before, so sharing
  // Im1 has to come from the content match.
  h.writer.image_by_hash.clear();
  h.writer.image_by_hash[image_content_hash(*load_image_resource(a))] = h.writer.image_resources.at(0);
  EXPECT_EQ(*ensure_image(h.writer, a2), "Im1");
  EXPECT_EQ(image_content_hash(*load_image_resource(a)), image_content_hash(*load_image_resource(a2)));
  // The real hashes of a and b differ, so the collision above existed only because it was planted.
  EXPECT_NE(image_content_hash(*load_image_resource(a)), image_content_hash(*eb));
}

TEST(ImageXObjects, MissingImagesAreLoggedOnEveryDrawAndReadOncePerDocument) {
  const auto debug_path = testing::scratch_path("img_debug");
  const auto perf_path = testing::scratch_path("img_perf");
  const std::string png = data_uri("image/png", png_of(2, 2, kQuad));
  {
    // The inner block ends the lifetime of the writer and the local log handles before the log
    // files are read back.
    auto debug = diag::open_debug_log(debug_path);
    auto perf = diag::open_performance_log(perf_path);
    ASSERT_TRUE(debug && perf);
    testing::LimitedSink sink(SIZE_MAX);
    auto w = PdfStreamWriter::begin(sink, pt(100), pt(100), nullptr, {}, *debug, *perf);
    ASSERT_TRUE(w);
    // The missing source is drawn on both sides of a good image, so a failed load must not stop
    // the later commands on the page.
    const auto page = std::vector<canvas::Command>{cmd::DrawImage{pt(0), pt(0), pt(5), pt(5), "qv_missing.png"},
                                                   cmd::DrawImage{pt(0), pt(0), pt(5), pt(5), png},
                                                   cmd::DrawImage{pt(0), pt(0), pt(5), pt(5), "qv_missing.png"}};
    const auto doc = document_of({page, page}, {pt(100), pt(100)});
    ASSERT_TRUE(w->write_page(0, doc));
    ASSERT_TRUE(w->write_page(1, doc));
    ASSERT_TRUE(std::move(*w).finish());
    EXPECT_QPDF_CLEAN(sink.data);
  }
  const std::string cwd = std::filesystem::current_path().string();
  // The working directory is part of the record and is JSON-escaped, since a path may contain
  // quotes or backslashes.
  const std::string record =
      R"({"type":"pdf.image.missing","source":"qv_missing.png","cwd":")" + diag::json_escape(cwd) + "\"}\n";
  const std::string debug_text = testing::read_file(debug_path);
  std::size_t records = 0;
  for (std::size_t at = 0; (at = debug_text.find(record, at)) != std::string::npos; ++at) ++records;
  EXPECT_EQ(records, 8u) << debug_text;  // one per draw: two on each page of both documents
  const std::string perf_text = testing::read_file(perf_path);
  // Three spans are expected: the missing file is tried once in each of the two documents, and the
  // PNG is decoded once and then reused by the second.
  const std::regex span(R"(\{"type":"perf\.span","name":"image\.decode","doc_id":null,"unit":"ms","ms":\d+\.\d{3}\})");
  // Read once per document: the missing source in each, the PNG once.
  EXPECT_EQ(std::distance(std::sregex_iterator(perf_text.begin(), perf_text.end(), span), std::sregex_iterator()), 3);
  EXPECT_NE(perf_text.find(R"("name":"image.decode","doc_id":null,"counts":{"missing":1}})"), std::string::npos)
      << perf_text;
  EXPECT_TRUE(std::regex_search(perf_text, std::regex(R"("image\.decode","doc_id":null,"counts":\{"bytes":\d+\}\})")))
      << perf_text;
  std::filesystem::remove(debug_path);
  std::filesystem::remove(perf_path);
  // The report path is derived from the performance log's path. Removing a file that does not
  // exist is not an error, so this holds whether or not a report was written.
  std::filesystem::remove(diag::hot_report_path(perf_path));
}

TEST(ImageXObjects, FailedWritesAreReturnedAndNothingIsRegistered) {
  const std::string png = data_uri("image/png", png_of(2, 2, kQuad));
  // After the 15-byte header these budgets leave 5 and 185 bytes, so the write fails at two
  // different depths.
  for (const std::size_t budget : {std::size_t{20}, std::size_t{200}}) {
    testing::LimitedSink sink(budget, SIZE_MAX, true);
    // The header takes the first 15 bytes.
    auto w = PdfWriter::begin(sink, {pt(100), pt(100)}, nullptr, {}, {}, {});
    ASSERT_TRUE(w);
    const auto r = ensure_image(*w, png);
    ASSERT_FALSE(r) << budget;
    EXPECT_EQ(r.error().message, "disk full");
    // Neither table may keep an entry after a failure, or a later draw of the same source would
    // name an image that was never completely written.
    EXPECT_TRUE(w->image_resources.empty());
    EXPECT_FALSE(w->image_names.contains(png));
  }
}

}  // namespace
}  // namespace qv::pdf
