#include "files/work_files.h"

#include <cerrno>
#include <cstring>

#include "base/run_settings.h"
#include "base/text_sniff.h"
#include "platform/console_output.h"
#include "platform/durable_files.h"
#include "platform/error_report.h"
#include "platform/file_status.h"
#include "platform/path_syntax.h"
#include "platform/raw_file.h"

// '.' and the half-width katakana o, wa, ri in UTF-8, as every name is held
// inside on both systems.
static const char kWorkSuffix[] = ".\xef\xbd\xb5\xef\xbe\x9c\xef\xbe\x98";

// The backup suffix when no -E value was given.
static const char kDefaultBackupSuffix[] = ".)B)";

// Tried in order when the backup name is taken.
static const char* const spare_backup_exts[kBackupCandidates - 1] = {"^o^", "^_^", "-_-", "!_!",
                                                                     "T_T"};

// "対象ﾌｧｲﾙがありません. " in Shift-JIS; the name and a line feed follow.
static const char kMissingTarget[] =
    "\x91\xce\x8f\xdb\xcc\xa7\xb2\xd9\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x2e\x20";

/*
 * Writes `base_name`, then `dot` and `ext`, into a name field.  False, with
 * the field left empty, when the name and its zero would not fit: a name is
 * never cut.
 */
static bool join_base_name(char* field, const char* base_name, const char* dot, const char* ext) {
  size_t base_length = std::strlen(base_name);
  size_t dot_length = std::strlen(dot);
  size_t ext_length = std::strlen(ext);
  field[0] = '\0';
  if (base_length + dot_length + ext_length >= static_cast<size_t>(kNameField)) {
    return false;
  }
  std::memcpy(field, base_name, base_length);
  std::memcpy(field + base_length, dot, dot_length);
  std::memcpy(field + base_length + dot_length, ext, ext_length);
  field[base_length + dot_length + ext_length] = '\0';
  return true;
}

/*
 * Only a '.' in the last component counts, so the work file and the backup
 * stand beside the target: a dotted directory ("DIR.X/README") neither
 * moves them out of it nor lets two files in it share a backup.  A '.' as
 * the first byte of the last component still cuts there (".profile" has an
 * empty base).  The work suffix is the longest suffix, so when the work
 * name fits, every backup name fits too.
 */
bool form_work_names(WorkFiles* files, const char* target) {
  size_t length = strnlen(target, kNameField);
  files->target_path[0] = '\0';
  files->base_name[0] = '\0';
  files->work_name[0] = '\0';
  files->backup_name[0] = '\0';
  if (length >= static_cast<size_t>(kNameField)) {
    return false;
  }
  std::memmove(files->target_path, target, length + 1);
  size_t component = last_component_start(target, length);
  size_t base_length = length;
  for (size_t i = component; i < length; i++) {
    if (target[i] == '.') {
      base_length = i;
    }
  }
  std::memcpy(files->base_name, target, base_length);
  files->base_name[base_length] = '\0';
  return join_base_name(files->work_name, files->base_name, "", kWorkSuffix);
}

/*
 * The -E extension (or the default) first, then the spares, which always
 * take their own dot.  An extension that holds a directory separator would
 * put the backup in another directory, outside the one the run locks:
 * it names no backup, and the spares follow.
 */
bool form_backup_name(WorkFiles* files, int index) {
  files->backup_name[0] = '\0';
  if (index == 0) {
    const char* ext = run_settings.backup_ext_file;
    if (strnlen(ext, kExtField) >= static_cast<size_t>(kExtField) || holds_directory_syntax(ext)) {
      return false;
    }
    return join_base_name(files->backup_name, files->base_name, "",
                          ext[0] != '\0' ? ext : kDefaultBackupSuffix);
  }
  if (index < 0 || index >= kBackupCandidates) {
    return false;
  }
  return join_base_name(files->backup_name, files->base_name, ".", spare_backup_exts[index - 1]);
}

// "UTF-8 のﾌｧｲﾙです. " in Shift-JIS; the name and a line feed follow.
static const char kUtf8Target[] = "UTF-8 \x82\xcc\xcc\xa7\xb2\xd9\x82\xc5\x82\xb7. ";

// "UTF-8 のﾌｧｲﾙではありません. " in Shift-JIS; the name and a line feed
// follow.
static const char kNotUtf8[] =
    "UTF-8 \x82\xcc\xcc\xa7\xb2\xd9\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1. ";

// "ﾃｷｽﾄﾌｧｲﾙではありません. " in Shift-JIS; the name and a line feed follow.
static const char kNotText[] =
    "\xc3\xb7\xbd\xc4\xcc\xa7\xb2\xd9\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1. ";

// "ﾊﾞｯｸｱｯﾌﾟﾌｧｲﾙ名が残っていません. " in Shift-JIS; the name and a line feed
// follow.
static const char kNoBackupName[] =
    "\xca\xde\xaf\xb8\xb1\xaf\xcc\xdf\xcc\xa7\xb2\xd9\x96\xbc\x82\xaa\x8e\x63\x82\xc1\x82\xc4\x82"
    "\xa2\x82\xdc\x82\xb9\x82\xf1. ";

// "作業ﾌｧｲﾙが残っています. " in Shift-JIS; the work name and a line feed
// follow.
static const char kWorkFileLeft[] =
    "\x8d\xec\x8b\xc6\xcc\xa7\xb2\xd9\x82\xaa\x8e\x63\x82\xc1\x82\xc4\x82\xa2\x82\xdc\x82\xb7. ";

// The first block of a target, read to tell a binary or a UTF-8 file,
// where the caller gives no room of its own.
static char head_block[kSniffBytes];

// "同じﾃﾞｨﾚｸﾄﾘの別の処理の終了を待っています. " in Shift-JIS; the name and a
// line feed follow.
static const char kWaitingForLock[] =
    "\x93\xaf\x82\xb6\xc3\xde\xa8\xda\xb8\xc4\xd8\x82\xcc\x95\xca\x82\xcc\x8f\x88\x97\x9d\x82"
    "\xcc\x8fI\x97\xb9\x82\xf0\x91\xd2\x82\xc1\x82\xc4\x82\xa2\x82\xdc\x82\xb7. ";

// How long a run on a terminal waits for another run's lock before it
// says why nothing happens.
constexpr int kLockWaitBeforeNote = 1000;

// `text`, the target's name as every message names a file, and a line
// feed.  The name is the one typed, also where a link led elsewhere.
static void write_named(Channel channel, const TargetName& name, const char* text) {
  (void)write_console_text(channel, text);
  write_target_name(channel, name);
  (void)write_console_text(channel, "\n");
}

static void write_refusal(const WorkFiles* files, const char* text) {
  write_named(files->channel, *files->name, text);
}

// The refusal of a text found unfit for `why`.
static const char* unfit_refusal(UnfitText why) {
  switch (why) {
    case UnfitText::Binary:
      return kNotText;
    case UnfitText::NotUtf8:
      return kNotUtf8;
    default:
      return kUtf8Target;
  }
}

void report_unfit_text(const TargetName& name, Channel channel, UnfitText why) {
  write_named(channel, name, unfit_refusal(why));
}

UnfitText judge_first_block(const unsigned char* bytes, size_t size) {
  if (!run_settings.format_utf8 && holds_zero_byte(bytes, size)) {
    return UnfitText::Binary;
  }
  if (run_settings.utf8_input) {
    return is_strict_utf8(bytes, size) ? UnfitText::Fit : UnfitText::NotUtf8;
  }
  return !run_settings.format_utf8 && is_utf8_text(bytes, size) ? UnfitText::Utf8 : UnfitText::Fit;
}

/*
 * A run that names one file keeps the report as it always was; among
 * several, the report says which file it befell.
 */
void report_target_failure(const TargetName& name, const char* message, int error) {
  if (run_settings.target_count > 1) {
    report_named_system_error(message, error, name);
  } else {
    report_system_error(message, error);
  }
}

// Closes `*handle` when it is open, and marks it closed.
static void close_if_open(int* handle) {
  if (*handle >= 0) {
    close_handle(*handle);
    *handle = -1;
  }
}

// Closes whatever handle of `files` is still open.
static void release_work_files(WorkFiles* files) {
  close_if_open(&files->input_handle);
  close_if_open(&files->output_handle);
}

void release_directory(TargetDirectory* directory) {
  close_if_open(&directory->handle);
  directory->taken = false;
  directory->locked = false;
  directory->waiting = 0;
}

// No such name is the missing-target message's own meaning; any other
// reason the system gave is worth its line.
static int reason_worth_telling(int error) {
  return error == ENOENT || error == ENOTDIR ? 0 : error;
}

/*
 * A target refused at set-up: nothing has been created or deleted, and
 * the target's handle is let go.
 * A `reason` (an errno; 0 for none) worth telling follows on standard
 * error.
 */
static FileStep refuse_target(WorkFiles* files, const char* text, int reason = 0) {
  release_work_files(files);
  write_refusal(files, text);
  if (reason_worth_telling(reason) != 0) {
    report_reason(reason);
  }
  return FileStep::Failed;
}

// A call of the set-up that failed, reported; nothing has been created.
static FileStep fail_set_up(WorkFiles* files, const char* message) {
  const int error = errno;
  release_work_files(files);
  report_target_failure(*files->name, message, error);
  return FileStep::Failed;
}

/*
 * Reads the first block of the target, or all of a shorter file, from its
 * open handle, once: a regular file delivers all it has to a read, so a
 * read that delivers less than asked is its end.  A block that cannot be
 * read is kept as such, for the line reader to report.
 */
static void read_head(WorkFiles* files) {
  HeadBlock* head = &files->head;
  if (head->bytes == nullptr) {
    head->bytes = head_block;
    head->room = static_cast<int>(sizeof head_block);
  }
  const long count = read_some(files->input_handle, head->bytes, head->room);
  head->failed = count < 0;
  head->error = head->failed ? errno : 0;
  head->size = head->failed ? 0 : static_cast<int>(count);
  head->ended = head->failed || count < head->room;
}

/*
 * Whether the text is to be formatted, judged by its first block.  A block
 * that could not be read is fit: the line reader meets the same failure
 * and reports it as such.
 */
static UnfitText unfit_head(const HeadBlock& head) {
  if (head.failed) {
    return UnfitText::Fit;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(head.bytes);
  const size_t size =
      static_cast<size_t>(head.size) < kSniffBytes ? static_cast<size_t>(head.size) : kSniffBytes;
  return judge_first_block(bytes, size);
}

/*
 * Deleting a stale work file must never delete the target itself: the
 * target may be named as its own work name, or reach the work file through
 * a symlink or a hard link.  A file that no other name shares can be the
 * work file only by its name.
 */
static bool is_own_work_file(const WorkFiles* files) {
  if (std::strcmp(files->work_name, files->target_path) == 0) {
    return true;
  }
  return files->target_status.more_names && names_same_file(files->target_path, files->work_name);
}

/*
 * True when some backup name is free now.  A name counts as taken when
 * anything stands under it, the target itself and a dangling link too.
 */
static bool backup_name_left(WorkFiles* files) {
  for (int i = 0; i < kBackupCandidates; i++) {
    if (form_backup_name(files, i) && !name_is_taken(files->backup_name)) {
      return true;
    }
  }
  return false;
}

// How the work file's create went.
enum class WorkCreate { Created, LeftByAnother, Waiting, Refused };

// True when the work name holds a work file of this run that waits in the
// directory for its finish.
static bool holds_waiting_work(const WorkFiles* files) {
  const TargetDirectory* directory = files->directory;
  FileIdentity found;
  if (directory->waiting == 0 || !identify_name(files->work_name, &found)) {
    return false;
  }
  for (int i = 0; i < directory->waiting; i++) {
    const FileIdentity& waiting = directory->waiting_work[i];
    if (waiting.device == found.device && waiting.inode == found.inode) {
      return true;
    }
  }
  return false;
}

/*
 * What stands under the work name when the create finds it taken: a
 * directory cannot be deleted (EISDIR is why), nor anything else that is
 * no file; a file may be, under the lock, unless it is this run's own work
 * file of a target still waiting for its finish.
 */
static WorkCreate taken_work_name(const WorkFiles* files, int* reason) {
  const NameKind kind = kind_of_name(files->work_name);
  if (kind == NameKind::Directory || kind == NameKind::Other) {
    *reason = kind == NameKind::Directory ? EISDIR : 0;
    return WorkCreate::Refused;
  }
  if (holds_waiting_work(files)) {
    return WorkCreate::Waiting;
  }
  return files->directory->locked ? WorkCreate::Created : WorkCreate::LeftByAnother;
}

/*
 * Creates the work file where nothing stands.  A file left under the work
 * name by a run that stopped is deleted first, but only under the
 * directory's lock: without it another run may be writing that very file,
 * so the target is refused instead.  A directory under the work name
 * cannot be deleted and fails the create.  A refusal leaves its reason in
 * `*reason` (the delete's, when the stale file could not be deleted) and
 * errno as the create left it.
 */
static WorkCreate create_work_file(WorkFiles* files, int* reason) {
  const mode_t owners_bits = files->target_status.permissions & 0700;
  files->output_handle = create_new_file(files->work_name, owners_bits);
  if (files->output_handle >= 0) {
    return WorkCreate::Created;
  }
  *reason = errno;
  if (errno != EEXIST) {
    return WorkCreate::Refused;
  }
  const WorkCreate taken = taken_work_name(files, reason);
  if (taken != WorkCreate::Created) {
    errno = EEXIST;
    return taken;
  }
  const bool deleted = delete_file(files->work_name);
  *reason = errno;
  files->output_handle = create_new_file(files->work_name, owners_bits);
  if (files->output_handle >= 0) {
    return WorkCreate::Created;
  }
  if (deleted) {
    *reason = errno;
  }
  return WorkCreate::Refused;
}

/*
 * A dry run creates nothing: only what a create would find standing there
 * (a directory, a file it may not delete without the lock) refuses the
 * target, as it would in a run.  What only the create itself would meet
 * (a directory the run may not write, a read-only file system) is not
 * known.
 */
static WorkCreate look_at_work_name(const WorkFiles* files, int* reason) {
  if (!name_is_taken(files->work_name)) {
    return WorkCreate::Created;
  }
  return taken_work_name(files, reason);
}

// The refusal of a stale work file that may not be deleted: its own name,
// upper-cased, is the one the message names.
static FileStep refuse_work_file_left(WorkFiles* files) {
  release_work_files(files);
  (void)write_console_text(files->channel, kWorkFileLeft);
  (void)write_console_upper_name(files->channel, files->work_name);
  (void)write_console_text(files->channel, "\n");
  return FileStep::Failed;
}

/*
 * A person at a terminal is told, once, why nothing happens while another
 * run holds the lock; a script or a log gets no word of it.
 */
static DirectoryLock wait_for_directory(WorkFiles* files) {
  const int handle = files->directory->handle;
  if (!error_is_terminal()) {
    return lock_directory(handle, kWaitForever);
  }
  DirectoryLock lock = lock_directory(handle, kLockWaitBeforeNote);
  if (lock == DirectoryLock::StillWaiting) {
    write_named(Channel::Error, *files->name, kWaitingForLock);
    lock = lock_directory(handle, kWaitForever);
  }
  return lock;
}

/*
 * What the target's name stands for once its directory is taken: another
 * run may have changed it while this one waited for the lock, and so may
 * the finish of the targets before it in this run.  A name that has become
 * a link since is taken for no regular file.  Once the directory is held,
 * the look that followed the links is fresh: no later target of the batch
 * needs this one, unless no look was taken then.
 */
static void look_again(WorkFiles* files) {
  look_at_name(files->target_path, &files->target_status);
}

/*
 * Takes the directory's lock, waiting while another run holds it; where it
 * cannot be had the run goes on without it.  False when an interrupt came
 * while waiting.  A dry run takes no lock: it only asks whether one could
 * be had, for the refusals that hang on it, and lets the directory go.
 */
static bool lock_new_directory(WorkFiles* files) {
  TargetDirectory* directory = files->directory;
  directory->handle = open_directory_of(files->target_path);
  if (directory->handle < 0) {
    directory->taken = !files->dry_run;
    return true;
  }
  if (files->dry_run) {
    directory->locked = directory_takes_lock(directory->handle);
    close_if_open(&directory->handle);
    return true;
  }
  DirectoryLock lock = wait_for_directory(files);
  if (lock == DirectoryLock::Interrupted) {
    close_if_open(&directory->handle);
    return false;
  }
  directory->locked = lock == DirectoryLock::Held;
  directory->taken = true;
  return true;
}

/*
 * A directory taken already, by an earlier target of the batch, is held as
 * it is, and the look taken while following the links is fresh.
 */
static bool take_directory(WorkFiles* files) {
  const bool held = files->directory->taken;
  if (!held && !lock_new_directory(files)) {
    return false;
  }
  if (!held || !files->target_status.known) {
    look_again(files);
  }
  return true;
}

/*
 * The refusals of a name that cannot be taken: too long for a field or
 * for the system, a loop of links, nothing there, a directory, no
 * regular file, a target named like its own work name (M3), each with
 * the reason the system gave when there is one worth telling, all from
 * the one look taken when the name was followed.  False when the target
 * may be taken.
 */
static bool refused_name(WorkFiles* files, int* reason) {
  const FileStatus& status = files->target_status;
  *reason = status.kind == NameKind::Missing ? status.error : 0;
  if (status.kind != NameKind::Regular) {
    *reason = status.kind == NameKind::Directory ? EISDIR : *reason;
    return true;
  }
  return is_own_work_file(files);
}

/*
 * Refusals come first and change nothing: a target that cannot be found
 * or is no regular file gets the missing-target message, one that cannot
 * be read "fd_i err!", a binary or UTF-8 text and one with every backup
 * name taken their own messages, and only then is a stale work file
 * deleted (unlink never deletes a directory).  A symbolic link is
 * formatted through: the names are formed from the file it leads to, which
 * gets the new text while the link stays.  The work file is created where
 * nothing stands, never through a symlink; a create that fails for want
 * of resources is a failure of the system, any other (a directory that
 * refuses, a read-only file system) is a target that cannot be taken.  The
 * target itself is never touched before the finish, so from here on a
 * roll back needs only to delete the work file.  The work file is created
 * with the old file's owner bits alone, so it stays this user's own while
 * it is another owner's or group's than the old file (root's run, a
 * directory that gives its own group): its text is never open, not for a
 * moment, to anyone the old file is closed to.  Then it is given the old
 * file's owner and group, and its other bits, where they differ: none for
 * a private file of this user's own, one change of bits for most.  Every name a run
 * touches lies in the target's directory, so holding its lock from here to
 * the finish keeps runs in one directory from meeting at a shared work
 * name.  A dry run takes the same road up to the work file, which it only
 * looks for.  The naming comes first and apart, so that the caller knows
 * the target's directory before it is taken.
 */
FileStep name_work_files(WorkFiles* files, const TargetName& name, Channel channel) {
  files->name = &name;
  files->channel = channel;
  files->dry_run = run_settings.dry_run;
  char resolved[kNameField];
  if (name.overlong != nullptr) {
    return refuse_target(files, kMissingTarget, ENAMETOOLONG);
  }
  switch (follow_last_links(name.typed, resolved, sizeof resolved, &files->target_status)) {
    case LinkChain::Resolved:
      break;
    case LinkChain::Loop:
      return refuse_target(files, kMissingTarget, ELOOP);
    case LinkChain::TooLong:
      return refuse_target(files, kMissingTarget, ENAMETOOLONG);
  }
  if (!form_work_names(files, resolved)) {
    return refuse_target(files, kMissingTarget, ENAMETOOLONG);
  }
  return FileStep::Done;
}

FileStep open_work_files(WorkFiles* files, TargetDirectory* directory) {
  files->directory = directory;
  const char* target = files->target_path;
  if (!take_directory(files)) {
    return FileStep::Interrupted;
  }
  int reason = 0;
  if (refused_name(files, &reason)) {
    return refuse_target(files, kMissingTarget, reason);
  }
  files->input_handle = open_for_reading(target);
  if (files->input_handle < 0) {
    return fail_set_up(files, "fd_i err!\n");
  }
  if (!status_of_target(target, files->input_handle, &files->target_status)) {
    return fail_set_up(files, "fd_i err!\n");
  }
  if (files->target_status.kind != NameKind::Regular) {
    return refuse_target(files, kMissingTarget);
  }
  files->target_identity = files->target_status.identity;
  // Formatting a binary or a UTF-8 file as Shift-JIS would cut it up, and
  // the backup may be asked away: such a file is refused before anything
  // is deleted or created.
  read_head(files);
  const UnfitText unfit = unfit_head(files->head);
  if (unfit != UnfitText::Fit) {
    return refuse_target(files, unfit_refusal(unfit));
  }
  if (run_settings.keep_backup && !backup_name_left(files)) {
    return refuse_target(files, kNoBackupName);
  }
  switch (files->dry_run ? look_at_work_name(files, &reason) : create_work_file(files, &reason)) {
    case WorkCreate::Created:
      break;
    case WorkCreate::LeftByAnother:
      return refuse_work_file_left(files);
    case WorkCreate::Waiting:
      release_work_files(files);
      return FileStep::SharesWorkName;
    case WorkCreate::Refused:
      if (!files->dry_run && failed_for_want_of_resources()) {
        return fail_set_up(files, "fd_o err!\n");
      }
      return refuse_target(files, kMissingTarget, reason);
  }
  if (files->dry_run) {
    return FileStep::Done;
  }
  files->work_created = true;
  files->rollback_armed = true;
  FileStatus work_status;
  if (!status_of_handle(files->output_handle, &work_status)) {
    fail_work_files(files, "fd_o err!\n", errno);
    return FileStep::Failed;
  }
  files->work_identity = work_status.identity;
  if (!give_mode_and_owner(files->output_handle, work_status, files->input_handle,
                           files->target_status)) {
    fail_work_files(files, "fd_o err!\n", errno);
    return FileStep::Failed;
  }
  return FileStep::Done;
}

void fail_work_files(WorkFiles* files, const char* message, int error) {
  report_target_failure(*files->name, message, error);
  roll_back_work_files(files);
}

void refuse_unfit_text(WorkFiles* files, UnfitText why) {
  roll_back_work_files(files);
  report_unfit_text(*files->name, files->channel, why);
}

/*
 * The last checks before the names change: the work name must still be
 * the file this run wrote (a run that does not take the directory's lock
 * may have deleted or replaced it; the work name is then no longer this
 * run's and stays as it is), and the target's name must still be the file
 * that was read (an editor may have saved a new version meanwhile, which
 * must not be overwritten).  Either way the target is untouched.  False,
 * with errno EBUSY, when one has changed.
 */
static bool names_unchanged(WorkFiles* files) {
  if (!name_holds_file(files->work_name, files->work_identity)) {
    files->work_created = false;
    errno = EBUSY;
    return false;
  }
  if (!name_holds_file(files->target_path, files->target_identity)) {
    errno = EBUSY;
    return false;
  }
  return true;
}

/*
 * The new text takes the target's name in one step; false, with the
 * target as it was, when that cannot be.
 */
static bool move_new_text_over_target(WorkFiles* files) {
  if (!names_unchanged(files) || !rename_over(files->work_name, files->target_path)) {
    return false;
  }
  files->work_created = false;
  return true;
}

// The outcome of one backup name.
enum class BackupTry { Taken, NameInUse, Failed };

/*
 * A backup name just linked, when the check after it found a name changed:
 * the backup name is taken back, unless it holds the old text and the
 * target's name no longer does (an editor saved over it), so that it is
 * the old text's only name.  It may also hold the editor's file, linked
 * after the save: that keeps its own name.  errno is kept for the report.
 */
static void take_back_link(const WorkFiles* files) {
  const int error = errno;
  if (!name_holds_file(files->backup_name, files->target_identity) ||
      name_holds_file(files->target_path, files->target_identity)) {
    delete_file(files->backup_name);
  }
  errno = error;
}

/*
 * Gives the old text the backup name in files->backup_name and the new
 * text the target's name.  A link keeps the old text under the target's
 * name too until the rename replaces it, so the target never lacks a
 * whole text; the names are checked between the two, right before the
 * rename.  A name that anything already stands under is in use, whatever
 * it is: even a link to the target's own file, left by a run that stopped
 * right after making it, is left alone (the old text then keeps two
 * names).  Where there are no links the target is renamed (never
 * replacing) to the backup name first, after the check.  `*no_links` is
 * set once the file system is found to keep no second names.  A failure
 * keeps errno for the report.
 */
static BackupTry take_backup_name(WorkFiles* files, bool* no_links) {
  const char* target = files->target_path;
  const char* name = files->backup_name;
  if (!*no_links) {
    LinkResult linked = link_no_replace(target, name);
    if (linked == LinkResult::NameTaken) {
      return BackupTry::NameInUse;
    }
    if (linked == LinkResult::Failed) {
      return BackupTry::Failed;
    }
    *no_links = linked == LinkResult::NoLinks;
  }
  if (!*no_links) {
    if (!names_unchanged(files)) {
      take_back_link(files);
      return BackupTry::Failed;
    }
    if (!rename_over(files->work_name, target)) {
      return BackupTry::Failed;
    }
    files->work_created = false;
    return BackupTry::Taken;
  }
  if (!names_unchanged(files)) {
    return BackupTry::Failed;
  }
  if (!rename_no_replace(target, name)) {
    return errno == EEXIST ? BackupTry::NameInUse : BackupTry::Failed;
  }
  if (!rename_over(files->work_name, target)) {
    int error = errno;
    rename_no_replace(name, target);
    errno = error;
    return BackupTry::Failed;
  }
  files->work_created = false;
  return BackupTry::Taken;
}

/*
 * The backup name, then the spare names in order.  The set-up made sure
 * one was free; should another program have taken them all since, the
 * target is rolled back and refused as at the set-up: the old text never
 * stays anywhere but under a name of its own.
 */
static FileStep keep_old_text_as_backup(WorkFiles* files) {
  bool no_links = false;
  for (int i = 0; i < kBackupCandidates; i++) {
    if (!form_backup_name(files, i)) {
      continue;
    }
    switch (take_backup_name(files, &no_links)) {
      case BackupTry::Taken:
        return FileStep::Done;
      case BackupTry::NameInUse:
        break;
      case BackupTry::Failed:
        fail_work_files(files, "w-err3!\n", errno);
        return FileStep::Failed;
    }
  }
  roll_back_work_files(files);
  write_refusal(files, kNoBackupName);
  return FileStep::Failed;
}

/*
 * The new text is stored on the disk (fsync) and its handle closed before
 * any name changes: a failure of either may mean the text is not stored,
 * and the roll back then deletes it, the target untouched.
 */
bool store_work_file(WorkFiles* files) {
  if (!fsync_handle(files->output_handle)) {
    fail_work_files(files, "w-err3!\n", errno);
    return false;
  }
  int handle = files->output_handle;
  files->output_handle = -1;
  if (!close_handle(handle)) {
    fail_work_files(files, "w-err3!\n", errno);
    return false;
  }
  return true;
}

/*
 * The names change in steps that each leave the target a whole text.
 */
bool move_new_text_in(WorkFiles* files) {
  // The old text has been read to its end.  Its handle goes before any name
  // changes, since Windows will not replace a file that is still open.
  close_if_open(&files->input_handle);
  if (run_settings.keep_backup) {
    if (keep_old_text_as_backup(files) != FileStep::Done) {
      return false;
    }
  } else if (!move_new_text_over_target(files)) {
    fail_work_files(files, "w-err3!\n", errno);
    return false;
  }
  files->rollback_armed = false;
  return true;
}

/*
 * The directory is synced last, so the renames outlive a power loss too;
 * a sync that fails leaves the new text in place but is a failure.
 * Closing the directory's handle releases its lock.
 */
FileStep finish_work_files(WorkFiles* files) {
  if (files->dry_run) {
    release_work_files(files);
    return FileStep::Done;
  }
  if (!files->rollback_armed) {
    return FileStep::Done;
  }
  start_write_back(files->output_handle);
  bool done = store_work_file(files) && move_new_text_in(files);
  if (done && files->directory->handle >= 0 && !sync_directory(files->directory->handle)) {
    report_target_failure(*files->name, "w-err3!\n", errno);
    done = false;
  }
  release_directory(files->directory);
  return done ? FileStep::Done : FileStep::Failed;
}

/*
 * The target was never touched, so closing the handles and deleting the
 * work file is all there is; a work name that no longer names this run's
 * file is left alone.
 */
void roll_back_work_files(WorkFiles* files) {
  if (files->rollback_armed) {
    files->rollback_armed = false;
    close_if_open(&files->input_handle);
    close_if_open(&files->output_handle);
    if (files->work_created && name_holds_file(files->work_name, files->work_identity)) {
      delete_file(files->work_name);
    }
    files->work_created = false;
  }
  release_work_files(files);
}
