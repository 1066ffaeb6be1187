#include "platform/interrupts.h"

#include <windows.h>

#include <cstdlib>

#include "platform/fault_hook_win32.h"

// Set by the handler; read between lines.
static volatile LONG interrupted = 0;

// The thread that runs the line loop, whose waiting write the handler
// cancels; null until catch_interrupts.
static HANDLE main_thread = nullptr;

/*
 * A write that waits on a full pipe would keep the main thread from ever
 * seeing the flag: it is cancelled, and fails as a write broken off by an
 * interrupt does.
 */
static void stop_waiting_write() {
  if (main_thread != nullptr) {
    CancelSynchronousIo(main_thread);
  }
}

/*
 * Windows runs the handler on a thread of its own, so it only sets the
 * flag and the line loop rolls back between two lines.  Closing the
 * console ends the process as soon as the handler returns, so for that the
 * handler waits, and the main thread's exit ends both (Windows ends the
 * process anyway once its time for the close is up).
 */
static BOOL WINAPI note_interrupt(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      InterlockedExchange(&interrupted, 1);
      stop_waiting_write();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      InterlockedExchange(&interrupted, 1);
      stop_waiting_write();
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

#ifdef RUX_FAULT_HOOK
/*
 * On a thread of its own, as Windows runs the handler, and waited for.
 */
void deliver_console_event(DWORD event) {
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* parameter) -> DWORD {
        note_interrupt(static_cast<DWORD>(reinterpret_cast<INT_PTR>(parameter)));
        return 0;
      },
      reinterpret_cast<void*>(static_cast<INT_PTR>(event)), 0, nullptr);
  if (thread != nullptr) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
}
#endif

/*
 * A closed pipe makes a write fail on Windows instead of raising a signal,
 * and there is no file size signal: the console's events are all there is
 * to catch.
 */
void catch_interrupts() {
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &main_thread,
                       0, FALSE, DUPLICATE_SAME_ACCESS)) {
    main_thread = nullptr;
  }
  SetConsoleCtrlHandler(note_interrupt, TRUE);
}

bool interrupt_arrived() {
  return InterlockedCompareExchange(&interrupted, 0, 0) != 0;
}

void end_process(int status) {
  if (interrupt_arrived()) {
    std::_Exit(status);
  }
  std::exit(status);
}
