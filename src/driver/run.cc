#include "driver/run.h"

#include <csetjmp>
#include <new>

#include "base/run_settings.h"
#include "driver/command_line.h"
#include "platform/error_report.h"
#include "platform/interrupts.h"
#include "table/conversion_table.h"
#include "table/table_loader.h"
#include "text/plain_run.h"

// The scanners of every target: the widest road this processor runs, and
// the lead bytes of the table loaded (none without one).
static Scanners run_scanners;

/*
 * Each step ends before the next begins, so a run that stops at the usage
 * screen or at the table leaves the target untouched.  Interrupts are
 * caught from before the target's set-up, so one that arrives while the
 * files are set up is answered by the roll back.
 */
void prepare_run(int argc, char** argv) {
  parse_command_line(argc, argv);
  load_conversion_table(argv[0]);
  run_scanners.road = widest_scan_road();
  index_lead_bytes(conversion_table.lead_bytes, &run_scanners.leads);
  catch_interrupts();
}

const Scanners& prepared_scanners() {
  return run_scanners;
}

// Checks and writes the line in hand; true when it held the end mark.
static bool write_text_line(TargetRun* run, const Line& line) {
  if (line.may_hold_dependent) {
    check_dependent_characters(&run->check, line.bytes, line.length, run->writer.lines_written);
  }
  return write_line(&run->writer, run->files.output_handle, line.bytes, line.length);
}

/*
 * Whether the blank line in hand is written as text.  One right after a
 * wrapped line is the rest of a broken source line and is dropped.  With
 * -L the first blank line of a run is written bare and the rest of the run
 * dropped; without it a blank line is text like any other.
 */
static bool keep_blank_line(TargetRun* run) {
  if (run->after_wrap) {
    run->after_wrap = false;
    return false;
  }
  if (run_settings.squeeze_blank) {
    if (!run->collapsed_blank) {
      write_line_end(&run->writer, run->files.output_handle);
      run->collapsed_blank = true;
    }
    return false;
  }
  return true;
}

/*
 * Every line that is kept is written at one call, so the line loop holds
 * one copy of the write.  True when the line written held the end mark.
 */
static bool handle_line(TargetRun* run, const Line& line) {
  if (line.kind == LineKind::Blank && !keep_blank_line(run)) {
    return false;
  }
  run->after_wrap = line.kind == LineKind::Wrapped;
  run->collapsed_blank = false;
  return write_text_line(run, line);
}

/*
 * The plain lines that come next go straight from the read block into the
 * output buffer: no further than the next progress message, so that it
 * still follows its own line, and while the buffer has room for them.
 * With -L every blank line needs the full road.
 */
static void write_plain_run(TargetRun* run) {
  if (run_settings.squeeze_blank) {
    return;
  }
  LineWriter* writer = &run->writer;
  const int most_lines = kProgressEvery - static_cast<int>(writer->lines_written % kProgressEvery);
  const PlainRun done = take_plain_run(&run->reader, writer->buffer + writer->used,
                                       kOutputBlock - writer->used, most_lines, &run->after_wrap);
  writer->used += done.bytes;
  count_lines(writer, done.lines);
}

/*
 * An interrupt (also one while the set-up waits for another run in the
 * same directory) ends the target quietly, as a fatal error would but
 * without a report; the user's file was never touched.  A text found
 * binary or UTF-8 only while it is read is refused then: the lines before
 * have been handled, but the new text is not kept.
 */
bool format_target(TargetRun* run, const Scanners& scanners) {
  run->reader.scanners = &scanners;
  run->check.scanners = &scanners;
  run->writer.scanners = &scanners;
  if (!open_work_files(&run->files)) {
    return false;
  }
  bool final_line;
  bool end_mark;
  do {
    if (interrupt_arrived()) {
      roll_back_work_files(&run->files);
      return false;
    }
    write_plain_run(run);
    Line line;
    final_line = read_line(&run->reader, run->files.input_handle, run->line_buffer, &line);
    if (line.holds_zero && !run_settings.format_utf8) {
      refuse_unfit_text(&run->files, UnfitText::Binary);
    }
    end_mark = handle_line(run, line);
  } while (!final_line && !end_mark);
  flush_output(&run->writer, run->files.output_handle);
  // Only the whole text tells a UTF-8 file whose first block held no kana.
  if (!run_settings.format_utf8 && read_text_is_utf8(&run->reader)) {
    refuse_unfit_text(&run->files, UnfitText::Utf8);
  }
  finish_work_files(&run->files);
  return true;
}

// How the run of one target ended.
enum class TargetOutcome { Done, Failed, Interrupted };

// The run of the target in hand, made anew for each target.  At file scope,
// so it is set up with the program and needs no guard on first use.
static TargetRun target_run;

// Where a failed target's run resumes, by end_failed_target.
static std::jmp_buf target_failed;

/*
 * A failure anywhere in the target's run jumps back here, after its
 * message and its roll back; nothing this function holds changes after
 * the setjmp, so nothing is lost by the jump.
 */
static TargetOutcome run_target(TargetRun* run) {
  if (setjmp(target_failed) != 0) {
    return TargetOutcome::Failed;
  }
  return format_target(run, run_scanners) ? TargetOutcome::Done : TargetOutcome::Interrupted;
}

/*
 * Makes the run ready for a new target as one made with {} is, except for
 * its buffers (the read block and its map, the output buffer, the line
 * buffer), which keep the last target's bytes: clearing their 150 KiB cost
 * more than all the work on a file of a few KiB.
 */
static void start_target_run(TargetRun* run) {
  new (&run->files) WorkFiles{};
  restart_line_reader(&run->reader);
  run->check = DependentCheck{};
  restart_line_writer(&run->writer);
  run->after_wrap = false;
  run->collapsed_blank = false;
}

/*
 * The run is made ready in place for each target: it is too large to
 * build on the stack and copy.  An interrupt is looked for before each
 * target and after the last, so one that came while a target was being
 * finished still ends the run with status 1 before anything else is
 * touched.
 */
int format_every_target() {
  end_only_the_target_on_failure(&target_failed);
  const int count = run_settings.target_count > 0 ? run_settings.target_count : 1;
  bool any_failed = false;
  for (int i = 0; i < count; i++) {
    if (interrupt_arrived()) {
      return 1;
    }
    if (run_settings.target_count > 0) {
      select_target(run_settings.targets[i]);
    }
    start_target_run(&target_run);
    TargetOutcome outcome = run_target(&target_run);
    if (outcome == TargetOutcome::Failed) {
      release_work_files(&target_run.files);
    }
    if (outcome == TargetOutcome::Interrupted) {
      return 1;
    }
    any_failed = any_failed || outcome == TargetOutcome::Failed;
  }
  return any_failed || interrupt_arrived() ? 1 : 0;
}
