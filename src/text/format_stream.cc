#include "text/format_stream.h"

#include "platform/console_output.h"
#include "platform/interrupts.h"
#include "text/dependent_check.h"
#include "text/plain_run.h"
#include "text/utf8_input.h"

namespace {

// What the line loop remembers from one line to the next.
struct LineLoop {
  const FormatOptions& options;
  LineReader* reader;
  LineWriter* writer;
  DependentCheck check;
  bool after_wrap = false;       // the last line read was ended by the width limit
  bool collapsed_blank = false;  // with -L, a blank line was written bare and no text since
};

}  // namespace

/*
 * Whether the blank line in hand is written as text.  The blank rest of a
 * broken line is dropped.  With -L the first blank line of a run is written
 * bare and the rest of the run dropped; without it a blank line is text
 * like any other.
 */
static bool keep_blank_line(LineLoop* loop) {
  if (is_blank_rest(loop->after_wrap, LineKind::Blank)) {
    loop->after_wrap = false;
    return false;
  }
  if (loop->options.squeeze_blank) {
    if (!loop->collapsed_blank) {
      write_line_end(loop->writer);
      loop->collapsed_blank = true;
    }
    return false;
  }
  return true;
}

/*
 * Every line that is kept is checked and written at one call, so the line
 * loop holds one copy of the write.  True when the line written held the
 * end mark.
 */
static bool handle_line(LineLoop* loop, const Line& line) {
  if (line.kind == LineKind::Blank && !keep_blank_line(loop)) {
    return false;
  }
  loop->after_wrap = line.kind == LineKind::Wrapped;
  loop->collapsed_blank = false;
  if (line.may_hold_dependent) {
    check_dependent_characters(&loop->check, line.bytes, line.length, loop->writer->lines_written);
  }
  return write_line(loop->writer, line.bytes, line.length);
}

/*
 * The message of each input line that held characters without a Shift-JIS
 * form, once the reader has taken the line whole: it follows that line's
 * report, on the report's channel.
 */
static void print_due_notes(LineLoop* loop) {
  const FormatOptions& options = loop->options;
  while (const Utf8Note* note = take_due_note(loop->reader)) {
    char text[kUtf8NoteMessageBytes];
    const size_t length = format_utf8_note(*note, "", 0, text, sizeof text);
    (void)write_console_name(options.report, options.shown_name, options.typed_name);
    (void)write_console(options.report, text, length);
  }
}

// What a failed read or write hands back.
static StreamOutcome failed_with(StreamEnd end, int error, const char* message) {
  return {end, error, message};
}

/*
 * The loop checks for an interrupt, a failed read and a failed write
 * between two lines, so a line is never half handled.  The plain lines
 * that come next go the fast road when it is open (never with -L, whose
 * blank lines need the full one); every other line comes through
 * read_line and handle_line.  What was written when a line is refused
 * stays written.
 */
static StreamOutcome run_line_loop(LineLoop* loop, char* line_buffer, bool plain_runs) {
  const FormatOptions& options = loop->options;
  LineReader* reader = loop->reader;
  LineWriter* writer = loop->writer;
  bool final_line = false;
  bool end_mark = false;
  while (!final_line && !end_mark) {
    if (interrupt_arrived()) {
      return {StreamEnd::Interrupted};
    }
    if (writer->failed) {
      return failed_with(StreamEnd::WriteFailed, writer->error, writer->failure);
    }
    if (plain_runs) {
      write_plain_run(reader, writer, &loop->after_wrap);
    }
    Line line;
    final_line = read_line(reader, line_buffer, &line);
    if (reader->failed) {
      return failed_with(StreamEnd::ReadFailed, reader->error, "Read-err!!\n");
    }
    if (line.holds_zero && options.refuse_unfit) {
      flush_output(writer);
      return {StreamEnd::Binary};
    }
    if (final_line && met_bad_utf8(reader)) {
      flush_output(writer);
      return {StreamEnd::NotUtf8};
    }
    end_mark = handle_line(loop, line);
    print_due_notes(loop);
  }
  flush_output(writer);
  return {};
}

/*
 * Whatever ends the loop, the writer is stopped before the outcome is
 * handed back: no write of this stream is left going.  A write given up
 * for an interrupt is the interrupt's.  Only the whole text tells a UTF-8
 * file whose first block held no kana, so that is asked last.
 */
StreamOutcome format_stream(const FormatOptions& options, const ConversionTable& table,
                            const Scanners& scanners, Input& input, Output& output) {
  LineReader* reader = &input.reader;
  LineWriter* writer = &output.writer;
  const bool judge_whole_text = options.refuse_unfit && options.judge_whole_text;
  const ReaderRules rules = {options.wrap_column, options.kinsoku, input.short_read_ends,
                             judge_whole_text};
  restart_line_reader(reader, input.handle, rules, scanners);
  if (options.utf8_input) {
    read_as_utf8(reader, &input.utf8_source, input.first_block_read ? &input.first_block : nullptr);
  } else if (input.first_block_read) {
    take_first_block(reader, input.first_block);
  }
  restart_line_writer(writer, output.handle, scanners);
  LineLoop loop = {options, reader, writer, {}, false, false};
  start_dependent_check(&loop.check, {options.convert_mode, &table, &scanners, options.report,
                                      options.shown_name, options.typed_name});
  const StreamOutcome outcome =
      run_line_loop(&loop, input.line_buffer, options.plain_runs && !options.squeeze_blank);
  stop_line_writer(writer);
  if (outcome.end != StreamEnd::Done) {
    return outcome;
  }
  if (writer->failed) {
    if (writer->failure == nullptr) {
      return {StreamEnd::Interrupted};
    }
    return failed_with(StreamEnd::WriteFailed, writer->error, writer->failure);
  }
  if (judge_whole_text && read_text_is_utf8(reader)) {
    return {StreamEnd::Utf8};
  }
  return {};
}
