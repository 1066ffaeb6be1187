#include "platform/console_output.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <string>

#include "support/test_support.h"

namespace {

// What write_as_utf8 puts on a stream for `text`.  The stream is a file
// of the test's own directory rather than tmpfile(), whose names collide
// when several test programs start at once under wine.
std::string as_utf8(const std::string& text) {
  rux_test::TempDir dir;
  std::FILE* stream = std::fopen((dir / "written").c_str(), "w+b");
  EXPECT_NE(stream, nullptr);
  if (stream == nullptr) {
    return "";
  }
  EXPECT_TRUE(write_as_utf8(stream, text.data(), text.size()));
  std::string written;
  std::rewind(stream);
  for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) {
    written.push_back(static_cast<char>(c));
  }
  std::fclose(stream);
  return written;
}

using rux_test::repeat;

// A stream that takes no byte: the null device opened for reading only.
std::FILE* open_unwritable_stream() {
#ifdef _WIN32
  return std::fopen("NUL", "r");
#else
  return std::fopen("/dev/null", "r");
#endif
}

struct Case {
  const char* what;
  std::string cp932;
  std::string utf8;
};

const std::string kReplacement = "\xef\xbf\xbd";

TEST(WriteAsUtf8, ConvertsCp932AndShowsWhatDoesNotConvertAsTheReplacement) {
  const Case cases[] = {
      {"nothing", "", ""},
      {"ASCII and line ends", "Read-err!!\n: x\r\n", "Read-err!!\n: x\r\n"},
      {"double-byte characters", "\x8a\xc8\x88\xd5 \x8ds\x96\xda",
       "\xe7\xb0\xa1\xe6\x98\x93 \xe8\xa1\x8c\xe7\x9b\xae"},  // 簡易 行目
      {"half-width katakana", "\xcc\xa7\xb2\xd9",
       "\xef\xbe\x8c\xef\xbd\xa7\xef\xbd\xb2\xef\xbe\x99"},
      {"a dependent character", "\x87\x40", "\xe2\x91\xa0"},  // ①
      {"a double-byte code CP932 lacks", "a\x85\x40z", "a" + kReplacement + "z"},
      {"a double-byte code CP932 lacks at the end", "a\x85\x40", "a" + kReplacement},
      {"a single byte CP932 lacks", "a\x80z", "a" + kReplacement + "z"},
      {"a lead byte before a line feed", "a\x82\nz", "a" + kReplacement + "\nz"},
      {"a lead byte at the end", "a\x82", "a" + kReplacement},
      {"two in a row", "\xfd\xfe", kReplacement + kReplacement},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(as_utf8(c.cp932), c.utf8) << c.what;
  }
}

// More than one buffer of output, with a sequence that does not convert
// on each side of a buffer's end.
TEST(WriteAsUtf8, ConvertsTextLongerThanItsBuffer) {
  std::string cp932 = repeat("\x82\xa0", 700) + "\x80" + repeat("\x82\xa0", 700) + "\x80";
  std::string utf8 =
      repeat("\xe3\x81\x82", 700) + kReplacement + repeat("\xe3\x81\x82", 700) + kReplacement;
  EXPECT_EQ(as_utf8(cp932), utf8);
}

TEST(WriteAsUtf8, FailsOnAStreamThatCannotBeWritten) {
  std::FILE* stream = open_unwritable_stream();
  ASSERT_NE(stream, nullptr);
  EXPECT_FALSE(write_as_utf8(stream, "\x82\xa0", 2));
  EXPECT_FALSE(write_as_utf8(stream, "\x80", 1));  // only the replacement to write
  std::fclose(stream);
}

// A single byte takes its own road onto the stream; both roads report a
// stream that takes nothing.
TEST(WriteStreamBytes, FailsOnAStreamThatCannotBeWritten) {
  std::FILE* stream = open_unwritable_stream();
  ASSERT_NE(stream, nullptr);
  EXPECT_FALSE(write_stream_bytes(stream, "\n", 1));
  EXPECT_FALSE(write_stream_bytes(stream, "ab", 2));
  EXPECT_TRUE(write_stream_bytes(stream, "", 0));
  std::fclose(stream);
}

}  // namespace

namespace {

// D32: the codeset after the '.', up to a modifier, in any case.
TEST(LocaleNamesUtf8, ReadsTheCodesetOfTheName) {
  const struct {
    const char* locale;
    bool utf8;
  } cases[] = {
      {"ja_JP.UTF-8", true},
      {"C.utf8", true},
      {"en_US.Utf-8@euro", true},
      {"C.UTF8", true},
      {"ja_JP.eucJP", false},
      {"ja_JP", false},
      {"C", false},
      {"", false},
      {"UTF-8", false},
      {"xx.utf-88", false},
      {"xx.utf", false},
      {"xx.UTF-8.x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(locale_names_utf8(c.locale), c.utf8) << c.locale;
  }
}

}  // namespace

#ifndef _WIN32
namespace {

// Standard error's handle sent to a file of its own while it lasts, and
// what reached it.
class ErrorCapture {
 public:
  ErrorCapture() : saved_(dup(STDERR_FILENO)) {
    const int file = open((dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(file, 0);
    dup2(file, STDERR_FILENO);
    close(file);
  }
  ~ErrorCapture() {
    put_back();
  }
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;

  // Everything written since, standard error put back first.
  std::string text() {
    put_back();
    return rux_test::read_file(dir_ / "err");
  }

 private:
  void put_back() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      saved_ = -1;
    }
  }

  rux_test::TempDir dir_;
  int saved_;
};

// D32: a progress line a terminal shows is ended before a formatted
// message lands on it.
TEST(PrintConsole, EndsAnOpenProgressLineFirst) {
  note_console_terminals(false, true);
  ErrorCapture capture;
  EXPECT_TRUE(print_progress("1000\n"));
  EXPECT_TRUE(print_console(Channel::Error, "%s\n", "x"));
  const std::string written = capture.text();
  note_console_terminals(false, false);
  EXPECT_EQ(written, "1000\r\nx\n");
}

// A channel that gets UTF-8 formats through a buffer of 8191 bytes: a text
// that fits is written whole, a longer one not at all.
TEST(PrintConsole, AUtf8ChannelTakesWhatFitsItsBuffer) {
  const std::string fits(8191, 'a');
  const std::string too_long(8192, 'b');
  use_utf8_console(false, true);
  ErrorCapture capture;
  EXPECT_TRUE(print_console(Channel::Error, "%s", fits.c_str()));
  EXPECT_FALSE(print_console(Channel::Error, "%s", too_long.c_str()));
  const std::string written = capture.text();
  use_utf8_console(false, false);
  EXPECT_EQ(written, fits);
}

}  // namespace
#endif
