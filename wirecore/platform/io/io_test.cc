/*
 * Tests the stream error codes, then FileWriter against real files: appending after a reopen, a
 * failed open, and one writer shared by several threads. The tests that create a file remove it
 * before and after use, and let the writer go out of scope before they read the file back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "wirecore/platform/io/errors.h"
#include "wirecore/platform/io/file_writer.h"

namespace wirecore::platform::io {
namespace {

// A path in the temporary folder that no other test process uses, so that
// test runs of several builds at once do not share files.
std::string tempPath(const char* name) {
  // Drawn once per process, so the same name gives the same path for the whole run.
  static const std::string kRun = std::to_string(std::random_device{}());
  return (std::filesystem::temp_directory_path() /
          (std::string("wirecore_") + name + "_" + kRun))
      .string();
}

std::string readFile(const std::string& path) {
  // Binary mode keeps Windows from translating line ends, so the tests compare the bytes as
  // stored.
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(StreamErrors, CompareByIdentity) {
  std::error_code end = ErrEndOfStream;
  EXPECT_EQ(end, ErrEndOfStream);
  EXPECT_NE(end, ErrUnexpectedEndOfStream);
  EXPECT_NE(std::error_code(ErrShortWrite), ErrUnexpectedEndOfStream);
  // Two error codes are equal only if both number and category match, so a generic code must
  // differ whatever its number.
  EXPECT_NE(end, std::error_code(1, std::generic_category()));
  EXPECT_EQ(end.message(), "end of stream");
}

TEST(FileWriter, AppendsToAnExistingFile) {
  const std::string path = tempPath("append");
  std::filesystem::remove(path);
  {
    auto opened = FileWriter::Open(path);
    ASSERT_FALSE(opened.error) << opened.error.message();
    EXPECT_EQ(opened.writer->Write("one\n").count, 4u);
  }
  {
    auto opened = FileWriter::Open(path);
    ASSERT_FALSE(opened.error);
    IoResult r = opened.writer->Write("two\n");
    EXPECT_EQ(r.count, 4u);
    EXPECT_FALSE(r.error);
  }
  EXPECT_EQ(readFile(path), "one\ntwo\n");
  std::filesystem::remove(path);
}

TEST(FileWriter, ReportsAnOpenFailure) {
  // Open creates a missing file but not missing folders, so this path must fail.
  auto opened = FileWriter::Open(tempPath("missing") + "/no/such/dir/log.txt");
  EXPECT_TRUE(opened.error);
  EXPECT_EQ(opened.writer, nullptr);
}

TEST(FileWriter, KeepsEachCallTogetherAcrossThreads) {
  const std::string path = tempPath("threads");
  std::filesystem::remove(path);
  constexpr int kThreads = 8;
  constexpr int kLines = 500;
  {
    auto opened = FileWriter::Open(path);
    ASSERT_FALSE(opened.error);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // t is captured by value because the loop goes on changing it; opened may be captured by
      // reference because every thread is joined before it goes out of scope.
      threads.emplace_back([&, t] {
        // Long lines, so a split call would show.
        const std::string line =
            std::string(300, static_cast<char>('a' + t)) + "\n";
        for (int i = 0; i < kLines; ++i) opened.writer->Write(line);
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  std::istringstream lines(readFile(path));
  std::map<char, int> seen;
  for (std::string line; std::getline(lines, line);) {
    ASSERT_EQ(line.size(), 300u);
    // Each thread writes one letter only, so a second letter within a line means that two calls
    // were mixed.
    ASSERT_EQ(line.find_first_not_of(line[0]), std::string::npos)
        << "a call was split";
    ++seen[line[0]];
  }
  // Eight letters with 500 lines each account for all 4000 writes, so a lost call would show as
  // well.
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kThreads));
  for (const auto& [c, n] : seen) EXPECT_EQ(n, kLines) << c;
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace wirecore::platform::io
