// The bundled sample through the built binary and its default table: the
// rewritten text and the report, byte for byte, against fixtures that were
// checked line by line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_rux.h"
#include "support/test_support.h"

using namespace rux_test;

namespace {

const std::string kSource = RUX_SOURCE_DIR;

// samples/memo.txt, run as `rux memo.txt` with the RUX.TBL beside the
// binary, gives memo.expected.txt and prints memo.expected.report: long
// lines broken (one a byte short, where a character would be split), blank
// lines kept, LF lines ended with CR LF, and ten dependent characters of
// four lines reported under their new line numbers and replaced.
TEST(Sample, MemoWithTheDefaultTable) {
  TempDir dir;
  const std::string sample = read_file(kSource + "/samples/memo.txt");
  write_file(dir / "memo.txt", sample);
  RunResult result = run_rux(dir.path(), {"memo.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, read_file(kSource + "/tests/fixtures/memo.expected.report"));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(dir / "memo.txt"), read_file(kSource + "/tests/fixtures/memo.expected.txt"));
  EXPECT_EQ(read_file(dir / "memo.)B)"), sample);
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"memo.)B)", "memo.txt"}));
}

}  // namespace
