// The work file and the backup: the target is read where it lies while the
// new text is written to the work file beside it; at the end the old text
// takes the backup name (or goes) and the new text the target's name.
#ifndef RUX_FILES_WORK_FILES_H
#define RUX_FILES_WORK_FILES_H

#include "base/run_settings.h"
#include "base/target_name.h"
#include "platform/console_output.h"
#include "platform/durable_files.h"
#include "platform/file_status.h"

// Targets whose finish one batch may share, at most.
constexpr int kMostInBatch = 256;

// The directory that holds a target, as its set-up takes it: open, and
// locked where it can be, until it is let go.  Targets that follow each
// other in one directory share it, and the work files they still have
// there are listed, so that no set-up takes one for a stale file.  A value
// made with {} is not taken.
struct TargetDirectory {
  int handle = -1;      // -1: not open (not taken, or it could not be opened)
  bool taken = false;   // a set-up has opened and locked it, or tried to
  bool locked = false;  // this run holds its lock (a dry run: could hold it)
  int waiting = 0;      // work files of this run in it that wait for their finish
  FileIdentity waiting_work[kMostInBatch];
};

// The first block of a target, read at set-up to tell whether its text is
// to be formatted, and left for whoever reads the text to take.
struct HeadBlock {
  char* bytes = nullptr;  // room for `room` bytes, given by the caller; null: the set-up's own
  int room = 0;
  int size = 0;         // the bytes read
  bool ended = false;   // the read delivered less than asked (or failed): nothing more comes
  bool failed = false;  // the read failed
  int error = 0;        // its errno
};

// The names and handles of one target.  A value made with {} has no names,
// no handles and nothing to roll back.
struct WorkFiles {
  const TargetName* name = nullptr;   // the target as named, for messages
  Channel channel = Channel::Output;  // where refusals go
  // The file the new text replaces: the name as typed or, for a symbolic
  // link, the file the link leads to.  Every name below is formed from it.
  char target_path[kNameField];
  char base_name[kNameField];    // target_path up to the last '.' of its last component
  char work_name[kNameField];    // base_name and the work suffix: where the new text is written
  char backup_name[kNameField];  // the backup name being tried, then the one taken
  int input_handle = -1;         // the target, read by the line reader
  int output_handle = -1;        // the work file, written by the line writer
  TargetDirectory* directory = nullptr;  // the target's directory, held by the caller
  bool dry_run = false;          // read and checked as a run would, but nothing made or changed
  bool rollback_armed = false;   // the work file exists and the finish has not moved it
  bool work_created = false;     // the work name is this run's file, which a roll back deletes
  FileIdentity work_identity;    // the work file as created
  FileIdentity target_identity;  // what the target's name itself named at set-up
  // What the target's name stood for when it was named, then what its
  // handle reads once it is open.
  FileStatus target_status;
  HeadBlock head;  // read from the handle's start: the handle stands after it
};

// Backup names tried for a target: the -E or default one, then the spares.
constexpr int kBackupCandidates = 6;

// Makes `target` (as the file system gets it) the target of `files` and
// forms the base and the work name from it.  False when a name would not
// fit its field.
bool form_work_names(WorkFiles* files, const char* target);

// Puts backup candidate `index` (0 to kBackupCandidates - 1) into
// `files->backup_name`.  False, with the field empty, when that candidate
// names no backup: an -E extension that holds a directory separator, or a
// name that would not fit.
bool form_backup_name(WorkFiles* files, int index);

// How a step of the work files ended.
enum class FileStep {
  Done,
  Failed,       // reported (a refusal, or a failed call); nothing of the run is left
  Interrupted,  // an interrupt arrived; nothing of the run is left, nothing reported
  // The work name is that of a work file of this run that waits in the
  // directory for its finish (a file system that takes the two names for
  // one): nothing of this target is left or reported; it is set up again
  // once those are finished.
  SharesWorkName,
};

// Makes the target `name` names the target of `files`: follows the links
// of its last component and forms the work name from the file they lead
// to.  Refuses, with the missing-target message on `channel`, a name too
// long or a loop of links; nothing is touched either way.
FileStep name_work_files(WorkFiles* files, const TargetName& name, Channel channel);

// After name_work_files: takes the lock of the target's directory into
// `directory` unless it is taken already (waiting while another run holds
// it), opens the target for reading and creates the work file for the new
// text.  Refuses, with its message, a target that cannot be taken or whose
// text is not to be formatted (binary, UTF-8), one with every backup name
// taken, and one whose stale work file may not be deleted; reports a
// failed call.  Done with both handles open; otherwise nothing of the
// target is touched and no handle of it held, while the directory stays
// as taken, for the caller to let go.  With --dry-run the same, but no
// lock is kept and no file created or deleted: Done with the target open
// and no work file (output_handle -1).
FileStep open_work_files(WorkFiles* files, TargetDirectory* directory);

// Lets a directory go: closes its handle, which releases the lock.
void release_directory(TargetDirectory* directory);

// Stores the new text on the disk and closes it; false, reported and
// rolled back, when it may not be stored.
bool store_work_file(WorkFiles* files);

// After store_work_file: closes the target, gives the old text the backup
// name (or lets it go) and the new text the target's name.  False,
// reported and rolled back (the target as it was), when a rename is
// refused, the target changed since it was read or the backup names filled
// up meanwhile.
bool move_new_text_in(WorkFiles* files);

// The finish of one target alone: stores the new text, moves it in,
// syncs the directory and lets it go.  A dry run only closes the target.
FileStep finish_work_files(WorkFiles* files);

// Why a text is not formatted.
enum class UnfitText {
  Fit,      // none of these
  Binary,   // a zero byte in the text
  Utf8,     // the text reads as UTF-8
  NotUtf8,  // with -U, the text does not read as UTF-8
};

// The verdict on the first `size` bytes of a text (at most 64 KiB, all of
// a shorter one), by the settings: a zero byte before the first 0x1A makes
// it binary, strict UTF-8 with kana or kanji a UTF-8 text (both unless -F);
// with -U, bytes that are not strict UTF-8 make a text that cannot be
// converted, whatever -F says, and UTF-8 is what it should be.
UnfitText judge_first_block(const unsigned char* bytes, size_t size);

// Rolls the target back and refuses it with the message for `why`: for a
// text found unfit only while it is read, after set-up.
void refuse_unfit_text(WorkFiles* files, UnfitText why);

// The refusal of a text found unfit, for the target `name`, on `channel`.
void report_unfit_text(const TargetName& name, Channel channel, UnfitText why);

// Reports a failed call of the target `name` in the error-report form
// (`message` as "Read-err!!\n", `error` its errno); in a run that names
// more than one file the report names it.
void report_target_failure(const TargetName& name, const char* message, int error);

// Reports the failed call (`message` as "w-err3!\n", `error` its errno) and
// rolls the target back.
void fail_work_files(WorkFiles* files, const char* message, int error);

// Undoes a target after a failure or an interrupt: closes the handles and
// deletes the work file, if it is still this run's; the target was never
// touched, and the directory stays as it was taken.  Does nothing more once
// done, or before set-up, or after the finish.
void roll_back_work_files(WorkFiles* files);

#endif
