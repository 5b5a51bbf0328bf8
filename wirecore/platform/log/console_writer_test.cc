#include "wirecore/platform/log/console_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/describe.hpp>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "wirecore/platform/io/memory_writer.h"
#include "wirecore/platform/json/text.h"
#include "wirecore/platform/log/logger.h"
#include "wirecore/platform/log/settings.h"
#include "wirecore/platform/term/internal/detect.h"
#include "wirecore/platform/term/style.h"

namespace wirecore::platform::log {
namespace {

using ::testing::ElementsAre;

// Colour escapes, to keep the expected lines readable.
std::string sgr(int code) { return "\x1b[" + std::to_string(code) + "m"; }
const std::string kReset = "\x1b[0m";
// Mirrors what Colour produces, so wrap(90, "") is the two sequences with nothing between them.
std::string wrap(int code, const std::string& text) {
  return sgr(code) + text + kReset;
}

// A record with the one member `key` of the JSON text `value`.
std::string recordWith(std::string_view key, std::string_view jsonValue) {
  std::string record = "{";
  json::AppendString(record, key);
  record += ":";
  // The value goes in as raw JSON, which lets tests pass numbers, null and arrays. A text must
  // bring its own quotes and escapes; jsonString makes such a value.
  record += jsonValue;
  record += "}\n";
  return record;
}

ConsoleWriterOptions optionsOf(bool noColor,
                               std::string timeFormat = "%H:%M:%S",
                               std::optional<FixedZone> zone = std::nullopt) {
  ConsoleWriterOptions options;
  options.noColor = noColor;
  options.timeFormat = std::move(timeFormat);
  options.timeLocation = std::move(zone);
  return options;
}

std::string jsonString(std::string_view text) {
  std::string out;
  json::AppendString(out, text);
  return out;
}

// Every test starts with NO_COLOR unset and the program's time-field
// format, and puts NO_COLOR back as it found it.
class ConsoleWriterTest : public ::testing::Test {
 protected:
  // The old value is copied into a string before the variable is removed, since the pointer from
  // getenv need not survive a change of the environment. The time-field format is set anew for
  // each test and not put back afterwards.
  void SetUp() override {
    if (const char* value = std::getenv(term::kColorOffVariable))
      savedColorOff_ = value;
    term::internal::SetEnvironmentForTesting(term::kColorOffVariable, nullptr);
    SetTimeFieldFormat("%Y-%m-%d %H:%M:%S");
  }
  void TearDown() override {
    term::internal::SetEnvironmentForTesting(
        term::kColorOffVariable,
        savedColorOff_ ? savedColorOff_->c_str() : nullptr);
  }

  // The one line that a writer with `options` writes for `record`.
  std::string lineOf(std::string_view record,
                     ConsoleWriterOptions options = {}) {
    io::MemoryWriter out;
    ConsoleWriter writer(out, std::move(options));
    const io::IoResult result = writer.Write(record);
    // The count is that of the record, not of the line, which usually has another length.
    EXPECT_EQ(result.count, record.size());
    EXPECT_FALSE(result.error) << result.error.message();
    const std::vector<std::string> calls = out.Calls();
    EXPECT_EQ(calls.size(), 1u) << "one write call per line";
    // The expectation above does not stop the test, so an empty list has to be caught here before
    // the first element is read.
    return calls.empty() ? "" : calls[0];
  }

  // Nothing means that the variable was not set, which differs from set but empty; TearDown passes
  // a null pointer in that case to remove it again.
  std::optional<std::string> savedColorOff_;
};

// The cases cover JSON values of other types, empty input, an object that breaks off, a bare key
// and a trailing comma. Each must give the count 0 and leave the output without a single call.
TEST_F(ConsoleWriterTest, RefusesInputThatIsNoJsonObject) {
  const char* const cases[] = {
      "2026/12/31 16:30:05 a plain line\n",  // what the plain line logger
                                             // writes
      "[1,2]",
      "\"text\"",
      "42",
      "",
      "{\"a\":",
      "{bad}",
      "{\"a\":1,}",
  };
  for (const char* input : cases) {
    SCOPED_TRACE(input);
    io::MemoryWriter out;
    ConsoleWriter writer(out);
    const io::IoResult result = writer.Write(input);
    EXPECT_EQ(result.count, 0u);
    ASSERT_TRUE(result.error);
    // Compares addresses, which works because DecodeFailureCategory() returns the same object each
    // time.
    EXPECT_EQ(&result.error.category(), &DecodeFailureCategory());
    EXPECT_THAT(result.error.message(),
                ::testing::StartsWith("cannot decode event: "));
    // Something must follow the fixed prefix, or the decoder's own message was lost. Its wording
    // is left open here and checked only for the one case below.
    EXPECT_GT(result.error.message().size(),
              std::string_view("cannot decode event: ").size());
    EXPECT_TRUE(out.Calls().empty());
  }
  io::MemoryWriter out;
  // "[]" is complete JSON, so the refusal comes from its type alone and the message can be
  // compared in full.
  EXPECT_EQ(ConsoleWriter(out).Write("[]").error.message(),
            "cannot decode event: value is not an object");
}

TEST_F(ConsoleWriterTest, ReadsOnlyTheFirstValueAndTheLastOfARepeatedKey) {
  const ConsoleWriterOptions plain = optionsOf(true);
  // Whatever follows the first object is ignored, even where it is not JSON; the next case shows
  // the same for a second object.
  EXPECT_EQ(lineOf(R"({"level":"info","message":"m"} trailing [bytes)", plain),
            "INF m\n");
  EXPECT_EQ(lineOf(R"(  {"level":"info"}{"level":"warn"})", plain), "INF\n");
  // The last of several equal keys wins, and the key appears once. The next check shows that this
  // also holds for a member that forms a part, here the time.
  EXPECT_EQ(lineOf(R"({"a":1,"level":"info","a":2,"a":3})", plain),
            "INF a=3\n");
  EXPECT_EQ(
      lineOf(R"({"time":"2026-12-31 16:30:00","time":"2026-12-31 16:30:01"})",
             optionsOf(true, "%H:%M:%S", FixedZone{"X", 0})),
      "16:30:01 ???\n");
}

// Numbers must come out as written: the trailing zero of 1.50, the exponent and the minus of -0
// would be lost through a double, and the 30 digits of d fit no 64-bit integer.
TEST_F(ConsoleWriterTest, KeepsTheExactTextOfNumbers) {
  const ConsoleWriterOptions plain = optionsOf(true);
  EXPECT_EQ(
      lineOf(
          R"({"a":1.50,"b":1e3,"c":-0,"d":123456789012345678901234567890,"e":18446744073709551615})",
          plain),
      "??? a=1.50 b=1e3 c=-0 d=123456789012345678901234567890 "
      "e=18446744073709551615\n");
  // The same holds inside arrays and objects, where the keys are sorted but the numbers keep their
  // text.
  EXPECT_EQ(lineOf(R"({"n":[1.0,{"z":2E+1,"y":-3}]})", plain),
            R"(??? n=[1.0,{"y":-3,"z":2E+1}])"
            "\n");
}

TEST_F(ConsoleWriterTest, AbbreviatesAndColoursTheLevel) {
  struct Case {
    const char* level;  // the JSON value, or null for a record without a level
    std::string want;
  };
  const Case cases[] = {
      {R"("trace")", wrap(34, "TRC")},
      {R"("debug")", "DBG"},
      {R"("info")", wrap(32, "INF")},
      {R"("INFO")", wrap(32, "INF")},
      {R"("warn")", wrap(33, "WRN")},
      {R"("error")", wrap(31, "ERR")},
      {R"("Fatal")", wrap(31, "FTL")},
      {R"("panic")", wrap(31, "PNC")},
      {R"("-1")", wrap(34, "TRC")},  // a level number as text
      {R"("3")", wrap(31, "ERR")},
      {R"("verbose")", "VER"},
      {R"("ab")", "AB"},
      {R"("disabled")", "DIS"},  // a level, but not one with an abbreviation
      {R"("127")", "127"},
      {R"("128")", "128"},
      {R"("")", "???"},
      {nullptr, "???"},
      {"null", "NUL"},  // a value, though not a text: not an absent level
      {"1", "1"},       // a number is no level text
      {"true", "TRU"},
      {R"(["info"])", R"(["I)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level == nullptr ? "absent" : c.level);
    const std::string record =
        c.level == nullptr ? "{}" : recordWith("level", c.level);
    EXPECT_EQ(lineOf(record), c.want + "\n");
  }
}

// Info, error and debug show both outcomes of the bold rule. An empty, null or missing message
// must leave no trailing space, and a line feed in a message is written unescaped, because only
// field values are quoted.
TEST_F(ConsoleWriterTest, MakesTheMessageOfTheNamedLevelsBold) {
  struct Case {
    const char* record;
    std::string want;
  };
  const Case cases[] = {
      {R"({"level":"info","message":"up"})",
       wrap(32, "INF") + " " + wrap(1, "up")},
      {R"({"level":"error","message":"up"})",
       wrap(31, "ERR") + " " + wrap(1, "up")},
      {R"({"level":"debug","message":"up"})", "DBG up"},
      {R"({"level":"trace","message":"up"})", wrap(34, "TRC") + " up"},
      {R"({"level":"INFO","message":"up"})",
       wrap(32, "INF") + " up"},  // bold needs the exact text
      {R"({"level":"info","message":""})", wrap(32, "INF")},
      {R"({"level":"info"})", wrap(32, "INF")},
      {R"({"level":"info","message":null})", wrap(32, "INF")},
      {R"({"level":"debug","message":12})", "DBG 12"},
      {R"({"level":"debug","message":"two\nlines"})", "DBG two\nlines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    EXPECT_EQ(lineOf(c.record), c.want + "\n");
  }
}

TEST_F(ConsoleWriterTest, WritesTheTimestampAgainInItsZone) {
  // 28800 seconds are eight hours, so second 0 is shown as 08:00:00 and second -1 as 07:59:59.
  // 1798734600 is 16:30 UTC on the last day of 2026, which is 00:30 on the next day in this zone.
  const FixedZone plus8{"+08", 28800};
  struct Case {
    const char* time;
    const char* format;
    std::string want;
  };
  const Case cases[] = {
      {R"("2026-12-31 16:30:00")", "%Y-%m-%d %H:%M:%S", "2026-12-31 16:30:00"},
      {R"("2026-12-31 16:30:00")", "%H:%M", "16:30"},
      {R"("2026-02-30 16:30:00")", "%H:%M",
       "2026-02-30 16:30:00"},  // no such day: as it is
      {R"("yesterday")", "%H:%M", "yesterday"},
      {R"("")", "%H:%M", ""},  // still wrapped, so still a part
      {"0", "%Y-%m-%d %H:%M:%S", "1970-01-01 08:00:00"},  // seconds since 1970
      {"1798734600", "%Y-%m-%d %H:%M:%S", "2027-01-01 00:30:00"},
      {"-1", "%H:%M:%S", "07:59:59"},
      {"1.5", "%H:%M:%S", "1.5"},                        // not a whole number
      {"99999999999999", "%H:%M:%S", "99999999999999"},  // beyond the clock
      {"true", "%H:%M:%S", "true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    const std::string record = recordWith("time", c.time);
    EXPECT_EQ(lineOf(record, optionsOf(false, c.format, plus8)),
              wrap(90, c.want) + " ???\n");
  }
  // Without a time member the part vanishes together with its space, even though a zone is set.
  EXPECT_EQ(lineOf(R"({"level":"info"})", optionsOf(true, "%H:%M:%S", plus8)),
            "INF\n");
}

TEST_F(ConsoleWriterTest, ShowsTimesBeyondTheClockAsWritten) {
  // The system clock holds 1677-09-21 00:12:44 to 2262-04-11 23:47:16 UTC;
  // a time outside is shown as the record has it, not wrapped round.
  struct Case {
    const char* time;  // JSON value
    std::string want;
  };
  const Case cases[] = {
      {R"("2262-04-11 23:47:16")", "23:47:16"},
      {R"("2262-04-11 23:47:17")", "2262-04-11 23:47:17"},
      {R"("1677-09-21 00:12:44")", "00:12:44"},
      {R"("1677-09-21 00:12:43")", "1677-09-21 00:12:43"},
      {R"("8389-12-29 10:00:00")", "8389-12-29 10:00:00"},
      {R"("999999999999999999-12-29 10:00:00")",
       "999999999999999999-12-29 10:00:00"},
      {R"("-99999999999999999-12-29 10:00:00")",
       "-99999999999999999-12-29 10:00:00"},  // %Y takes no sign
      {R"("9999999999999999999999-12-29 10:00:00")",
       "9999999999999999999999-12-29 10:00:00"},
      {"9223372036", "23:47:16"},  // seconds since 1970
      {"9223372037", "9223372037"},
      {"-9223372036", "00:12:44"},
      {"-9223372037", "-9223372037"},
      {"9223372036854775807", "9223372036854775807"},
      {"-9223372036854775808", "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    EXPECT_EQ(lineOf(recordWith("time", c.time),
                     optionsOf(true, "%H:%M:%S", FixedZone{"UTC", 0})),
              c.want + " ???\n");
    // In the machine's zone, which may move the limits by its offset.
    io::MemoryWriter out;
    ConsoleWriter(out, optionsOf(true, "%H:%M:%S"))
        .Write(recordWith("time", c.time));
    ASSERT_EQ(out.Calls().size(), 1u);
  }
}

TEST_F(ConsoleWriterTest, ReadsAndWritesTheTimestampInTheLocalZoneByDefault) {
  // Read as a local time and written as one again, the record's text comes
  // back whatever the machine's zone.
  EXPECT_EQ(lineOf(R"({"time":"2026-12-21 12:00:00"})",
                   optionsOf(true, "%Y-%m-%d %H:%M:%S")),
            "2026-12-21 12:00:00 ???\n");
}

TEST_F(ConsoleWriterTest, ShowsTheCallerRelativeToTheWorkingDirectory) {
  // Built from the real working directory, so the test passes wherever it is started;
  // filesystem::path supplies the platform's separator on both sides.
  const std::string inside =
      (std::filesystem::current_path() / "src" / "peer.cc:12").string();
  const std::string callerCases[][2] = {
      {inside, (std::filesystem::path("src") / "peer.cc:12").string()},
      {"relative/peer.cc:3", "relative/peer.cc:3"},
  };
  for (const auto& [caller, shown] : callerCases) {
    SCOPED_TRACE(caller);
    const std::string record = recordWith("caller", jsonString(caller));
    EXPECT_EQ(lineOf(record), "??? " + wrap(1, shown) + wrap(36, " >") + "\n");
  }
  // An empty caller and one that is not a text both leave the part out, including the " >" suffix.
  EXPECT_EQ(lineOf(R"({"caller":"","level":"debug"})"), "DBG\n");
  EXPECT_EQ(lineOf(R"({"caller":7,"level":"debug"})"), "DBG\n");
}

TEST_F(ConsoleWriterTest, PutsTheErrorFieldFirstAndSortsTheOthers) {
  // The writer keeps only a reference to the output. `out` is declared first and therefore
  // destroyed last, after the writer.
  auto out = std::make_shared<io::MemoryWriter>();
  auto writer = std::make_shared<ConsoleWriter>(*out);
  // The error is added last and b before a, so the expected order cannot come from the order of
  // the calls. The error text is expected in quotes, which needs a message with a space or another
  // such byte in it.
  Logger(writer)
      .Debug()
      .Str("b", "2")
      .Str("a", "1")
      .Err(std::make_error_code(std::errc::timed_out))
      .Msg("m");
  const std::string error =
      std::make_error_code(std::errc::timed_out).message();
  EXPECT_THAT(out->Calls(),
              ElementsAre("DBG m " + wrap(36, "error=") + sgr(31) + sgr(1) +
                          '"' + error + '"' + kReset + kReset + " " +
                          wrap(36, "a=") + "1 " + wrap(36, "b=") + "2\n"));
}

TEST_F(ConsoleWriterTest, QuotesTextValuesOnlyWhenTheyNeedIt) {
  struct Case {
    const char* why;
    std::string value;
    std::string want;
  };
  const Case cases[] = {
      {"a plain word", "peer-7/a.b", "peer-7/a.b"},
      {"empty", "", ""},
      {"a space", "a b", R"("a b")"},
      {"a quotation mark", "say\"", R"("say\"")"},
      {"a backslash", "C:\\x", R"("C:\\x")"},
      {"the short escapes", "\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {"other control bytes", std::string("\x01\x1b\x7f", 3),
       R"("\x01\x1b\x7f")"},
      {"printable non-ASCII", "caf\xc3\xa9 \xe2\x9c\x97 \xf0\x9f\x98\x80",
       "\"caf\xc3\xa9 \xe2\x9c\x97 \xf0\x9f\x98\x80\""},
      {"a no-break space",
       "a\xc2\xa0"
       "b",
       R"("a\u00a0b")"},
      {"a C1 control", "\xc2\x85", R"("\u0085")"},
      {"a zero-width space", "\xe2\x80\x8b", R"("\u200b")"},
      {"a bidi override", "\xe2\x80\xae", R"("\u202e")"},
      {"a line separator", "\xe2\x80\xa8", R"("\u2028")"},
      {"private use", "\xee\x80\x80", R"("\ue000")"},
      {"a tag beyond U+FFFF", "\xf3\xa0\x80\x81", R"("\U000e0001")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // jsonString escapes the value on the way in and the decoder undoes it, so the quoting seen
    // here is the writer's own.
    EXPECT_EQ(lineOf(recordWith("k", jsonString(c.value)), optionsOf(true)),
              "??? k=" + c.want + "\n");
  }
}

// Blanks between tokens disappear, keys are sorted at every depth, and a repeated key keeps its
// last value. Texts inside arrays and objects stay quoted even where a text field on its own would
// need no quotes.
TEST_F(ConsoleWriterTest, WritesOtherValuesAsCompactJsonWithSortedKeys) {
  struct Case {
    const char* value;
    const char* want;
  };
  const Case cases[] = {
      {"8080", "8080"},
      {"true", "true"},
      {"null", "null"},
      {R"([ "a b", 1 , [] ])", R"(["a b",1,[]])"},
      {R"({"z":1,"a":{"y":"\u0001","b":null},"m":[{"d":1,"c":2}]})",
       R"({"a":{"b":null,"y":"\u0001"},"m":[{"c":2,"d":1}],"z":1})"},
      {R"({"k":1,"k":2})", R"({"k":2})"},
      {"{}", "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(lineOf(recordWith("v", c.value), optionsOf(true)),
              std::string("??? v=") + c.want + "\n");
  }
}

// A record that holds a record: a chain as deep as one likes.
struct Link {
  std::shared_ptr<Link> next;
};
BOOST_DESCRIBE_STRUCT(Link, (), (next))

// `depth` links: {"next":{"next":...{"next":null}...}}, and its JSON.
std::shared_ptr<Link> chainOf(std::size_t depth, std::string& json) {
  std::shared_ptr<Link> head;
  json = "null";
  for (std::size_t i = 0; i < depth; ++i) {
    head = std::make_shared<Link>(Link{std::move(head)});
    json = R"({"next":)" + json + "}";
  }
  return head;
}

TEST_F(ConsoleWriterTest, ShowsRecordsAsDeepAsTheLoggerWrites) {
  struct Case {
    const char* why;
    std::size_t depth;  // of the member's value; the record adds one
  };
  const Case cases[] = {
      {"deeper than the JSON parser's default of 32", 40},
      {"a hundred", 100},
      {"the deepest value the coder writes", json::kMaxEncodeDepth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string json;
    const std::shared_ptr<Link> chain = chainOf(c.depth, json);
    io::MemoryWriter out;
    Logger logger(std::make_shared<ConsoleWriter>(out, optionsOf(true)));
    logger.Info().Any("chain", chain).Msg("deep");
    EXPECT_THAT(out.Calls(), ElementsAre("INF deep chain=" + json + "\n"));
    // Unlinked one by one: the chain's own destructor would recurse.
    for (std::shared_ptr<Link> link = chain; link != nullptr;)
      link = std::exchange(link->next, nullptr);
  }
}

TEST_F(ConsoleWriterTest, RefusesRecordsDeeperThanTheCoderWrites) {
  // One level more than the coder writes: the logger writes its failure
  // text in the value's place, and the line shows that.
  std::string json;
  std::shared_ptr<Link> chain = chainOf(json::kMaxEncodeDepth + 1, json);
  io::MemoryWriter out;
  Logger logger(std::make_shared<ConsoleWriter>(out, optionsOf(true)));
  logger.Info().Any("chain", chain).Msg("deep");
  ASSERT_EQ(out.Calls().size(), 1u);
  EXPECT_THAT(out.Calls()[0], ::testing::StartsWith("INF deep chain=\""));
  EXPECT_THAT(out.Calls()[0], ::testing::HasSubstr("value nested too deep"));
  for (std::shared_ptr<Link> link = chain; link != nullptr;)
    link = std::exchange(link->next, nullptr);

  // Such bytes from elsewhere are refused whole, however deep.
  for (const std::size_t depth :
       {internal::kMaxRecordDepth + 1, std::size_t{1} << 20}) {
    SCOPED_TRACE(depth);
    const std::string deep = std::string(depth, '[');
    const std::string record = R"({"a":)" + deep.substr(1) + "}";
    io::MemoryWriter refused;
    const io::IoResult result = ConsoleWriter(refused).Write(record);
    EXPECT_EQ(result.count, 0u);
    EXPECT_EQ(result.error.message(), "cannot decode event: too deep");
    EXPECT_TRUE(refused.Calls().empty());
  }
  // At the limit, the record itself included, it is shown.
  const std::size_t inner = internal::kMaxRecordDepth - 1;
  EXPECT_EQ(
      lineOf(
          R"({"a":)" + std::string(inner, '[') + std::string(inner, ']') + "}",
          optionsOf(true)),
      "??? a=" + std::string(inner, '[') + std::string(inner, ']') + "\n");
}

TEST_F(ConsoleWriterTest, DropsEveryColourWhenTheColourOffVariableIsSet) {
  // The option noColor is false below, so the variable alone must remove the colour. TearDown puts
  // the earlier value back.
  term::internal::SetEnvironmentForTesting(term::kColorOffVariable, "1");
  EXPECT_EQ(
      lineOf(
          R"({"level":"info","error":"x","a":"1","time":"2026-12-31 16:30:00","message":"up"})",
          optionsOf(false, "%H:%M:%S", FixedZone{"X", 0})),
      "16:30:00 INF up error=x a=1\n");
}

TEST_F(ConsoleWriterTest, LetsItsOwnFormattersBeReplaced) {
  ConsoleWriterOptions options;
  options.noColor = true;
  options.formatLevel = [](std::string& out, const FieldValue& value) {
    out += "<";
    out += value.Scalar();
    out += ">";
  };
  // A formatter that appends nothing drops its part even though the record has a time, so the line
  // starts with the level and no space.
  options.formatTimestamp = [](std::string&, const FieldValue&) {};  // left out
  options.formatMessage = [](std::string& out, const FieldValue& value) {
    value.AppendJson(out);
  };
  options.formatFieldName = [](std::string& out, std::string_view key) {
    out += key;
    out += ':';
  };
  options.formatFieldValue = [](std::string& out, const FieldValue& value) {
    value.AppendJson(out);
  };
  // The key is ignored here. The result E:e, before x, shows that the error member uses its own
  // pair of formatters and still comes first.
  options.formatErrFieldName = [](std::string& out, std::string_view) {
    out += "E:";
  };
  options.formatErrFieldValue = [](std::string& out, const FieldValue& value) {
    out += value.Scalar();
  };
  EXPECT_EQ(
      lineOf(
          R"({"level":"info","time":"t","message":"a b","x":"y","error":"e"})",
          options),
      "<info> \"a b\" E:e x:\"y\"\n");
}

// Four threads share one writer and one output without a lock of their own. Each of the 800 writes
// must arrive as one whole call; mixed buffers would show up as a line of the wrong shape or as a
// wrong count per thread.
TEST_F(ConsoleWriterTest, WritesFromManyThreadsAtOnce) {
  constexpr int kThreads = 4;
  constexpr int kRecords = 200;
  io::MemoryWriter out;
  ConsoleWriter writer(out, optionsOf(true));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&writer, t] {
      for (int i = 0; i < kRecords; ++i) {
        const std::string record = R"({"level":"info","message":"thread )" +
                                   std::to_string(t) + R"(","n":)" +
                                   std::to_string(i) + "}";
        writer.Write(record);
      }
    });
  }
  // All threads have to be finished before the calls are read and counted.
  for (std::thread& thread : threads) thread.join();
  const std::vector<std::string> calls = out.Calls();
  ASSERT_EQ(calls.size(), static_cast<std::size_t>(kThreads * kRecords));
  std::vector<int> seen(kThreads, 0);
  for (const std::string& call : calls) {
    // "INF thread <t> n=<i>\n", each line whole.
    ASSERT_GE(call.size(), 17u) << call;
    ASSERT_EQ(call.substr(0, 11), "INF thread ") << call;
    // The thread number is a single digit, so kThreads must not exceed 10. The check also keeps
    // the index into seen within bounds.
    ASSERT_TRUE(call[11] >= '0' && call[11] < '0' + kThreads) << call;
    ASSERT_EQ(call.substr(12, 3), " n=") << call;
    ASSERT_EQ(call.back(), '\n') << call;
    ++seen[static_cast<std::size_t>(call[11] - '0')];
  }
  EXPECT_THAT(seen, ::testing::Each(kRecords));
}

// Calls the writer directly, because lineOf expects a write without an error. The count is still
// the record's 16 bytes, and the output's error comes back unchanged, in its own category.
TEST_F(ConsoleWriterTest, ReturnsTheInputLengthWithTheErrorOfAFailedWrite) {
  const std::error_code broken = std::make_error_code(std::errc::broken_pipe);
  io::MemoryWriter out;
  out.FailWith(broken, 3);
  ConsoleWriter writer(out);
  const std::string record = R"({"level":"info"})";
  const io::IoResult result = writer.Write(record);
  EXPECT_EQ(result.count, record.size());
  EXPECT_EQ(result.error, broken);
}

}  // namespace
}  // namespace wirecore::platform::log
