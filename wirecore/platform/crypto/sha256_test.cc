/*
 * Checks the digest function against known SHA-256 results, written as lower-case hex so that a
 * mismatch prints readably. The tests vary what must not change the result: how a message is cut
 * into parts, what the same thread digested before, and what other threads digest meanwhile. The
 * first two run on one thread; the last starts eight.
 */
#include "wirecore/platform/crypto/sha256.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace wirecore::platform::crypto {
namespace {

// The test messages and digests of FIPS 180-4's examples.
constexpr std::string_view kAbc = "abc";
// 56 bytes long: the padding's marker byte and 8-byte length bring it to 65, one more than a
// 64-byte block holds.
constexpr std::string_view kAbc448 =
    "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// 112 bytes long, so byte 64 is the one block boundary inside the message.
constexpr std::string_view kAbc896 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjk"
    "lmnopqklmnopqrlmnopq"
    "rsmnopqrstnopqrstu";
constexpr std::string_view kEmptyDigest =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr std::string_view kAbcDigest =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr std::string_view kAbc448Digest =
    "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
constexpr std::string_view kAbc896Digest =
    "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1";
constexpr std::string_view kMillionADigest =
    "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";

std::string hexOf(const Sha256Digest& digest) {
  // Two digits per byte keep leading zeros: 0x01 becomes "01", and 32 bytes always give 64
  // characters.
  return fmt::format("{:02x}", fmt::join(digest, ""));
}

TEST(Sha256, MatchesTheStandardsExamples) {
  const std::string millionA(1'000'000, 'a');
  // A view into millionA, repeated 1000 times below: 1000 * 1000 bytes without a second copy.
  // millionA has to outlive the cases.
  const std::string_view thousandA = std::string_view(millionA).substr(0, 1000);
  const std::vector<std::string_view> millionAInThousands(1000, thousandA);
  struct Case {
    const char* why;
    std::vector<std::string_view> parts;
    std::string_view want;
  };
  const Case cases[] = {
      {"no parts at all", {}, kEmptyDigest},
      {"one empty part", {""}, kEmptyDigest},
      {"several empty parts", {"", "", ""}, kEmptyDigest},
      {"abc", {kAbc}, kAbcDigest},
      {"abc a byte at a time, empty parts around",
       {"", "a", "", "b", "c", ""},
       kAbcDigest},
      {"448 bits: padding needs a second block", {kAbc448}, kAbc448Digest},
      {"896 bits", {kAbc896}, kAbc896Digest},
      {"a million a's in one part", {millionA}, kMillionADigest},
      {"a million a's in a thousand parts", millionAInThousands,
       kMillionADigest},
  };
  // One after another on the same thread, so each case also shows that the
  // reused context starts afresh.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(hexOf(Sha256(c.parts)), c.want);
  }
  // The loop used the span overload; this call takes the one for a single message.
  EXPECT_EQ(hexOf(Sha256(kAbc)), kAbcDigest);
}

TEST(Sha256, AnySplitIntoThreePartsGivesTheSameDigest) {
  // Every pair of cut points, so the parts' edges fall on, before and after
  // each 64-byte block boundary.
  const std::string_view m = kAbc896;
  for (std::size_t i = 0; i <= m.size(); ++i) {
    // j starts at i and both run up to the size, so any part can be empty: i = j = 64 gives parts
    // of 64, 0 and 48 bytes.
    for (std::size_t j = i; j <= m.size(); ++j) {
      const std::string_view parts[] = {m.substr(0, i), m.substr(i, j - i),
                                        m.substr(j)};
      const Sha256Digest got = Sha256(parts);
      // Stops at the first wrong split, as there are 6441 of them.
      if (hexOf(got) != kAbc896Digest) {
        ADD_FAILURE() << "cut at " << i << " and " << j << ": " << hexOf(got);
        return;
      }
    }
  }
}

TEST(Sha256, ThreadsDigestAtTheSameTime) {
  const std::string_view messages[] = {kAbc, kAbc448, kAbc896};
  const std::string_view wants[] = {kAbcDigest, kAbc448Digest, kAbc896Digest};
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  // Each thread writes only its own element, and they are read after the joins, so the counts need
  // no lock.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        // Neighbouring threads are on different messages in the same round, and each thread
        // changes message every round: thread 1 goes 1, 2, 0.
        const int k = (t + r) % 3;
        // Fed in two parts, so that a context shared between threads would
        // mix the parts of different messages.
        const std::string_view parts[] = {messages[k].substr(0, 1),
                                          messages[k].substr(1)};
        if (hexOf(Sha256(parts)) != wants[k]) ++mismatches[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace wirecore::platform::crypto
