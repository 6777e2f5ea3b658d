#pragma once
// SHA-256 through OpenSSL's EVP interface (libcrypto, opened on the first
// digest; see sha256.cpp): the digest of the audit registries
// and the contract fingerprint, and of output bytes for the deterministic hash
// files. Digests are written as 64 lower-case hexadecimal digits, two per
// byte, most significant nibble first.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace qv::util {

using Sha256Digest = std::array<std::uint8_t, 32>;

std::string sha256_hex(std::span<const std::uint8_t> bytes);
std::string sha256_hex(std::string_view bytes);

// The digest as lower-case hexadecimal digits.
std::string to_hex(std::span<const std::uint8_t> bytes);

// Streamed form: update() pieces in order, then finish(); the result equals
// the one-shot digest of the concatenation. finish() starts a new, empty
// message, so one hasher can serve several in turn. Move-only.
// Failures of the crypto library (it cannot be loaded, naming it, or cannot
// allocate a context) throw std::runtime_error. A moved-from hasher may only be assigned to or destroyed.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::span<const std::uint8_t> bytes);
  void update(std::string_view bytes);
  Sha256Digest finish();
  std::string finish_hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qv::util
