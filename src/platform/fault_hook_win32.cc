#include "platform/fault_hook_win32.h"

#ifdef RUX_FAULT_HOOK

#include <cstdio>
#include <cstdlib>

#include "platform/win32_support.h"

// One fault: which call of its kind fails (0: none) and how many were seen.
struct Fault {
  const char* variable;
  DWORD error;
  long chosen;
  long seen;
  bool read_environment;
};

static Fault faults[] = {
    {"RUX_FAULT_OPEN_READ", ERROR_ACCESS_DENIED, 0, 0, false},
    {"RUX_FAULT_CREATE", ERROR_ACCESS_DENIED, 0, 0, false},
    {"RUX_FAULT_CREATE_FULL", ERROR_DISK_FULL, 0, 0, false},
    {"RUX_FAULT_READ", ERROR_CRC, 0, 0, false},
    {"RUX_FAULT_WRITE", ERROR_DISK_FULL, 0, 0, false},
    {"RUX_FAULT_FSYNC", ERROR_CRC, 0, 0, false},
    {"RUX_FAULT_CLOSE", ERROR_CRC, 0, 0, false},
    {"RUX_FAULT_LINK", ERROR_CRC, 0, 0, false},
    {"RUX_FAULT_RENAME", ERROR_CRC, 0, 0, false},
    {"RUX_FAULT_CTRL_C", ERROR_SUCCESS, 0, 0, false},
};

/*
 * The variable is read at the first call of its kind; a value that is not
 * a positive number chooses none.
 */
DWORD injected_fault(FaultCall call) {
  Fault* fault = &faults[static_cast<int>(call)];
  if (!fault->read_environment) {
    const char* value = std::getenv(fault->variable);
    fault->chosen = value != nullptr ? std::strtol(value, nullptr, 10) : 0;
    fault->read_environment = true;
  }
  fault->seen++;
  if (fault->chosen <= 0 || fault->seen != fault->chosen) {
    return ERROR_SUCCESS;
  }
  if (call == FaultCall::CtrlC) {
    deliver_console_event(CTRL_C_EVENT);
    return ERROR_SUCCESS;
  }
  return fault->error;
}

static long crash_at = -1;  // -1 until the environment has been read
static long calls_seen = 0;

/*
 * The note is written with the system's calls alone, and the process is
 * ended without running anything of its own: no buffer is flushed, no
 * handle closed in order, nothing cleaned up.
 */
void crash_point(const char* name) {
  if (crash_at < 0) {
    const char* value = std::getenv("RUX_CRASH_AT");
    crash_at = value != nullptr ? std::strtol(value, nullptr, 10) : 0;
  }
  calls_seen++;
  if (crash_at <= 0 || calls_seen != crash_at) {
    return;
  }
  const char* note = std::getenv("RUX_CRASH_NOTE");
  wchar_t wide_note[kWideNameField];
  if (note != nullptr && to_wide_name(note, wide_note)) {
    char text[128];
    int length = std::snprintf(text, sizeof text, "%ld %s", calls_seen, name);
    HANDLE file = CreateFileW(wide_note, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      DWORD written;
      WriteFile(file, text, static_cast<DWORD>(length > 0 ? length : 0), &written, nullptr);
      CloseHandle(file);
    }
  }
  TerminateProcess(GetCurrentProcess(), kCrashStatus);
}

// Handles that a create gave and that are still open: a batch of targets
// holds its work files open until their finish.  0 is no handle.
static int created[512];

void note_created(int handle) {
  for (int& slot : created) {
    if (slot == 0) {
      slot = handle;
      return;
    }
  }
}

bool was_created(int handle) {
  for (int slot : created) {
    if (slot == handle && handle != 0 && handle != -1) {
      return true;
    }
  }
  return false;
}

void forget_created(int handle) {
  for (int& slot : created) {
    if (slot == handle) {
      slot = 0;
    }
  }
}

#endif
