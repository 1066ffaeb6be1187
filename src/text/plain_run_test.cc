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

struct RoomCase {
  int width;
  int free;   // bytes left in the output buffer
  int lines;  // lines the run takes
};

// A line is taken only where it fits the output buffer with its CR LF; at
// a width of whole copy groups the line end reaches past the copy.
TEST(PlainRun, TakesNoLineThatPassesTheOutputBuffer) {
  const RoomCase cases[] = {
      {96, 98, 1},
      {96, 97, 0},
      {256, 258, 1},
      {256, 257, 0},
  };
  scanners.road = widest_scan_road();
  index_lead_bytes("", &scanners.leads);
  for (const RoomCase& c : cases) {
    ReaderRules rules;
    rules.wrap_column = c.width;
    reader = LineReader{};
    restart_line_reader(&reader, -1, rules, scanners);
    restart_line_writer(&writer, -1, scanners);
    constexpr int kText = 600;
    std::memset(reader.block + kCarryRoom, 'a', kText);
    reader.position = kCarryRoom;
    reader.bytes_left = kText;
    reader.next_zero = kCarryRoom + kText;
    reader.next_note = kCarryRoom + kText;
    reader.last_read_short = true;
    map_block(scanners, reader.block, kCarryRoom, kCarryRoom + kText, reader.map);
    writer.used = writer.room - c.free;
    bool after_wrap = false;
    write_plain_run(&reader, &writer, &after_wrap);
    EXPECT_EQ(writer.lines_written, c.lines) << c.width << " " << c.free;
    EXPECT_EQ(writer.used, writer.room - c.free + c.lines * (c.width + 2))
        << c.width << " " << c.free;
  }
}

}  // namespace
