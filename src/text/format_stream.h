// The one door to formatting a stream: the text read from one handle is
// broken into lines, checked and written to another, by the options given
// here and nothing else.  A file in place, standard input to standard
// output and a dry run all come through it.
#ifndef RUX_TEXT_FORMAT_STREAM_H
#define RUX_TEXT_FORMAT_STREAM_H

#include "base/option_values.h"
#include "platform/console_output.h"
#include "table/conversion_table.h"
#include "text/line_reader.h"
#include "text/line_writer.h"
#include "text/scanners/scanners.h"

// How one stream is formatted.
struct FormatOptions {
  int wrap_column = 78;                                      // even, 6 to kWidestWrap
  bool squeeze_blank = false;                                // -L
  bool kinsoku = false;                                      // -K
  ConvertMode convert_mode = ConvertMode::ReportAndReplace;  // -I
  bool refuse_unfit = true;      // a zero byte or a text that reads as UTF-8 ends it (no -F)
  bool judge_whole_text = true;  // with refuse_unfit, the whole text is judged as UTF-8 at its end
  bool plain_runs = true;        // plain stretches take the fast road
  bool utf8_input = false;       // -U: the input is UTF-8, converted as it is read
  Channel report = Channel::Output;  // where the dependent-character report goes
  const char* shown_name = "";       // the stream's name as messages print it
  const char* typed_name = "";       // the same as typed, for a UTF-8 terminal
};

// Where the text comes from.  Large (the read block and its map, a line
// buffer), so it is made once and used again for every stream.
struct Input {
  int handle = -1;
  // A regular file ends at a read that delivers less than asked; a pipe
  // only at a read of nothing.
  bool short_read_ends = true;
  // The stream's first block is already in the reader's block, as
  // read_first_block left it: it is taken from there, not read again.
  bool first_block_read = false;
  FirstBlock first_block;
  LineReader reader;
  char line_buffer[kLineBufferSize];  // for a line the block does not hold whole
  Utf8Source utf8_source;             // what a UTF-8 input is converted through
};

// Where the new text goes.  Large (its buffer), made once as Input is.
struct Output {
  int handle = -1;  // -1: nowhere
  LineWriter writer;
};

// How a stream's formatting ended.
enum class StreamEnd {
  Done,         // the input ended, or a line holding 0x1A was written; all written out
  Interrupted,  // an interrupt arrived between two lines
  ReadFailed,   // a read failed
  WriteFailed,  // a write failed
  Binary,       // a line held a zero byte
  Utf8,         // the whole text read as UTF-8
  NotUtf8,      // with utf8_input, a byte no strict UTF-8 text holds
};

struct StreamOutcome {
  StreamEnd end = StreamEnd::Done;
  int error = 0;                  // the failed call's errno
  const char* message = nullptr;  // its error report, as "Read-err!!\n"
};

// Formats the stream on input.handle into output.handle, its scans by
// `scanners`, the dependent characters by `table`: reads, checks and
// writes every line until the input ends or a line holding 0x1A has been
// written, then writes out what is buffered.  Reports dependent
// characters and progress as it goes; reports nothing else: a failure, a
// refusal or an interrupt is handed back, what was written stays written.
StreamOutcome format_stream(const FormatOptions& options, const ConversionTable& table,
                            const Scanners& scanners, Input& input, Output& output);

#endif
