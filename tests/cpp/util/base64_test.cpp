/*
 * Checks the standard and URL-safe base64 coders against fixed vectors, refused inputs and round
 * trips. Decoding returns an optional, so a refusal shows as a missing value and not as an empty
 * result.
 */
#include "util/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::util {
namespace {

std::string as_text(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(Base64, EncodesRfc4648Vectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (auto [plain, encoded] : cases) {
    EXPECT_EQ(base64_encode(std::string_view(plain)), encoded);
    auto back = base64_decode(encoded);
    // An assertion and not an expectation, because the next line dereferences the optional. The
    // empty text must pass it too, with a present but empty vector.
    ASSERT_TRUE(back.has_value()) << encoded;
    EXPECT_EQ(as_text(*back), plain);
  }
}

TEST(Base64, StrictDecoderRefusesNonCanonicalInput) {
  // In "Zh==" the h stands for 33, or 100001: its top two bits finish the byte 'f' and the low
  // four, 0001, belong to no byte. They must be zero, as in "Zg==".
  const char* bad[] = {
      "Zg",        // missing padding
      "Zg=",       // short padding
      "Zh==",      // non-zero trailing bits
      "Zm9=",      // non-zero trailing bits
      "Zm 9v",     // white space
      "Zm9v\n",    // line break
      "Z===",      // too much padding
      "=Zm9",      // padding first
      "Zg==Zg==",  // padding inside
      "Zm-_",      // URL-safe letters
      "Zm9v!",     // foreign character
  };
  for (const char* text : bad) EXPECT_FALSE(base64_decode(text).has_value()) << text;
}

TEST(Base64, UrlSafeAlphabetWithoutPadding) {
  const std::uint8_t bytes[] = {0xfb, 0xff, 0xbf};
  // These bytes split into the six-bit values 62, 63, 62, 63, the two on which the alphabets
  // differ.
  EXPECT_EQ(base64_encode(std::span(bytes)), "+/+/");
  EXPECT_EQ(base64url_encode(std::span(bytes)), "-_-_");
  EXPECT_EQ(base64url_encode(std::string_view("f")), "Zg");
  EXPECT_EQ(base64url_encode(std::string_view("fo")), "Zm8");
  auto back = base64url_decode("Zm8");
  ASSERT_TRUE(back);
  EXPECT_EQ(as_text(*back), "fo");
  EXPECT_FALSE(base64url_decode("Zm8=").has_value());
  EXPECT_FALSE(base64url_decode("+/+/").has_value());
  // One letter carries six bits, too few for a byte.
  EXPECT_FALSE(base64url_decode("Z").has_value());
}

TEST(Base64, RoundTripsEveryByteValue) {
  std::vector<std::uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  // Since 37 leaves 1 when divided by 3, the lengths 0, 37 and 74 leave 0, 1 and 2, and each
  // padding case is met.
  for (std::size_t n = 0; n <= all.size(); n += 37) {
    std::span part(all.data(), n);
    EXPECT_EQ(base64_decode(base64_encode(part)).value(), std::vector(part.begin(), part.end()));
    EXPECT_EQ(base64url_decode(base64url_encode(part)).value(), std::vector(part.begin(), part.end()));
  }
}

}  // namespace
}  // namespace qv::util
