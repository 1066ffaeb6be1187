// File names as messages print them.  Messages are Shift-JIS; Linux names
// are UTF-8.
#ifndef RUX_PLATFORM_MESSAGE_NAME_H
#define RUX_PLATFORM_MESSAGE_NAME_H

// Returns `name` converted to CP932 when it is valid UTF-8 that converts
// whole, else `name` itself.  The converted text lives in a static buffer
// that the next call reuses.
const char* name_for_message(const char* name);

#endif
