#include "text/byte_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Every place of the byte sought, among fillers that are the byte's near
// neighbours (where a word test could mistake one for the other), in runs
// that end inside a group and on its edge; the byte sought also stands past
// the run, where it must not count.
TEST(CopyUntilByte, FindsTheFirstMatchAndCopiesTheRun) {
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
      for (int size = 0; size <= 24; size++) {
        for (int at = 0; at <= size; at++) {
          char from[24 + kCopyOverrun];
          std::memset(from, filler, sizeof from);
          std::memset(from + size + 1, sought, sizeof from - static_cast<size_t>(size) - 1);
          if (at < size) {
            from[at] = static_cast<char>(sought);
            if (at + 1 < size) {
              from[at + 1] = static_cast<char>(sought);  // only the first counts
            }
          }
          char to[24 + kCopyOverrun] = {};
          const int found = copy_until_byte(from, size, to, sought);
          const int copied = found < size ? found + 1 : size;
          ASSERT_EQ(found, at) << "byte " << int{sought} << " filler " << int{filler} << " size "
                               << size;
          EXPECT_EQ(std::string(to, static_cast<size_t>(copied)),
                    std::string(from, static_cast<size_t>(copied)));
        }
      }
    }
  }
}
