#include "files/work_files.h"

#include <cerrno>
#include <cstring>

#include "base/run_settings.h"
#include "base/utf8_sniff.h"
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

// Tried in order when the backup name is taken; the empty entry ends the list.
static const char* const spare_backup_exts[] = {"^o^", "^_^", "-_-", "!_!", "T_T", ""};

// "対象ﾌｧｲﾙがありません. " in Shift-JIS, 22 bytes; the name and a line feed follow.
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
 * name fits, every spare backup name fits too.
 */
bool form_work_names(WorkFiles* files) {
  const char* target = run_settings.target_file;
  size_t length = strnlen(target, kNameField);
  char* base_name = files->base_name;
  base_name[0] = '\0';
  files->work_name[0] = '\0';
  files->backup_name[0] = '\0';
  if (length >= static_cast<size_t>(kNameField)) {
    return false;
  }
  size_t component = last_component_start(target, length);
  size_t base_length = length;
  for (size_t i = component; i < length; i++) {
    if (target[i] == '.') {
      base_length = i;
    }
  }
  std::memcpy(base_name, target, base_length);
  base_name[base_length] = '\0';
  if (!join_base_name(files->work_name, base_name, "", kWorkSuffix)) {
    return false;
  }
  if (run_settings.keep_backup) {
    const char* ext = run_settings.backup_ext_file;
    if (strnlen(ext, kExtField) >= static_cast<size_t>(kExtField)) {
      return false;
    }
    if (!join_base_name(files->backup_name, base_name, "",
                        ext[0] != '\0' ? ext : kDefaultBackupSuffix)) {
      return false;
    }
  }
  return true;
}

// "UTF-8 のﾌｧｲﾙです. " in Shift-JIS; the name and a line feed follow.
static const char kUtf8Target[] = "UTF-8 \x82\xcc\xcc\xa7\xb2\xd9\x82\xc5\x82\xb7. ";

// The first block of a target, read to tell a UTF-8 file.
static unsigned char head_block[kUtf8SniffBytes];

/*
 * A target's message names it as every message names a file: an argument
 * too long for its field has only its typed form, which is upper-cased
 * for the message as the command line would have done.
 */
static void write_refusal(const char* text, size_t length) {
  (void)write_console(Channel::Output, text, length);
  if (run_settings.overlong_target != nullptr) {
    (void)write_console_upper_name(Channel::Output, run_settings.overlong_target);
  } else {
    (void)write_console_name(Channel::Output, run_settings.target_name, run_settings.target_file);
  }
  (void)write_console_text(Channel::Output, "\n");
}

/*
 * Every target that cannot be taken gets the same message and fails; the
 * caller has changed nothing.
 */
[[noreturn]] static void refuse_target() {
  write_refusal(kMissingTarget, sizeof kMissingTarget - 1);
  end_failed_target();
}

/*
 * Reads the first block of the target, or all of a shorter file, from its
 * open handle.  A block that cannot be read is not taken for UTF-8: the
 * line reader meets the same failure and reports it as such.
 */
static bool looks_like_utf8(int handle) {
  long filled = read_from_start(handle, reinterpret_cast<char*>(head_block),
                                static_cast<long>(kUtf8SniffBytes));
  return filled >= 0 && is_utf8_text(head_block, static_cast<size_t>(filled));
}

// Closes `*handle` when it is open, and marks it closed.
static void close_if_open(int* handle) {
  if (*handle >= 0) {
    close_handle(*handle);
    *handle = -1;
  }
}

/*
 * Deleting a stale work file must never delete the target itself: the
 * target may be named as its own work name, or reach the work file through
 * a symlink or a hard link.
 */
static bool is_own_work_file(const char* work_name) {
  if (std::strcmp(work_name, run_settings.target_file) == 0) {
    return true;
  }
  return names_same_file(run_settings.target_file, work_name);
}

// The fatal error's clean-up: `files` is the WorkFiles being rolled back.
static void roll_back_registered(void* files) {
  roll_back_work_files(static_cast<WorkFiles*>(files));
}

/*
 * Refusals come first and change nothing: a target that cannot be found or
 * is no regular file gets the missing-target message, one that cannot be
 * read "fd_i err!", and only then is a stale work file deleted (unlink
 * never deletes a directory).  The work file is created where nothing
 * stands, never through a symlink; a create that fails for want of
 * resources is a failure of the system, any other (something still under
 * the work name, a directory that refuses, a read-only file system) is a
 * target that cannot be taken.  The target itself is never touched before
 * the finish, so from here on a roll back needs only to delete the work
 * file.  The work file is created private and then given the old file's
 * mode and owner.  Every name a run touches lies in the target's
 * directory, so holding its lock from here to the finish keeps runs in one
 * directory from meeting at a shared work name.
 */
bool open_work_files(WorkFiles* files) {
  const char* target = run_settings.target_file;
  const char* work_name = files->work_name;
  if (run_settings.overlong_target != nullptr || !form_work_names(files)) {
    refuse_target();
  }
  files->directory_handle = open_directory_of(target);
  if (files->directory_handle >= 0 &&
      lock_directory(files->directory_handle) == DirectoryLock::Interrupted) {
    close_if_open(&files->directory_handle);
    return false;
  }
  if (kind_of_name(target) != NameKind::Regular || is_own_work_file(work_name) ||
      !identify_name(target, &files->target_identity)) {
    refuse_target();
  }
  files->input_handle = open_for_reading(target);
  if (files->input_handle < 0) {
    report_system_error("fd_i err!\n");
  }
  NameKind input_kind = kind_of_handle(files->input_handle);
  if (input_kind == NameKind::Missing) {
    report_system_error("fd_i err!\n");
  }
  if (input_kind != NameKind::Regular) {
    refuse_target();
  }
  // Formatting a UTF-8 file as Shift-JIS would cut its characters, and the
  // backup may be asked away: such a file is refused before anything is
  // deleted or created.
  if (!run_settings.format_utf8 && looks_like_utf8(files->input_handle)) {
    write_refusal(kUtf8Target, sizeof kUtf8Target - 1);
    end_failed_target();
  }
  delete_file(work_name);
  files->output_handle = create_new_file(work_name, 0600);
  if (files->output_handle < 0) {
    if (failed_for_want_of_resources()) {
      report_system_error("fd_o err!\n");
    }
    refuse_target();
  }
  files->work_created = true;
  files->rollback_armed = true;
  set_fatal_cleanup(roll_back_registered, files);
  if (!identify_handle(files->output_handle, &files->work_identity) ||
      !copy_mode_and_owner(files->input_handle, files->output_handle)) {
    report_system_error("fd_o err!\n");
  }
  return true;
}

/*
 * The last check before the names change, and again before the new text
 * takes the target's name: the work name must still be the file this run
 * wrote.  If not (a run that does not take the directory's lock deleted or
 * replaced it), the work name is no longer this run's and stays as it is;
 * the target is untouched.
 */
static void check_work_name_is_own(WorkFiles* files) {
  if (!name_holds_file(files->work_name, files->work_identity)) {
    files->work_created = false;
    errno = EBUSY;
    report_system_error("w-err3!\n");
  }
}

/*
 * The new text takes the target's name in one step; a failure leaves the
 * target as it was and is reported with the roll back.
 */
static void move_new_text_over_target(WorkFiles* files) {
  check_work_name_is_own(files);
  if (!rename_over(files->work_name, run_settings.target_file)) {
    report_system_error("w-err3!\n");
  }
  files->work_created = false;
}

/*
 * Where names cannot be exchanged, the old text first takes a second name
 * of its own (a link, else a rename, leaving the target's name empty for a
 * moment), so that it is never without one; the new text then takes the
 * target's name and the old text the work name.
 */
static void swap_without_exchange(WorkFiles* files) {
  const char* target = run_settings.target_file;
  char* spare = files->spare_work_name;
  size_t length = std::strlen(files->work_name);
  if (length + 2 > static_cast<size_t>(kNameField)) {
    errno = ENAMETOOLONG;
    report_system_error("w-err3!\n");
  }
  std::memcpy(spare, files->work_name, length);
  spare[length] = '~';
  spare[length + 1] = '\0';
  LinkResult linked = link_no_replace(target, spare);
  if (linked == LinkResult::NameTaken && name_holds_file(spare, files->target_identity)) {
    linked = LinkResult::Linked;  // made by a run that stopped right after it
  } else if (linked == LinkResult::NameTaken) {
    // Left by a run that stopped before its last rename, like a stale work
    // file: the old text it holds was that run's, now given up.
    delete_file(spare);
    linked = link_no_replace(target, spare);
  }
  if (linked != LinkResult::Linked &&
      (linked != LinkResult::NoLinks || !rename_no_replace(target, spare))) {
    report_system_error("w-err3!\n");
  }
  move_new_text_over_target(files);
  rename_over(spare, files->work_name);
}

/*
 * Every backup name is taken: the old text stays under the work name, as
 * it always has then, by exchanging the two names in one step.
 */
static void leave_old_text_under_work_name(WorkFiles* files) {
  check_work_name_is_own(files);
  ExchangeResult exchanged = exchange_names(files->work_name, run_settings.target_file);
  if (exchanged == ExchangeResult::Exchanged) {
    files->work_created = false;
    return;
  }
  if (exchanged == ExchangeResult::Failed) {
    report_system_error("w-err3!\n");
  }
  swap_without_exchange(files);
}

/*
 * Gives the old text the backup name `name` and the new text the target's
 * name.  A link keeps the old text under the target's name too until the
 * rename replaces it, so the target never lacks a whole text.  A name
 * that already holds the target's very file is a link made by a run that
 * stopped right after it, and serves as the backup.  Where there are no
 * links the target is renamed (never replacing) to the backup name first.
 * True when done; false when `name` is taken, `*no_links` set once the
 * file system is found to keep no second names.
 */
static bool take_backup_name(WorkFiles* files, const char* name, bool* no_links) {
  const char* target = run_settings.target_file;
  if (!*no_links) {
    LinkResult linked = link_no_replace(target, name);
    if (linked == LinkResult::NameTaken && !name_holds_file(name, files->target_identity)) {
      return false;
    }
    if (linked == LinkResult::Failed) {
      report_system_error("w-err3!\n");
    }
    *no_links = linked == LinkResult::NoLinks;
  }
  if (!*no_links) {
    move_new_text_over_target(files);
    return true;
  }
  check_work_name_is_own(files);
  if (!rename_no_replace(target, name)) {
    if (errno == EEXIST) {
      return false;
    }
    report_system_error("w-err3!\n");
  }
  if (!rename_over(files->work_name, target)) {
    int error = errno;
    rename_no_replace(name, target);
    errno = error;
    report_system_error("w-err3!\n");
  }
  files->work_created = false;
  return true;
}

/*
 * The backup name, then the spare names in order; with all taken the old
 * text stays under the work name and backup_name holds the last name
 * tried.
 */
static void keep_old_text_as_backup(WorkFiles* files) {
  bool no_links = false;
  if (take_backup_name(files, files->backup_name, &no_links)) {
    return;
  }
  for (int i = 0; spare_backup_exts[i][0] != '\0'; i++) {
    if (!join_base_name(files->backup_name, files->base_name, ".", spare_backup_exts[i])) {
      break;
    }
    if (take_backup_name(files, files->backup_name, &no_links)) {
      return;
    }
  }
  leave_old_text_under_work_name(files);
}

/*
 * The new text is stored on the disk (fsync) and its handle closed before
 * any name changes: a failure of either may mean the text is not stored,
 * and the roll back then deletes it, the target untouched.  The names
 * change in steps that each leave the target a whole text, and the
 * directory is synced last, so the renames outlive a power loss too.
 * Closing the directory's handle releases its lock.
 */
void finish_work_files(WorkFiles* files) {
  if (!files->rollback_armed) {
    return;
  }
  if (!fsync_handle(files->output_handle)) {
    report_system_error("w-err3!\n");
  }
  int handle = files->output_handle;
  files->output_handle = -1;
  if (!close_handle(handle)) {
    report_system_error("w-err3!\n");
  }
  // The old text has been read to its end.  Its handle goes before any name
  // changes, since Windows will not replace a file that is still open.
  close_if_open(&files->input_handle);
  check_work_name_is_own(files);
  if (run_settings.keep_backup) {
    keep_old_text_as_backup(files);
  } else {
    move_new_text_over_target(files);
  }
  files->rollback_armed = false;
  set_fatal_cleanup(nullptr, nullptr);
  if (files->directory_handle >= 0) {
    sync_directory(files->directory_handle);
  }
  close_if_open(&files->directory_handle);
}

/*
 * Runs at most once.  The target was never touched, so closing the handles
 * and deleting the work file is all there is; a work name that no longer
 * names this run's file is left alone.
 */
void roll_back_work_files(WorkFiles* files) {
  if (!files->rollback_armed) {
    return;
  }
  files->rollback_armed = false;
  set_fatal_cleanup(nullptr, nullptr);
  close_if_open(&files->input_handle);
  close_if_open(&files->output_handle);
  if (files->work_created && name_holds_file(files->work_name, files->work_identity)) {
    delete_file(files->work_name);
  }
  files->work_created = false;
  close_if_open(&files->directory_handle);
}

void release_work_files(WorkFiles* files) {
  close_if_open(&files->input_handle);
  close_if_open(&files->output_handle);
  close_if_open(&files->directory_handle);
}
