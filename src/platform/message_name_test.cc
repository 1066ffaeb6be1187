#include "platform/message_name.h"

#include <gtest/gtest.h>

#include <string>

struct NameCase {
  const char* name;      // the name as the file system holds it
  const char* expected;  // the bytes a message prints
};

// Names that convert whole come out in CP932; anything else keeps its bytes.
TEST(NameForMessage, ConvertsWholeNamesOnly) {
  const NameCase cases[] = {
      {"MEMO.TXT", "MEMO.TXT"},
      {"", ""},
      {"\xe3\x83\xa1\xe3\x83\xa2.TXT", "\x83\x81\x83\x82.TXT"},      // メモ.TXT
      {"X.\xef\xbd\xb5\xef\xbe\x9c\xef\xbe\x98", "X.\xb5\xdc\xd8"},  // half-width ｵﾜﾘ
      {"\x83\x81\x83\x82.TXT", "\x83\x81\x83\x82.TXT"},              // not UTF-8: raw
      {"A\xf0\x9f\x98\x80.TXT", "A\xf0\x9f\x98\x80.TXT"},            // no CP932 form: raw
      {"BAD\xe3\x83", "BAD\xe3\x83"},                                // cut sequence: raw
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(std::string(name_for_message(c.name)), c.expected) << c.name;
  }
}

#ifndef _WIN32
// The longest argument Linux passes converts whole, even with a CP932 form
// as long as itself; one byte more than the room there is comes out raw.
TEST(NameForMessage, FillsTheWholeRoomAndNoMore) {
  std::string name = "A";
  std::string form = "A";
  for (int i = 0; i < 65535; i++) {
    name += "\xd0\x94";  // Cyrillic De, two bytes in UTF-8 and in CP932
    form += "\x84\x44";
  }
  ASSERT_EQ(name.size(), 131071u);
  EXPECT_TRUE(std::string(name_for_message(name.c_str())) == form);
  name += "B";
  const char* printed = name_for_message(name.c_str());
  EXPECT_EQ(printed, name.c_str());
}
#endif
