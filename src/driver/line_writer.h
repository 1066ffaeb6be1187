// Everything that reaches the new target: lines with their CR LF, bare line
// ends, through one fixed output buffer; the count of lines written and the
// progress message.
#ifndef RUX_DRIVER_LINE_WRITER_H
#define RUX_DRIVER_LINE_WRITER_H

#include <cstdint>

// Lines written to the target so far, bare line ends included.
extern std::int64_t output_line_counter;

// Set once a line holding 0x1A has been written: the text ends there.
extern bool end_mark_seen;

// Empties the output buffer and zeroes the counter and the end flag.
void reset_line_writer();

// Writes the `length` (at most kWidestWrap) bytes of line_buffer: up to
// and including the first 0x1A (and sets end_mark_seen), else all of them
// and CR LF.  Counts the line.  A failed write ends the process with
// "w-err3!\n".
void write_line(int length);

// Writes a bare CR LF and counts it.  A failed write ends the process with
// "w-err2!\n".
void write_line_end();

// Writes out what the output buffer holds.  A failure ends the process with
// "w-err3!\n".
void flush_output();

#endif
