#include "platform/cp932_encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

using rux_test::hex;

// The CP932 bytes the system gives for `code_point`; "none" when it has
// none, "fails" when it cannot convert at all.
std::string bytes_of(char32_t code_point) {
  unsigned char bytes[2];
  int length = cp932_bytes_of(code_point, bytes);
  if (length < 0) {
    return "fails";
  }
  if (length == 0) {
    return "none";
  }
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

struct Case {
  const char* what;
  char32_t code_point;
  std::string bytes;
};

TEST(Cp932Encoding, GivesEachGroupsFormsAndNoneForWhatCp932Lacks) {
  const Case cases[] = {
      {"hiragana", 0x3042, hex("82 a0")},
      {"katakana", 0x30f4, hex("83 94")},
      {"kanji", 0x6f22, hex("8a bf")},
      {"NEC row 13", 0x2460, hex("87 40")},
      {"an IBM extension", 0x9ad9, hex("fb fc")},
      {"half-width katakana", 0xff71, hex("b1")},
      {"the full-width tilde", 0xff5e, hex("81 60")},
      {"the geta mark itself", 0x3013, hex("81 ac")},
      {"a letter with an accent", 0x00e9, "none"},
      {"a kanji outside JIS X 0208 and the extensions", 0x4e02, "none"},
      {"hangul", 0xac00, "none"},
      {"a byte order mark", 0xfeff, "none"},
      {"the replacement character", 0xfffd, "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bytes_of(c.code_point), c.bytes) << c.what;
  }
}

// Where the two systems' CP932 tables part: glibc takes the JIS-side
// characters one way and the yen sign and overline to their ASCII bytes;
// Windows has single bytes for U+0080 and four private-use characters.
TEST(Cp932Encoding, KeepsEachSystemsOwnAnswersWhereTheTablesDiffer) {
#ifdef _WIN32
  const std::string jis_side = "none";
  const std::string yen = "none";
  const std::string overline = "none";
  const std::string c1 = "\x80";
  const std::string private_use[] = {"\xa0", "\xfd", "\xfe", "\xff"};
#else
  const std::string jis_side = hex("81 60");
  const std::string yen = "\x5c";
  const std::string overline = "\x7e";
  const std::string c1 = "none";
  const std::string private_use[] = {"none", "none", "none", "none"};
#endif
  EXPECT_EQ(bytes_of(0x301c), jis_side);
  EXPECT_EQ(bytes_of(0x00a5), yen);
  EXPECT_EQ(bytes_of(0x203e), overline);
  EXPECT_EQ(bytes_of(0x0080), c1);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(bytes_of(0xf8f0 + static_cast<char32_t>(i)), private_use[i]) << i;
  }
}

}  // namespace
