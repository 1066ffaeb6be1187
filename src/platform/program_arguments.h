// The command line as the program sees it: every argument in UTF-8, the
// form names take inside.
#ifndef RUX_PLATFORM_PROGRAM_ARGUMENTS_H
#define RUX_PLATFORM_PROGRAM_ARGUMENTS_H

// Replaces `argc` and `argv`, as main received them, by the arguments in
// UTF-8.  Linux hands them over as bytes, which stay as they are; Windows
// has them in UTF-16, which main's narrow copy has already squeezed into the
// ANSI code page, so they are taken again from the system.  The result
// lives as long as the process.
void take_program_arguments(int* argc, char*** argv);

#endif
