// What the Win32 files of the platform room share: names turned into the
// wide form the system calls take, and the record of the last failure.
#ifndef RUX_PLATFORM_WIN32_SUPPORT_H
#define RUX_PLATFORM_WIN32_SUPPORT_H

#include <windows.h>

// Wide characters a name may take, its zero included.
constexpr int kWideNameField = 4096;

// Converts `name` (UTF-8) into `wide`, a field of kWideNameField.  False
// when it is not UTF-8 or does not fit; errno and the failure are then set
// as for a name the system refused.
bool to_wide_name(const char* name, wchar_t* wide);

// Converts `wide` into UTF-8 in `out`, a field of `size` bytes.  False,
// with `out` empty, when it does not fit.
bool to_utf8_name(const wchar_t* wide, char* out, int size);

// Records `code` (a GetLastError value) as the reason of the failure being
// returned and sets errno to its nearest meaning.
void note_failure(DWORD code);

// The code recorded last, and the errno it was given; the error report
// uses the code while errno still holds that value.
DWORD recorded_failure();
int recorded_errno();

// Releases the directory lock that `handle` holds, if it holds one; called
// when the handle is closed.
void release_directory_lock(int handle);

#endif
