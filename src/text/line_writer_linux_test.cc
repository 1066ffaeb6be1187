#include "text/line_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/test_support.h"

namespace {

// The writer and its scanners, too large for the stack, and a line in a
// buffer of the line loop's size, which a copy may read past the line.
LineWriter writer;
Scanners scanners;
char line_buffer[kLineBufferSize];

struct SizeCase {
  int lines;    // lines of 98 bytes, 100 with their CR LF
  bool behind;  // full buffers go to the thread once they are all written
};

/*
 * A text is written from the writer's own buffer until that has filled
 * once (655 lines); the rest goes to the thread, which keeps the writing
 * to the end (3276 lines fill its first buffer too).  Every byte reaches
 * the handle, and handle 0 is a handle like any other.
 */
TEST(LineWriter, LargeTextGoesBehindAndEveryByteReachesTheHandle) {
  const SizeCase cases[] = {{600, false}, {700, true}, {3500, true}};
  scanners.road = widest_scan_road();
  index_lead_bytes("", &scanners.leads);
  const std::string line(98, 'a');
  line.copy(line_buffer, line.size());
  for (const SizeCase& c : cases) {
    rux_test::TempDir dir;
    const std::string path = dir / "out";
    const int saved_input = dup(0);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(saved_input, 0);
    ASSERT_GE(file, 0);
    ASSERT_EQ(dup2(file, 0), 0);
    close(file);
    restart_line_writer(&writer, 0, scanners);
    for (int i = 0; i < c.lines; i++) {
      write_line(&writer, line_buffer, static_cast<int>(line.size()));
    }
    EXPECT_EQ(writer.behind, c.behind) << c.lines;
    flush_output(&writer);
    stop_line_writer(&writer);
    EXPECT_FALSE(writer.failed) << c.lines;
    ASSERT_EQ(dup2(saved_input, 0), 0);
    close(saved_input);
    EXPECT_TRUE(rux_test::read_file(path) == rux_test::repeat(line + "\r\n", c.lines)) << c.lines;
  }
}

}  // namespace
