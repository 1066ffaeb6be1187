#include "platform/file_status.h"

#include <windows.h>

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
 * either.
 */
static NameKind kind_of_system_handle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    return NameKind::Other;
  }
  if (!GetFileInformationByHandle(handle, &information)) {
    note_failure(GetLastError());
    return NameKind::Missing;
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return NameKind::Directory;
  }
  return NameKind::Regular;
}

NameKind kind_of_name(const char* path) {
  HANDLE handle = open_for_status(path, true);
  if (handle == INVALID_HANDLE_VALUE) {
    note_failure(GetLastError());
    return NameKind::Missing;
  }
  NameKind kind = kind_of_system_handle(handle);
  CloseHandle(handle);
  return kind;
}

NameKind kind_of_handle(int handle) {
  return kind_of_system_handle(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(handle)));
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
LinkChain follow_last_links(const char* typed, char* out, int size) {
  const size_t length = std::strlen(typed);
  if (size <= 0 || length >= static_cast<size_t>(size)) {
    return LinkChain::TooLong;
  }
  std::memcpy(out, typed, length + 1);
  return LinkChain::Resolved;
}
