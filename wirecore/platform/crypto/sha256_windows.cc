// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

#include "wirecore/platform/crypto/sha256.h"
#include "wirecore/platform/sync/per_thread.h"

namespace wirecore::platform::crypto {
namespace {

[[noreturn]] void fail(const char* what, NTSTATUS status) {
  std::fprintf(stderr, "wirecore: SHA-256 unavailable: %s failed (0x%08lx)\n",
               what, static_cast<unsigned long>(status));
  std::abort();
}

// The algorithm provider, opened once for reusable hash objects and kept for
// the whole process (never closed).
BCRYPT_ALG_HANDLE sha256Algorithm() {
  static const BCRYPT_ALG_HANDLE algorithm = [] {
    BCRYPT_ALG_HANDLE opened = nullptr;
    const NTSTATUS status = BCryptOpenAlgorithmProvider(
        &opened, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_HASH_REUSABLE_FLAG);
    if (!BCRYPT_SUCCESS(status)) fail("BCryptOpenAlgorithmProvider", status);
    return opened;
  }();
  return algorithm;
}

// One reusable hash object per thread, made on the thread's first call and
// destroyed when the thread ends. BCryptFinishHash leaves it ready for the
// next message.
class ThreadHash {
 public:
  ThreadHash() {
    const NTSTATUS status =
        BCryptCreateHash(sha256Algorithm(), &hash_, nullptr, 0, nullptr, 0,
                         BCRYPT_HASH_REUSABLE_FLAG);
    if (!BCRYPT_SUCCESS(status)) fail("BCryptCreateHash", status);
  }
  ThreadHash(const ThreadHash&) = delete;
  ThreadHash& operator=(const ThreadHash&) = delete;
  ~ThreadHash() { BCryptDestroyHash(hash_); }

  BCRYPT_HASH_HANDLE get() const { return hash_; }

 private:
  BCRYPT_HASH_HANDLE hash_ = nullptr;
};

}  // namespace

Sha256Digest Sha256(std::span<const std::string_view> parts) {
  // Once the thread's own is gone (a digest at thread or process exit), one
  // made for this call.
  std::optional<ThreadHash> oneShot;
  const ThreadHash* kept = sync::PerThread<ThreadHash>::Get();
  const ThreadHash& hash = kept != nullptr ? *kept : oneShot.emplace();
  for (std::string_view part : parts) {
    // BCryptHashData takes at most a ULONG of bytes at a time.
    while (!part.empty()) {
      const std::size_t n =
          std::min<std::size_t>(part.size(), std::numeric_limits<ULONG>::max());
      // CNG does not write through the pointer; it is not declared const.
      auto* bytes = reinterpret_cast<PUCHAR>(const_cast<char*>(part.data()));
      const NTSTATUS status =
          BCryptHashData(hash.get(), bytes, static_cast<ULONG>(n), 0);
      if (!BCRYPT_SUCCESS(status)) fail("BCryptHashData", status);
      part.remove_prefix(n);
    }
  }
  Sha256Digest digest;
  const NTSTATUS status = BCryptFinishHash(
      hash.get(), digest.data(), static_cast<ULONG>(digest.size()), 0);
  if (!BCRYPT_SUCCESS(status)) fail("BCryptFinishHash", status);
  return digest;
}

}  // namespace wirecore::platform::crypto
