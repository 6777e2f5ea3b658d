/*
 * Checks the SHA-256 code against fixed digests, then uses the one-shot function as the reference
 * for the streaming class. The streaming tests cover cutting a message, reusing a hasher after it
 * finishes and moving it in the middle of a message.
 */
#include "util/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::util {
namespace {

TEST(Sha256, KnownAnswers) {
  struct Case {
    std::string input;
    const char* hex;
  };
  // The 56-byte input leaves no room for the padding in its 64-byte block, so a second block is
  // needed. The last input is a single zero byte, which needs the explicit length.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string("\0", 1), "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sha256_hex(c.input), c.hex) << c.input.size() << " bytes";
    const std::vector<std::uint8_t> bytes(c.input.begin(), c.input.end());
    EXPECT_EQ(sha256_hex(std::span<const std::uint8_t>(bytes)), c.hex);
  }
}

TEST(Sha256, StreamedEqualsOneShotAtEveryCut) {
  std::string data;
  // The 200 bytes span four blocks, so the cuts fall before, on and after block borders.
  for (int i = 0; i < 200; ++i) data.push_back(static_cast<char>(i * 31 + 7));
  const std::string whole = sha256_hex(data);
  for (std::size_t cut = 0; cut <= data.size(); ++cut) {
    Sha256 h;
    h.update(std::string_view(data).substr(0, cut));
    h.update(std::string_view());
    h.update(std::string_view(data).substr(cut));
    ASSERT_EQ(h.finish_hex(), whole) << "cut at " << cut;
  }
}

TEST(Sha256, FinishStartsANewMessage) {
  Sha256 h;
  h.update("abc");
  EXPECT_EQ(h.finish_hex(), sha256_hex("abc"));
  EXPECT_EQ(h.finish_hex(), sha256_hex(""));
  h.update("a");
  // The move must carry the pending "a" along.
  Sha256 moved = std::move(h);
  moved.update("bc");
  const Sha256Digest digest = moved.finish();
  EXPECT_EQ(to_hex(digest), sha256_hex("abc"));
}

}  // namespace
}  // namespace qv::util
