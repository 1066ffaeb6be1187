#include "platform/root_entry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  std::string argument;
  bool absolute;
};

// Every Linux root holds tmp, etc and proc; none holds the upper-case or
// option-like names below.  A second '/' always makes a path (D26), also
// where the root holds no such entry.
TEST(RootEntry, IsTheArgumentAnAbsolutePath) {
  const Case cases[] = {
      {"/tmp/x/memo.txt", true},
      {"/tmp", true},
      {"/etc/", true},
      {"/proc/self", true},
      {"/backup/old.txt", true},
      {"/data/memo.txt", true},
      {"/TMP/x.txt", true},
      {"/Tsub/t.tbl", true},
      {"/T/etc/rux", true},
      {"//tmp/x", true},
      {"//", true},
      {"/" + std::string(300, 'a') + "/x", true},
      {"/h", false},
      {"/C64", false},
      {"/B", false},
      {"/TMP", false},
      {"/", false},
      {"-tmp", false},
      {"tmp/x", false},
      {"", false},
      {"/" + std::string(300, 'a'), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_absolute_path_argument(c.argument.c_str()), c.absolute) << c.argument;
  }
}

}  // namespace
