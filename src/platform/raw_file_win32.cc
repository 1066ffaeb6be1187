#include "platform/raw_file.h"

#include <windows.h>

#include <cerrno>

#include "platform/fault_hook_win32.h"
#include "platform/win32_support.h"

/*
 * Handles are kernel handles, not C runtime descriptors, so no text-mode
 * translation ever touches a byte.  A kernel handle is 32 bits significant
 * on 64-bit Windows, so it travels in an int; INVALID_HANDLE_VALUE becomes
 * -1.
 */
static HANDLE as_system_handle(int handle) {
  return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(handle));
}

static int as_handle(HANDLE handle) {
  return static_cast<int>(reinterpret_cast<INT_PTR>(handle));
}

/*
 * A directory cannot be opened as a file; it is told by its attributes, so
 * the caller sees EISDIR for it as on Linux.
 */
static void note_open_failure(const wchar_t* wide, DWORD code) {
  DWORD attributes = GetFileAttributesW(wide);
  note_failure(code);
  if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    errno = EISDIR;
  }
}

/*
 * Others may read, write, rename and delete the file while it is open, as
 * on Linux: the work file must be renamable to the backup while the reader
 * still holds it.
 */
int open_for_reading(const char* path) {
  crash_point("open");
  wchar_t wide[kWideNameField];
  if (!to_wide_name(path, wide)) {
    return -1;
  }
  DWORD fault = injected_fault(FaultCall::OpenRead);
  if (fault != ERROR_SUCCESS) {
    note_failure(fault);
    return -1;
  }
  HANDLE handle =
      CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    note_open_failure(wide, GetLastError());
    return -1;
  }
  return as_handle(handle);
}

/*
 * CREATE_NEW refuses any existing name, a symbolic link included.  Windows
 * has no permission bits: a file without the owner's write bit gets the
 * read-only attribute, which takes effect only once the handle is closed.
 * The handle may also set the file's access list, which the work file
 * takes over from the target.
 */
int create_new_file(const char* path, mode_t permissions) {
  crash_point("create");
  wchar_t wide[kWideNameField];
  if (!to_wide_name(path, wide)) {
    return -1;
  }
  DWORD fault = injected_fault(FaultCall::Create);
  DWORD full = injected_fault(FaultCall::CreateFull);
  if (fault == ERROR_SUCCESS) {
    fault = full;
  }
  if (fault != ERROR_SUCCESS) {
    note_failure(fault);
    return -1;
  }
  DWORD attributes = (permissions & 0200) != 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  HANDLE handle =
      CreateFileW(wide, GENERIC_READ | GENERIC_WRITE | WRITE_DAC,
                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, attributes, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    note_open_failure(wide, GetLastError());
    return -1;
  }
  note_created(as_handle(handle));
  return as_handle(handle);
}

/*
 * A pipe whose writer has gone reports ERROR_BROKEN_PIPE: that is its end,
 * not a failure.  Reads are made in pieces that a DWORD counts.
 */
long read_some(int handle, char* buffer, long size) {
  crash_point("read");
  if (size < 0) {
    errno = EINVAL;
    return -1;
  }
  injected_fault(FaultCall::CtrlC);
  DWORD fault = injected_fault(FaultCall::Read);
  if (fault != ERROR_SUCCESS) {
    note_failure(fault);
    return -1;
  }
  DWORD wanted = size > 0x40000000L ? 0x40000000UL : static_cast<DWORD>(size);
  DWORD count = 0;
  if (!ReadFile(as_system_handle(handle), buffer, wanted, &count, nullptr)) {
    DWORD code = GetLastError();
    if (code == ERROR_BROKEN_PIPE) {
      return 0;
    }
    note_failure(code);
    return -1;
  }
  return static_cast<long>(count);
}

/*
 * A write that stores nothing at all will not store more on a retry: it is
 * the full disk.
 */
bool write_all(int handle, const char* bytes, long size) {
  crash_point("write");
  if (size < 0) {
    errno = EINVAL;
    return false;
  }
  if (was_created(handle)) {
    DWORD fault = injected_fault(FaultCall::Write);
    if (fault != ERROR_SUCCESS) {
      note_failure(fault);
      return false;
    }
  }
  long done = 0;
  while (done < size) {
    long left = size - done;
    DWORD wanted = left > 0x40000000L ? 0x40000000UL : static_cast<DWORD>(left);
    DWORD count = 0;
    if (!WriteFile(as_system_handle(handle), bytes + done, wanted, &count, nullptr)) {
      note_failure(GetLastError());
      return false;
    }
    if (count == 0) {
      note_failure(ERROR_DISK_FULL);
      return false;
    }
    done += static_cast<long>(count);
  }
  return true;
}

// Kernel handles run out only in the millions.
int most_open_handles() {
  return 1000000;
}

bool close_handle(int handle) {
  crash_point("close");
  release_directory_lock(handle);
  bool created = was_created(handle);
  forget_created(handle);
  if (!CloseHandle(as_system_handle(handle))) {
    note_failure(GetLastError());
    return false;
  }
  if (created) {
    DWORD fault = injected_fault(FaultCall::Close);
    if (fault != ERROR_SUCCESS) {
      note_failure(fault);
      return false;
    }
  }
  return true;
}

/*
 * Windows refuses to delete a read-only file, which a work file that took
 * a read-only target's attribute is; the attribute goes first.
 */
bool delete_file(const char* path) {
  crash_point("delete");
  wchar_t wide[kWideNameField];
  if (!to_wide_name(path, wide)) {
    return false;
  }
  if (DeleteFileW(wide)) {
    return true;
  }
  DWORD code = GetLastError();
  DWORD attributes = GetFileAttributesW(wide);
  if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
      SetFileAttributesW(wide, attributes & ~FILE_ATTRIBUTE_READONLY)) {
    if (DeleteFileW(wide)) {
      return true;
    }
    code = GetLastError();
    SetFileAttributesW(wide, attributes);
  }
  note_failure(code);
  return false;
}

/*
 * Without MOVEFILE_REPLACE_EXISTING the move refuses an existing name
 * atomically, and without MOVEFILE_COPY_ALLOWED it never copies across
 * volumes.
 */
bool rename_no_replace(const char* from, const char* to) {
  crash_point("rename");
  wchar_t wide_from[kWideNameField];
  wchar_t wide_to[kWideNameField];
  if (!to_wide_name(from, wide_from) || !to_wide_name(to, wide_to)) {
    return false;
  }
  if (!MoveFileExW(wide_from, wide_to, 0)) {
    note_failure(GetLastError());
    return false;
  }
  return true;
}
