// The Windows side of the test support: names are UTF-8 in the tests and
// UTF-16 at every system call, files are opened in binary mode, and the
// system's own code page 932 converts to Shift-JIS.
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "support/test_support.h"

namespace rux_test {

std::wstring widen(const std::string& utf8) {
  if (utf8.empty()) {
    return std::wstring();
  }
  int size = static_cast<int>(utf8.size());
  int count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), count);
  return wide;
}

// `wide` in UTF-8.
static std::string narrow(const std::wstring& wide) {
  if (wide.empty()) {
    return std::string();
  }
  int size = static_cast<int>(wide.size());
  int count = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(count), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), count, nullptr, nullptr);
  return utf8;
}

std::filesystem::path as_path(const std::string& utf8) {
  return std::filesystem::path(widen(utf8));
}

/*
 * Under the system's temporary folder, with '/' throughout, so that names
 * built with operator/ read alike on both systems.
 */
TempDir::TempDir() {
  wchar_t base[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, base);
  if (length == 0 || length > MAX_PATH) {
    throw std::runtime_error("GetTempPathW failed");
  }
  std::string root = narrow(std::wstring(base, length));
  std::replace(root.begin(), root.end(), '\\', '/');
  static unsigned made = 0;
  for (int attempt = 0; attempt < 1000; attempt++) {
    std::string candidate = root + "rux-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                            std::to_string(GetTickCount()) + "-" + std::to_string(made++);
    if (CreateDirectoryW(widen(candidate).c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary directory");
}

// A read-only file refuses deletion on Windows, so every attribute goes first.
TempDir::~TempDir() {
  std::error_code ignored;
  for (auto& entry : std::filesystem::recursive_directory_iterator(as_path(path_), ignored)) {
    SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  std::filesystem::remove_all(as_path(path_), ignored);
}

bool file_exists(const std::string& path) {
  return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(widen(dir + "/*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return names;
  }
  do {
    std::string name = narrow(found.cFileName);
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

/*
 * Windows tells a directory and a reparse point (a symbolic link or a
 * junction) by their attributes; everything else is a file's bytes.
 */
std::string entry_of(const std::string& path) {
  DWORD attributes = GetFileAttributesW(widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return "<none>";
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return "<other>";
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return "<dir>";
  }
  return read_file(path);
}

std::string sjis(const std::string& utf8) {
  std::wstring wide = widen(utf8);
  if (wide.empty()) {
    return std::string();
  }
  std::string out(wide.size() * 2, '\0');
  BOOL lost = FALSE;
  int count =
      WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                          out.data(), static_cast<int>(out.size()), nullptr, &lost);
  if (count <= 0 || lost) {
    throw std::runtime_error("not convertible to Shift-JIS: " + utf8);
  }
  out.resize(static_cast<size_t>(count));
  return out;
}

}  // namespace rux_test
