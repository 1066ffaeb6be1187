// Interrupts (SIGINT, SIGTERM, SIGHUP) and a reader that has gone away
// (SIGPIPE) turned into a flag, so that the line loop can stop between two
// lines and put the user's file back.  A new target past the file size
// limit fails its write instead of ending the process (SIGXFSZ ignored).
#ifndef RUX_PLATFORM_INTERRUPTS_H
#define RUX_PLATFORM_INTERRUPTS_H

// From now on an interrupt only sets the flag instead of ending the process.
void catch_interrupts();

// True once an interrupt has arrived since catch_interrupts.
bool interrupt_arrived();

#endif
