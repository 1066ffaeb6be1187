// The RUX.TBL that ships beside the binary, read by the real loader.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/run_settings.h"
#include "table/conversion_table.h"
#include "table/table_loader.h"

namespace {

constexpr char kShippedTable[] = RUX_SOURCE_DIR "/table/RUX.TBL";

struct Section {
  std::uint16_t first_code;
  std::uint16_t last_code;
};

// The dependent characters the shipped table must cover, in file order.
constexpr Section kSections[] = {
    {0x8740, 0x879C},                    // NEC special characters
    {0xED40, 0xEDFC},                    // NEC-selected IBM extensions
    {0xEE40, 0xEEFC}, {0xFA40, 0xFAFC},  // IBM extensions
    {0xFB40, 0xFBFC}, {0xFC40, 0xFC4B},
};

/*
 * Loads the shipped table as a run with -W0 -T<path> would, and returns what
 * the loader printed.  In mode 0 any error in the file also ends the process,
 * which fails the test as loudly.
 */
std::string load_shipped_table() {
  reset_run_settings();
  reset_conversion_table();
  int n =
      std::snprintf(run_settings.table_file, sizeof run_settings.table_file, "%s", kShippedTable);
  EXPECT_LT(n, kNameField);
  std::snprintf(run_settings.table_path, sizeof run_settings.table_path, "%s", kShippedTable);
  run_settings.table_error_mode = static_cast<TableErrorMode>(0);
  testing::internal::CaptureStdout();
  load_conversion_table("rux");
  return testing::internal::GetCapturedStdout();
}

bool is_lead_byte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

bool in_any_section(unsigned code) {
  for (const Section& s : kSections) {
    if (code >= s.first_code && code <= s.last_code) {
      return true;
    }
  }
  return false;
}

// The two bytes the check puts in place of `code`: the first range holding it wins.
std::string replacement_of(unsigned code) {
  for (int i = 0; i < conversion_table.range_count; i++) {
    const CodeRange& r = conversion_table.ranges[i];
    if (code >= r.first_code && code <= r.last_code) {
      return std::string(r.replacement + 2 * (code - r.first_code), 2);
    }
  }
  return "not in the table";
}

TEST(DefaultTable, LoadsSilentlyWithEverySection) {
  EXPECT_EQ(load_shipped_table(), "");
  EXPECT_TRUE(conversion_table.loaded);
  ASSERT_EQ(conversion_table.range_count, 6);
  for (int i = 0; i < 6; i++) {
    const CodeRange& r = conversion_table.ranges[i];
    EXPECT_EQ(r.first_code, kSections[i].first_code) << "range " << i;
    EXPECT_EQ(r.last_code, kSections[i].last_code) << "range " << i;
  }
  EXPECT_STREQ(conversion_table.lead_bytes, "\x87\xED\xEE\xFA\xFB\xFC");
}

/*
 * Every code has a pair of its own (no code falls back to two spaces), and
 * the pair is never a dependent character again: as a double-byte character
 * it lies in no section, and two single-byte characters never end in a lead
 * byte, which would take the next byte of the line as its second.
 */
TEST(DefaultTable, EveryCodeHasALegalReplacement) {
  load_shipped_table();
  ASSERT_EQ(conversion_table.range_count, 6);
  for (int i = 0; i < conversion_table.range_count; i++) {
    const CodeRange& r = conversion_table.ranges[i];
    EXPECT_EQ(std::strlen(r.replacement), 2u * (r.last_code - r.first_code + 1)) << "range " << i;
    for (unsigned code = r.first_code; code <= r.last_code; code++) {
      const unsigned char* pair =
          reinterpret_cast<const unsigned char*>(r.replacement + 2 * (code - r.first_code));
      SCOPED_TRACE(testing::Message() << std::hex << "code " << code);
      ASSERT_NE(pair[0], 0);
      ASSERT_NE(pair[1], 0);
      EXPECT_FALSE(in_any_section(pair[0] * 256u + pair[1]));
      if (!is_lead_byte(pair[0])) {
        EXPECT_FALSE(is_lead_byte(pair[1]));
      }
    }
  }
}

// The IBM kanji 0xFA5C-0xFC4B are the 360 kanji 0xED40-0xEEEC again, in order.
TEST(DefaultTable, IbmKanjiMatchTheirNecTwins) {
  load_shipped_table();
  ASSERT_EQ(conversion_table.range_count, 6);
  unsigned nec = 0xED40;
  for (unsigned ibm = 0xFA5C; ibm <= 0xFC4B; ibm++) {
    if ((ibm & 0xFF) == 0x7F || (ibm & 0xFF) > 0xFC || (ibm & 0xFF) < 0x40) {
      continue;
    }
    while ((nec & 0xFF) == 0x7F || (nec & 0xFF) > 0xFC || (nec & 0xFF) < 0x40) {
      nec++;
    }
    EXPECT_EQ(replacement_of(ibm), replacement_of(nec)) << std::hex << ibm << " " << nec;
    nec++;
  }
  EXPECT_EQ(nec, 0xEEEDu);
}

struct NamedCase {
  unsigned code;         // the dependent character
  const char* expected;  // its two replacement bytes
};

TEST(DefaultTable, NamedReplacements) {
  load_shipped_table();
  const NamedCase cases[] = {
      {0x8790, "\x81\xE0"},  // ≒ -> the JIS X 0208 ≒
      {0x879A, "\x81\xE6"},  // ∵ -> ∵
      {0xFA5B, "\x81\xE6"},  // the IBM ∵ as well
      {0x8740, "\x82\x50"},  // ① -> １
      {0x8749, "10"},        // ⑩
      {0x8756, "\x82\x52"},  // Ⅲ -> ３
      {0xFA4C, "\x82\x52"},  // the IBM Ⅲ as well
      {0x8770, "cm"},        // ㎝
      {0x875F, "\xD0\xD8"},  // ㍉ -> ﾐﾘ
      {0x878A, "\x8A\x94"},  // ㈱ -> 株
      {0xFA58, "\x8A\x94"},  // the IBM ㈱ as well
      {0xFBFC, "\x8D\x82"},  // 髙 -> 高
      {0xEEE0, "\x8D\x82"},  // the NEC-selected 髙 as well
      {0xFAB1, "\x8D\xE8"},  // 﨑 -> 崎
      {0x875E, "\x81\xAC"},  // unassigned -> 〓
      {0x877F, "\x81\xAC"},  // second byte 0x7F -> 〓
      {0xEEED, "\x81\xAC"},  // unassigned -> 〓
  };
  for (const NamedCase& c : cases) {
    EXPECT_EQ(replacement_of(c.code), c.expected) << std::hex << c.code;
  }
}

}  // namespace
