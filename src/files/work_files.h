// The work file and the backup: the target is read where it lies while the
// new text is written to the work file beside it; at the end the old text
// takes the backup name (or goes) and the new text the target's name.
#ifndef RUX_FILES_WORK_FILES_H
#define RUX_FILES_WORK_FILES_H

// Handle on the target, read by the line reader; -1 before set-up.
extern int input_handle;

// Handle on the work file, written by the driver; -1 before set-up.
extern int output_handle;

// Forgets every name and handle of an earlier run.
void reset_work_files();

// Fills base name, work path and backup path from run_settings (the names
// as typed).  False when a name would not fit its field.
bool form_work_names();

// The names that form_work_names left, for messages and tests.
const char* work_base_name();
const char* work_path();
const char* backup_path();

// Takes the lock of the target's directory (waiting for another run that
// holds it), opens the target for reading and creates the work file for the
// new text; registers the roll back with the error report.  Ends the
// process with status 1 (and a message) when the target cannot be taken.
// True with both handles open; false, with nothing touched and nothing
// held, when an interrupt arrived while waiting for the lock.
bool open_work_files();

// Stores the new text on the disk and closes it (a failure is reported and
// rolled back, since the text may not be stored), gives the old text the
// backup name (or lets it go) and the new text the target's name, syncs
// the directory, closes the target and releases the lock.  Reports nothing
// else but a rename that is refused, which is rolled back too.
void finish_work_files();

// Undoes a run after a fatal error or an interrupt: closes the handles and
// deletes the work file, if it is still this run's; the target was never
// touched.  Does nothing before set-up or after the finish.
void roll_back_work_files();

#endif
