#include "files/finish_batch.h"

#include <cerrno>
#include <cstring>

#include "platform/durable_files.h"
#include "platform/interrupts.h"
#include "platform/path_syntax.h"
#include "platform/raw_file.h"

// Handles kept free of the batch's work files, for the standard handles,
// the directory and the target in hand; the batch takes half of the rest.
constexpr int kHandlesKept = 16;

// The target being finished, as its own set-up had it, and its name for
// the messages.  Large, so at file scope.
static WorkFiles finishing;
static TargetName finishing_name;

// Where the directory part of `path` ends: the start of its last component.
static int directory_length(const char* path) {
  return static_cast<int>(last_component_start(path, std::strlen(path)));
}

// The room the three names of `files` take, each with its zero.
static int room_for_names(const WorkFiles& files) {
  return static_cast<int>(std::strlen(files.target_path) + std::strlen(files.name->shown) +
                          std::strlen(files.name->typed) + 3);
}

static int most_in_batch() {
  const int room = (most_open_handles() - kHandlesKept) / 2;
  return room < 1 ? 1 : room > kMostInBatch ? kMostInBatch : room;
}

/*
 * A target whose base name a waiting one has would share its work and
 * backup names, and the same file named twice must be read again after
 * its first finish: either waits for the next batch.  A directory part
 * written otherwise ("./" before it) may be the same directory, but the
 * next batch takes the lock anew, so it is never taken twice.
 */
bool batch_takes(FinishBatch* batch, const WorkFiles& files) {
  if (!batch->directory.taken) {
    return true;
  }
  if (batch->most == 0) {
    batch->most = most_in_batch();
  }
  const int length = directory_length(files.target_path);
  if (batch->count >= batch->most || batch->names_used + room_for_names(files) > kBatchNameRoom ||
      length != static_cast<int>(std::strlen(batch->directory_name)) ||
      std::memcmp(files.target_path, batch->directory_name, static_cast<size_t>(length)) != 0) {
    return false;
  }
  const int base_length = static_cast<int>(std::strlen(files.base_name));
  for (int i = 0; i < batch->count; i++) {
    const WaitingTarget& waiting = batch->targets[i];
    if (waiting.base_length == base_length &&
        std::memcmp(batch->names + waiting.names, files.base_name,
                    static_cast<size_t>(base_length)) == 0) {
      return false;
    }
  }
  return true;
}

TargetDirectory* batch_directory(FinishBatch* batch, const WorkFiles& files) {
  if (!batch->directory.taken) {
    const int length = directory_length(files.target_path);
    std::memcpy(batch->directory_name, files.target_path, static_cast<size_t>(length));
    batch->directory_name[length] = '\0';
  }
  return &batch->directory;
}

// Puts `text` and its zero into the batch's room for names.
static void keep_name(FinishBatch* batch, const char* text) {
  const size_t length = std::strlen(text) + 1;
  std::memcpy(batch->names + batch->names_used, text, length);
  batch->names_used += static_cast<int>(length);
}

void add_to_batch(FinishBatch* batch, WorkFiles* files) {
  if (files->input_handle >= 0) {
    close_handle(files->input_handle);
    files->input_handle = -1;
  }
  WaitingTarget& waiting = batch->targets[batch->count];
  waiting.output_handle = files->output_handle;
  waiting.target_identity = files->target_identity;
  waiting.names = batch->names_used;
  waiting.base_length = static_cast<int>(std::strlen(files->base_name));
  waiting.channel = files->channel;
  waiting.done = false;
  waiting.renamed = false;
  keep_name(batch, files->target_path);
  keep_name(batch, files->name->shown);
  keep_name(batch, files->name->typed);
  batch->directory.waiting_work[batch->count] = files->work_identity;
  batch->count++;
  batch->directory.waiting = batch->count;
  files->output_handle = -1;
  files->rollback_armed = false;
  files->work_created = false;
}

// The waiting target `i` as its set-up left it, for its finish or its
// roll back.
static WorkFiles* take_up(FinishBatch* batch, int i) {
  const WaitingTarget& waiting = batch->targets[i];
  const char* path = batch->names + waiting.names;
  const char* shown = path + std::strlen(path) + 1;
  const char* typed = shown + std::strlen(shown) + 1;
  std::memcpy(finishing_name.shown, shown, std::strlen(shown) + 1);
  std::memcpy(finishing_name.typed, typed, std::strlen(typed) + 1);
  finishing_name.overlong = nullptr;
  form_work_names(&finishing, path);
  finishing.name = &finishing_name;
  finishing.channel = waiting.channel;
  finishing.input_handle = -1;
  finishing.output_handle = waiting.output_handle;
  finishing.directory = &batch->directory;
  finishing.dry_run = false;
  finishing.rollback_armed = true;
  finishing.work_created = true;
  finishing.work_identity = batch->directory.waiting_work[i];
  finishing.target_identity = waiting.target_identity;
  return &finishing;
}

// Empties the batch and lets its directory go, which releases the lock.
static void empty_batch(FinishBatch* batch) {
  release_directory(&batch->directory);
  batch->directory_name[0] = '\0';
  batch->count = 0;
  batch->names_used = 0;
}

void roll_back_batch(FinishBatch* batch) {
  for (int i = 0; i < batch->count; i++) {
    if (!batch->targets[i].done) {
      roll_back_work_files(take_up(batch, i));
      batch->targets[i].done = true;
    }
  }
  empty_batch(batch);
}

/*
 * A directory whose entries could not be stored may lose the renames made
 * in it to a power cut: each renamed target is named, as a failed write
 * of the finish.
 */
static void report_unsynced(FinishBatch* batch, int error) {
  for (int i = 0; i < batch->count; i++) {
    if (batch->targets[i].renamed) {
      report_target_failure(*take_up(batch, i)->name, "w-err3!\n", error);
    }
  }
}

/*
 * Every write is under way before the first fsync waits, so the fsyncs
 * wait mostly on writes already made, and a file system that commits its
 * journal for the first commits the rest with it.  A target whose text
 * cannot be stored is rolled back then, before any name of the batch
 * changes.  An interrupt is looked for before each fsync and each rename.
 */
BatchOutcome finish_batch(FinishBatch* batch) {
  BatchOutcome outcome;
  for (int i = 0; i < batch->count; i++) {
    start_write_back(batch->targets[i].output_handle);
  }
  for (int i = 0; i < batch->count && !outcome.interrupted; i++) {
    outcome.interrupted = interrupt_arrived();
    if (outcome.interrupted) {
      break;
    }
    if (!store_work_file(take_up(batch, i))) {
      outcome.failed = true;
      batch->targets[i].done = true;
    }
    batch->targets[i].output_handle = -1;
  }
  bool renamed = false;
  for (int i = 0; i < batch->count; i++) {
    WaitingTarget& waiting = batch->targets[i];
    outcome.interrupted = outcome.interrupted || interrupt_arrived();
    if (waiting.done || outcome.interrupted) {
      continue;
    }
    waiting.renamed = move_new_text_in(take_up(batch, i));
    renamed = renamed || waiting.renamed;
    outcome.failed = outcome.failed || !waiting.renamed;
    waiting.done = true;
  }
  if (renamed && batch->directory.handle >= 0 && !sync_directory(batch->directory.handle)) {
    report_unsynced(batch, errno);
    outcome.failed = true;
  }
  if (outcome.interrupted) {
    roll_back_batch(batch);
  }
  empty_batch(batch);
  return outcome;
}
