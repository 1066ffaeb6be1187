/*
 * Turns a directory tree into a map from relative path to content, so that two states can be
 * compared whole. snapshot walks the tree and entry_of supplies each value; expect_same then
 * checks names before contents. permissions and preload_env stand apart from that path.
 */
#include "file_snapshot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "run_rux.h"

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
    // readlink adds no closing zero byte, so the length bounds the text; a failed call gives
    // "<link >".
    return "<link " + std::string(target, length > 0 ? static_cast<size_t>(length) : 0) + ">";
  }
  // Pipes and devices never reach read_file, where an open could block.
  if (!S_ISREG(status.st_mode)) {
    return "<other>";
  }
  return read_file(path);
}

Snapshot snapshot(const std::string& dir, const std::string& prefix) {
  Snapshot names;
  for (const std::string& name : list_dir(dir + "/" + prefix)) {
    std::string path = prefix + name;
    std::string entry = entry_of(dir + "/" + path);
    names[path] = entry;
    if (entry == "<dir>") {
      // The prefix must end in "/": "DIR.X/" yields keys like "DIR.X/README". Symlinks to
      // directories are not entered, so link loops cannot recurse.
      Snapshot inner = snapshot(dir, path + "/");
      names.insert(inner.begin(), inner.end());
    }
  }
  return names;
}

Names names_of(const Snapshot& entries) {
  Names names;
  for (const auto& [name, entry] : entries) {
    names.push_back(name);
  }
  return names;
}

void expect_same(const Snapshot& actual, const Snapshot& expected) {
  // A mismatch returns from this function only; past it, at() finds every name.
  ASSERT_EQ(names_of(actual), names_of(expected));
  for (const auto& [name, entry] : expected) {
    const std::string& got = actual.at(name);
    EXPECT_TRUE(got == entry) << name << " holds " << got.size() << " bytes, not the "
                              << entry.size() << " expected";
  }
}

mode_t permissions(const std::string& path) {
  struct stat info;
  // Follows symlinks, unlike entry_of.
  if (stat(path.c_str(), &info) != 0) {
    return 0;
  }
  return info.st_mode & 07777;
}

std::vector<std::string> preload_env(const std::string& library, const Names& variables) {
  std::string preload = library;
#ifdef RUX_ASAN_RUNTIME
  preload = std::string(RUX_ASAN_RUNTIME) + ":" + preload;
#endif
  std::vector<std::string> env = {"LD_PRELOAD=" + preload};
  env.insert(env.end(), variables.begin(), variables.end());
  return env;
}
