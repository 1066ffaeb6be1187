// The finish that consecutive targets in one directory share.  Each target
// is set up and formatted as alone, but its work file then waits, open,
// with the others of its batch; the batch holds their directory and its
// lock from the first set-up on.  Its finish starts writing every work file
// out, stores each one (fsync), then for each target in turn gives the old
// text its backup name, checks that the names still hold the files of the
// set-up, and renames the new text over the target; one sync of the
// directory and the release of its lock end it.  The new text is thus on
// the disk before any name changes, and every name holds a whole text at
// every moment, as for one target alone; a target whose finish fails is
// rolled back and reported alone, the others go on.
#ifndef RUX_FILES_FINISH_BATCH_H
#define RUX_FILES_FINISH_BATCH_H

#include "files/work_files.h"

// Room for the names of the targets of one batch: the target's path, and
// its name as messages show it and as it was typed.
constexpr int kBatchNameRoom = 131072;

// A target whose new text waits for the finish of its batch.  Its work
// file's identity is its directory's waiting_work at the same place.
struct WaitingTarget {
  int output_handle = -1;        // the work file, open until it is stored
  FileIdentity target_identity;  // what the target's name named at set-up
  int names = 0;                 // where its three names begin in the batch's room
  int base_length = 0;           // its base name: the start of its path
  Channel channel = Channel::Output;
  bool done = false;     // stored and renamed, or rolled back
  bool renamed = false;  // the new text holds the target's name
};

// The targets that wait for one finish, and their directory.  Large, so
// made once; a value made with {} is empty and holds no directory.
struct FinishBatch {
  TargetDirectory directory;
  char directory_name[kNameField];  // the directory part of its targets' paths
  int most = 0;                     // targets it may hold; 0 until first asked
  int count = 0;
  WaitingTarget targets[kMostInBatch];
  int names_used = 0;
  char names[kBatchNameRoom];
};

// How a batch's finish went.
struct BatchOutcome {
  bool failed = false;       // a target was reported and rolled back
  bool interrupted = false;  // an interrupt came: every target not yet renamed was rolled back
};

// True when the target of `files` (named, not yet set up) may join the
// batch: the batch holds no directory yet, or the target lies in the
// batch's directory under a base name no waiting target has, and there is
// room for it, its names and its open work file (at most kMostInBatch,
// fewer when the open-file limit is low).
bool batch_takes(FinishBatch* batch, const WorkFiles& files);

// The directory the set-up of the target of `files` is to take, or finds
// taken: the batch's.  Only after batch_takes said yes.
TargetDirectory* batch_directory(FinishBatch* batch, const WorkFiles& files);

// Takes over the target of `files`, formatted and written, whose work files
// are open: its target is closed, its work file waits for the finish.
// `files` is left with nothing to roll back.
void add_to_batch(FinishBatch* batch, WorkFiles* files);

// The shared finish of every waiting target, then the directory let go;
// the batch is empty after it.  An interrupt rolls back every target not
// yet renamed.
BatchOutcome finish_batch(FinishBatch* batch);

// Rolls back every waiting target (their work files deleted) and lets the
// directory go, as after an interrupt.
void roll_back_batch(FinishBatch* batch);

#endif
