#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "wirecore/platform/console/console.h"

namespace wirecore::platform::console {
namespace {

// A styled console line as the console writer makes it: a grey timestamp, a
// blue info label, then the message with more characters outside ASCII.
const std::string kStyledLine =
    "\x1b[38;5;102m2026-01-01 00:00:00\x1b[39m \x1b[38;5;39m\xE2\x84\xB9"
    "\x1b[39m caf\xC3\xA9 \xE2\x9C\x97 \xF0\x9F\x98\x80\n";
const std::wstring kStyledText =
    L"2026-01-01 00:00:00 \u2139 caf\u00E9 \u2717 \U0001F600";

// Redirected to a file, standard error gets the escape sequences as they
// are: whatever reads the file decides what to make of them.
TEST(ConsoleWrapper, PassesARedirectedLineThroughUnchanged) {
  const std::string line =
      "\x1b[38;5;39m2026-01-01 00:00:00\x1b[0m \x1b[31mERR\x1b[0m lost\n";
  ::testing::internal::CaptureStderr();
  const io::IoResult result = WriteStandard(StandardStream::kError, line);
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result.count, line.size());
  EXPECT_FALSE(result.error);
  EXPECT_EQ(written, line);
}

// A file or a pipe gets the very bytes written, invalid UTF-8 and a
// character split between two writes among them.
TEST(StandardWriters, PassRedirectedBytesThroughUnchanged) {
  const std::string writes[] = {"caf\xC3\xA9 \xE2\x84", "\xB9 bad \xFF\xC0\n",
                                "\xE2\x9C\x97 \xF0\x9F\x98\x80\n"};
  std::string all;
  ::testing::internal::CaptureStderr();
  for (const std::string& text : writes) {
    const io::IoResult result = io::StandardError().Write(text);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.count, text.size());
    all += text;
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), all);
}

// Standard error pointed at a screen buffer of its own, which the test reads
// back cell by cell.
class ConsoleScreen : public ::testing::Test {
 protected:
  static constexpr SHORT kWidth = 120;
  static constexpr SHORT kHeight = 400;

  void SetUp() override {
    screen_ = ::CreateConsoleScreenBuffer(
        GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (screen_ == INVALID_HANDLE_VALUE) {
      GTEST_SKIP() << "no console to make a screen buffer on "
                      "(CreateConsoleScreenBuffer failed with error "
                   << ::GetLastError()
                   << "): Wine gives none to a program run without a "
                      "terminal";
    }
    ::SetConsoleScreenBufferSize(screen_, COORD{kWidth, kHeight});
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_TRUE(::GetConsoleScreenBufferInfo(screen_, &info));
    width_ = info.dwSize.X;
    height_ = info.dwSize.Y;
    initial_ = info.wAttributes;
    saved_ = ::GetStdHandle(STD_ERROR_HANDLE);
    ASSERT_TRUE(::SetStdHandle(STD_ERROR_HANDLE, screen_));
  }

  void TearDown() override {
    if (screen_ == INVALID_HANDLE_VALUE) return;
    ::SetStdHandle(STD_ERROR_HANDLE, saved_);
    ::CloseHandle(screen_);
  }

  // Turns the screen's escape processing on or off; false when the console
  // cannot do what is asked.
  bool setEscapeProcessing(bool on) {
    DWORD mode = 0;
    if (!::GetConsoleMode(screen_, &mode)) return false;
    mode |= ENABLE_PROCESSED_OUTPUT;
    if (on) {
      mode |= ENABLE_VIRTUAL_TERMINAL_PROCESSING;
    } else {
      mode &= ~static_cast<DWORD>(ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
    DWORD now = 0;
    return ::SetConsoleMode(screen_, mode) && ::GetConsoleMode(screen_, &now) &&
           ((now & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) == on;
  }

  // The characters of `count` rows from row `y`, each row without its
  // trailing spaces and followed by a line feed.
  std::wstring rows(SHORT y, SHORT count = 1) const {
    std::wstring text;
    for (SHORT row = y; row < y + count; ++row) {
      std::wstring cells(static_cast<std::size_t>(width_), L' ');
      DWORD read = 0;
      EXPECT_TRUE(::ReadConsoleOutputCharacterW(screen_, cells.data(),
                                                static_cast<DWORD>(width_),
                                                COORD{0, row}, &read));
      cells.resize(read);
      cells.erase(cells.find_last_not_of(L' ') + 1);
      text += cells + L"\n";
    }
    return text;
  }

  // The text attributes of `count` cells of row `y` from column `x`.
  std::vector<WORD> attributes(SHORT x, SHORT y, DWORD count) const {
    std::vector<WORD> cells(count);
    DWORD read = 0;
    EXPECT_TRUE(::ReadConsoleOutputAttribute(screen_, cells.data(), count,
                                             COORD{x, y}, &read));
    cells.resize(read);
    return cells;
  }

  WORD currentAttributes() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    EXPECT_TRUE(::GetConsoleScreenBufferInfo(screen_, &info));
    return info.wAttributes;
  }

  HANDLE screen_ = INVALID_HANDLE_VALUE;
  HANDLE saved_ = nullptr;
  SHORT width_ = 0;
  SHORT height_ = 0;
  WORD initial_ = 0;
};

// The column of the info label: after the timestamp and one space.
constexpr SHORT kLabelColumn = 20;

// `text` without its control sequences (ESC [, parameters, a final byte).
std::wstring withoutControlSequences(const std::wstring& text) {
  std::wstring rest;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'\x1b' || i + 1 == text.size() || text[i + 1] != L'[') {
      rest += text[i];
      continue;
    }
    i += 2;
    while (i < text.size() && !(text[i] >= 0x40 && text[i] <= 0x7E)) ++i;
  }
  return rest;
}

TEST_F(ConsoleScreen, ShowsAStyledLineRightWithEscapeProcessing) {
  if (!setEscapeProcessing(true)) {
    GTEST_SKIP() << "this console cannot process escape sequences";
  }
  const io::IoResult result =
      WriteStandard(StandardStream::kError, kStyledLine);
  EXPECT_FALSE(result.error);
  EXPECT_EQ(result.count, kStyledLine.size());
  // Windows carries the sequences out; Wine keeps them in the cells for the
  // terminal it runs in. Either way the characters between them are the
  // line's own, not its UTF-8 bytes read in the console's code page.
  EXPECT_EQ(withoutControlSequences(rows(0)), kStyledText + L"\n");
}

TEST_F(ConsoleScreen, ShowsAStyledLineRightAsTextAttributes) {
  ASSERT_TRUE(setEscapeProcessing(false));
  const io::IoResult result =
      WriteStandard(StandardStream::kError, kStyledLine);
  EXPECT_FALSE(result.error);
  EXPECT_EQ(result.count, kStyledLine.size());
  EXPECT_EQ(rows(0), kStyledText + L"\n");
  const WORD blue = ApplySgr(initial_, initial_, "38;5;39");
  ASSERT_NE(blue, initial_);
  EXPECT_EQ(attributes(kLabelColumn, 0, 1), std::vector<WORD>{blue});
  EXPECT_EQ(attributes(kLabelColumn + 1, 0, 1), std::vector<WORD>{initial_});
  EXPECT_EQ(currentAttributes(), initial_);
}

// Records before set-up and the facility's failure reports reach standard
// error through its plain writer.
TEST_F(ConsoleScreen, ShowsTextOfThePlainWriterRight) {
  ASSERT_TRUE(setEscapeProcessing(false));
  struct Case {
    const char* why;
    std::vector<std::string> writes;
    std::wstring want;
  };
  const Case cases[] = {
      {"a JSON record",
       {"{\"level\":\"info\",\"message\":\"caf\xC3\xA9 \xE2\x84\xB9\"}\n"},
       L"{\"level\":\"info\",\"message\":\"caf\u00E9 \u2139\"}"},
      {"a failure report",
       {"log: failed to write the event: \xE2\x9C\x97\n"},
       L"log: failed to write the event: \u2717"},
      {"a character split between two writes",
       {"split \xE2\x84", "\xB9 joined\n"},
       L"split \u2139 joined"},
      {"bytes that are not UTF-8",
       {"bad \xFF\xE2\x84 end\n"},
       L"bad \uFFFD\uFFFD end"},
  };
  SHORT row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    for (const std::string& text : c.writes) {
      const io::IoResult result = io::StandardError().Write(text);
      EXPECT_FALSE(result.error);
      EXPECT_EQ(result.count, text.size());
    }
    EXPECT_EQ(rows(row++), c.want + L"\n");
  }
}

TEST_F(ConsoleScreen, ShowsAWriteLongerThanOneChunkWhole) {
  ASSERT_TRUE(setEscapeProcessing(false));
  // 100 rows of 100 info labels: 10,000 units, more than two chunks.
  std::string line;
  std::wstring row;
  for (int i = 0; i < 100; ++i) {
    line += "\xE2\x84\xB9";
    row += L"\u2139";
  }
  line += "\n";
  std::string text;
  std::wstring want;
  for (int i = 0; i < 100; ++i) {
    text += line;
    want += row + L"\n";
  }
  const io::IoResult result = io::StandardError().Write(text);
  EXPECT_FALSE(result.error);
  EXPECT_EQ(result.count, text.size());
  EXPECT_EQ(rows(0, 100), want);
}

// Without the console lock, one thread takes another's colour for the
// colours its line started from and restores that at the end, leaving the
// console coloured; or its text takes the other line's colour.
TEST_F(ConsoleScreen, LinesOfTwoThreadsKeepTheirOwnColours) {
  ASSERT_TRUE(setEscapeProcessing(false));
  constexpr int kLines = 150;
  const std::string red = "\x1b[31mred \xE2\x9C\x97\x1b[0m\n";
  const std::string green = "\x1b[32mgreen \xE2\x84\xB9\x1b[0m\n";
  auto writeLines = [](const std::string& line) {
    for (int i = 0; i < kLines; ++i) {
      EXPECT_FALSE(WriteStandard(StandardStream::kError, line).error);
    }
  };
  std::thread first(writeLines, red);
  std::thread second(writeLines, green);
  first.join();
  second.join();

  EXPECT_EQ(currentAttributes(), initial_);
  const WORD redCells = ApplySgr(initial_, initial_, "31");
  const WORD greenCells = ApplySgr(initial_, initial_, "32");
  int reds = 0;
  int greens = 0;
  for (SHORT y = 0; y < 2 * kLines; ++y) {
    const std::wstring text = rows(y);
    SCOPED_TRACE("row " + std::to_string(y));
    if (text == L"red \u2717\n") {
      ++reds;
      EXPECT_EQ(attributes(0, y, 5), std::vector<WORD>(5, redCells));
    } else if (text == L"green \u2139\n") {
      ++greens;
      EXPECT_EQ(attributes(0, y, 7), std::vector<WORD>(7, greenCells));
    } else {
      ADD_FAILURE() << "a row of neither line";
    }
  }
  EXPECT_EQ(reds, kLines);
  EXPECT_EQ(greens, kLines);
}

}  // namespace
}  // namespace wirecore::platform::console
