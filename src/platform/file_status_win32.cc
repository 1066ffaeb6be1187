#include "platform/file_status.h"

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/win32_support.h"

/*
 * Opens `path` for nothing but its attributes: no access asked, every
 * share allowed, so no open file stands in the way.  Backup semantics let
 * a directory open too; `follow` false opens a symbolic link itself.
 */
static HANDLE open_for_status(const char* path, bool follow) {
  wchar_t wide[kWideNameField];
  if (!to_wide_name(path, wide)) {
    SetLastError(recorded_failure());
    return INVALID_HANDLE_VALUE;
  }
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, flags, nullptr);
}

/*
 * A device (NUL, CON, a pipe) is no disk file, and a directory is none
 * either.  The volume serial number and the file index are what a device
 * and an inode number are on Linux.  Windows keeps no permission bits or
 * owners to copy here: the default status stands for them.
 */
static bool status_of_system_handle(HANDLE handle, FileStatus* status) {
  *status = FileStatus{};
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    status->kind = NameKind::Other;
    return true;
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) {
    note_failure(GetLastError());
    status->error = errno;
    return false;
  }
  status->kind = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                     ? NameKind::Directory
                     : NameKind::Regular;
  status->identity.device = information.dwVolumeSerialNumber;
  status->identity.inode =
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  status->more_names = information.nNumberOfLinks > 1;
  return true;
}

// What `path` leads to; Missing, with the reason, when it cannot be opened.
void look_at_name(const char* path, FileStatus* status) {
  HANDLE handle = open_for_status(path, true);
  if (handle == INVALID_HANDLE_VALUE) {
    note_failure(GetLastError());
    *status = FileStatus{};
    status->error = errno;
  } else {
    if (!status_of_system_handle(handle, status)) {
      status->kind = NameKind::Missing;
    }
    CloseHandle(handle);
  }
  status->known = true;
}

NameKind kind_of_name(const char* path) {
  FileStatus status;
  look_at_name(path, &status);
  errno = status.error != 0 ? status.error : errno;
  return status.kind;
}

bool status_of_handle(int handle, FileStatus* status) {
  return status_of_system_handle(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(handle)), status);
}

bool status_of_target(const char* path, int handle, FileStatus* status) {
  return status_of_handle(handle, status) && identify_name(path, &status->identity);
}

/*
 * The volume serial number and the file index are what a device and an
 * inode number are on Linux: the same for every name of one file.  (The C
 * runtime's stat gives every file the inode 0, so it cannot tell.)
 */
static bool identify(const char* path, bool follow, BY_HANDLE_FILE_INFORMATION* information) {
  HANDLE handle = open_for_status(path, follow);
  if (handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  bool known = GetFileInformationByHandle(handle, information) != 0;
  CloseHandle(handle);
  return known;
}

bool names_same_file(const char* followed, const char* unfollowed) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  if (!identify(followed, true, &first) || !identify(unfollowed, false, &second)) {
    return false;
  }
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

bool name_is_taken(const char* path) {
  wchar_t wide[kWideNameField];
  if (!to_wide_name(path, wide)) {
    return true;
  }
  if (GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES) {
    return true;
  }
  const DWORD failure = GetLastError();
  return failure != ERROR_FILE_NOT_FOUND && failure != ERROR_PATH_NOT_FOUND;
}

/*
 * Windows has links too, but a user there names the file itself: the
 * typed name is the target.
 */
LinkChain follow_last_links(const char* typed, char* out, int size, FileStatus* status) {
  const size_t length = std::strlen(typed);
  if (size <= 0 || length >= static_cast<size_t>(size)) {
    return LinkChain::TooLong;
  }
  std::memcpy(out, typed, length + 1);
  *status = FileStatus{};
  return LinkChain::Resolved;
}
