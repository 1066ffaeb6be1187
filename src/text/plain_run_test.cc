#include "text/plain_run.h"

#include <gtest/gtest.h>

#include <cstring>

#include "text/scanners/scanners.h"

namespace {

// A reader and a writer and their scanners, too large for the stack.
LineReader reader;
LineWriter writer;
Scanners scanners;

// Where the map cannot count characters from the line's start (the block
// begins inside a run of lead-range bytes), the run takes nothing rather
// than guess.
TEST(PlainRun, TakesNothingWhereTheMapSeesASecondByte) {
  scanners.road = widest_scan_road();
  index_lead_bytes("", &scanners.leads);
  reader = LineReader{};
  restart_line_reader(&reader, -1, ReaderRules{}, scanners);
  restart_line_writer(&writer, -1, scanners);
  std::memcpy(reader.block + kCarryRoom,
              "\x88"
              "abc\n",
              5);
  reader.position = kCarryRoom + 1;
  reader.bytes_left = 4;
  reader.next_zero = kCarryRoom + 5;
  reader.last_read_short = true;
  map_block(scanners, reader.block, kCarryRoom, kCarryRoom + 5, reader.map);
  bool after_wrap = false;
  write_plain_run(&reader, &writer, &after_wrap);
  EXPECT_EQ(writer.lines_written, 0);
  EXPECT_EQ(writer.used, 0);
  EXPECT_EQ(reader.position, kCarryRoom + 1);
}

}  // namespace
