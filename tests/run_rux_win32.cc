// The Windows side of the end-to-end harness: programs started with
// CreateProcessW, their arguments handed over in UTF-16 and their output
// gathered in temporary files.
#include <windows.h>
// io.h and fcntl.h give the descriptor for a handle gathered from.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <stdexcept>

#include "run_rux.h"
#include "support/test_support.h"

using rux_test::widen;

namespace {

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

/*
 * Standard input reads from NUL; the environment holds what Windows itself
 * needs (the system root and PATH), the temporary directory, and the
 * test's entries.  The process handle stands in the pid field.
 */
Started start_program(const std::string& program, const std::string& dir,
                      const std::vector<std::string>& args,
                      const std::vector<std::string>& extra_env, int out_handle, int err_handle,
                      int, int in_handle) {
  HANDLE out = gathering_file();
  HANDLE err = gathering_file();
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE input = INVALID_HANDLE_VALUE;
  if (in_handle >= 0) {
    DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(_get_osfhandle(in_handle)),
                    GetCurrentProcess(), &input, 0, TRUE, DUPLICATE_SAME_ACCESS);
  } else {
    input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                        OPEN_EXISTING, 0, nullptr);
  }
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
  startup.hStdError = err_handle >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(err_handle)) : err;
  PROCESS_INFORMATION process = {};
  // Wine now and then refuses to start a process while many others start;
  // a second try succeeds.
  DWORD code = ERROR_SUCCESS;
  BOOL started = FALSE;
  for (int attempt = 0; attempt < 3 && !started; attempt++) {
    started = CreateProcessW(widen(program).c_str(), command.data(), nullptr, nullptr, TRUE,
                             CREATE_UNICODE_ENVIRONMENT, environment.data(), widen(dir).c_str(),
                             &startup, &process);
    if (!started) {
      code = GetLastError();
      Sleep(50);
    }
  }
  CloseHandle(input);
  if (!started) {
    CloseHandle(out);
    CloseHandle(err);
    throw std::runtime_error("CreateProcessW failed for " + program + ": error " +
                             std::to_string(code));
  }
  CloseHandle(process.hThread);
  return Started{static_cast<int>(reinterpret_cast<INT_PTR>(process.hProcess)), as_stream(out),
                 as_stream(err), false, 0};
}

Started start_rux(const std::string& dir, const std::vector<std::string>& args,
                  const std::vector<std::string>& extra_env) {
  return start_program(RUX_BINARY, dir, args, extra_env);
}

/*
 * The input is written to a gathering file and read back from its start.
 */
RunResult run_rux_on_input(const std::string& dir, const std::vector<std::string>& args,
                           const std::string& input, const std::vector<std::string>& extra_env) {
  HANDLE file = gathering_file();
  DWORD written = 0;
  LARGE_INTEGER start = {};
  if (!WriteFile(file, input.data(), static_cast<DWORD>(input.size()), &written, nullptr) ||
      written != input.size() || !SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
    CloseHandle(file);
    throw std::runtime_error("cannot write standard input");
  }
  std::FILE* stream = as_stream(file);
  Started started = start_program(RUX_BINARY, dir, args, extra_env, -1, -1, -1, _fileno(stream));
  RunResult result = wait_program(&started);
  std::fclose(stream);
  return result;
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

/*
 * The fault build ends itself at the chosen call, counting every file call
 * it makes, those on the table included.
 */
RunResult run_rux_crashing(const std::string& dir, const std::vector<std::string>& args, long call,
                           const std::string& note) {
  return run_program(RUX_FAULT_BINARY, dir, args,
                     {"RUX_CRASH_AT=" + std::to_string(call), "RUX_CRASH_NOTE=" + note});
}

// The status the fault build's crash ends with (kCrashStatus there).
const int kCrashedStatus = 0xDEAD;
