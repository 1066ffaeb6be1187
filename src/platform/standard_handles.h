// The three standard handles, made safe before the program opens any file.
#ifndef RUX_PLATFORM_STANDARD_HANDLES_H
#define RUX_PLATFORM_STANDARD_HANDLES_H

// Opens each of standard input, output and error that is closed on the
// null device, and makes a write to a reader that has gone away fail (EPIPE)
// instead of ending the process.  Called first thing in main, before any
// other file is opened.
void prepare_standard_handles();

#endif
