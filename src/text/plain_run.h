// The fast road of the line loop: a run of plain lines copied straight
// from the read block into the output, each as the new text has it, with
// no line ever handed on.  A plain line lies whole in the block (with the
// look-ahead a break at the width needs) and holds no ESC, no 0x1A and no
// character the table lists: it needs only to be broken at the width,
// stripped of one CR and given CR LF.  Any other line is left to
// read_line, which builds every line by the same rules.
#ifndef RUX_TEXT_PLAIN_RUN_H
#define RUX_TEXT_PLAIN_RUN_H

#include "text/line_reader.h"

// What a run wrote.
struct PlainRun {
  int lines = 0;  // lines written; a blank rest of a broken line is dropped, not counted
  int bytes = 0;  // bytes written
};

// Bytes of output room a line of the run needs: its copy goes in groups
// of 32 and may store up to the last group's end, CR LF after the line.
int plain_line_room();

// Takes plain lines from the reader and writes each into `out`: its bytes,
// less one CR at its end, then CR LF.  Takes at most `most_lines`, and
// none once fewer than plain_line_room() of `room` are left.  The blank
// rest of a broken line is dropped.  `after_wrap` says whether the line
// before the run was broken at the width, and is left saying it of the
// last line taken.  Not for -L, whose blank lines need more than a copy.
PlainRun take_plain_run(LineReader* reader, char* out, int room, int most_lines, bool* after_wrap);

#endif
