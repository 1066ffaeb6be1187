// Faults for the tests: in the fault build of rux.exe, chosen file calls
// fail as a sick system would make them fail.  Each fault is chosen by a
// variable in the environment, N counting from 1:
//   RUX_FAULT_OPEN_READ=N  the Nth open of an existing file fails (access denied)
//   RUX_FAULT_CREATE=N     the Nth create of a new file fails (access denied)
//   RUX_FAULT_CREATE_FULL=N  the Nth create of a new file fails (disk full)
//   RUX_FAULT_READ=N       the Nth read of a file fails (data error)
//   RUX_FAULT_WRITE=N      the Nth write to a created file fails (disk full),
//                          storing nothing
//   RUX_FAULT_FSYNC=N      the Nth flush of a file to the disk fails (data
//                          error)
//   RUX_FAULT_CLOSE=N      the Nth close of a created file closes it, then
//                          fails (data error)
//   RUX_FAULT_LINK=N       the Nth hard link fails (data error)
//   RUX_FAULT_RENAME=N     the Nth rename that may replace fails (data error)
//   RUX_FAULT_CTRL_C=N     a Ctrl-C arrives just before the Nth read (the
//                          console's handler runs as Windows would run it)
// A crash is chosen the same way:
//   RUX_CRASH_AT=N         the Nth file call never happens: the process ends
//                          at once with status kCrashStatus, as a crash or a
//                          power cut would stop it between two calls
//   RUX_CRASH_NOTE=PATH    where the number and name of that call are written
// The tool itself is built without the hook: then no call ever fails here.
#ifndef RUX_PLATFORM_FAULT_HOOK_WIN32_H
#define RUX_PLATFORM_FAULT_HOOK_WIN32_H

#include <windows.h>

enum class FaultCall {
  OpenRead,
  Create,
  CreateFull,
  Read,
  Write,
  Fsync,
  Close,
  Link,
  Rename,
  CtrlC
};

// The status of a process the crash hook ended.
constexpr DWORD kCrashStatus = 0xDEAD;

#ifdef RUX_FAULT_HOOK

// Counts one call of `call`'s kind; the error to fail it with when it is
// the chosen one, else ERROR_SUCCESS.
DWORD injected_fault(FaultCall call);

// Counts one file call, named `name`; ends the process when it is the one
// chosen to crash at.
void crash_point(const char* name);

// Remembers `handle` as one that a create gave, until `forget_created`;
// only writes and closes of such handles count.
void note_created(int handle);
bool was_created(int handle);
void forget_created(int handle);

// Runs the console's handler for `event` as Windows would on its own thread
// (defined beside the handler).
void deliver_console_event(DWORD event);

#else

inline DWORD injected_fault(FaultCall) {
  return ERROR_SUCCESS;
}
inline void note_created(int) {}
inline bool was_created(int) {
  return false;
}
inline void forget_created(int) {}
inline void deliver_console_event(DWORD) {}
inline void crash_point(const char*) {}

#endif

#endif
