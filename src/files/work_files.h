// The work file and the backup: the target is moved aside under its work
// name and read from there while a new target is written under the old
// name; at the end the work file becomes the backup, or is deleted.
#ifndef RUX_FILES_WORK_FILES_H
#define RUX_FILES_WORK_FILES_H

// Handle on the work file, read by the line reader; -1 before set-up.
extern int input_handle;

// Handle on the new target, written by the driver; -1 before set-up.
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

// Moves the target aside and opens both handles; registers the roll back
// with the error report.  Ends the process with status 1 (and a message)
// when the target cannot be taken; returns only with both handles open.
void open_work_files();

// Closes the new target (a failure is reported and rolled back, since the
// text may not be stored), turns the work file into the backup or deletes
// it, and closes the work file.  Never reports anything else.
void finish_work_files();

// Puts the user's file back after a fatal error: closes the handles,
// removes the partly written target and renames the work file to the
// target's name.  Does nothing before set-up or after the finish.
void roll_back_work_files();

#endif
