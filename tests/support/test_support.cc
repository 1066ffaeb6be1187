#include "support/test_support.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace rux_test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/rux-test-XXXXXX";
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
    if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) {
    throw std::runtime_error("cannot write " + path);
  }
}

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("cannot read " + path);
  }
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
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
  if (S_ISFIFO(status.st_mode)) {
    return "<fifo>";
  }
  if (S_ISLNK(status.st_mode)) {
    char target[4096];
    ssize_t length = readlink(path.c_str(), target, sizeof target);
    return "<link " + std::string(target, length > 0 ? static_cast<size_t>(length) : 0) + ">";
  }
  if (!S_ISREG(status.st_mode)) {
    return "<other>";
  }
  return read_file(path);
}

// The entries below `dir` + "/" + `prefix`, named from `dir`, added to
// `entries`.
static void add_tree(const std::string& dir, const std::string& prefix, Snapshot* entries) {
  for (const std::string& name : list_dir(dir + "/" + prefix)) {
    std::string path = prefix + name;
    std::string entry = entry_of(dir + "/" + path);
    (*entries)[path] = entry;
    if (entry == "<dir>") {
      add_tree(dir, path + "/", entries);
    }
  }
}

Snapshot snapshot(const std::string& dir) {
  Snapshot entries;
  add_tree(dir, "", &entries);
  return entries;
}

std::vector<std::string> names_of(const Snapshot& entries) {
  std::vector<std::string> names;
  for (const auto& [name, entry] : entries) {
    names.push_back(name);
  }
  return names;
}

void expect_same(const Snapshot& actual, const Snapshot& expected) {
  ASSERT_EQ(names_of(actual), names_of(expected));
  for (const auto& [name, entry] : expected) {
    const std::string& got = actual.at(name);
    EXPECT_TRUE(got == entry) << name << " holds " << got.size() << " bytes, not the "
                              << entry.size() << " expected";
  }
}

std::string fixture(const std::string& name) {
  return read_file(std::string(RUX_SOURCE_DIR) + "/tests/fixtures/" + name);
}

std::string hex(const std::string& pairs) {
  std::string bytes;
  int high = -1;
  for (char c : pairs) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      continue;
    }
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<char>(high * 16 + digit));
      high = -1;
    }
  }
  return bytes;
}

std::string sjis(const std::string& utf8) {
  iconv_t converter = iconv_open("CP932", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error("no UTF-8 to CP932 conversion");
  }
  // A Shift-JIS code is never longer than its UTF-8 character.
  std::string in = utf8;
  std::string out(in.size(), '\0');
  char* in_next = in.data();
  size_t in_left = in.size();
  char* out_next = out.data();
  size_t out_left = out.size();
  size_t converted = iconv(converter, &in_next, &in_left, &out_next, &out_left);
  iconv_close(converter);
  if (converted == static_cast<size_t>(-1) || in_left != 0) {
    throw std::runtime_error("not convertible to Shift-JIS: " + utf8);
  }
  out.resize(out.size() - out_left);
  return out;
}

std::string repeat(const std::string& piece, int count) {
  std::string bytes;
  for (int i = 0; i < count; i++) {
    bytes += piece;
  }
  return bytes;
}

std::string text(int length) {
  static const char kCycle[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string bytes;
  for (int i = 0; i < length; i++) {
    bytes += kCycle[i % 36];
  }
  return bytes;
}

}  // namespace rux_test
