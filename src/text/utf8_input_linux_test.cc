// The converter against glibc's iconv as a whole-text oracle: wherever
// `iconv -f UTF-8 -t CP932` converts a text whole, and no JIS-side
// character of U2 is in it, the converter gives the same bytes.

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "text/utf8_input.h"

namespace {

// The converter's output for `text` read in 64 KiB blocks.
std::string convert_in_blocks(const std::string& text) {
  static Utf8Input input;
  restart_utf8_input(&input);
  static char out[65536 + kUtf8OutputSlack];
  std::string result;
  size_t at = 0;
  do {
    size_t size = text.size() - at < 65536 ? text.size() - at : 65536;
    Utf8Result step =
        convert_utf8(&input, text.data() + at, size, at + size == text.size(), out, sizeof out);
    EXPECT_EQ(step.status, Utf8Status::Converted);
    if (step.status != Utf8Status::Converted) {
      break;
    }
    result.append(out, step.produced);
    at += step.consumed;
  } while (at < text.size());
  return result;
}

std::string utf8_of(char32_t c) {
  if (c < 0x80) {
    return std::string(1, static_cast<char>(c));
  }
  if (c < 0x800) {
    return {static_cast<char>(0xc0 | c >> 6), static_cast<char>(0x80 | (c & 0x3f))};
  }
  return {static_cast<char>(0xe0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3f)),
          static_cast<char>(0x80 | (c & 0x3f))};
}

bool is_jis_side(char32_t c) {
  for (char32_t pair : {0x301c, 0x2016, 0x2212, 0x00a2, 0x00a3, 0x00ac, 0x2014}) {
    if (c == pair) {
      return true;
    }
  }
  return false;
}

// Every character of the plane that iconv converts, forty to a line, in
// one text of several blocks.
TEST(Utf8InputAgainstIconv, GivesIconvsBytesForEveryCharacterItConverts) {
  ASSERT_TRUE(prepare_utf8_input());
  std::string text = "line one\r\n";
  int on_line = 0;
  for (char32_t c = 0x20; c < 0x10000; c++) {
    if ((c >= 0xd800 && c < 0xe000) || c == 0x7f || is_jis_side(c)) {
      continue;
    }
    std::string one;
    if (!rux_test::iconv_whole(utf8_of(c), "CP932", "UTF-8", &one)) {
      continue;
    }
    text += utf8_of(c);
    if (++on_line == 40) {
      text += "\n";
      on_line = 0;
    }
  }
  text = rux_test::repeat(text, 4);
  std::string expected;
  ASSERT_TRUE(rux_test::iconv_whole(text, "CP932", "UTF-8", &expected));
  ASSERT_GT(text.size(), 65536u);
  EXPECT_EQ(convert_in_blocks(text), expected);
}

// The sample memo, as a UTF-8 editor would have saved it.
TEST(Utf8InputAgainstIconv, GivesIconvsBytesForTheSampleMemo) {
  ASSERT_TRUE(prepare_utf8_input());
  std::string utf8;
  ASSERT_TRUE(rux_test::iconv_whole(rux_test::read_file(RUX_SOURCE_DIR "/samples/memo.txt"),
                                    "UTF-8", "CP932", &utf8));
  std::string expected;
  ASSERT_TRUE(rux_test::iconv_whole(utf8, "CP932", "UTF-8", &expected));
  EXPECT_EQ(convert_in_blocks(utf8), expected);
  EXPECT_EQ(convert_in_blocks("\xef\xbb\xbf" + utf8), expected);
}

}  // namespace
