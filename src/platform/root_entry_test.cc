#include "platform/root_entry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  std::string argument;
  bool absolute;
};

// Every Linux root holds tmp, etc and proc; none holds the upper-case or
// option-like names below.
TEST(RootEntry, IsTheFirstPartOfTheArgumentAnEntryOfTheRoot) {
  const Case cases[] = {
      {"/tmp/x/memo.txt", true},
      {"/tmp", true},
      {"/etc/", true},
      {"/proc/self", true},
      {"/TMP/x.txt", false},
      {"/h", false},
      {"/C64", false},
      {"/Tsub/t.tbl", false},
      {"/T/etc/rux", false},
      {"/", false},
      {"//tmp/x", false},
      {"-tmp", false},
      {"tmp/x", false},
      {"", false},
      {"/" + std::string(300, 'a') + "/x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names_root_entry(c.argument.c_str()), c.absolute) << c.argument;
  }
}

}  // namespace
