// The Windows side of the end-to-end harness: programs started with
// CreateProcessW, names handed to the system in UTF-16, files in binary
// mode.  The tests name files in UTF-8, as rux does inside.
#include <windows.h>
// io.h and fcntl.h give the descriptor for a handle gathered from.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "run_rux.h"

namespace {

std::wstring widen(const std::string& utf8) {
  if (utf8.empty()) {
    return std::wstring();
  }
  int count =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), count);
  return wide;
}

std::string narrow(const std::wstring& wide) {
  if (wide.empty()) {
    return std::string();
  }
  int count = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                  0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(count), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), count,
                      nullptr, nullptr);
  return utf8;
}

std::filesystem::path as_path(const std::string& utf8) {
  return std::filesystem::path(widen(utf8));
}

// One argument quoted so that the C runtime's split gives it back whole:
// backslashes count only before a quote, where they are doubled.
std::wstring quote_argument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      backslashes++;
      continue;
    }
    if (c == L'"') {
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

// A value of this process's environment, "" when unset.
std::wstring own_variable(const wchar_t* name) {
  wchar_t value[4096];
  DWORD length = GetEnvironmentVariableW(name, value, 4096);
  return length > 0 && length < 4096 ? std::wstring(value, length) : std::wstring();
}

// A new empty file in the temporary directory that the child may inherit
// and that goes when its last handle closes.
HANDLE gathering_file() {
  wchar_t directory[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (GetTempPathW(MAX_PATH + 1, directory) == 0 ||
      GetTempFileNameW(directory, L"rux", 0, name) == 0) {
    throw std::runtime_error("cannot name a temporary file");
  }
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE handle = CreateFileW(
      name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot create a temporary file");
  }
  return handle;
}

std::FILE* as_stream(HANDLE handle) {
  int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  std::FILE* stream = descriptor >= 0 ? _fdopen(descriptor, "rb") : nullptr;
  if (stream == nullptr) {
    throw std::runtime_error("cannot read a temporary file");
  }
  return stream;
}

std::string slurp(std::FILE* stream) {
  std::string bytes;
  char block[65536];
  std::fseek(stream, 0, SEEK_SET);
  for (;;) {
    size_t n = std::fread(block, 1, sizeof block, stream);
    if (n == 0) {
      break;
    }
    bytes.append(block, n);
  }
  return bytes;
}

HANDLE process_of(const Started* started) {
  return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(started->pid));
}

}  // namespace

TempDir::TempDir() {
  wchar_t base[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, base);
  if (length == 0) {
    throw std::runtime_error("GetTempPathW failed");
  }
  std::string root = narrow(std::wstring(base, length));
  std::replace(root.begin(), root.end(), '\\', '/');
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 1000; attempt++) {
    std::string candidate = root + "rux-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                            std::to_string(counter++);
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

/*
 * Standard input reads from NUL; the environment holds what Windows itself
 * needs (the system root and PATH), the temporary directory, and the
 * test's entries.  The process handle stands in the pid field.
 */
Started start_program(const std::string& program, const std::string& dir,
                      const std::vector<std::string>& args,
                      const std::vector<std::string>& extra_env, int out_handle) {
  HANDLE out = gathering_file();
  HANDLE err = gathering_file();
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
  std::wstring command = quote_argument(widen(program));
  for (const std::string& arg : args) {
    command += L" " + quote_argument(widen(arg));
  }
  std::wstring environment;
  for (const wchar_t* name : {L"SystemRoot", L"PATH", L"TEMP", L"TMP"}) {
    environment += std::wstring(name) + L"=" + own_variable(name) + L'\0';
  }
  for (const std::string& entry : extra_env) {
    environment += widen(entry) + L'\0';
  }
  environment += L'\0';
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = out_handle >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(out_handle)) : out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  BOOL started = CreateProcessW(widen(program).c_str(), command.data(), nullptr, nullptr, TRUE,
                                CREATE_UNICODE_ENVIRONMENT, environment.data(), widen(dir).c_str(),
                                &startup, &process);
  CloseHandle(input);
  if (!started) {
    CloseHandle(out);
    CloseHandle(err);
    throw std::runtime_error("CreateProcessW failed for " + program);
  }
  CloseHandle(process.hThread);
  return Started{static_cast<int>(reinterpret_cast<INT_PTR>(process.hProcess)), as_stream(out),
                 as_stream(err), false, 0};
}

Started start_rux(const std::string& dir, const std::vector<std::string>& args,
                  const std::vector<std::string>& extra_env) {
  return start_program(RUX_BINARY, dir, args, extra_env);
}

bool has_exited(Started* started) {
  if (!started->exited && WaitForSingleObject(process_of(started), 0) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(process_of(started), &code);
    started->wait_status = static_cast<int>(code);
    started->exited = true;
  }
  return started->exited;
}

RunResult wait_program(Started* started) {
  if (!started->exited) {
    WaitForSingleObject(process_of(started), INFINITE);
    has_exited(started);
  }
  CloseHandle(process_of(started));
  RunResult result;
  result.out = slurp(started->out);
  result.err = slurp(started->err);
  result.status = started->wait_status;
  std::fclose(started->out);
  std::fclose(started->err);
  return result;
}

RunResult run_program(const std::string& program, const std::string& dir,
                      const std::vector<std::string>& args,
                      const std::vector<std::string>& extra_env) {
  Started started = start_program(program, dir, args, extra_env);
  return wait_program(&started);
}

RunResult run_rux(const std::string& dir, const std::vector<std::string>& args,
                  const std::vector<std::string>& extra_env) {
  return run_program(RUX_BINARY, dir, args, extra_env);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream file(as_path(path), std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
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

std::string rux_dir() {
  std::string binary = RUX_BINARY;
  return binary.substr(0, binary.rfind('/'));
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

std::string text(int length) {
  static const char kCycle[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string bytes;
  for (int i = 0; i < length; i++) {
    bytes += kCycle[i % 36];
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

std::string missing_target(const std::string& name) {
  return "\x91\xce\x8f\xdb\xcc\xa7\xb2\xd9\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1. " +
         name + "\r\n";
}

std::string progress(long line) {
  return std::to_string(line) +
         " \x8ds\x96\xda\x82\xf0\x8f\x88\x97\x9d\x92\x86\x82\xc5\x82\xb7.\r\n";
}
