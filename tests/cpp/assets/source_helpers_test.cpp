// The helpers behind source resolution, each on its own: data URIs, file
// URIs, match keys, media types from extensions and content sniffing.
#include <gtest/gtest.h>

#include <string>

#include "assets/content_kind.h"
#include "assets/data_uri.h"
#include "assets/file_uri.h"
#include "assets/match_keys.h"

namespace qv::assets {
namespace {

// The iterator pair copies the bytes unchanged, so 0x89 stays 0x89. A view made from a char
// pointer ends at the first NUL, while one made from a std::string keeps its full length.
std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// The last field of the expected value tells whether the payload was declared as Base64. A missing
// media type becomes "application/octet-stream", and parameters such as charset are dropped from
// the type. In "data:base64,aGk=" no semicolon comes before the word, so it is read as the media
// type. Base64 is strict: "aGk=" gives "hi", but the same text without its padding, or with a
// blank inside, fails the whole parse.
TEST(ParseDataUri, Base64OnlyWhenItIsTheLastParameter) {
  struct Case {
    const char* text;
    // Empty means the text was rejected: no "data:" in lower case at the very start, no comma, or
    // a payload that does not decode.
    std::optional<DataUri> expected;
  } cases[] = {
      {"data:,hello", DataUri{"application/octet-stream", bytes_of("hello"), false}},
      {"data:image/png;base64,aGk=", DataUri{"image/png", bytes_of("hi"), true}},
      {"data:;base64,aGk=", DataUri{"application/octet-stream", bytes_of("hi"), true}},
      {"data:image/svg+xml;charset=utf-8;base64,aGk=",
       DataUri{"image/svg+xml", bytes_of("hi"), true}},
      // ";base64" followed by another parameter, or inside one, is no Base64
      // declaration: the payload stays as written.
      {"data:text/plain;base64;x=1,aGk=", DataUri{"text/plain", bytes_of("aGk="), false}},
      {"data:text/plain;note=x;base64x,aGk=", DataUri{"text/plain", bytes_of("aGk="), false}},
      {"data:base64,aGk=", DataUri{"base64", bytes_of("aGk="), false}},
      // No percent-decoding; only the first comma splits.
      {"data:text/plain,a%20b,c", DataUri{"text/plain", bytes_of("a%20b,c"), false}},
      {"data:image/png;base64,aGk", std::nullopt},
      {"data:image/png;base64,a Gk=", std::nullopt},
      {"data:image/png", std::nullopt},
      {"DATA:,x", std::nullopt},
      {" data:,x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_data_uri(c.text), c.expected) << c.text;
}

// The output is rebuilt from the parsed parts, which is why charset disappears from the SVG row.
// In "data:text/plain,;base64," the first comma has already ended the header, so ";base64," is
// payload and leaves no marker behind.
TEST(RedactDataUri, ByTheSameTestAsParsing) {
  const std::pair<const char*, const char*> cases[] = {
      {"data:,hello", "data:application/octet-stream,<payload>"},
      {"data:image/png;base64,aGk=", "data:image/png;base64,<payload>"},
      {"data:image/svg+xml;charset=utf-8;base64,aGk=", "data:image/svg+xml;base64,<payload>"},
      // Decoded as plain text, so not marked as Base64 either.
      {"data:text/plain;base64;x=1,aGk=", "data:text/plain,<payload>"},
      {"data:text/plain,;base64,", "data:text/plain,<payload>"},
      // Not a data URI that parses: unchanged.
      {"data:image/png;base64,!!", "data:image/png;base64,!!"},
      {"images/logo.png", "images/logo.png"},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(redact_data_uri_payload(text), expected) << text;
}

// Outer blanks, query and fragment go, and escapes are decoded: "%2f" becomes a real slash.
// Malformed escapes stay as written, and a byte that is not UTF-8, such as %FF, turns into U+FFFD.
// The slash before a drive letter is dropped, four slashes mark a share, and a host stays as the
// first part of the path.
TEST(FileUriToPath, DrivesSharesAndPlainPaths) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"file:///C:/Program%20Files/Logo.png#frag", "C:/Program Files/Logo.png"},
      {"  file:///d:/x.svg?v=2  ", "d:/x.svg"},
      {"file:////server/share/a.png", "\\\\server/share/a.png"},
      {"file:///tmp/a%2fb.png", "/tmp/a/b.png"},
      {"file:///tmp/100%.png", "/tmp/100%.png"},
      {"file:///tmp/%zz%4", "/tmp/%zz%4"},
      {"file:///tmp/%FF.png", "/tmp/\xef\xbf\xbd.png"},
      {"file://host/dir/x.png", "host/dir/x.png"},
      {"file://", std::nullopt},
      {"file://#only-fragment", std::nullopt},
      {"FILE:///tmp/x.png", std::nullopt},
      {"/tmp/x.png", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(file_uri_to_path(text), expected) << text;
}

// Comparing vectors checks order and repeats as well as content. For "  logo.png " the whole text
// and the file name are the same, so one key remains, while a file URI adds its decoded path as a
// third key.
TEST(SourceMatchKeys, WholeTextAndFileName) {
  using Keys = std::vector<std::string>;
  const std::pair<const char*, Keys> cases[] = {
      {"images/Logo.PNG", {"images/logo.png", "logo.png"}},
      {"C:\\Images\\LOGO.PNG", {"c:/images/logo.png", "logo.png"}},
      {"  logo.png ", {"logo.png"}},
      {"file:///C:/Art/My%20Logo.png",
       {"c:/art/my logo.png", "file:///c:/art/my%20logo.png", "my logo.png"}},
      {"dir/", {"dir/"}},
      {" \t", {}},
  };
  for (const auto& [text, keys] : cases) EXPECT_EQ(source_match_keys(text), keys) << text;
  // Lower-casing covers ASCII only: the two bytes of the accented capital pass through unchanged.
  EXPECT_EQ(normalize_match_key(" A\\B\xc3\x89.PNG "), "a/b\xc3\x89.png");
}

// Query and fragment are cut off before the ending is read, so "x#.png" is reduced to "x" and has
// no type. The dot is required, though nothing needs to stand before it.
TEST(MimeFromExtension, OnlyTheEndingCounts) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"a.png", "image/png"},          {".png", "image/png"},      {"X.JPG", "image/jpeg"},
      {"x.jpeg?size=2", "image/jpeg"}, {"x.gif#f", "image/gif"},   {"x.webp", "image/webp"},
      {"x.bmp", "image/bmp"},          {"x.svg", "image/svg+xml"}, {"x.SVGZ", "image/svg+xml"},
      {"png", std::nullopt},           {".pn", std::nullopt},      {"x.png.txt", std::nullopt},
      {"x.tiff", std::nullopt},        {"x#.png", std::nullopt},   {"", std::nullopt},
  };
  for (const auto& [text, mime] : cases) EXPECT_EQ(mime_from_extension(text), mime) << text;
}

// The sources are tried in order, and an SVG media type wins even over a .png name with PNG bytes.
// For text, byte order marks and Unicode white space are skipped, then an XML prolog with its
// comments and doctype, until the root element decides.
TEST(SniffContentKind, MimeNameThenBytes) {
  // The hex escape ends at "P" because that is no hex digit. The string holds eight bytes and no
  // NUL.
  const std::string png_sig = "\x89PNG\r\n\x1a\n";
  struct Case {
    std::optional<std::string> mime;
    const char* name;
    std::string bytes;
    const char* kind;
  } cases[] = {
      {"image/svg+xml", "x", "", "svg"},
      {"image/SVG", "x", "", "unknown"},  // "svg" is matched as written
      {std::nullopt, "Drawing.SVG", "", "svg"},
      {std::nullopt, "drawing.svgz", "", "unknown"},  // only through its mime
      {std::nullopt, "x", " \n\t<svg width='1'/>", "svg"},
      {std::nullopt, "x", "\xef\xbb\xbf\xef\xbb\xbf <svg/>", "svg"},
      {std::nullopt, "x", "\xe3\x80\x80<svg/>", "svg"},  // ideographic space
      {std::nullopt, "x", "<SVG/>", "unknown"},
      {std::nullopt, "x", "<svg/>\xff", "unknown"},  // not UTF-8
      {std::nullopt, "x", "<?xml version='1.0'?><svg/>", "svg"},
      {std::nullopt, "x", "<?xml version='1.0'?>\n<!-- c -->\n<!DOCTYPE svg PUBLIC 'a' 'b'><svg/>", "svg"},
      {std::nullopt, "x", "<?xml version='1.0'?><!-- never closed <svg/>", "unknown"},
      {std::nullopt, "x", "<?xml version='1.0'?><html/>", "unknown"},
      {"image/png", "x.png", png_sig, "raster_image"},
      {"image/svg+xml", "x.png", png_sig, "svg"},
      {std::nullopt, "x", "GIF87a", "raster_image"},
      {std::nullopt, "x", "hello", "unknown"},
  };
  // Many rows share the name "x", so the bytes are printed too, to tell which one failed.
  for (const auto& c : cases)
    EXPECT_EQ(sniff_content_kind(c.mime, c.name, bytes_of(c.bytes)), c.kind)
        << c.name << " " << c.bytes;
}

}  // namespace
}  // namespace qv::assets
