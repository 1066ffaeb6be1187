// What every test shares: a temporary directory of its own, files written
// and read whole, a snapshot of a directory tree to compare the files left
// behind, and byte strings built from readable text (hexadecimal pairs,
// UTF-8 turned into Shift-JIS).
#ifndef RUX_TESTS_SUPPORT_TEST_SUPPORT_H
#define RUX_TESTS_SUPPORT_TEST_SUPPORT_H

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace rux_test {

// A fresh directory under $TMPDIR (or /tmp), made when constructed and
// removed with all it holds when destroyed, even where a test took away
// its write or search rights.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const {
    return path_;
  }
  // The path of `name` inside the directory.
  std::string operator/(const std::string& name) const {
    return path_ + "/" + name;
  }

 private:
  std::string path_;
};

// A name as the tests write it (UTF-8), as the system's file calls take
// it.
std::filesystem::path as_path(const std::string& utf8);

// A fresh TempDir that is the working directory while this lives; the old
// working directory comes back before the directory is removed.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

 private:
  TempDir temp_;
  std::filesystem::path old_;
};

// Creates or truncates the file at `path` and writes `bytes` to it;
// throws when it cannot.
void write_file(const std::string& path, const std::string& bytes);

// Every byte of the file at `path`; throws when it cannot be read.
std::string read_file(const std::string& path);

// True when `path` names anything, without following a last symlink.
bool file_exists(const std::string& path);

// The names in `dir`, sorted, without "." and ".."; none when it cannot
// be opened.
std::vector<std::string> list_dir(const std::string& dir);

// Every name below a directory, relative to it ("sub/file"), mapped to
// what it holds: the bytes of a regular file, "<dir>", "<fifo>",
// "<link TARGET>" or "<other>".  A map, so the names come sorted.
using Snapshot = std::map<std::string, std::string>;

// What `path` holds, as a Snapshot entry; "<none>" when it is missing.
std::string entry_of(const std::string& path);

// The whole tree below `dir`, directories entered but symlinks not
// followed.
Snapshot snapshot(const std::string& dir);

// The names of a snapshot, in order.
std::vector<std::string> names_of(const Snapshot& entries);

// A test failure unless both snapshots hold the same names with the same
// bytes; a difference names the entry and its size rather than printing
// large files whole.
void expect_same(const Snapshot& actual, const Snapshot& expected);

// Every byte of tests/fixtures/`name` in the source tree.
std::string fixture(const std::string& name);

// Bytes from a text of hexadecimal pairs, anything else ignored:
// hex("81 40") is the two bytes 0x81 0x40.
std::string hex(const std::string& pairs);

// The Shift-JIS (code page 932) bytes of UTF-8 text, so an expected
// message reads as itself: sjis("ﾌｧｲﾙ") is "\xcc\xa7\xb2\xd9".  Throws
// when a character has no Shift-JIS code.
std::string sjis(const std::string& utf8);

#ifndef _WIN32
// `text` converted whole by iconv(3) from `from_code` to `to_code` into
// `*result`; false when the conversion is missing or stops short.
bool iconv_whole(const std::string& text, const char* to_code, const char* from_code,
                 std::string* result);
#endif

// `piece` `count` times over.
std::string repeat(const std::string& piece, int count);

#ifdef _WIN32
// `utf8` in the UTF-16 form that Windows calls take.
std::wstring widen(const std::string& utf8);
#endif

// `length` bytes of single-byte text that never repeat within 36 bytes, so
// a break one byte off shows in the output.
std::string text(int length);

}  // namespace rux_test

#endif
