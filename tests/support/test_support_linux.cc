// The Linux side of the test support: files by their byte names, POSIX
// directories and glibc's iconv.
#include <dirent.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "support/test_support.h"

namespace rux_test {

std::filesystem::path as_path(const std::string& utf8) {
  return std::filesystem::path(utf8);
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the pattern would begin at the root, as
  // "/rux-test-XXXXXX".
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/rux-test-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy; the name it
  // made is read back from the same buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have left a directory without write or search rights.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  for (auto& entry : std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ignored)) {
    // The iterator enters a directory only when it advances, so rights added here come in time for
    // the descent. is_directory follows symlinks, hence the second test: without it the rights of
    // a link's target outside the tree would change.
    if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

bool file_exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    return names;
  }
  // readdir gives names in no set order and may reuse its entry, so each name is copied at once
  // and the list sorted at the end.
  while (struct dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::string entry_of(const std::string& path) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) {
    return "<none>";
  }
  if (S_ISDIR(status.st_mode)) {
    return "<dir>";
  }
  // Decided from the mode alone, because opening a FIFO to read would block until a writer came.
  if (S_ISFIFO(status.st_mode)) {
    return "<fifo>";
  }
  if (S_ISLNK(status.st_mode)) {
    char target[4096];
    ssize_t length = readlink(path.c_str(), target, sizeof target);
    // readlink adds no terminator, so its count sets the length; a failed call gives "<link >".
    return "<link " + std::string(target, length > 0 ? static_cast<size_t>(length) : 0) + ">";
  }
  if (!S_ISREG(status.st_mode)) {
    return "<other>";
  }
  return read_file(path);
}

bool iconv_whole(const std::string& text, const char* to_code, const char* from_code,
                 std::string* result) {
  iconv_t converter = iconv_open(to_code, from_code);
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    return false;
  }
  // No character of either code takes more than three times its bytes.
  std::string in = text;
  // The extra 16 bytes keep the buffer non-empty for empty text.
  std::string out(in.size() * 3 + 16, '\0');
  char* in_next = in.data();
  size_t in_left = in.size();
  char* out_next = out.data();
  size_t out_left = out.size();
  const size_t converted = iconv(converter, &in_next, &in_left, &out_next, &out_left);
  iconv_close(converter);
  if (converted == static_cast<size_t>(-1) || in_left != 0) {
    return false;
  }
  // iconv lowers out_left by what it wrote: "ﾌｧｲﾙ" is 12 bytes of UTF-8, so the buffer is 52, 48
  // are left and 4 are kept.
  out.resize(out.size() - out_left);
  *result = out;
  return true;
}

std::string sjis(const std::string& utf8) {
  std::string converted;
  if (!iconv_whole(utf8, "CP932", "UTF-8", &converted)) {
    throw std::runtime_error("not convertible to Shift-JIS: " + utf8);
  }
  return converted;
}

}  // namespace rux_test
