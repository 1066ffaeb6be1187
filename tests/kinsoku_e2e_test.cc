// Kinsoku through the built binary: -K in each spelling moves a break at
// the width back so that 。、）」 never begin a line and 「（ never end one,
// and the shortened line is still a broken line to -L and to the check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_rux.h"
#include "support/test_support.h"

namespace {

using namespace rux_test;

// 8740 (①) becomes 1).
const std::string kTable = "@8740,40\n1)\n";

// The examples at width 20, one per line (each line of the file is one
// example), and the file after a run with -K and without it.
const std::string kExamples = sjis(
    "かきくけこさしすせそ。たち\r\n"
    "あいうえおかきくけこッー\r\n"
    "あいうえおかきくけ『こ』\r\n"
    "abcdefghijklmnopqrs(t)｡\r\n"
    "あいうえおかきくけこ\r\n"
    "。\r\n"
    "、、、、、、、、、、、、、、、\r\n");
const std::string kExamplesMoved = sjis(
    "かきくけこさしすせ\r\nそ。たち\r\n"
    "あいうえおかきくけ\r\nこッー\r\n"
    "あいうえおかきくけ\r\n『こ』\r\n"
    "abcdefghijklmnopqrs\r\n(t)｡\r\n"
    "あいうえおかきくけこ\r\n"
    "。\r\n"
    "、、、、、、、、、、\r\n、、、、、\r\n"
    "\r\n");
const std::string kExamplesAtTheWidth = sjis(
    "かきくけこさしすせそ\r\n。たち\r\n"
    "あいうえおかきくけこ\r\nッー\r\n"
    "あいうえおかきくけ『\r\nこ』\r\n"
    "abcdefghijklmnopqrs(\r\nt)｡\r\n"
    "あいうえおかきくけこ\r\n"
    "。\r\n"
    "、、、、、、、、、、\r\n、、、、、\r\n"
    "\r\n");

struct KinsokuCase {
  std::vector<std::string> options;  // given before -T and the file name
  std::string input;                 // memo.txt before the run
  std::string expected;              // memo.txt after the run
  std::string out = "";              // standard output
};

// The file holds the expected bytes, the backup the input unchanged,
// standard output the report, and nothing else is left or printed.
TEST(Kinsoku, MovesTheBreakBackWithTheOption) {
  // ① ends a line of 20 bytes and 。 follows: ① moves to line 2, where the
  // check reports and replaces it.
  const std::string checked_report =
      sjis("\nMEMO.TXT 2 行目\n①。\n^^") + std::string(76, ' ') + sjis("\n1)。\n");
  const KinsokuCase cases[] = {
      {{"-C20", "-K"}, kExamples, kExamplesMoved},
      {{"-k", "-C20"}, kExamples, kExamplesMoved},
      {{"/K", "-C20"}, kExamples, kExamplesMoved},
      {{"-C20", "/kanything"}, kExamples, kExamplesMoved},
      {{"-C20"}, kExamples, kExamplesAtTheWidth},
      {{"-C20", "-K"},
       sjis("abcdefghijklmnopqr①。\r\n"),
       sjis("abcdefghijklmnopqr\r\n1)。\r\n\r\n"),
       checked_report},
      // A move, then blank lines that -L squeezes; then a line that ends at
      // the width right before CR LF, whose blank rest is dropped.
      {{"-C20", "-K", "-L"},
       sjis("かきくけこさしすせそ。\r\n\r\n\r\nかきくけこさしすせそ\r\n\r\n\r\n。\r\n"),
       sjis("かきくけこさしすせ\r\nそ。\r\n\r\nかきくけこさしすせそ\r\n\r\n。\r\n\r\n")},
  };
  for (const KinsokuCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    expect_memo_run(c.options, kTable, c.input, c.expected, c.out);
  }
}

}  // namespace
