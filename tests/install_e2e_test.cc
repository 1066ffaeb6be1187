// The installed tool: `cmake --install` of this build tree into temporary
// prefixes, the layout it leaves, and runs of the installed command through
// its bin/ symlink, which must find the RUX.TBL beside the real binary.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run_rux.h"
#include "support/test_support.h"

using namespace rux_test;

using Names = std::vector<std::string>;

// Installs the build tree under `prefix`, staged below `destdir` unless that
// is empty, and checks that cmake succeeded.
static void install_into(const std::string& prefix, const std::string& destdir = "") {
  std::vector<std::string> env;
  if (!destdir.empty()) {
    env.push_back("DESTDIR=" + destdir);
  }
  RunResult install = run_program(CMAKE_COMMAND, RUX_BUILD_DIR,
                                  {"--install", RUX_BUILD_DIR, "--prefix", prefix}, env);
  ASSERT_EQ(install.status, 0) << install.out << install.err;
}

// The target of the symlink `path`; empty when `path` is no symlink.
static std::string link_target(const std::string& path) {
  char buffer[4096];
  ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
  return length < 0 ? std::string() : std::string(buffer, static_cast<size_t>(length));
}

static bool is_executable_file(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// Checks every file and directory of an installed tree at `root`, the
// installed prefix as seen on disk.
static void expect_installed_tree(const std::string& root) {
  EXPECT_EQ(list_dir(root), (Names{"bin", "libexec", "share"}));
  EXPECT_EQ(list_dir(root + "/bin"), (Names{"rux"}));
  EXPECT_EQ(link_target(root + "/bin/rux"), "../libexec/rux/rux");
  EXPECT_EQ(list_dir(root + "/libexec"), (Names{"rux"}));
  EXPECT_EQ(list_dir(root + "/libexec/rux"), (Names{"RUX.TBL", "rux"}));
  EXPECT_TRUE(is_executable_file(root + "/libexec/rux/rux"));
  EXPECT_EQ(read_file(root + "/libexec/rux/rux"), read_file(RUX_BINARY));
  EXPECT_EQ(read_file(root + "/libexec/rux/RUX.TBL"),
            read_file(std::string(RUX_SOURCE_DIR) + "/table/RUX.TBL"));
  EXPECT_EQ(list_dir(root + "/share"), (Names{"man"}));
  EXPECT_EQ(list_dir(root + "/share/man"), (Names{"man1"}));
  EXPECT_EQ(list_dir(root + "/share/man/man1"), (Names{"rux.1"}));
  EXPECT_EQ(read_file(root + "/share/man/man1/rux.1"),
            read_file(std::string(RUX_SOURCE_DIR) + "/doc/rux.1"));
}

TEST(Install, LaysOutBinaryTableManPageAndRelativeLink) {
  TempDir prefix;
  install_into(prefix.path());
  expect_installed_tree(prefix.path());
}

TEST(Install, DestdirStagesTheWholeTreeBelowIt) {
  TempDir stage;
  install_into("/opt/rux-staged", stage.path());
  EXPECT_EQ(list_dir(stage.path()), (Names{"opt"}));
  expect_installed_tree(stage / "opt/rux-staged");
  EXPECT_FALSE(file_exists("/opt/rux-staged"));
}

// An installed prefix and a separate directory to run in, so the table can
// only be found through the program's own path.
class InstalledRun : public ::testing::Test {
 protected:
  void SetUp() override {
    install_into(prefix.path());
  }
  RunResult run_installed(const std::vector<std::string>& args) {
    return run_program(prefix / "bin/rux", work.path(), args);
  }
  TempDir prefix;
  TempDir work;
};

TEST_F(InstalledRun, PrintsWhatTheBuiltBinaryPrints) {
  RunResult installed = run_installed({});
  RunResult built = run_rux(work.path(), {});
  EXPECT_EQ(installed.status, 0);
  EXPECT_EQ(installed.out, built.out);
  EXPECT_EQ(installed.err, built.err);
  EXPECT_EQ(list_dir(work.path()), Names{});
}

TEST_F(InstalledRun, FindsTheTableBesideTheRealBinary) {
  write_file(work / "memo.txt", "abc\r\n");
  RunResult run = run_installed({"memo.txt"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(work / "memo.txt"), "abc\r\n\r\n");
  EXPECT_EQ(read_file(work / "memo.)B)"), "abc\r\n");
  EXPECT_EQ(list_dir(work.path()), (Names{"memo.)B)", "memo.txt"}));
}

// 依存変換テーブル, which begins the missing-table message.
static const std::string kMissingTable = hex("88 CB 91 B6 95 CF 8A B7 83 65 81 5B 83 75 83 8B");

// Without the installed table the run stops before the target is touched,
// naming the one place it looked: beside the real binary, not the link.
TEST_F(InstalledRun, StopsNamingTheTablePathWhenTheTableIsGone) {
  write_file(work / "memo.txt", "abc\r\n");
  ASSERT_EQ(unlink((prefix / "libexec/rux/RUX.TBL").c_str()), 0);
  RunResult run = run_installed({"memo.txt"});
  EXPECT_EQ(run.status, 1);
  // 依存変換テーブル %s がありません.\n処理を中止します.\n
  EXPECT_EQ(run.out, kMissingTable + " " + prefix.path() + "/libexec/rux/RUX.TBL" +
                         hex("20 82 AA 82 A0 82 E8 82 DC 82 B9 82 F1 2E 0A"
                             "8F 88 97 9D 82 F0 92 86 8E 7E 82 B5 82 DC 82 B7 2E 0A"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(work / "memo.txt"), "abc\r\n");
  EXPECT_EQ(list_dir(work.path()), (Names{"memo.txt"}));
}

// The default table converts ① (0x87 0x40) into two bytes of its own
// choosing; whatever they are, the report and the file must agree on them.
TEST_F(InstalledRun, DefaultTableConvertsADependentCharacter) {
  write_file(work / "memo.txt", hex("87 40 0D 0A"));
  RunResult run = run_installed({"memo.txt"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  std::string result = read_file(work / "memo.txt");
  ASSERT_EQ(result.size(), 6u);
  std::string converted = result.substr(0, 2);
  EXPECT_NE(converted, hex("87 40"));
  EXPECT_EQ(result.substr(2), "\r\n\r\n");
  // "\nMEMO.TXT 1 行目\n", the line as read, the marker row, the line converted
  EXPECT_EQ(run.out, "\nMEMO.TXT 1 " + hex("8D 73 96 DA 0A 87 40 0A") + "^^" +
                         std::string(76, ' ') + "\n" + converted + "\n");
  EXPECT_EQ(read_file(work / "memo.)B)"), hex("87 40 0D 0A"));
  EXPECT_EQ(list_dir(work.path()), (Names{"memo.)B)", "memo.txt"}));
}
