#include "text/scanners/scanners.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Built once for every case: the pair index alone is 64 KiB.
LeadIndex leads;

struct IndexCase {
  const char* what;
  std::string lead_bytes;  // as the table keeps them, zero-terminated
  std::string members;     // the set the index must hold
};

/*
 * Each index holds exactly the bytes before the string's first zero: the
 * byte set, the pair of every two bytes, the nibble rows for the bytes
 * from 0x80 and the flag for one below it.
 */
TEST(LeadIndex, HoldsTheLeadBytesBeforeTheFirstZero) {
  const IndexCase cases[] = {
      {"the shipped table", "\x87\xed\xee\xfa\xfb\xfc\0"s, "\x87\xed\xee\xfa\xfb\xfc"},
      {"a lead byte repeated", "\x87\x87\x87\0"s, "\x87"},
      {"a range of lead byte 0 hides those after it", "\x87\0\x87\xed\0"s, "\x87"},
      {"a lead byte below 0x80", "\x40\x87\xff\0"s, "\x40\x87\xff"},
      {"0x80, the first byte of the nibble rows", "\x80\0"s, "\x80"},
      {"no table", "\0"s, ""},
  };
  for (const IndexCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(&leads, 0xa5, sizeof leads);  // nothing is left of what was there
    index_lead_bytes(c.lead_bytes.data(), &leads);
    bool below_0x80 = false;
    for (int byte = 0; byte < 256; byte++) {
      const bool member = c.members.find(static_cast<char>(byte)) != std::string::npos;
      below_0x80 = below_0x80 || (member && byte < 0x80);
      ASSERT_EQ(leads.is_table_lead[byte], member ? 1 : 0) << byte;
      if (byte >= 0x80) {
        ASSERT_EQ((leads.lead_rows[byte % 16] >> (byte / 16 - 8)) & 1, member ? 1 : 0) << byte;
      }
    }
    EXPECT_EQ(leads.lead_below_0x80, below_0x80);
    for (int pair = 0; pair < 65536; pair++) {
      unsigned char two[2];
      const auto value = static_cast<std::uint16_t>(pair);
      std::memcpy(two, &value, sizeof two);
      ASSERT_EQ(leads.pair_has_lead[pair],
                leads.is_table_lead[two[0]] | leads.is_table_lead[two[1]])
          << pair;
    }
  }
}

// Every processor runs the portable road, listed first; a run takes the
// last.
TEST(ScanRoads, ThePortableRoadComesFirstAndTheWidestLast) {
  const auto roads = runnable_scan_roads();
  ASSERT_FALSE(roads.empty());
  EXPECT_STREQ(roads.front()->name, "portable");
  EXPECT_EQ(&widest_scan_road(), roads.back());
}

// A processor gets every road it runs: the portable road alone but on x86,
// where SSE2 comes with the processor (every x86-64 has it) and AVX2 with
// AVX2, BMI1 and BMI2.  A road left out would be neither taken nor tested.
TEST(ScanRoads, AProcessorGetsEveryRoadItRuns) {
  std::vector<std::string> expected = {"portable"};
#if defined(__x86_64__) || defined(__i386__)
  if (__builtin_cpu_supports("sse2")) {
    expected.emplace_back("SSE2");
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
        __builtin_cpu_supports("bmi2")) {
      expected.emplace_back("AVX2");
    }
  }
#endif
  std::vector<std::string> names;
  for (const ScanRoad* road : runnable_scan_roads()) {
    names.emplace_back(road->name);
  }
  EXPECT_EQ(names, expected);
}

}  // namespace
