// The system's own words for a failure, as the error report prints them.
#ifndef RUX_PLATFORM_FAILURE_DESCRIPTION_H
#define RUX_PLATFORM_FAILURE_DESCRIPTION_H

// The description of the failure that left errno `error` ("Unknown error"
// for 0), in the bytes a message prints.  It lives until the next call.
const char* describe_failure(int error);

#endif
