/*
 * Carries the file, tree and byte-string helpers that need no system call of their own. File
 * access goes through as_path, and snapshot walks a tree with list_dir and entry_of, so the
 * platform's own source decides how names and entry kinds are read. write_file and read_file throw
 * on failure, while expect_same records test failures instead.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace rux_test {

ScratchDir::ScratchDir() : old_(std::filesystem::current_path()) {
  std::filesystem::current_path(as_path(temp_.path()));
}

// This body runs before the members are destroyed, so the process has already left the directory
// when temp_ removes it.
ScratchDir::~ScratchDir() {
  std::filesystem::current_path(old_);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream file(as_path(path), std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  // Checked after close, which flushes, so a failed open, write or flush all end up here.
  if (!file) {
    throw std::runtime_error("cannot write " + path);
  }
}

std::string read_file(const std::string& path) {
  std::ifstream file(as_path(path), std::ios::binary);
  if (!file) {
    throw std::runtime_error("cannot read " + path);
  }
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// The entries below `dir` + "/" + `prefix`, named from `dir`, added to
// `entries`.
static void add_tree(const std::string& dir, const std::string& prefix, Snapshot* entries) {
  // The prefix is empty at the root and ends in "/" below it, so "sub/" and "file" give the key
  // "sub/file".
  for (const std::string& name : list_dir(dir + "/" + prefix)) {
    std::string path = prefix + name;
    std::string entry = entry_of(dir + "/" + path);
    (*entries)[path] = entry;
    // A symlink comes back as "<link ...>", so a link pointing to a parent cannot make this
    // recurse forever.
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
  // Returns from here on a mismatch, so at() below finds every name.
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
  // The pending first digit, or -1 for none. Skipped characters leave it alone, so "8 1" still
  // gives 0x81, and a lone last digit adds no byte.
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
    // Index 36 wraps to 'a' again, so the array's terminating NUL is never copied.
    bytes += kCycle[i % 36];
  }
  return bytes;
}

}  // namespace rux_test
