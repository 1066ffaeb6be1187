#include "text/scanners/scanners.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "table/conversion_table.h"

namespace {

// The scanners under test: the road in hand and the lead bytes of the case.
Scanners scanners;

// What the search must find: the first byte of the set, one at a time.
int first_in_set(const unsigned char* bytes, int from, int end) {
  while (from < end && scanners.leads.is_table_lead[bytes[from]] == 0) {
    from++;
  }
  return from;
}

class CandidateSearch : public testing::Test {
 protected:
  void set_lead_bytes(const char* leads) {
    index_lead_bytes(leads, &scanners.leads);
  }

  // Every road the processor runs on bytes[from, end), against the model.
  void expect_every_road_finds(const unsigned char* bytes, int from, int end) {
    const int expected = first_in_set(bytes, from, end);
    for (const ScanRoad* road : runnable_scan_roads()) {
      scanners.road = *road;
      ASSERT_EQ(next_candidate(scanners, bytes, from, end), expected)
          << road->name << " from " << from << " end " << end;
    }
  }
};

// One lead byte of the shipped table's at every place of a line filled with
// bytes that differ from it in one nibble, and past the line's end, where
// it does not count; also in the buffer's last bytes.
TEST_F(CandidateSearch, FindsALeadByteAtEveryPlace) {
  set_lead_bytes("\x87\xed\xee\xfa\xfb\xfc");
  const unsigned char fillers[] = {0x82, 0x97, 0xe7, 0xef, 0x8e, 0x0a, 0x7d};
  for (unsigned char filler : fillers) {
    for (int end : {0, 1, 31, 32, 33, 78, 100, kLineBufferSize - 1, kLineBufferSize}) {
      for (int at = 0; at < kLineBufferSize; at += (at < 100 ? 1 : 37)) {
        unsigned char line[kLineBufferSize];
        std::memset(line, filler, sizeof line);
        line[at] = 0xee;
        expect_every_road_finds(line, 0, end);
        expect_every_road_finds(line, at / 2 < end ? at / 2 : end, end);
      }
    }
  }
}

// Random lines and random sets of lead bytes, among them sets holding a
// byte below 0x80 and sets cut short by a zero: every road agrees with the
// byte-at-a-time model.
TEST_F(CandidateSearch, EveryRoadAgreesOnRandomLinesAndSets) {
  std::mt19937 random(15);
  for (int trial = 0; trial < 3000; trial++) {
    char leads[kMaxRanges + 1] = {};
    const int count = 1 + static_cast<int>(random() % 8);
    for (int k = 0; k < count; k++) {
      const unsigned pick = random() % 10;
      leads[k] = static_cast<char>(pick == 0 ? random() % 256 : 0x80 + random() % 128);
    }
    set_lead_bytes(leads);
    unsigned char line[kLineBufferSize];
    for (unsigned char& c : line) {
      c = static_cast<unsigned char>(random() % 3 == 0 ? random() % 256 : 0x82);
    }
    const int end = static_cast<int>(random() % (kLineBufferSize + 1));
    const int from = end == 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(end));
    expect_every_road_finds(line, from, end);
  }
}

}  // namespace
