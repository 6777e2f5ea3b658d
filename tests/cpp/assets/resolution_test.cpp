/*
 * Checks how an image source string becomes bytes, a content kind and a render outcome. The
 * trimmed source is resolved as a data URI, a bundle asset, a file URI or a local path, and one
 * that fits none of the first three is tried as a path. The fixture makes one temporary directory
 * of sample files that its tests share and add to. Further tests check that the views for SVG
 * text, drawable URI and raster size agree with describe_image_source, and that a cache keeps its
 * first description of a source. The last test covers load_image_source_bytes, which takes no
 * bundle.
 */
#include "assets/resolution.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "image/encode.h"
#include "util/base64.h"

namespace qv::assets {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A string_view made from a literal ends at the first NUL, so sample text must hold none. Bytes
// above 0x7f keep their bit pattern: '\xe9' becomes 0xe9.
Bytes bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

const std::string kSvg = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='2'/>";

// Three by two pixels of four channels need 3 * 2 * 4 = 24 bytes. Width and height differ so that
// swapping them shows up in the size tests. Tests compare stored bytes with a fresh call, so the
// encoder has to give the same output for the same image.
Bytes small_png() {
  image::RgbaImage img{3, 2, Bytes(24, 200)};
  return image::encode_png(img).value();
}

class Resolution : public ::testing::Test {
 protected:
  // Runs once before the first test of the fixture. mkdtemp overwrites the X's in the buffer it is
  // given, so dir_ can be set only after the call.
  static void SetUpTestSuite() {
    std::string tmpl = (fs::temp_directory_path() / "qv_assets_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    write("logo.png", small_png());
    write("my logo.png", small_png());
    // The extension says nothing about images and the text starts with white space, so only a look
    // at the content can identify this file as SVG.
    write("drawing.txt", bytes_of("\n  \t" + kSvg));
    // Two UTF-8 byte order marks in a row: removing just one would leave the other in front of the
    // SVG text.
    write("bom.svg", bytes_of("\xef\xbb\xbf\xef\xbb\xbf" + kSvg));
    // A lone 0xe9 followed by '<' is not valid UTF-8, which makes this an SVG file whose text
    // cannot be returned.
    write("latin1.svg", bytes_of("<svg>\xe9</svg>"));
    write("notes.txt", bytes_of("just text"));
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  // Replaces an existing file of that name. The temporary stream is closed at the end of the
  // statement, so the bytes are in the file when this returns.
  static void write(const std::string& name, const Bytes& bytes) {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  static std::string path(const std::string& name) { return (dir_ / name).string(); }

  // Static because SetUpTestSuite runs without a fixture object, and because the tests share the
  // one directory.
  static inline fs::path dir_;
};

// Checks what failed lookups have in common. The resolver, mime and URIs differ by road, so
// callers check those themselves. The ASSERT protects the dereference below it, but on failure it
// leaves just this helper, not the calling test.
void expect_unresolved(const AssetResolution& r) {
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.content_kind, "unknown");
  EXPECT_EQ(r.render_outcome, "unresolved");
  EXPECT_TRUE(r.bytes.empty());
  EXPECT_FALSE(r.asset_name);
  ASSERT_TRUE(r.message);
  EXPECT_FALSE(r.message->empty());
}

TEST_F(Resolution, EmptySources) {
  // The last source is an ideographic space, a plain space and a no-break space in UTF-8, so
  // trimming has to know Unicode white space and not just ASCII.
  for (const char* source : {"", "   ", "\t\n", "\xe3\x80\x80 \xc2\xa0"}) {
    AssetResolution r = resolve_image_source(nullptr, source);
    // Comparing the whole record also covers the fields not set here, which must keep their
    // defaults.
    AssetResolution expected;
    expected.resolver = "empty";
    expected.content_kind = "unknown";
    expected.render_outcome = "unresolved";
    expected.message = "image source is empty";
    EXPECT_EQ(r, expected) << source;
  }
}

TEST_F(Resolution, DataUris) {
  std::string svg64 = util::base64_encode(std::string_view(kSvg));
  // The mime comes from the header and the content kind from the payload. With "data:;base64," and
  // PNG bytes the mime falls back to application/octet-stream, yet the kind is raster_image.
  // Parameters such as charset are dropped from both the mime and the redacted form; ";base64"
  // stays in the latter when it is the last parameter.
  struct Case {
    std::string source;
    std::string mime;
    Bytes bytes;
    const char* content_kind;
    const char* outcome;
    const char* redacted;
  } cases[] = {
      {"data:,hello", "application/octet-stream", bytes_of("hello"), "unknown", "unsupported",
       "data:application/octet-stream,<payload>"},
      {"  data:image/svg+xml;base64," + svg64 + " ", "image/svg+xml", bytes_of(kSvg), "svg",
       "vector_svg", "data:image/svg+xml;base64,<payload>"},
      {"data:image/svg+xml;charset=utf-8;base64," + svg64, "image/svg+xml", bytes_of(kSvg), "svg",
       "vector_svg", "data:image/svg+xml;base64,<payload>"},
      {"data:image/svg+xml;charset=utf-8," + kSvg, "image/svg+xml", bytes_of(kSvg), "svg",
       "vector_svg", "data:image/svg+xml,<payload>"},
      {"data:;base64," + util::base64_encode(small_png()), "application/octet-stream", small_png(),
       "raster_image", "raster_image", "data:application/octet-stream;base64,<payload>"},
      // A later parameter means the payload is plain text, and the redacted
      // form says so too.
      {"data:text/plain;base64;x=1,aGk=", "text/plain", bytes_of("aGk="), "unknown", "unsupported",
       "data:text/plain,<payload>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    AssetResolution r = resolve_image_source(nullptr, c.source);
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.resolver, "data_uri");
    EXPECT_EQ(r.mime, c.mime);
    EXPECT_EQ(r.bytes, c.bytes);
    EXPECT_EQ(r.content_kind, c.content_kind);
    EXPECT_EQ(r.render_outcome, c.outcome);
    // Both URI fields carry the redacted form, so the payload appears in the record just once,
    // decoded, in bytes.
    EXPECT_EQ(r.source_uri, c.redacted);
    EXPECT_EQ(r.normalized_uri, c.redacted);
    EXPECT_FALSE(r.asset_name);
    EXPECT_FALSE(r.message);
  }
}

TEST_F(Resolution, UndecodableDataUriFallsThroughToALocalPath) {
  // '*' is not in the base64 alphabet, so decoding fails and the whole text is looked up as a file
  // name. Being a path now, it is kept unredacted in normalized_uri.
  AssetResolution r = resolve_image_source(nullptr, "data:image/svg+xml;base64,PHN2Zz4*");
  EXPECT_EQ(r.resolver, "local_path");
  expect_unresolved(r);
  EXPECT_EQ(r.normalized_uri, "data:image/svg+xml;base64,PHN2Zz4*");
}

TEST_F(Resolution, WebAddressIsReadAsALocalPath) {
  AssetResolution r = resolve_image_source(nullptr, "https://example.com/images/logo.png?v=3");
  EXPECT_EQ(r.resolver, "local_path");
  expect_unresolved(r);
  // The query does not hide the extension when the mime is worked out, although it stays part of
  // the path that is looked up.
  EXPECT_EQ(r.mime, "image/png");
  EXPECT_EQ(r.normalized_uri, "https://example.com/images/logo.png?v=3");
  EXPECT_EQ(r.message, "No such file or directory (os error 2)");
}

TEST_F(Resolution, FileUris) {
  struct Case {
    std::string source;
    const char* resolver;
    std::string normalized;
    bool success;
  } cases[] = {
      {"file:///C:/Program%20Files/Logo.png#top", "file_uri", "C:/Program Files/Logo.png", false},
      {"file:////server/share/a.png", "file_uri", "\\\\server/share/a.png", false},
      {"file://", "local_path", "file://", false},
      {"file://" + path("logo.png"), "file_uri", path("logo.png"), true},
      {"file://" + dir_.string() + "/my%20logo.png?x#y", "file_uri", path("my logo.png"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    AssetResolution r = resolve_image_source(nullptr, c.source);
    EXPECT_EQ(r.resolver, c.resolver);
    EXPECT_EQ(r.normalized_uri, c.normalized);
    // The source is reported as written, escapes and fragment included; decoding affects just the
    // normalized form.
    EXPECT_EQ(r.source_uri, c.source);
    EXPECT_EQ(r.success, c.success);
    if (c.success) {
      EXPECT_EQ(r.bytes, small_png());
      EXPECT_EQ(r.content_kind, "raster_image");
      EXPECT_EQ(r.render_outcome, "raster_image");
      EXPECT_EQ(r.mime, "image/png");
      EXPECT_FALSE(r.message);
    } else {
      expect_unresolved(r);
      // Taken from the source text, which "file://" alone has none in.
      EXPECT_EQ(r.mime,
                c.source == "file://" ? std::nullopt : std::optional<std::string>("image/png"));
    }
  }
}

TEST_F(Resolution, LocalFilesAreSniffed) {
  // For files the mime follows the extension and the kind follows the bytes, and the two are
  // independent: drawing.txt has no mime but is drawn as SVG. A readable file of unknown content
  // still counts as a success with the outcome "unsupported".
  struct Case {
    std::string name;
    std::optional<std::string> mime;
    const char* content_kind;
    const char* outcome;
  } cases[] = {
      {"drawing.txt", std::nullopt, "svg", "vector_svg"},  // leading white space, then <svg
      {"bom.svg", "image/svg+xml", "svg", "vector_svg"},
      {"logo.png", "image/png", "raster_image", "raster_image"},
      {"notes.txt", std::nullopt, "unknown", "unsupported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The padding must be gone from both URI fields, so trimming happens before the source is
    // recorded.
    AssetResolution r = resolve_image_source(nullptr, "  " + path(c.name) + "\n");
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.resolver, "local_path");
    EXPECT_EQ(r.source_uri, path(c.name));
    EXPECT_EQ(r.normalized_uri, path(c.name));
    EXPECT_EQ(r.mime, c.mime);
    EXPECT_EQ(r.content_kind, c.content_kind);
    EXPECT_EQ(r.render_outcome, c.outcome);
    EXPECT_FALSE(r.message);
  }
}

// Only regular files are read, and only up to the size limit: a device or a
// FIFO would otherwise block or never end.
TEST_F(Resolution, NonRegularAndOversizedFilesAreNotRead) {
  std::string fifo = path("pipe.png");
  // Nothing writes to this FIFO, so a plain blocking open for reading would hang the test. The
  // file type has to be checked without such an open.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string big = path("big.png");
  {
    // The file has to exist before it can be resized. Its final size is one byte over the limit,
    // the smallest size that must be refused.
    std::ofstream(big, std::ios::binary).put('x');
    fs::resize_file(big, kMaxSourceFileBytes + 1);  // sparse: no disk space used
  }
  // The explicit length 5 keeps the leading NUL; built from a plain C string the suffix would be
  // empty. System calls stop at the NUL and would open the existing logo.png instead, so the path
  // must be refused before it reaches them.
  std::string nul_path = path("logo.png");
  nul_path += std::string("\0.txt", 5);
  // The same directory and device rules hold for paths and file URIs. In the last row the NUL
  // appears only after %00 is decoded, so the check has to come after decoding.
  const std::pair<std::string, std::string> cases[] = {
      {dir_.string(), "not a regular file (directory)"},
      {"/dev/zero", "not a regular file (character device)"},
      {"file:///dev/zero", "not a regular file (character device)"},
      {fifo, "not a regular file (FIFO)"},
      {big, "file is larger than the limit of 268435456 bytes"},
      {nul_path, "path contains a NUL character"},
      {"file://" + path("logo.png") + "%00.txt", "path contains a NUL character"},
  };
  for (const auto& [source, message] : cases) {
    SCOPED_TRACE(source);
    AssetResolution r = resolve_image_source(nullptr, source);
    expect_unresolved(r);
    EXPECT_EQ(r.message, message);
  }
  fs::remove(fifo);
  fs::remove(big);
}

TEST_F(Resolution, BundleMatchesByNameInAnyCaseAndTheFirstWins) {
  AssetBundle bundle;
  bundle.add(Asset{"style.css", bytes_of("p{}"), std::nullopt, false, AssetKind::Css});
  // Kind Other is still an image candidate. This entry also beats the next one for the source
  // "logo.png", although the next one matches that spelling exactly: position decides, not case.
  bundle.add(Asset{"Logo.PNG", small_png(), std::nullopt, false, AssetKind::Other});
  bundle.add(Asset{"logo.png", bytes_of("second"), std::nullopt, false, AssetKind::Image});
  bundle.add(Asset{"chart", bytes_of(kSvg), "/srv/assets/Chart.svg", true, AssetKind::Other});
  bundle.add(Asset{"raw", bytes_of("xyz"), std::nullopt, false, AssetKind::Image});

  // A path matches by its last component, with either slash as separator: "C:\Images\LOGO.PNG" is
  // reduced to "LOGO.PNG" and finds "Logo.PNG". The file URI row shows that the bundle is asked
  // before the disk.
  struct Case {
    std::string source;
    const char* asset;
    std::optional<std::string> mime;
    const char* content_kind;
  } cases[] = {
      {"logo.png", "Logo.PNG", "image/png", "raster_image"},
      {" LOGO.png ", "Logo.PNG", "image/png", "raster_image"},
      {"C:\\Images\\LOGO.PNG", "Logo.PNG", "image/png", "raster_image"},
      {"file:///C:/Images/logo.png", "Logo.PNG", "image/png", "raster_image"},
      {"images/logo.png", "Logo.PNG", "image/png", "raster_image"},
      // Matched through the asset's recorded source; the mime comes from it.
      {"chart.svg", "chart", "image/svg+xml", "svg"},
      {"/srv/assets/chart.svg", "chart", "image/svg+xml", "svg"},
      {"RAW", "raw", std::nullopt, "unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    AssetResolution r = resolve_image_source(&bundle, c.source);
    ASSERT_TRUE(r.success);
    EXPECT_EQ(r.resolver, "bundle");
    EXPECT_EQ(r.asset_name, c.asset);
    // The URI uses the name as stored in the bundle, not as spelled in the source.
    EXPECT_EQ(r.normalized_uri, std::string("bundle://") + c.asset);
    EXPECT_EQ(r.mime, c.mime);
    EXPECT_EQ(r.content_kind, c.content_kind);
    EXPECT_FALSE(r.message);
  }
  // Had the later duplicate won, these bytes would be "second".
  EXPECT_EQ(resolve_image_source(&bundle, "logo.png").bytes, small_png());

  // A CSS asset is no image candidate; an empty bundle matches nothing.
  AssetBundle empty;
  // The list type is spelled out because the compiler cannot deduce one from pointers mixed with
  // nullptr.
  for (const AssetBundle* b : std::initializer_list<const AssetBundle*>{&bundle, &empty, nullptr}) {
    EXPECT_EQ(resolve_image_source(b, "style.css").resolver, "local_path");
    EXPECT_EQ(resolve_image_source(b, "nothing.png").resolver, "local_path");
  }
}

TEST_F(Resolution, Views) {
  AssetBundle bundle;
  bundle.add(Asset{"pic.png", small_png(), std::nullopt, false, AssetKind::Image});
  bundle.add(Asset{"blob", bytes_of("xyz"), std::nullopt, false, AssetKind::Image});
  bundle.add(Asset{"fake.png", bytes_of("BM"), std::nullopt, false, AssetKind::Image});
  std::string data_uri = "data:image/svg+xml;base64," + util::base64_encode(std::string_view(kSvg));

  // The SVG text comes back without its two byte order marks.
  EXPECT_EQ(resolve_svg_source_text(nullptr, path("bom.svg")), kSvg);
  EXPECT_EQ(resolve_svg_source_text(nullptr, " " + data_uri), kSvg);
  EXPECT_EQ(resolve_svg_source_text(nullptr, path("latin1.svg")), std::nullopt);
  EXPECT_EQ(resolve_svg_source_text(nullptr, path("logo.png")), std::nullopt);
  EXPECT_EQ(resolve_svg_source_text(nullptr, path("missing.svg")), std::nullopt);

  // Unlike the URI fields of a resolution, this view returns the data URI with its payload,
  // because it is meant to be drawn from; just the outer white space goes.
  EXPECT_EQ(resolve_image_source_uri(nullptr, "  " + data_uri + " "), data_uri);
  EXPECT_EQ(resolve_image_source_uri(&bundle, "PIC.png"),
            "data:image/png;base64," + util::base64_encode(small_png()));
  // A bundle asset has no path to point to, so its bytes are packed into a data URI. "blob" gives
  // no mime, hence the fallback type; "xyz" encodes to eHl6.
  EXPECT_EQ(resolve_image_source_uri(&bundle, "blob"), "data:application/octet-stream;base64,eHl6");
  // A file URI yields the decoded plain path, the same text as the path itself gives on the next
  // line.
  EXPECT_EQ(resolve_image_source_uri(nullptr, "file://" + path("logo.png")), path("logo.png"));
  EXPECT_EQ(resolve_image_source_uri(nullptr, path("logo.png")), path("logo.png"));
  EXPECT_EQ(resolve_image_source_uri(nullptr, path("missing.png")), std::nullopt);
  EXPECT_EQ(resolve_image_source_uri(nullptr, ""), std::nullopt);

  EXPECT_EQ(resolve_raster_image_size(nullptr, path("logo.png")), (image::ImageSize{3, 2}));
  EXPECT_EQ(resolve_raster_image_size(&bundle, "pic.png"), (image::ImageSize{3, 2}));
  EXPECT_EQ(resolve_raster_image_size(&bundle, "fake.png"), std::nullopt);  // "BM" with no header
  EXPECT_EQ(resolve_raster_image_size(nullptr, path("drawing.txt")), std::nullopt);
  EXPECT_EQ(resolve_raster_image_size(nullptr, path("missing.png")), std::nullopt);
}

// A large file is judged by its first bytes: one that does not begin as an
// image or SVG is not read further; SVG after a long run of white space is
// still found (and read whole).
TEST_F(Resolution, LocalFilesAreJudgedByTheirFirstBytes) {
  write("big.bin", Bytes(kSniffBytes * 3, 'x'));
  // The SVG starts 100 bytes past the sniffed part, which therefore holds nothing but spaces. Such
  // a start must count as undecided, not as unknown.
  write("spaced.txt", bytes_of(std::string(kSniffBytes + 100, ' ') + kSvg));
  const AssetResolution big = resolve_image_source(nullptr, path("big.bin"));
  EXPECT_TRUE(big.success);
  EXPECT_EQ(big.content_kind, "unknown");
  EXPECT_EQ(big.render_outcome, "unsupported");
  // Success with empty bytes: callers cannot take success to mean that content was loaded.
  EXPECT_TRUE(big.bytes.empty());
  EXPECT_FALSE(load_image_source_bytes(path("big.bin")));
  // The plain file reader (fonts use it) still reads the whole file.
  EXPECT_EQ(resolve_file_source(path("big.bin"), path("big.bin"), "local_path").bytes.size(), kSniffBytes * 3);
  // White space before the SVG is kept in the text, unlike byte order marks.
  EXPECT_EQ(resolve_svg_source_text(nullptr, path("spaced.txt")), std::string(kSniffBytes + 100, ' ') + kSvg);
}

// describe_image_source gives what the three views give, for every road.
TEST_F(Resolution, DescribeAgreesWithTheViews) {
  AssetBundle bundle;
  bundle.assets.push_back(Asset{"pic.png", small_png(), std::nullopt, false, AssetKind::Image});
  bundle.assets.push_back(Asset{"d.svg", bytes_of(kSvg), std::nullopt, false, AssetKind::Svg});
  // Written again here so that this test does not depend on another one having run first.
  write("big.bin", Bytes(kSniffBytes * 3, 'x'));
  const std::string sources[] = {path("logo.png"),
                                 "file://" + path("logo.png"),
                                 path("drawing.txt"),
                                 path("bom.svg"),
                                 path("latin1.svg"),
                                 path("notes.txt"),
                                 path("big.bin"),
                                 path("missing.png"),
                                 "pic.png",
                                 "d.svg",
                                 "data:image/png;base64," + util::base64_encode(small_png()),
                                 "data:image/svg+xml," + kSvg,
                                 "  ",
                                 "/"};
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    const ImageSourceInfo info = describe_image_source(&bundle, source);
    const auto svg = resolve_svg_source_text(&bundle, source);
    EXPECT_EQ(info.svg_text, svg);
    // The URI and raster size are compared just for sources without SVG text; for SVG sources this
    // test sets no rule for those two fields.
    if (!svg) {
      EXPECT_EQ(info.uri, resolve_image_source_uri(&bundle, source));
      EXPECT_EQ(info.raster_size, resolve_raster_image_size(&bundle, source));
    }
  }
}

// One render looks a source up once: later changes of the file are not seen
// through the same cache.
TEST_F(Resolution, CacheDescribesEachSourceOnce) {
  write("changing.img", bytes_of(kSvg));
  ImageSourceCache cache;
  // The result is a reference tied to the cache, so it is checked before the cache is used again.
  const ImageSourceInfo& first = describe_image_source(cache, nullptr, path("changing.img"));
  ASSERT_EQ(first.svg_text, kSvg);
  // The file changes from SVG to PNG, so a second read would lose the SVG text and the next check
  // would fail.
  write("changing.img", small_png());
  EXPECT_EQ(describe_image_source(cache, nullptr, path("changing.img")).svg_text, kSvg);
  EXPECT_EQ(cache.entries.size(), 1u);
  ImageSourceCache fresh;
  EXPECT_EQ(describe_image_source(fresh, nullptr, path("changing.img")).raster_size, (image::ImageSize{3, 2}));
}

// Through the cache a source, met again or first, is described as without
// it (a source beginning with NUL is no key of a path's entry). The boxes
// of one source, or of one file, share the writers' text they draw from; an
// unresolved source draws from itself.
TEST_F(Resolution, CacheAgreesAndSharesTheDrawnText) {
  const std::string data = "data:image/png;base64," + util::base64_encode(small_png());
  // The constructor with a count is needed to get a real NUL in front of the path.
  const std::string nul_logo = std::string(1, '\0') + path("logo.png");
  const std::string sources[] = {path("logo.png"), "file://" + path("logo.png"), nul_logo, path("bom.svg"),
                                 path("missing.png"), data, " " + data + " ", "data:image/svg+xml," + kSvg, "  "};
  ImageSourceCache cache;
  // The first round fills the cache and the second is answered from it; both must agree with an
  // uncached lookup.
  for (int round = 0; round < 2; ++round) {
    for (const std::string& source : sources) {
      SCOPED_TRACE(source);
      const ImageSourceInfo alone = describe_image_source(nullptr, source);
      const ImageSourceInfo& cached = describe_image_source(cache, nullptr, source);
      EXPECT_EQ(cached.svg_text, alone.svg_text);
      EXPECT_EQ(cached.uri, alone.uri);
      EXPECT_EQ(cached.raster_size, alone.raster_size);
      const std::shared_ptr<const std::string> text = shared_image_source_uri(cache, nullptr, source);
      ASSERT_NE(text, nullptr);
      // Without a URI the text is the source exactly as given, so the blank source comes back as
      // its two spaces, untrimmed.
      EXPECT_EQ(*text, alone.uri.value_or(source));
      if (alone.uri) {
        // Comparing shared pointers compares addresses: equal text in two separate strings would
        // fail here.
        EXPECT_EQ(text, shared_image_source_uri(cache, nullptr, source));
      }
    }
  }
  EXPECT_EQ(*shared_image_source_uri(cache, nullptr, " " + data + " "), data);
  // Two spellings of one file must lead to the same string object, so sharing goes by the resolved
  // path and not by the source text.
  EXPECT_EQ(shared_image_source_uri(cache, nullptr, path("logo.png")),
            shared_image_source_uri(cache, nullptr, "file://" + path("logo.png")));
}

TEST(ImageSourceBytes, DataUrisAndRegularFilesOnly) {
  // "AAEC" holds the 6-bit values 0, 0, 4, 2, which regroup into the bytes 0, 1, 2. These are no
  // image, so a data URI is returned without sniffing its payload.
  const auto b64 = load_image_source_bytes("data:image/png;base64,AAEC");
  ASSERT_TRUE(b64);
  EXPECT_EQ(b64->bytes, (Bytes{0, 1, 2}));
  EXPECT_EQ(b64->media_type, "image/png");
  const auto plain = load_image_source_bytes("data:,abc");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->bytes, (Bytes{'a', 'b', 'c'}));
  // A missing media type is given as an empty string, not as the octet-stream fallback that
  // resolve_image_source uses. A file, further down, has no media type value at all.
  EXPECT_EQ(plain->media_type, "");
  // A data URI that does not decode is never tried as a path.
  EXPECT_FALSE(load_image_source_bytes("data:image/png;base64,@@@"));
  // No comma, so there is no payload to decode.
  EXPECT_FALSE(load_image_source_bytes("data:image/png"));
  EXPECT_FALSE(load_image_source_bytes("/dev/zero"));
  EXPECT_FALSE(load_image_source_bytes("/"));
  // This test has no fixture directory; the process id keeps runs at the same time from sharing a
  // file.
  const fs::path file = fs::temp_directory_path() / ("qv_image_source_" + std::to_string(::getpid()));
  // Only a file that begins as a raster image is read.
  { std::ofstream(file, std::ios::binary) << "xyz"; }
  EXPECT_FALSE(load_image_source_bytes(file.string()));
  const Bytes png = small_png();
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                              static_cast<std::streamsize>(png.size()));
  const auto read = load_image_source_bytes(file.string());
  // Removed before the ASSERT, which would otherwise leave the file behind when it fails.
  fs::remove(file);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->bytes, png);
  EXPECT_FALSE(read->media_type);
}

}  // namespace
}  // namespace qv::assets
