#include "platform/fault_hook_win32.h"

#ifdef RUX_FAULT_HOOK

#include <cstdlib>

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
    {"RUX_FAULT_READ", ERROR_CRC, 0, 0, false},
    {"RUX_FAULT_WRITE", ERROR_DISK_FULL, 0, 0, false},
    {"RUX_FAULT_CLOSE", ERROR_CRC, 0, 0, false},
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

// Handles that a create gave and that are still open; rux opens few.
static int created[8] = {-1, -1, -1, -1, -1, -1, -1, -1};

void note_created(int handle) {
  for (int& slot : created) {
    if (slot == -1) {
      slot = handle;
      return;
    }
  }
}

bool was_created(int handle) {
  for (int slot : created) {
    if (slot == handle && handle != -1) {
      return true;
    }
  }
  return false;
}

void forget_created(int handle) {
  for (int& slot : created) {
    if (slot == handle) {
      slot = -1;
    }
  }
}

#endif
