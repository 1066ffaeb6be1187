// Interrupts (SIGINT, SIGTERM, SIGHUP on Linux; Ctrl-C, Ctrl-Break and the
// console's closing on Windows) turned into a flag, so that the line loop
// can stop between two lines and roll back, and so that a read or a write
// that an interrupt breaks off is not taken up again.  A new target past
// the file size limit fails its write instead of ending the process
// (SIGXFSZ ignored).
#ifndef RUX_PLATFORM_INTERRUPTS_H
#define RUX_PLATFORM_INTERRUPTS_H

// From now on an interrupt only sets the flag instead of ending the process,
// and breaks off a system call that waits (no automatic restart).
void catch_interrupts();

// True once an interrupt has arrived since catch_interrupts.
bool interrupt_arrived();

// Ends the process with `status`.  After an interrupt the output still
// waiting in standard output's buffer is dropped, not flushed: flushing
// into a full pipe would wait for a reader that may never come.
[[noreturn]] void end_process(int status);

#endif
