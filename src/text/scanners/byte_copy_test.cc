#include "text/scanners/scanners.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// Every place of the byte sought, among fillers that are the byte's near
// neighbours (where a word test could mistake one for the other), in runs
// that end inside a group and on its edge, over several groups of each
// road; the byte sought also stands past the run, where it must not count.
TEST(CopyUntilByte, FindsTheFirstMatchAndCopiesTheRun) {
  constexpr int kLongest = 70;
  for (const ScanRoad* road : runnable_scan_roads()) {
    for (unsigned char sought : {0x0a, 0x1a, 0x00, 0xff}) {
      const unsigned char fillers[] = {0x00,
                                       0xff,
                                       0x80,
                                       static_cast<unsigned char>(sought ^ 0x01),
                                       static_cast<unsigned char>(sought + 1),
                                       static_cast<unsigned char>(sought - 1)};
      for (unsigned char filler : fillers) {
        if (filler == sought) {
          continue;
        }
        for (int size = 0; size <= kLongest; size++) {
          for (int at = 0; at <= size; at++) {
            char from[kLongest + kCopyOverrun];
            std::memset(from, filler, sizeof from);
            std::memset(from + size + 1, sought, sizeof from - static_cast<size_t>(size) - 1);
            if (at < size) {
              from[at] = static_cast<char>(sought);
              if (at + 1 < size) {
                from[at + 1] = static_cast<char>(sought);  // only the first counts
              }
            }
            char to[kLongest + kCopyOverrun] = {};
            const int found = road->copy_until_byte(from, size, to, sought);
            const int copied = found < size ? found + 1 : size;
            ASSERT_EQ(found, at) << road->name << " byte " << int{sought} << " filler "
                                 << int{filler} << " size " << size;
            ASSERT_EQ(std::string(to, static_cast<size_t>(copied)),
                      std::string(from, static_cast<size_t>(copied)));
          }
        }
      }
    }
  }
}

// Random runs of bytes drawn mostly from the values near the one sought,
// at every alignment: each road finds what a byte loop finds.
TEST(CopyUntilByte, EveryRoadAgreesWithAByteLoopOnRandomRuns) {
  std::mt19937 random(15);
  const unsigned char values[] = {0x0a, 0x0b, 0x1a, 0x1b, 0x81, 0x40, 0x00, 0xff};
  for (int trial = 0; trial < 20000; trial++) {
    char from[160 + kCopyOverrun];
    for (char& c : from) {
      c = static_cast<char>(values[random() % sizeof values]);
    }
    const int offset = static_cast<int>(random() % 32);
    const int size = static_cast<int>(random() % 128);
    const unsigned char sought = random() % 2 == 0 ? 0x0a : 0x1a;
    int expected = 0;
    while (expected < size && static_cast<unsigned char>(from[offset + expected]) != sought) {
      expected++;
    }
    for (const ScanRoad* road : runnable_scan_roads()) {
      char to[160 + kCopyOverrun] = {};
      const int found = road->copy_until_byte(from + offset, size, to, sought);
      ASSERT_EQ(found, expected) << road->name << " trial " << trial;
      const int copied = found < size ? found + 1 : size;
      ASSERT_EQ(std::memcmp(to, from + offset, static_cast<size_t>(copied)), 0);
    }
  }
}

}  // namespace
