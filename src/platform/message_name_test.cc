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
