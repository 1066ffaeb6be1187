// The fast road of the line loop: a run of plain lines copied straight
// from the read block into the output, each as the new text has it, with
// no line ever handed on.  A plain line lies whole in the block (with the
// look-ahead a break at the width needs) and holds no ESC, no 0x1A, no
// zero byte and no character the table lists: it needs only to be broken
// at the width, stripped of one CR and given CR LF, by the same rules as
// read_line and write_line apply to every other line.
#ifndef RUX_TEXT_PLAIN_RUN_H
#define RUX_TEXT_PLAIN_RUN_H

#include "text/line_reader.h"
#include "text/line_writer.h"

// Takes the plain lines that come next from the reader and writes each
// through `writer`: its bytes, less one CR at its end, then CR LF; the
// blank rest of a broken line is dropped.  Takes no more than fit the
// output buffer, and none past the next progress message, so that it still
// follows its own line.  `after_wrap` says whether the line before the run
// was broken at the width, and is left saying it of the last line taken.
// Not for -L, whose blank lines need more than a copy.
void write_plain_run(LineReader* reader, LineWriter* writer, bool* after_wrap);

#endif
