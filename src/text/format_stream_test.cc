#include "text/format_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "platform/raw_file.h"
#include "support/test_support.h"
#include "table/conversion_table.h"
#include "text/scanners/scanners.h"

namespace {

// The stream's two ends and the scanners, too large for the stack.
Input input;
Output output;
Scanners scanners;

// What one stream gave: the new text, the report, how it ended.
struct Formatted {
  std::string text;
  std::string report;
  StreamOutcome outcome;
};

// Formats `bytes` by `options` from one file into another.
Formatted format(const std::string& bytes, const FormatOptions& options) {
  rux_test::TempDir dir;
  rux_test::write_file(dir / "in", bytes);
  input.handle = open_for_reading((dir / "in").c_str());
  output.handle = create_new_file((dir / "out").c_str(), 0600);
  EXPECT_GE(input.handle, 0);
  EXPECT_GE(output.handle, 0);
  input.short_read_ends = true;
  Formatted formatted;
  testing::internal::CaptureStdout();
  formatted.outcome = format_stream(options, conversion_table, scanners, input, output);
  std::fflush(stdout);
  formatted.report = testing::internal::GetCapturedStdout();
  close_handle(input.handle);
  close_handle(output.handle);
  formatted.text = rux_test::read_file(dir / "out");
  return formatted;
}

// A table of two sections with the lead bytes 87 and FA.
void load_small_table() {
  reset_conversion_table();
  const struct {
    std::uint16_t first, last;
    const char* data;
  } sections[] = {{0x8740, 0x8745, "\x82\x50\x82\x51\x82\x52"}, {0xfa40, 0xfa4f, "i ii iii"}};
  for (const auto& section : sections) {
    CodeRange& range = conversion_table.ranges[conversion_table.range_count];
    range.first_code = section.first;
    range.last_code = section.last;
    std::memset(range.replacement, 0, sizeof range.replacement);
    std::strcpy(range.replacement, section.data);
    conversion_table.lead_bytes[conversion_table.range_count++] =
        static_cast<char>(section.first >> 8);
  }
  conversion_table.loaded = true;
  scanners.road = widest_scan_road();
  index_lead_bytes(conversion_table.lead_bytes, &scanners.leads);
}

class FormatStream : public testing::Test {
 protected:
  void SetUp() override {
    load_small_table();
  }
  void TearDown() override {
    scanners.road = widest_scan_road();
    reset_conversion_table();
  }
};

/*
 * Random text of short and long lines, CR LF and LF, lead bytes (some of
 * them the table's), ESC, the screen clear, 0x1A and zero bytes, blank
 * rests of broken lines, over one and several read blocks and output
 * buffers, at random widths, with and without kinsoku and -L, in every
 * mode, on every road: the plain runs' fast road and the full road write
 * the same text and the same report, and end the same way.
 */
TEST_F(FormatStream, PlainRunsWriteWhatTheLinesWrite) {
  std::mt19937 random(78);
  const char* const pieces[] = {"a",    "\x82\xa0", "\x88",     "\x87\x40", "\r\n",
                                "\n",   "  ",       "\x81\x40", "\x81\x42", "\x81\x75",
                                "\x1b", "\x1a",     "\xfa",     "\r",       "\x1b[2J\x1b[1;1H",
                                "\n\n", "\0"};
  for (int trial = 0; trial < 300; trial++) {
    std::string text;
    const std::size_t size =
        trial % 10 == 0 ? kReadBlock + random() % (2 * kReadBlock) : random() % 3000;
    while (text.size() < size) {
      const unsigned pick = random() % 100;
      if (pick < 70) {
        text += random() % 2 == 0 ? 'x' : static_cast<char>(0x82);
      } else {
        const char* piece = pieces[random() % (sizeof pieces / sizeof pieces[0])];
        text.append(piece, piece[0] == '\0' ? 1 : std::strlen(piece));
      }
    }
    FormatOptions options;
    options.wrap_column = 6 + 2 * static_cast<int>(random() % 126);
    options.kinsoku = random() % 2 == 0;
    options.squeeze_blank = random() % 4 == 0;
    options.convert_mode = static_cast<ConvertMode>(random() % 4);
    options.refuse_unfit = random() % 2 == 0;
    options.shown_name = "F.TXT";
    options.typed_name = "f.txt";
    const auto roads = runnable_scan_roads();
    scanners.road = *roads[random() % roads.size()];
    SCOPED_TRACE(testing::Message() << "trial " << trial << " width " << options.wrap_column
                                    << " road " << scanners.road.name);
    options.plain_runs = true;
    const Formatted fast = format(text, options);
    options.plain_runs = false;
    const Formatted full = format(text, options);
    ASSERT_EQ(fast.text, full.text);
    ASSERT_EQ(fast.report, full.report);
    ASSERT_EQ(fast.outcome.end, full.outcome.end);
  }
}

/*
 * Texts that end short of the writer's own buffer, just past it, and past
 * every buffer of the write-behind ring many times over come out whole
 * and in order: each line names itself, so a piece written twice, lost or
 * out of turn shows.
 */
TEST_F(FormatStream, LargeTextsComeOutWholeAndInOrder) {
  FormatOptions options;
  options.convert_mode = ConvertMode::Off;
  for (const std::size_t size : {std::size_t{65000}, std::size_t{65600}, std::size_t{3000000}}) {
    std::string text;
    std::string expected;
    for (long line = 0; text.size() < size; line++) {
      const std::string content = std::to_string(line) + std::string(line % 60, '-');
      text += content + "\n";
      expected += content + "\r\n";
    }
    expected += "\r\n";  // the empty line after the last line feed
    const Formatted formatted = format(text, options);
    EXPECT_EQ(formatted.outcome.end, StreamEnd::Done) << size;
    EXPECT_TRUE(formatted.text == expected) << size;
    EXPECT_EQ(output.writer.lines_written, std::count(text.begin(), text.end(), '\n') + 1) << size;
  }
}

// A line broken at the width where the text ends has nothing after it.
// The read block still holds the stream before past the text, here a 。
// (which may not begin a line) right after its end: that moves no break,
// on either road.
TEST_F(FormatStream, KinsokuSeesNothingPastTheText) {
  FormatOptions options;
  options.convert_mode = ConvertMode::Off;
  options.wrap_column = 6;
  options.kinsoku = true;
  for (const bool plain_runs : {true, false}) {
    options.plain_runs = plain_runs;
    format(rux_test::repeat("\x81\x42", 100), options);
    EXPECT_EQ(format("abc\naaaaaa", options).text, "abc\r\naaaaaa\r\n") << plain_runs;
  }
}

struct EndCase {
  const char* what;
  std::string text;
  bool refuse_unfit;
  StreamEnd end;
  std::string written;
  bool utf8_input = false;
};

// A text found unfit is handed back, and what was written before stays
// written (for a filter, whose output cannot be taken back); -F formats it.
TEST_F(FormatStream, HandsBackAnUnfitText) {
  using namespace std::string_literals;
  const EndCase cases[] = {
      {"a zero byte", "ab\n\0\n"s, true, StreamEnd::Binary, "ab\r\n"},
      {"a zero byte after the end mark", "ab\x1a\0\n"s, true, StreamEnd::Done, "ab\x1a"},
      {"the end mark alone: one byte written", "\x1a\n", true, StreamEnd::Done, "\x1a"},
      {"a zero byte, forced", "a\0\n"s, false, StreamEnd::Done, "a\0\r\n\r\n"s},
      {"UTF-8", "\xe3\x81\x82\n", true, StreamEnd::Utf8, "\xe3\x81\x82\r\n\r\n"},
      {"UTF-8, forced", "\xe3\x81\x82\n", false, StreamEnd::Done, "\xe3\x81\x82\r\n\r\n"},
      {"Shift-JIS", "\x82\xa0\n", true, StreamEnd::Done, "\x82\xa0\r\n\r\n"},
      {"a byte no UTF-8 text holds, with -U", "ab\n\xff\n", true, StreamEnd::NotUtf8, "ab\r\n",
       true},
  };
  for (const EndCase& c : cases) {
    FormatOptions options;
    options.convert_mode = ConvertMode::Off;
    options.refuse_unfit = c.refuse_unfit;
    options.utf8_input = c.utf8_input;
    const Formatted formatted = format(c.text, options);
    EXPECT_EQ(formatted.outcome.end, c.end) << c.what;
    EXPECT_EQ(formatted.text, c.written) << c.what;
  }
}

// A failed read or write ends the stream with its message and errno, for
// the caller to report; nothing more is written after it.
TEST_F(FormatStream, HandsBackAFailedCall) {
  FormatOptions options;
  options.convert_mode = ConvertMode::Off;
#ifndef _WIN32
  input.handle = open("/", O_RDONLY | O_DIRECTORY);
  output.handle = -1;
  StreamOutcome outcome = format_stream(options, conversion_table, scanners, input, output);
  close_handle(input.handle);
  EXPECT_EQ(outcome.end, StreamEnd::ReadFailed);
  EXPECT_STREQ(outcome.message, "Read-err!!\n");
  EXPECT_EQ(outcome.error, EISDIR);

  // -U reads through its converter, which hands the failure on the same.
  options.utf8_input = true;
  input.handle = open("/", O_RDONLY | O_DIRECTORY);
  outcome = format_stream(options, conversion_table, scanners, input, output);
  close_handle(input.handle);
  EXPECT_EQ(outcome.end, StreamEnd::ReadFailed);
  EXPECT_EQ(outcome.error, EISDIR);
  options.utf8_input = false;

  rux_test::TempDir dir;
  rux_test::write_file(dir / "in", std::string(200000, 'x'));
  input.handle = open_for_reading((dir / "in").c_str());
  output.handle = open("/dev/full", O_WRONLY);
  outcome = format_stream(options, conversion_table, scanners, input, output);
  close_handle(input.handle);
  close_handle(output.handle);
  EXPECT_EQ(outcome.end, StreamEnd::WriteFailed);
  EXPECT_STREQ(outcome.message, "w-err3!\n");
  EXPECT_EQ(outcome.error, ENOSPC);
  EXPECT_LT(output.writer.lines_written, 2000);
#endif
}

// With no handle to write to (a dry run) the text goes nowhere, and the
// count and the report are those of a real run.
TEST_F(FormatStream, WritesNowhereWithoutAHandle) {
  rux_test::TempDir dir;
  rux_test::write_file(dir / "in", "a\n\x87\x40\n");
  input.handle = open_for_reading((dir / "in").c_str());
  output.handle = -1;
  FormatOptions options;
  options.shown_name = "F";
  testing::internal::CaptureStdout();
  const StreamOutcome outcome = format_stream(options, conversion_table, scanners, input, output);
  std::fflush(stdout);
  const std::string report = testing::internal::GetCapturedStdout();
  close_handle(input.handle);
  EXPECT_EQ(outcome.end, StreamEnd::Done);
  EXPECT_EQ(output.writer.lines_written, 3);
  EXPECT_NE(report.find("F 2 "), std::string::npos) << report;
}

}  // namespace
