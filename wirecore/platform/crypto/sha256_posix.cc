#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "wirecore/platform/crypto/sha256.h"
#include "wirecore/platform/sync/per_thread.h"

namespace wirecore::platform::crypto {
namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "wirecore: SHA-256 unavailable: %s failed\n", what);
  std::abort();
}

// The algorithm, fetched once from the default provider and kept for the
// whole process (never freed). OpenSSL is told not to clean up in an atexit
// handler: a digest in a static destructor that runs after that handler
// would use freed state. (A program that initialises OpenSSL itself before
// its first digest decides this for the whole process.)
EVP_MD* sha256Algorithm() {
  static EVP_MD* const md = [] {
    if (OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) != 1)
      fail("OPENSSL_init_crypto");
    EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (fetched == nullptr) fail("EVP_MD_fetch");
    return fetched;
  }();
  return md;
}

// One digest context per thread, made on the thread's first call and freed
// when the thread ends. EVP_DigestInit_ex2 with the algorithm it already
// holds restarts it without a new fetch. (OpenSSL 3.0 still renews the
// algorithm's small working state on every start, one malloc inside
// libcrypto; later releases keep it when the algorithm is unchanged.)
class ThreadContext {
 public:
  ThreadContext() : ctx_(EVP_MD_CTX_new()) {
    if (ctx_ == nullptr) fail("EVP_MD_CTX_new");
  }
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;
  ~ThreadContext() { EVP_MD_CTX_free(ctx_); }

  EVP_MD_CTX* get() const { return ctx_; }

 private:
  EVP_MD_CTX* const ctx_;
};

}  // namespace

Sha256Digest Sha256(std::span<const std::string_view> parts) {
  // Once the thread's own is gone (a digest at thread or process exit), one
  // made for this call.
  std::optional<ThreadContext> oneShot;
  const ThreadContext* kept = sync::PerThread<ThreadContext>::Get();
  const ThreadContext& context = kept != nullptr ? *kept : oneShot.emplace();
  EVP_MD_CTX* const ctx = context.get();
  if (EVP_DigestInit_ex2(ctx, sha256Algorithm(), nullptr) != 1)
    fail("EVP_DigestInit_ex2");
  for (const std::string_view part : parts) {
    if (EVP_DigestUpdate(ctx, part.data(), part.size()) != 1)
      fail("EVP_DigestUpdate");
  }
  Sha256Digest digest;
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(ctx, digest.data(), &size) != 1 ||
      size != digest.size()) {
    fail("EVP_DigestFinal_ex");
  }
  return digest;
}

}  // namespace wirecore::platform::crypto
