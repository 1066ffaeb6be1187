#include "text/plain_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "base/run_settings.h"
#include "platform/raw_file.h"
#include "support/test_support.h"
#include "text/scanners/scanners.h"

namespace {

// The scanners of the readers: the road of the trial, the lead bytes 0x87
// and 0xfa.
Scanners scanners;

// The two readers of a file and their line buffer, too large for the stack.
LineReader fast_reader;
LineReader full_reader;
char line_buffer[kLineBufferSize];
char run_output[kLineBufferSize * 4];

// A line as the new text gets it, or nothing for the blank rest of a
// broken line; `after_wrap` as the line loop keeps it.
void put_line(const Line& line, bool* after_wrap, std::string* text) {
  const bool dropped = *after_wrap && line.kind == LineKind::Blank;
  *after_wrap = line.kind == LineKind::Wrapped;
  if (!dropped) {
    text->append(line.bytes, static_cast<std::size_t>(line.length));
    text->append("\r\n");
  }
}

/*
 * The text as the line loop writes it with plain runs: each run of at most
 * `most_lines` into an output of `room` bytes, then one line by read_line;
 * and as read_line alone writes it.  The two must be the same, byte for
 * byte.
 */
void expect_runs_agree(const std::string& input, int room, int most_lines) {
  rux_test::TempDir dir;
  rux_test::write_file(dir / "input", input);
  std::string with_runs;
  std::string lines_only;
  for (int pass = 0; pass < 2; pass++) {
    LineReader* reader = pass == 0 ? &fast_reader : &full_reader;
    *reader = LineReader{};
    reader->scanners = &scanners;
    int handle = open_for_reading((dir / "input").c_str());
    ASSERT_GE(handle, 0);
    bool after_wrap = false;
    bool final_line = false;
    while (!final_line) {
      if (pass == 0) {
        const PlainRun run = take_plain_run(reader, run_output, room, most_lines, &after_wrap);
        ASSERT_LE(run.lines, most_lines);
        ASSERT_LE(run.bytes, room);
        // ESC and 0x1A stop a run: the screen clear and the end mark are
        // the full road's.
        ASSERT_EQ(std::memchr(run_output, 0x1b, static_cast<std::size_t>(run.bytes)), nullptr);
        ASSERT_EQ(std::memchr(run_output, 0x1a, static_cast<std::size_t>(run.bytes)), nullptr);
        with_runs.append(run_output, static_cast<std::size_t>(run.bytes));
      }
      Line line;
      final_line = read_line(reader, handle, line_buffer, &line);
      put_line(line, &after_wrap, pass == 0 ? &with_runs : &lines_only);
    }
    close_handle(handle);
  }
  ASSERT_EQ(with_runs, lines_only);
}

class PlainRunTest : public testing::Test {
 protected:
  void SetUp() override {
    reset_run_settings();
    scanners.road = widest_scan_road();
    index_lead_bytes("\x87\xfa", &scanners.leads);
  }
  void TearDown() override {
    reset_run_settings();
  }
};

/*
 * Random text of short and long lines, CR LF and LF, lead bytes (some of
 * them the table's, some ESC, the screen clear and 0x1A), blank rests of broken lines, over
 * one and two read blocks, at random widths, with and without kinsoku, on
 * every road, in outputs of every room: runs and lines write the same.
 */
TEST_F(PlainRunTest, WritesWhatTheLinesWrite) {
  std::mt19937 random(78);
  const char* const pieces[] = {"a",    "\x82\xa0", "\x88",     "\x87\x40", "\r\n",
                                "\n",   "  ",       "\x81\x40", "\x81\x42", "\x81\x75",
                                "\x1b", "\x1a",     "\xfa",     "\r",       "\x1b[2J\x1b[1;1H"};
  for (int trial = 0; trial < 300; trial++) {
    std::string input;
    const std::size_t size = trial % 10 == 0 ? kReadBlock + random() % 4000 : random() % 3000;
    while (input.size() < size) {
      const unsigned pick = random() % 100;
      if (pick < 70) {
        input += random() % 2 == 0 ? 'x' : static_cast<char>(0x82);
      } else {
        input += pieces[random() % (sizeof pieces / sizeof pieces[0])];
      }
    }
    run_settings.wrap_column = 6 + 2 * static_cast<int>(random() % 126);
    run_settings.kinsoku = random() % 2 == 0;
    const auto roads = runnable_scan_roads();
    scanners.road = *roads[random() % roads.size()];
    const int room = plain_line_room() + static_cast<int>(random() % (3 * kLineBufferSize));
    const int most_lines = 1 + static_cast<int>(random() % 50);
    SCOPED_TRACE(testing::Message() << "trial " << trial << " width " << run_settings.wrap_column
                                    << " " << scanners.road.name);
    expect_runs_agree(input, room, most_lines);
  }
}

// Where the map cannot count characters from the line's start (the block
// begins inside a run of lead-range bytes), the run takes nothing rather
// than guess.
TEST_F(PlainRunTest, TakesNothingWhereTheMapSeesASecondByte) {
  fast_reader = LineReader{};
  fast_reader.scanners = &scanners;
  std::memcpy(fast_reader.block + kCarryRoom,
              "\x88"
              "abc\n",
              5);
  fast_reader.position = kCarryRoom + 1;
  fast_reader.bytes_left = 4;
  fast_reader.last_read_short = true;
  map_block(scanners, fast_reader.block, kCarryRoom, kCarryRoom + 5, fast_reader.map);
  bool after_wrap = false;
  const PlainRun run = take_plain_run(&fast_reader, run_output, sizeof run_output, 10, &after_wrap);
  EXPECT_EQ(run.lines, 0);
  EXPECT_EQ(fast_reader.position, kCarryRoom + 1);
}

}  // namespace
