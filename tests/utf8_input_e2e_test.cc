// UTF-8 text in (-U): converted to Shift-JIS, then formatted as a
// Shift-JIS file is; the original kept as the backup; the characters
// without a Shift-JIS form replaced by the geta mark and named line by
// line; input that is not UTF-8 refused.
#include <gtest/gtest.h>

#ifndef _WIN32
#include "preload_env.h"
#endif

#include <string>
#include <vector>

#include "run_rux.h"
#include "support/test_support.h"

using namespace rux_test;

namespace {

using Names = std::vector<std::string>;

const std::string kSource = RUX_SOURCE_DIR;

// `bytes` as hexadecimal pairs, for a difference that reads.
std::string hex_of(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
    text += ' ';
  }
  return text;
}

// "NAME L 行目: U+... を 〓 にしました.\n" for the code points `list`.
std::string note(const std::string& name, int line, const std::string& list) {
  std::string text = name;
  text.append(" ").append(std::to_string(line)).append(sjis(" 行目: ")).append(list);
  text.append(sjis(" を 〓 にしました.\n"));
  return message(text);
}

// `text` with every `from` replaced by `to`.
std::string replaced(const std::string& text, const std::string& from, const std::string& to) {
  std::string result;
  size_t start = 0;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
    result.append(text, start, at - start);
    result += to;
    start = at + from.size();
  }
  result.append(text, start, std::string::npos);
  return result;
}

// "UTF-8 のﾌｧｲﾙではありません. NAME\n".
std::string not_utf8(const std::string& name) {
  return message("UTF-8 " + sjis("のﾌｧｲﾙではありません. ") + name + "\n");
}

// U1, U2, U3: kana and kanji, NEC row 13 and an IBM extension, both wave
// dashes, the seven pairs text made elsewhere means by their JIS codes, a
// byte order mark at the start (dropped) and an emoji (the geta mark, and
// its line named); the backup holds the UTF-8 bytes as they were.  -I0
// leaves the dependent characters as the conversion gives them.
TEST(Utf8Input, ConvertsFormatsAndKeepsTheOriginal) {
  const std::string input =
      "\xef\xbb\xbf"
      "\xe3\x83\xa1\xe3\x83\xa2"  // メモ
      "\xe2\x91\xa0"              // ①
      "\xe9\xab\x99"              // 髙
      "\xef\xbd\x9e"              // ～ U+FF5E
      "\xe3\x80\x9c"              // 〜 U+301C
      "\xf0\x9f\x98\x80\n"        // an emoji
      "\xe2\x80\x94\xe2\x88\x92\xe2\x80\x96\xc2\xa2\xc2\xa3\xc2\xac"
      "\xef\xbd\xb1\xef\xbe\x9d\n";  // ｱﾝ
  const std::string expected =
      hex("83 81 83 82 87 40 fb fc 81 60 81 60 81 ac 0d 0a"
          "81 5c 81 7c 81 61 81 91 81 92 81 ca b1 dd 0d 0a 0d 0a");
  for (const char* option : {"-U", "/u", "-uanything"}) {
    SCOPED_TRACE(option);
    TempDir dir;
    write_file(dir / "n.txt", input);
    RunResult result = run_rux(dir.path(), {"-I0", option, "n.txt"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, note("N.TXT", 1, "U+1F600"));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(hex_of(read_file(dir / "n.txt")), hex_of(expected));
    EXPECT_EQ(read_file(dir / "n.)B)"), input);
  }
}

// U3: a line is named by its number in the input, however the width
// breaks the lines before it; its note follows the report of its last
// piece; eight code points are listed, "..." stands for the rest; five
// and six digits.
TEST(Utf8Input, NamesEachInputLineOnce) {
  std::string input = std::string(200, 'a') + "\n";             // line 1: three pieces
  input += "\xe2\x91\xa0 \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbd\n";  // line 2: ① and two
  std::string many;
  for (int i = 0; i < 10; i++) {
    many += "\xf0\x9f\x98";
    many += static_cast<char>(0x80 + i);
  }
  input += many + "\n";  // line 3: ten emoji
  TempDir dir;
  write_file(dir / "n.txt", input);
  RunResult result = run_rux(dir.path(), {"-U", "n.txt"});
  EXPECT_EQ(result.status, 0);
  const std::string report =
      message("\nN.TXT 4 " + sjis("行目") + "\n" + hex("87 40") + " " + hex("81 ac") + " " +
              hex("81 ac") + "\n^^" + std::string(76, ' ') + "\n" + sjis("１") + " " +
              hex("81 ac") + " " + hex("81 ac") + "\n");
  EXPECT_EQ(result.out, report + note("N.TXT", 2, "U+1F600 U+10FFFD") +
                            note("N.TXT", 3,
                                 "U+1F600 U+1F601 U+1F602 U+1F603 U+1F604 U+1F605 U+1F606 "
                                 "U+1F607 ..."));
}

// U4: input that is not UTF-8 (a Shift-JIS file given -U by mistake) is
// refused before anything changes, -F or not; found after the first block,
// when the reader meets it, the work file goes and the file is as it was.
TEST(Utf8Input, RefusesWhatIsNotUtf8) {
  const std::string early = "\x82\xa0\x82\xa2\n";
  const std::string late = repeat(std::string(77, 'a') + "\n", 900) + "ok\n\xff\n";
  const struct {
    const char* what;
    std::string text;
    Names options;
    bool at_set_up;
  } cases[] = {
      {"Shift-JIS", early, {"-U"}, true},
      {"Shift-JIS, -F", early, {"-U", "-F"}, true},
      {"a bad byte after the first block", late, {"-U"}, false},
      {"a character cut at the end", "abc\xe3\x81", {"-U"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file(dir / "s.txt", c.text);
    write_file(dir / ("s" + kWorkSuffix), "stale");
    Names args = c.options;
    args.push_back("-I0");
    args.push_back("s.txt");
    RunResult result = run_rux(dir.path(), args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, not_utf8("S.TXT"));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(dir / "s.txt"), c.text);
    EXPECT_EQ(list_dir(dir.path()),
              c.at_set_up ? (Names{"s.txt", "s" + kWorkSuffix}) : Names{"s.txt"});
  }

  // The filter cannot take back what it wrote before the bad byte: the
  // lines before it stay written, the refusal follows on standard error.
  TempDir empty;
  RunResult filter = run_rux_on_input(empty.path(), {"-U", "-I0", "-"}, late);
  EXPECT_EQ(filter.status, 1);
  EXPECT_EQ(filter.err, not_utf8("-"));
  EXPECT_TRUE(filter.out == repeat(std::string(77, 'a') + "\r\n", 900) + "ok\r\n");
}

#ifndef _WIN32
// Without a converter to CP932 a name is printed in the bytes it has.
TEST(Utf8Input, NoConverterPrintsNamesAsTheyAre) {
  TempDir dir;
  RunResult result =
      run_rux(dir.path(), {"\xe3\x83\xa1.txt"}, preload_env(RUX_FAULT_SHIM, {"RUX_FAULT_ICONV=1"}));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, missing_target("\xe3\x83\xa1.TXT"));
}

// Without a converter to CP932 no UTF-8 text can be taken: the run ends
// before any target is touched.
TEST(Utf8Input, NoConverterTouchesNothing) {
  TempDir dir;
  write_file(dir / "n.txt", "\xe3\x81\x82\n");
  RunResult result =
      run_rux(dir.path(), {"-U", "n.txt"}, preload_env(RUX_FAULT_SHIM, {"RUX_FAULT_ICONV=1"}));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "cp932 err!\n: Function not implemented\n");
  EXPECT_EQ(list_dir(dir.path()), Names{"n.txt"});
  EXPECT_EQ(read_file(dir / "n.txt"), "\xe3\x81\x82\n");
}
#endif

// U1 with the filter and the dry run: `rux -U -` writes what -U leaves in
// place, its messages on standard error; --dry-run -U changes nothing and
// prints what a real run prints.  A zero byte is refused under -U too.
TEST(Utf8Input, ThroughTheFilterAndTheDryRun) {
  const std::string input =
      "\xe2\x91\xa0\xe3\x81\x82\xf0\x9f\x98\x80\n" + repeat("\xe6\xbc\xa2\xe5\xad\x97 ", 20) + "\n";
  TempDir dir;
  write_file(dir / "n.txt", input);
  RunResult dry = run_rux(dir.path(), {"--dry-run", "-U", "-K", "n.txt"});
  EXPECT_EQ(list_dir(dir.path()), Names{"n.txt"});
  EXPECT_EQ(read_file(dir / "n.txt"), input);
  RunResult real = run_rux(dir.path(), {"-U", "-K", "n.txt"});
  EXPECT_EQ(dry.status, 0);
  EXPECT_EQ(dry.out, real.out);
  EXPECT_NE(real.out.find(note("N.TXT", 1, "U+1F600")), std::string::npos);
  const std::string formatted = read_file(dir / "n.txt");

  TempDir empty;
  RunResult filter = run_rux_on_input(empty.path(), {"-U", "-K", "-"}, input);
  EXPECT_EQ(filter.status, 0);
  EXPECT_TRUE(filter.out == formatted);
  EXPECT_EQ(filter.err, replaced(real.out, "N.TXT", "-"));

  using namespace std::string_literals;
  write_file(dir / "z.txt", "a\0b\n"s);
  RunResult binary = run_rux(dir.path(), {"-U", "z.txt"});
  EXPECT_EQ(binary.status, 1);
  EXPECT_EQ(binary.out, not_text("Z.TXT"));
}

// A character cut by the end of a read block is carried into the next.
TEST(Utf8Input, CharacterAcrossABlockEnd) {
  const std::string kana = "\xe3\x81\x82";  // あ
  std::string input = repeat(std::string(63, 'b') + "\n", 1023) + std::string(63, 'b');
  input += kana + "\n";  // あ at bytes 65535-65537
  TempDir dir;
  write_file(dir / "n.txt", input);
  RunResult result = run_rux(dir.path(), {"-U", "-C256", "-I0", "n.txt"});
  EXPECT_EQ(result.status, 0);
  const std::string expected =
      repeat(std::string(63, 'b') + "\r\n", 1023) + std::string(63, 'b') + "\x82\xa0\r\n\r\n";
  EXPECT_TRUE(read_file(dir / "n.txt") == expected);
  EXPECT_EQ(result.err, progress(1000));
}

// A text of whole read blocks ends at the read that brings nothing, as a
// Shift-JIS text of the same bytes does.
TEST(Utf8Input, TextOfWholeReadBlocks) {
  const std::string input = repeat(std::string(63, 'b') + "\n", 1024);
  ASSERT_EQ(input.size(), 65536u);
  TempDir dir;
  write_file(dir / "u.txt", input);
  write_file(dir / "s.txt", input);
  RunResult from_utf8 = run_rux(dir.path(), {"-U", "u.txt"});
  RunResult from_sjis = run_rux(dir.path(), {"s.txt"});
  EXPECT_EQ(from_utf8.status, 0);
  EXPECT_EQ(from_utf8.out, "");
  EXPECT_EQ(from_sjis.status, 0);
  EXPECT_TRUE(read_file(dir / "u.txt") == read_file(dir / "s.txt"));
}

#ifndef _WIN32
// The text as iconv(3) turns UTF-8 into CP932, or "" when some character
// does not convert.
std::string iconv_to_cp932(const std::string& utf8) {
  std::string converted;
  return iconv_whole(utf8, "CP932", "UTF-8", &converted) ? converted : "";
}

// `sjis` text as UTF-8.
std::string to_utf8(const std::string& text) {
  std::string converted;
  EXPECT_TRUE(iconv_whole(text, "UTF-8", "CP932", &converted)) << "the test's own text";
  return converted;
}

// U1, U2: wherever iconv converts the whole text, -U on the UTF-8 text
// leaves what a run on iconv's Shift-JIS leaves, report and all, with and
// without -K, -L and a narrow width.
TEST(Utf8Input, SameAsConvertingFirst) {
  const std::string utf8 = to_utf8(read_file(kSource + "/samples/memo.txt"));
  const std::string converted = iconv_to_cp932(utf8);
  ASSERT_FALSE(converted.empty());
  for (const Names& options : std::vector<Names>{{}, {"-K"}, {"-L"}, {"-K", "-C40"}}) {
    SCOPED_TRACE(testing::PrintToString(options));
    TempDir dir;
    write_file(dir / "u.txt", utf8);
    write_file(dir / "s.txt", converted);
    Names with_u = options;
    with_u.push_back("-U");
    with_u.push_back("u.txt");
    Names plain = options;
    plain.push_back("s.txt");
    RunResult from_utf8 = run_rux(dir.path(), with_u);
    RunResult from_sjis = run_rux(dir.path(), plain);
    EXPECT_EQ(from_utf8.status, 0);
    EXPECT_EQ(from_sjis.status, 0);
    EXPECT_TRUE(read_file(dir / "u.txt") == read_file(dir / "s.txt"));
    EXPECT_EQ(from_utf8.out, replaced(from_sjis.out, "S.TXT", "U.TXT"));
  }
}
#endif

}  // namespace
