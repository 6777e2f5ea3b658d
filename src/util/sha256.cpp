/*
 * Computes SHA-256 digests with OpenSSL's libcrypto, opened at run time. Constructing a hasher
 * obtains the library's functions, allocates a context and starts a digest; updates feed it, and
 * finishing reads the result and starts the next digest, so one object can hash several messages
 * in turn. Failures to load, allocate or digest are thrown as std::runtime_error.
 */
#include "util/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "util/shared_library.h"

namespace qv::util {

namespace {

// libcrypto, opened on the first digest rather than with the module: no
// render needs it, and it is one of the costliest libraries to load.
static_assert(OPENSSL_VERSION_MAJOR == 3, "the library opened must match the headers compiled against");
constexpr const char* kCryptoLibraryName = "libcrypto.so.3";

struct Crypto {
  // decltype takes each signature from the OpenSSL header without evaluating the name, so these
  // members create no link-time reference to the library.
  decltype(&EVP_MD_CTX_new) md_ctx_new = nullptr;
  decltype(&EVP_MD_CTX_free) md_ctx_free = nullptr;
  decltype(&EVP_sha256) sha256 = nullptr;
  decltype(&EVP_DigestInit_ex) digest_init = nullptr;
  decltype(&EVP_DigestUpdate) digest_update = nullptr;
  decltype(&EVP_DigestFinal_ex) digest_final = nullptr;
};

Crypto load_crypto() {
  std::string why;
  void* library = open_shared_library(kCryptoLibraryName, why);
  Crypto c;
  const auto find = [&](const char* symbol, auto& fn) {
    return find_shared_function(library, kCryptoLibraryName, symbol, fn, why);
  };
  // The order matters: the null test comes first, so no symbol is looked up in a library that
  // failed to open, and the first failure ends the chain.
  if (library == nullptr || !find("EVP_MD_CTX_new", c.md_ctx_new) || !find("EVP_MD_CTX_free", c.md_ctx_free) ||
      !find("EVP_sha256", c.sha256) || !find("EVP_DigestInit_ex", c.digest_init) ||
      !find("EVP_DigestUpdate", c.digest_update) || !find("EVP_DigestFinal_ex", c.digest_final)) {
    throw std::runtime_error("sha256: " + why);
  }
  return c;
}

// The process-wide functions, found by the first call that can load them
// (a failed load throws and leaves the next call to try again); safe from
// any thread.
const Crypto& crypto() {
  static const Crypto loaded = load_crypto();
  return loaded;
}

void check(int ok, const char* what) {
  // These EVP calls return 1 on success.
  if (ok != 1) throw std::runtime_error(std::string("sha256: ") + what + " failed");
}

void start(const Crypto& c, EVP_MD_CTX* ctx) { check(c.digest_init(ctx, c.sha256(), nullptr), "digest init"); }

}  // namespace

struct Sha256::State {
  const Crypto* crypto = nullptr;
  EVP_MD_CTX* ctx = nullptr;
  ~State() {
    // The context is null when loading or allocation threw in the constructor. The crypto pointer
    // is set before the context, so it is valid whenever there is one to free.
    if (ctx != nullptr) crypto->md_ctx_free(ctx);
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->crypto = &crypto();
  state_->ctx = state_->crypto->md_ctx_new();
  if (state_->ctx == nullptr) throw std::runtime_error("sha256: cannot allocate a digest context");
  start(*state_->crypto, state_->ctx);
}

// Defaulted here, after State is defined, because deleting the state needs the complete type.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
  // An empty span may have a null data pointer, so it never reaches the library.
  if (bytes.empty()) return;
  check(state_->crypto->digest_update(state_->ctx, bytes.data(), bytes.size()), "digest update");
}

void Sha256::update(std::string_view bytes) {
  update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  unsigned int len = 0;
  check(state_->crypto->digest_final(state_->ctx, digest.data(), &len), "digest final");
  if (len != digest.size()) throw std::runtime_error("sha256: unexpected digest length");
  // A finalised context takes no more data until it is initialised again. If a check above throws,
  // this restart is skipped.
  start(*state_->crypto, state_->ctx);
  return digest;
}

std::string Sha256::finish_hex() { return to_hex(finish()); }

std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // High half first: 0x2F becomes "2f".
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  Sha256 h;
  h.update(bytes);
  return h.finish_hex();
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 h;
  h.update(bytes);
  return h.finish_hex();
}

}  // namespace qv::util
