// The work file and the backup: the target is read where it lies while the
// new text is written to the work file beside it; at the end the old text
// takes the backup name (or goes) and the new text the target's name.
#ifndef RUX_FILES_WORK_FILES_H
#define RUX_FILES_WORK_FILES_H

#include "base/run_settings.h"
#include "platform/durable_files.h"

// The names and handles of one target.  A value made with {} has no names,
// no handles and nothing to roll back.
struct WorkFiles {
  char base_name[kNameField];    // the typed target name up to the last '.' of its last component
  char work_name[kNameField];    // base_name and the work suffix: where the new text is written
  char backup_name[kNameField];  // where the old text goes at the finish; "" for no backup
  // The work name and '~': the old text's name for a moment where names
  // cannot be exchanged.
  char spare_work_name[kNameField];
  int input_handle = -1;         // the target, read by the line reader
  int output_handle = -1;        // the work file, written by the line writer
  int directory_handle = -1;     // the target's directory: locked, and synced at the finish
  bool rollback_armed = false;   // the work file exists and the finish has not moved it
  bool work_created = false;     // the work name is this run's file, which a roll back deletes
  FileIdentity work_identity;    // the work file as created
  FileIdentity target_identity;  // what the target's name itself named at set-up
};

// Fills the three names from run_settings (the names as typed).  False
// when a name would not fit its field.
bool form_work_names(WorkFiles* files);

// Takes the lock of the target's directory (waiting while another run holds
// it), opens the target for reading and creates the work file for the new
// text; registers the roll back with the error report.  Ends the process
// with status 1 (and a message) when the target cannot be taken.  True
// with both handles open; false, with nothing touched and nothing held,
// when an interrupt arrived while waiting for the lock.
bool open_work_files(WorkFiles* files);

// Stores the new text on the disk and closes it (a failure is reported and
// rolled back, since the text may not be stored), gives the old text the
// backup name (or lets it go) and the new text the target's name, syncs the
// directory, closes the target and releases the lock.  Reports nothing else
// but a rename that is refused, which is rolled back too.
void finish_work_files(WorkFiles* files);

// Closes whatever handle of `files` is still open, once its target has
// failed at any step: by then the user's file is as it was.  Formatting
// several targets, none may keep a handle (or a lock).
void release_work_files(WorkFiles* files);

// Undoes a target after a fatal error or an interrupt: closes the handles
// and deletes the work file, if it is still this run's; the target was
// never touched.  Does nothing before set-up or after the finish.
void roll_back_work_files(WorkFiles* files);

#endif
