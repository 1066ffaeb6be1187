#include "driver/run.h"

#include <cstdlib>

#include "driver/command_line.h"
#include "driver/line_writer.h"
#include "driver/run_settings.h"
#include "files/work_files.h"
#include "platform/interrupts.h"
#include "table/conversion_table.h"
#include "table/table_loader.h"
#include "text/dependent_check.h"
#include "text/line_reader.h"

static bool after_wrap;       // the last line read was ended by the width limit
static bool collapsed_blank;  // with -L, a blank line was written bare and no text since

/*
 * Each step ends before the next begins, so a run that stops at the usage
 * screen or at the table leaves the target untouched.  Interrupts are
 * caught from the moment the target is about to be moved aside, so one
 * that arrives while the files are set up is answered by the roll back.
 */
void initialise_run(int argc, char** argv) {
  reset_line_writer();
  after_wrap = false;
  collapsed_blank = false;
  reset_line_reader();
  reset_dependent_check();
  reset_work_files();
  reset_table_loader();
  reset_conversion_table();
  parse_command_line(argc, argv);
  load_conversion_table(argv[0]);
  catch_interrupts();
  if (!open_work_files()) {
    std::exit(1);
  }
}

/*
 * An interrupt puts the user's file back as it was and ends the run
 * quietly, as a fatal error would but without a report.
 */
static void stop_if_interrupted() {
  if (interrupt_arrived()) {
    roll_back_work_files();
    std::exit(1);
  }
}

static void write_text_line(int length) {
  check_dependent_characters(line_buffer, length, output_line_counter);
  write_line(length);
}

/*
 * A blank line right after a wrapped one is the rest of a broken source
 * line and is dropped.  With -L the first blank line of a run is written
 * bare and the rest of the run dropped; without it a blank line is text
 * like any other.
 */
static void handle_line(LineKind kind, int length) {
  if (kind == LineKind::Wrapped) {
    write_text_line(length);
    after_wrap = true;
    collapsed_blank = false;
    return;
  }
  if (kind == LineKind::Blank) {
    if (after_wrap) {
      after_wrap = false;
      return;
    }
    if (run_settings.squeeze_blank) {
      if (!collapsed_blank) {
        write_line_end();
        collapsed_blank = true;
      }
      return;
    }
  }
  write_text_line(length);
  after_wrap = false;
  collapsed_blank = false;
}

void run_line_loop() {
  int status;
  do {
    stop_if_interrupted();
    int length;
    LineKind kind;
    status = read_line(input_handle, &length, &kind);
    handle_line(kind, length);
  } while (status == 0 && !end_mark_seen);
  flush_output();
  finish_work_files();
}
