// What only Windows has, through the built rux.exe: failing system calls
// (through the fault build), '\' and drive prefixes in names, names kept in
// UTF-16 by the system, and messages ended with CR LF.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "fault_texts.h"
#include "run_rux.h"
#include "support/test_support.h"

namespace {

using namespace rux_test;

using Names = std::vector<std::string>;

void make_directory(const std::string& path) {
  ASSERT_TRUE(CreateDirectoryW(widen(path).c_str(), nullptr)) << path;
}

// The system's own description of `code` in CP932, as rux reports it.
std::string system_text(DWORD code) {
  wchar_t wide[512];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                code, 0, wide, 512, nullptr);
  while (length > 0 &&
         (wide[length - 1] == L'\n' || wide[length - 1] == L'\r' || wide[length - 1] == L' ')) {
    length--;
  }
  char bytes[1024];
  int count = WideCharToMultiByte(932, 0, wide, static_cast<int>(length), bytes, sizeof bytes,
                                  nullptr, nullptr);
  return std::string(bytes, static_cast<size_t>(count > 0 ? count : 0));
}

// A report of a failed call: the message, then ": " and the system's text,
// each line ended with CR LF.
std::string report(const std::string& message, DWORD code) {
  return message + "\r\n: " + system_text(code) + "\r\n";
}

struct FaultCase {
  const char* label;
  Names options;         // given before the target; -I0 is added
  std::string input;     // the target's bytes
  std::string fault;     // the fault build's variable
  std::string err;       // standard error, every byte
  std::string out = "";  // standard output, every byte
};

// Each failing call is reported with the system's own text (a create that
// is refused as a target that cannot be taken) and leaves the old file as
// it was: the same bytes under the target's name, the earlier backup
// untouched, no work file.  The table is not loaded (-I0), so only the
// target's reads and opens are counted.
TEST(WindowsFaults, FailingCallsRollBack) {
  const std::string read_error = report("Read-err!!", ERROR_CRC);
  const FaultCase cases[] = {
      {"first read", {"-C256"}, kLong, "RUX_FAULT_READ=1", read_error},
      {"read after blocks were written", {"-C256"}, kLong, "RUX_FAULT_READ=3", read_error},
      {"last read", {"-C256"}, kLong, "RUX_FAULT_READ=7", progress(1000) + read_error},
      {"open of the target",
       {},
       kSmall,
       "RUX_FAULT_OPEN_READ=1",
       report("fd_i err!", ERROR_ACCESS_DENIED)},
      // D29: the system's reason follows the refusal.
      {"create of the work file refused",
       {},
       kSmall,
       "RUX_FAULT_CREATE=1",
       ": " + system_text(ERROR_ACCESS_DENIED) + "\r\n",
       missing_target("FILE.TXT")},
      {"create of the work file on a full disk",
       {},
       kSmall,
       "RUX_FAULT_CREATE_FULL=1",
       report("fd_o err!", ERROR_DISK_FULL)},
      {"flush of the work file", {}, kSmall, "RUX_FAULT_FSYNC=1", report("w-err3!", ERROR_CRC)},
      {"write of the only block",
       {},
       kSmall,
       "RUX_FAULT_WRITE=1",
       report("w-err3!", ERROR_DISK_FULL)},
      {"write of a later block",
       {"-C256"},
       kLong,
       "RUX_FAULT_WRITE=3",
       report("w-err3!", ERROR_DISK_FULL)},
      {"write made by a bare line end",
       {"-C256", "-L"},
       kBlockThenBlank,
       "RUX_FAULT_WRITE=1",
       report("w-err2!", ERROR_DISK_FULL)},
      {"write after a bare line end that just fits",
       {"-C256", "-L"},
       kBlockLessTwoThenBlank,
       "RUX_FAULT_WRITE=1",
       report("w-err3!", ERROR_DISK_FULL)},
      {"close of the work file", {}, kSmall, "RUX_FAULT_CLOSE=1", report("w-err3!", ERROR_CRC)},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir / "FILE.TXT", c.input);
    write_file(dir / "FILE.)B)", "older backup\n");
    const Snapshot before = snapshot(dir.path());
    Names args = c.options;
    args.push_back("-I0");
    args.push_back("FILE.TXT");
    RunResult result = run_program(RUX_FAULT_BINARY, dir.path(), args, {c.fault});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, c.out);
    if (c.err.starts_with("w-err")) {
      expect_write_failure(result.err, c.err);
    } else {
      EXPECT_EQ(result.err, c.err);
    }
    expect_same(snapshot(dir.path()), before);
  }
}

// A Ctrl-C (delivered by the fault build, since wine has no console to
// send one from) stops the run between two lines and puts the old file
// back; nothing but progress is printed and the status is 1.
TEST(WindowsFaults, CtrlCRollsBack) {
  const struct {
    const char* label;
    std::string fault;
    std::string err;
  } cases[] = {
      {"before the first read", "RUX_FAULT_CTRL_C=1", ""},
      {"after blocks were written", "RUX_FAULT_CTRL_C=3", ""},
      {"before the last read", "RUX_FAULT_CTRL_C=7", progress(1000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir / "FILE.TXT", kLong);
    const Snapshot before = snapshot(dir.path());
    RunResult result =
        run_program(RUX_FAULT_BINARY, dir.path(), {"-C256", "-I0", "FILE.TXT"}, {c.fault});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    expect_same(snapshot(dir.path()), before);
  }
}

// Three targets in one directory share their finish; when the finish of
// the second fails (its flush, its backup's link, its rename), that one is
// reported as the batch finishes and rolled back alone, the others are
// formatted.  A Ctrl-C while the third is read rolls back all three: the
// first two still wait for their finish.
TEST(WindowsFaults, OneTargetOfABatchFailsAlone) {
  const struct {
    const char* label;
    Names options;
    std::string fault;
    bool linked;  // the second's old text got its backup name before the failure
    std::string err;
  } cases[] = {
      {"flush of the second", {}, "RUX_FAULT_FSYNC=2", false, report("w-err3! B.TXT", ERROR_CRC)},
      {"flush without backups",
       {"-B"},
       "RUX_FAULT_FSYNC=2",
       false,
       report("w-err3! B.TXT", ERROR_CRC)},
      {"link of the second", {}, "RUX_FAULT_LINK=2", false, report("w-err3! B.TXT", ERROR_CRC)},
      {"rename of the second", {}, "RUX_FAULT_RENAME=2", true, report("w-err3! B.TXT", ERROR_CRC)},
      {"Ctrl-C before the third is read", {}, "RUX_FAULT_CTRL_C=3", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const bool interrupted = c.err.empty();
    TempDir dir;
    Snapshot after;
    for (const std::string name : {"A", "B", "C"}) {
      write_file(dir / (name + ".TXT"), kSmall);
      const bool failed = interrupted || name == "B";
      after[name + ".TXT"] = failed ? kSmall : kSmallOutput;
      if (c.options.empty() && (!failed || c.linked)) {
        after[name + ".)B)"] = kSmall;
      }
    }
    Names args = c.options;
    args.insert(args.end(), {"-I0", "A.TXT", "B.TXT", "C.TXT"});
    RunResult result = run_program(RUX_FAULT_BINARY, dir.path(), args, {c.fault});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    expect_same(snapshot(dir.path()), after);
  }
}

struct PlaceCase {
  std::string target;  // as typed, in the test's directory
  Names directories;   // made first
  std::string file;    // where the target lies
  std::string backup;  // where its backup lands
};

// '\' separates like '/', and "X:" ends a drive prefix: the backup takes
// the last component's name up to its last '.', beside the target.  The
// drive is the temporary directory's own, whose current directory is the
// one the run starts in.
TEST(WindowsNames, BackupBesideTheTarget) {
  TempDir probe;
  const std::string drive = probe.path().substr(0, 2);
  const PlaceCase cases[] = {
      {"SUB\\FILE.TXT", {"SUB"}, "SUB/FILE.TXT", "SUB/FILE.)B)"},
      {"DIR.X\\README", {"DIR.X"}, "DIR.X/README", "DIR.X/README.)B)"},
      {"DIR.X/SUB\\FILE", {"DIR.X", "DIR.X/SUB"}, "DIR.X/SUB/FILE", "DIR.X/SUB/FILE.)B)"},
      {drive + "FILE.TXT", {}, "FILE.TXT", "FILE.)B)"},
      {drive + ".profile", {}, ".profile", ".)B)"},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.target);
    TempDir dir;
    for (const std::string& directory : c.directories) {
      make_directory(dir / directory);
    }
    write_file(dir / c.file, kSmall);
    RunResult result = run_rux(dir.path(), {"-I0", c.target});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(dir / c.file), kSmallOutput);
    EXPECT_EQ(read_file(dir / c.backup), kSmall);
  }
}

// A full path with '\' throughout, as cmd.exe gives one, names the target
// like any other.
TEST(WindowsNames, FullPathWithBackslashes) {
  TempDir dir;
  write_file(dir / "FILE.TXT", kSmall);
  std::string full = dir / "FILE.TXT";
  for (char& c : full) {
    if (c == '/') {
      c = '\\';
    }
  }
  TempDir elsewhere;
  RunResult result = run_rux(elsewhere.path(), {"-I0", full});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(list_dir(dir.path()), (Names{"FILE.)B)", "FILE.TXT"}));
  EXPECT_EQ(read_file(dir / "FILE.TXT"), kSmallOutput);
}

struct UnicodeCase {
  const char* label;
  std::string directory;  // made first when not empty; the file lies in it
  std::string name;       // the file's name in UTF-8
  std::string backup;     // its backup's name in UTF-8
};

// Names reach the system in UTF-16, so a name CP932 cannot write works, and
// a character whose CP932 form ends in 0x5C (表) is never taken for '\'.
TEST(WindowsNames, NamesOutsideTheCodePage) {
  const UnicodeCase cases[] = {
      {"emoji", "", "\xf0\x9f\x98\x80.TXT", "\xf0\x9f\x98\x80.)B)"},
      {"hangul", "", "\xed\x95\x9c.TXT", "\xed\x95\x9c.)B)"},
      {"0x5C second byte in the name", "", "\xe8\xa1\xa8.TXT", "\xe8\xa1\xa8.)B)"},
      {"0x5C second byte in the directory", "\xe8\xa1\xa8", "FILE.TXT", "FILE.)B)"},
  };
  for (const UnicodeCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    std::string prefix;
    if (!c.directory.empty()) {
      make_directory(dir / c.directory);
      prefix = c.directory + "\\";
    }
    std::string in = c.directory.empty() ? dir.path() : dir / c.directory;
    write_file(in + "/" + c.name, kSmall);
    RunResult result = run_rux(dir.path(), {"-I0", prefix + c.name});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(list_dir(in), (Names{c.backup, c.name}));
    EXPECT_EQ(read_file(in + "/" + c.name), kSmallOutput);
  }
}

// A missing target is named in CP932 when the whole name converts, else in
// UTF-8; the message ends with CR LF.
TEST(WindowsNames, MissingTargetMessage) {
  const struct {
    std::string typed;
    std::string shown;
  } cases[] = {
      {"\xe8\xa1\xa8.txt", "\x95\x5c.TXT"},              // 表.TXT in CP932
      {"\xf0\x9f\x98\x80.txt", "\xf0\x9f\x98\x80.TXT"},  // no CP932 form: UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TempDir dir;
    RunResult result = run_rux(dir.path(), {"-I0", c.typed});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, missing_target(c.shown));
    EXPECT_EQ(result.out.substr(result.out.size() - 2), "\r\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(list_dir(dir.path()), Names{});
  }
}

// Windows keeps no mode bits; the read-only attribute stands for them and
// stays with the new text, while the backup is the old file itself.
TEST(WindowsNames, ReadOnlyAttributeKept) {
  TempDir dir;
  write_file(dir / "FILE.TXT", kSmall);
  ASSERT_TRUE(SetFileAttributesW(widen(dir / "FILE.TXT").c_str(), FILE_ATTRIBUTE_READONLY));
  RunResult result = run_rux(dir.path(), {"-I0", "FILE.TXT"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(dir / "FILE.TXT"), kSmallOutput);
  EXPECT_EQ(read_file(dir / "FILE.)B)"), kSmall);
  EXPECT_EQ(list_dir(dir.path()), (Names{"FILE.)B)", "FILE.TXT"}));
  DWORD attributes = GetFileAttributesW(widen(dir / "FILE.TXT").c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u);
}

// A directory is no target: refused before anything is deleted, a stale
// work file included; D29, with EISDIR's text.
TEST(WindowsNames, DirectoryTargetRefused) {
  TempDir dir;
  make_directory(dir / "FILE.TXT");
  write_file(dir / ("FILE" + kWorkSuffix), "stale\n");
  const Snapshot before = snapshot(dir.path());
  RunResult result = run_rux(dir.path(), {"FILE.TXT"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, missing_target("FILE.TXT"));
  EXPECT_EQ(result.err, reason("Is a directory"));
  expect_same(snapshot(dir.path()), before);
}

// `path` with '\\' for every '/', as the system writes paths it gives.
std::string with_backslashes(std::string path) {
  for (char& c : path) {
    if (c == '/') {
      c = '\\';
    }
  }
  return path;
}

// Without -T the table is RUX.TBL beside rux.exe itself, wherever it was
// started from, named in the missing-table message as the system gives the
// program's path.
TEST(WindowsTable, DefaultTableBesideTheExe) {
  TempDir dir;
  make_directory(dir / "bin");
  ASSERT_TRUE(CopyFileW(widen(RUX_BINARY).c_str(), widen(dir / "bin/rux.exe").c_str(), TRUE));
  const std::string line =
      "A\x87\x40"
      "B";
  write_file(dir / "F.TXT", line);

  RunResult missing = run_program(dir / "bin/rux.exe", dir.path(), {"F.TXT"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, message(sjis("依存変換テーブル ") + with_backslashes(dir / "bin/RUX.TBL") +
                                 sjis(" がありません.\n処理を中止します.\n")));
  EXPECT_EQ(missing.err, "");
  EXPECT_EQ(list_dir(dir.path()), (Names{"F.TXT", "bin"}));

  write_file(dir / "bin/RUX.TBL", ";test table\n@8740,40\n1)\n");
  RunResult converted = run_program(dir / "bin/rux.exe", dir.path(), {"-I2", "F.TXT"});
  EXPECT_EQ(converted.status, 0);
  EXPECT_EQ(converted.out, message(sjis("\nF.TXT 1 行目\n")));
  EXPECT_EQ(converted.err, "");
  EXPECT_EQ(read_file(dir / "F.TXT"), "A1)B\r\n");
  EXPECT_EQ(read_file(dir / "F.)B)"), line);
}

// A -T directory may end in '\\' as well as '/'; its RUX.TBL converts.
TEST(WindowsTable, DirectoryWithBackslash) {
  for (const std::string value : {"-TTbl\\", "-T.\\Tbl"}) {
    SCOPED_TRACE(value);
    TempDir dir;
    write_file(dir / "F.TXT",
               "A\x87\x40"
               "B");
    make_directory(dir / "Tbl");
    write_file(dir / "Tbl/RUX.TBL", ";test table\n@8740,40\n1)\n");
    RunResult result = run_rux(dir.path(), {"-I2", value, "F.TXT"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, message(sjis("\nF.TXT 1 行目\n")));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(dir / "F.TXT"), "A1)B\r\n");
  }
}

}  // namespace
