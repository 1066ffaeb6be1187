// The work file and the backup: the target is moved aside under its work
// name and read from there while a new target is written under the old
// name; at the end the work file becomes the backup, or is deleted.
#ifndef RUX_FILES_WORK_FILES_H
#define RUX_FILES_WORK_FILES_H

#include "base/run_settings.h"

// The names and handles of one target.  A value made with {} has no names,
// no handles and nothing to roll back.
struct WorkFiles {
  char base_name[kNameField];    // the typed target name up to the last '.' of its last component
  char work_name[kNameField];    // base_name and the work suffix: where the old file lies
  char backup_name[kNameField];  // where the work file goes at the finish; "" for no backup
  int input_handle = -1;         // the work file, read by the line reader
  int output_handle = -1;        // the new target, written by the line writer
  bool rollback_armed = false;   // the old file lies under work_name, the finish has not moved it
  bool target_created = false;   // the new file under the target's name is this run's
};

// Fills the three names from run_settings (the names as typed).  False
// when a name would not fit its field.
bool form_work_names(WorkFiles* files);

// Moves the target aside and opens both handles; registers the roll back
// with the error report.  Ends the process with status 1 (and a message)
// when the target cannot be taken; returns only with both handles open.
void open_work_files(WorkFiles* files);

// Closes the new target (a failure is reported and rolled back, since the
// text may not be stored), turns the work file into the backup or deletes
// it, and closes the work file.  Never reports anything else.
void finish_work_files(WorkFiles* files);

// Closes whatever handle of `files` is still open, once its target has
// failed at any step: by then the user's file is back as it was, or was
// never touched.  Formatting several targets, none may keep a handle.
void release_work_files(WorkFiles* files);

// Puts the user's file back after a fatal error or an interrupt: closes the
// handles, removes the partly written target and renames the work file to
// the target's name.  Does nothing before set-up or after the finish.
void roll_back_work_files(WorkFiles* files);

#endif
