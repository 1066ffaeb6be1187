#include "driver/run.h"

#include <cerrno>

#include "base/run_settings.h"
#include "base/text_sniff.h"
#include "driver/command_line.h"
#include "files/finish_batch.h"
#include "platform/console_output.h"
#include "platform/error_report.h"
#include "platform/interrupts.h"
#include "platform/standard_handles.h"
#include "table/conversion_table.h"
#include "table/table_loader.h"
#include "text/utf8_input.h"

// The scanners of every target, built once the table is loaded.  Large (the
// lead bytes' index), so at file scope.
static Scanners scanners_of_the_run;

const Scanners& run_scanners() {
  return scanners_of_the_run;
}

/*
 * Each step ends before the next begins, so a run that stops at the usage
 * screen or at the table leaves the target untouched.  A run that formats
 * standard input keeps standard output for its text from the first
 * message on, the table's included.  Interrupts are caught from before
 * the target's set-up, so one that arrives while the files are set up is
 * answered by the roll back.
 */
void prepare_run(int argc, char** argv) {
  parse_command_line(argc, argv);
  if (run_settings.names_standard_input) {
    send_output_messages_to_error();
    prepare_filter_handles();
  }
  load_conversion_table(argv[0]);
  if (run_settings.utf8_input && !prepare_utf8_input()) {
    // No converter to CP932 on this system: nothing can be taken.
    report_system_error("cp932 err!\n", ENOSYS);
    end_process(1);
  }
  scanners_of_the_run.road = widest_scan_road();
  index_lead_bytes(conversion_table.lead_bytes, &scanners_of_the_run.leads);
  catch_interrupts();
}

FormatOptions target_options(const TargetName& name) {
  FormatOptions options;
  options.wrap_column = run_settings.wrap_column;
  options.squeeze_blank = run_settings.squeeze_blank;
  options.kinsoku = run_settings.kinsoku;
  options.convert_mode = run_settings.convert_mode;
  options.refuse_unfit = !run_settings.format_utf8;
  // A text converted from UTF-8 is Shift-JIS: there is no UTF-8 left to
  // tell at its end.
  options.utf8_input = run_settings.utf8_input;
  options.judge_whole_text = !run_settings.utf8_input;
  options.report = Channel::Output;
  options.shown_name = name.shown;
  options.typed_name = name.typed;
  return options;
}

// The targets of the run whose finish is still to come, and their
// directory.  Large, so at file scope.
static FinishBatch waiting_targets;

// Set once the finish of a batch has failed a target.
static bool finish_failed = false;

// Finishes the targets that wait; false when an interrupt ended that, with
// every target not yet renamed rolled back.
static bool finish_waiting_targets() {
  const BatchOutcome outcome = finish_batch(&waiting_targets);
  finish_failed = finish_failed || outcome.failed;
  return !outcome.interrupted;
}

/*
 * What the stream handed back decides the target: a place in the batch
 * for its finish (a dry run's is at once), a roll back (quiet for an
 * interrupt, or for a call that an interrupt broke off), a report and a
 * roll back, or a refusal of a text found unfit.
 */
static TargetOutcome end_target(WorkFiles* files, const StreamOutcome& stream) {
  switch (stream.end) {
    case StreamEnd::Done:
      if (files->dry_run) {
        finish_work_files(files);
      } else {
        add_to_batch(&waiting_targets, files);
      }
      return TargetOutcome::Done;
    case StreamEnd::Interrupted:
      roll_back_work_files(files);
      return TargetOutcome::Interrupted;
    case StreamEnd::ReadFailed:
    case StreamEnd::WriteFailed:
      fail_work_files(files, stream.message, stream.error);
      return TargetOutcome::Failed;
    case StreamEnd::Binary:
      refuse_unfit_text(files, UnfitText::Binary);
      return TargetOutcome::Failed;
    case StreamEnd::Utf8:
      refuse_unfit_text(files, UnfitText::Utf8);
      return TargetOutcome::Failed;
    case StreamEnd::NotUtf8:
      refuse_unfit_text(files, UnfitText::NotUtf8);
      return TargetOutcome::Failed;
  }
  return TargetOutcome::Failed;
}

/*
 * Standard input is judged by its first block, read before anything is
 * written (the zero byte first, then the UTF-8 test, as for a file), and
 * by a zero byte in a later line; the whole text is not judged at its
 * end, since what was written cannot be taken back.  A failed write is
 * "w-err3!" whichever write it was.
 */
static TargetOutcome format_standard_input(TargetRun* run, const Scanners& scanners) {
  FormatOptions options = target_options(run->name);
  options.judge_whole_text = false;
  Input* input = &run->input;
  input->handle = standard_input_handle();
  input->short_read_ends = false;
  input->first_block = read_first_block(&input->reader, input->handle);
  if (interrupt_arrived()) {
    return TargetOutcome::Interrupted;
  }
  if (input->first_block.failed) {
    report_target_failure(run->name, "Read-err!!\n", input->first_block.error);
    return TargetOutcome::Failed;
  }
  const UnfitText unfit =
      judge_first_block(reinterpret_cast<const unsigned char*>(first_block_bytes(&input->reader)),
                        static_cast<size_t>(input->first_block.size));
  if (unfit != UnfitText::Fit) {
    report_unfit_text(run->name, Channel::Output, unfit);
    return TargetOutcome::Failed;
  }
  input->first_block_read = true;
  run->output.handle = standard_output_handle();
  const StreamOutcome stream =
      format_stream(options, conversion_table, scanners, *input, run->output);
  input->first_block_read = false;
  switch (stream.end) {
    case StreamEnd::Done:
      return TargetOutcome::Done;
    case StreamEnd::Interrupted:
      return TargetOutcome::Interrupted;
    case StreamEnd::ReadFailed:
      report_target_failure(run->name, stream.message, stream.error);
      return TargetOutcome::Failed;
    case StreamEnd::WriteFailed:
      report_target_failure(run->name, "w-err3!\n", stream.error);
      return TargetOutcome::Failed;
    case StreamEnd::Binary:
      report_unfit_text(run->name, Channel::Output, UnfitText::Binary);
      return TargetOutcome::Failed;
    case StreamEnd::Utf8:
      report_unfit_text(run->name, Channel::Output, UnfitText::Utf8);
      return TargetOutcome::Failed;
    case StreamEnd::NotUtf8:
      report_unfit_text(run->name, Channel::Output, UnfitText::NotUtf8);
      return TargetOutcome::Failed;
  }
  return TargetOutcome::Failed;
}

// The directory a dry run looks at, for one target at a time.
static TargetDirectory looked_at;

/*
 * A target that may not join the targets waiting for their finish (another
 * directory, a base name one of them has, no room left) has them finished
 * first; so has one whose work name the file system takes for one of
 * theirs, which is then set up again.
 */
static FileStep set_up_files(TargetRun* run) {
  WorkFiles* files = &run->files;
  for (;;) {
    *files = WorkFiles{};
    files->head.bytes = run->input.reader.block + kCarryRoom;
    files->head.room = kReadBlock;
    FileStep step = name_work_files(files, run->name, Channel::Output);
    if (step != FileStep::Done) {
      return step;
    }
    if (run_settings.dry_run) {
      looked_at = TargetDirectory{};
      return open_work_files(files, &looked_at);
    }
    if (!batch_takes(&waiting_targets, *files) && !finish_waiting_targets()) {
      return FileStep::Interrupted;
    }
    step = open_work_files(files, batch_directory(&waiting_targets, *files));
    if (step != FileStep::SharesWorkName) {
      return step;
    }
    if (!finish_waiting_targets()) {
      return FileStep::Interrupted;
    }
  }
}

/*
 * An interrupt (also one while the set-up waits for another run in the
 * same directory) ends the target quietly; the user's file was never
 * touched.  A target formatted whole waits for its finish with the batch.
 */
static TargetOutcome format_file(TargetRun* run, const Scanners& scanners) {
  switch (set_up_files(run)) {
    case FileStep::Done:
      break;
    case FileStep::Failed:
    case FileStep::SharesWorkName:  // set up again by set_up_files, never handed on
      return TargetOutcome::Failed;
    case FileStep::Interrupted:
      return TargetOutcome::Interrupted;
  }
  // The set-up read the first block where the reader's first read would
  // put it: the reader takes it from there.
  const HeadBlock& head = run->files.head;
  Input* input = &run->input;
  input->handle = run->files.input_handle;
  input->short_read_ends = true;
  input->first_block = {head.size, head.ended, head.failed, head.error};
  input->first_block_read = true;
  run->output.handle = run->files.output_handle;
  const StreamOutcome stream =
      format_stream(target_options(run->name), conversion_table, scanners, *input, run->output);
  input->first_block_read = false;
  return end_target(&run->files, stream);
}

/*
 * Standard input is no file of the batch: the targets waiting are finished
 * before it.  A progress line a terminal shows is ended with the target.
 */
static TargetOutcome start_target(TargetRun* run, const Scanners& scanners) {
  TargetOutcome outcome;
  if (names_standard_input(run->name.typed) && run->name.overlong == nullptr) {
    outcome = finish_waiting_targets() ? format_standard_input(run, scanners)
                                       : TargetOutcome::Interrupted;
  } else {
    outcome = format_file(run, scanners);
  }
  end_progress_line();
  return outcome;
}

// The targets formatted so far are finished with this one.
TargetOutcome format_target(TargetRun* run, const Scanners& scanners) {
  finish_failed = false;
  TargetOutcome outcome = start_target(run, scanners);
  if (outcome == TargetOutcome::Interrupted) {
    roll_back_batch(&waiting_targets);
  } else if (!finish_waiting_targets()) {
    outcome = TargetOutcome::Interrupted;
  } else if (finish_failed) {
    outcome = TargetOutcome::Failed;
  }
  return outcome;
}

// The run of the target in hand, made once.  At file scope, so it is set
// up with the program and needs no guard on first use.
static TargetRun target_run;

/*
 * An interrupt is looked for before each target and after the last, so one
 * that came while a target was being finished still ends the run with
 * status 1 before anything else is touched; the targets waiting for their
 * finish are rolled back.
 */
int format_every_target() {
  const int count = run_settings.target_count > 0 ? run_settings.target_count : 1;
  bool any_failed = false;
  for (int i = 0; i < count; i++) {
    if (interrupt_arrived()) {
      roll_back_batch(&waiting_targets);
      return 1;
    }
    name_target(run_settings.target_count > 0 ? run_settings.targets[i] : "", &target_run.name);
    const TargetOutcome outcome = start_target(&target_run, scanners_of_the_run);
    if (outcome == TargetOutcome::Interrupted) {
      roll_back_batch(&waiting_targets);
      return 1;
    }
    any_failed = any_failed || outcome == TargetOutcome::Failed;
  }
  if (!finish_waiting_targets()) {
    return 1;
  }
  return any_failed || finish_failed || interrupt_arrived() ? 1 : 0;
}
