#include "platform/durable_files.h"

#include <windows.h>
// aclapi.h needs windows.h first.
#include <aclapi.h>

#include <cerrno>
#include <cwchar>

#include "platform/fault_hook_win32.h"
#include "platform/file_status.h"
#include "platform/interrupts.h"
#include "platform/path_syntax.h"
#include "platform/win32_support.h"

static HANDLE as_system_handle(int handle) {
  return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(handle));
}

/*
 * The volume serial number and the file index are what a device and an
 * inode number are on Linux: the same for every name of one file.  (The C
 * runtime's stat gives every file the inode 0, so it cannot tell.)
 */
static bool identify_system_handle(HANDLE handle, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) {
    note_failure(GetLastError());
    return false;
  }
  identity->device = information.dwVolumeSerialNumber;
  identity->inode =
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  return true;
}

bool identify_handle(int handle, FileIdentity* identity) {
  crash_point("identify");
  return identify_system_handle(as_system_handle(handle), identity);
}

/*
 * No access is asked and every share allowed, so no open file stands in
 * the way; a symbolic link is opened itself, not followed.
 */
bool identify_name(const char* path, FileIdentity* identity) {
  crash_point("identify");
  wchar_t wide[kWideNameField];
  if (!to_wide_name(path, wide)) {
    return false;
  }
  HANDLE handle = CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    note_failure(GetLastError());
    return false;
  }
  bool known = identify_system_handle(handle, identity);
  CloseHandle(handle);
  return known;
}

bool name_holds_file(const char* path, const FileIdentity& identity) {
  FileIdentity found;
  return identify_name(path, &found) && found.device == identity.device &&
         found.inode == identity.inode;
}

bool failed_for_want_of_resources() {
  switch (recorded_failure()) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NOT_ENOUGH_QUOTA:
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
      return errno == recorded_errno();
    default:
      return false;
  }
}

// FlushFileBuffers alone writes and waits; nothing can start it earlier.
void start_write_back(int) {}

bool fsync_handle(int handle) {
  crash_point("fsync");
  DWORD fault = injected_fault(FaultCall::Fsync);
  if (fault != ERROR_SUCCESS) {
    note_failure(fault);
    return false;
  }
  if (!FlushFileBuffers(as_system_handle(handle))) {
    note_failure(GetLastError());
    return false;
  }
  return true;
}

/*
 * CreateHardLinkW never replaces.  A file system without hard links (FAT)
 * answers that it cannot, a file at its link limit that it has too many.
 */
LinkResult link_no_replace(const char* existing, const char* new_name) {
  crash_point("link");
  wchar_t wide_existing[kWideNameField];
  wchar_t wide_new[kWideNameField];
  if (!to_wide_name(existing, wide_existing) || !to_wide_name(new_name, wide_new)) {
    return LinkResult::Failed;
  }
  DWORD fault = injected_fault(FaultCall::Link);
  if (fault != ERROR_SUCCESS) {
    note_failure(fault);
    return LinkResult::Failed;
  }
  if (CreateHardLinkW(wide_new, wide_existing, nullptr)) {
    return LinkResult::Linked;
  }
  DWORD code = GetLastError();
  note_failure(code);
  switch (code) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return LinkResult::NameTaken;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_TOO_MANY_LINKS:
      return LinkResult::NoLinks;
    default:
      return LinkResult::Failed;
  }
}

/*
 * Windows will not replace a read-only file, which a private or protected
 * target may be; the attribute is lifted for the move and put back should
 * the move fail.  Write-through returns only once the move is on the disk.
 */
bool rename_over(const char* from, const char* to) {
  crash_point("rename");
  wchar_t wide_from[kWideNameField];
  wchar_t wide_to[kWideNameField];
  if (!to_wide_name(from, wide_from) || !to_wide_name(to, wide_to)) {
    return false;
  }
  DWORD fault = injected_fault(FaultCall::Rename);
  if (fault != ERROR_SUCCESS) {
    note_failure(fault);
    return false;
  }
  DWORD attributes = GetFileAttributesW(wide_to);
  bool lifted = attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
                SetFileAttributesW(wide_to, attributes & ~FILE_ATTRIBUTE_READONLY);
  if (MoveFileExW(wide_from, wide_to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  note_failure(GetLastError());
  if (lifted) {
    SetFileAttributesW(wide_to, attributes);
  }
  return false;
}

// The directory whose lock this process holds, and the mutex that is the
// lock; -1 and null when none.
static int locked_directory = -1;
static HANDLE directory_mutex = nullptr;

/*
 * A directory opens only with backup semantics.
 */
int open_directory_of(const char* path) {
  crash_point("open directory");
  char directory[4096];
  if (!directory_part(path, directory, sizeof directory)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  wchar_t wide[kWideNameField];
  if (!to_wide_name(directory, wide)) {
    return -1;
  }
  HANDLE handle = CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    note_failure(GetLastError());
    return -1;
  }
  return static_cast<int>(reinterpret_cast<INT_PTR>(handle));
}

/*
 * Windows cannot flush a directory; the moves were made write-through, so
 * they are on the disk already.
 */
bool sync_directory(int) {
  return true;
}

/*
 * A directory cannot be locked as a file is, so the lock is a named mutex
 * that stands for the directory by its identity: every run on the same
 * directory, however it names it, waits on the same one.  A mutex whose
 * holder ended without releasing it (a crash) is handed on as held.  The
 * wait is cut into short pieces so that an interrupt stops it.
 */
DirectoryLock lock_directory(int directory_handle, int patience_ms) {
  crash_point("lock");
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(patience_ms);
  FileIdentity identity;
  if (!identify_handle(directory_handle, &identity)) {
    return DirectoryLock::NotSupported;
  }
  wchar_t name[96];
  std::swprintf(name, sizeof name / sizeof name[0], L"Local\\rux-directory-%08llx-%016llx",
                static_cast<unsigned long long>(identity.device),
                static_cast<unsigned long long>(identity.inode));
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  if (mutex == nullptr) {
    return DirectoryLock::NotSupported;
  }
  for (;;) {
    if (interrupt_arrived()) {
      CloseHandle(mutex);
      return DirectoryLock::Interrupted;
    }
    DWORD waited = WaitForSingleObject(mutex, 100);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
      break;
    }
    if (waited != WAIT_TIMEOUT) {
      CloseHandle(mutex);
      return DirectoryLock::NotSupported;
    }
    if (patience_ms >= 0 && GetTickCount64() >= deadline) {
      CloseHandle(mutex);
      return DirectoryLock::StillWaiting;
    }
  }
  locked_directory = directory_handle;
  directory_mutex = mutex;
  return DirectoryLock::Held;
}

// The named mutex is never refused.
bool directory_takes_lock(int) {
  return true;
}

void release_directory_lock(int handle) {
  if (handle == locked_directory && directory_mutex != nullptr) {
    ReleaseMutex(directory_mutex);
    CloseHandle(directory_mutex);
    directory_mutex = nullptr;
    locked_directory = -1;
  }
}

/*
 * Windows keeps no mode bits: what stands for them is the read-only
 * attribute, and who may read the file is its access list.  The list is
 * copied first (a refusal, on a file system without lists or for want of
 * the right, is ignored), so a private file stays private: one that takes
 * nothing from its directory stays so, one that does takes it anew.  The
 * read-only attribute follows, which leaves the new file writable through
 * its open handle until that is closed.
 */
bool give_mode_and_owner(int to_handle, const FileStatus&, int from_handle, const FileStatus&) {
  crash_point("copy mode");
  PACL access_list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(as_system_handle(from_handle), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                      nullptr, nullptr, &access_list, nullptr, &descriptor) == ERROR_SUCCESS) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    SECURITY_INFORMATION inheritance = (control & SE_DACL_PROTECTED) != 0
                                           ? PROTECTED_DACL_SECURITY_INFORMATION
                                           : UNPROTECTED_DACL_SECURITY_INFORMATION;
    SetSecurityInfo(as_system_handle(to_handle), SE_FILE_OBJECT,
                    DACL_SECURITY_INFORMATION | inheritance, nullptr, nullptr, access_list,
                    nullptr);
    LocalFree(descriptor);
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(as_system_handle(from_handle), &information)) {
    note_failure(GetLastError());
    return false;
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0) {
    return true;
  }
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(as_system_handle(to_handle), FileBasicInfo, &basic,
                                    sizeof basic)) {
    note_failure(GetLastError());
    return false;
  }
  basic.FileAttributes |= FILE_ATTRIBUTE_READONLY;
  if (!SetFileInformationByHandle(as_system_handle(to_handle), FileBasicInfo, &basic,
                                  sizeof basic)) {
    note_failure(GetLastError());
    return false;
  }
  return true;
}
