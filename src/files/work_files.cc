#include "files/work_files.h"

#include <sys/stat.h>

#include <cstring>

#include "base/run_settings.h"
#include "base/utf8_sniff.h"
#include "platform/console_output.h"
#include "platform/error_report.h"
#include "platform/raw_file.h"

// '.' and the half-width katakana o, wa, ri in UTF-8, as Linux names are.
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
 * Only a '.' after the last '/' counts, so the work file and the backup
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
  size_t component = 0;
  for (size_t i = 0; i < length; i++) {
    if (target[i] == '/') {
      component = i + 1;
    }
  }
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
 * caller has changed nothing yet, or only deleted a stale work file.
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

// Closes the target's handle when the target is refused after all.
static void close_input(WorkFiles* files) {
  if (files->input_handle >= 0) {
    close_handle(files->input_handle);
    files->input_handle = -1;
  }
}

/*
 * Deleting a stale work file must never delete the target itself: the
 * target may be named as its own work name, or reach the work file through
 * a symlink or a hard link.
 */
static bool is_own_work_file(const char* work_name, const struct stat* target_status) {
  if (std::strcmp(work_name, run_settings.target_file) == 0) {
    return true;
  }
  struct stat work_status;
  if (lstat(work_name, &work_status) != 0) {
    return false;
  }
  return work_status.st_dev == target_status->st_dev && work_status.st_ino == target_status->st_ino;
}

/*
 * Every refusal comes before anything is deleted, except the stale work
 * file of a target that does not exist; such a target (a dangling symlink
 * too) is never renamed.  A target is taken only when it resolves to a
 * regular file: a symlink itself moves to the work name (and so becomes
 * the backup) while a regular file takes its name.  From the
 * rename on, a fatal error puts the old file back.  The new target keeps
 * the old file's permission bits, so a private file stays private, and is
 * always writable by its owner.
 */
// The fatal error's clean-up: `files` is the WorkFiles being rolled back.
static void roll_back_registered(void* files) {
  roll_back_work_files(static_cast<WorkFiles*>(files));
}

void open_work_files(WorkFiles* files) {
  const char* target = run_settings.target_file;
  const char* work_name = files->work_name;
  if (run_settings.overlong_target != nullptr || !form_work_names(files)) {
    refuse_target();
  }
  struct stat target_status;
  bool target_exists = stat(target, &target_status) == 0;
  if (target_exists &&
      (!S_ISREG(target_status.st_mode) || is_own_work_file(work_name, &target_status))) {
    refuse_target();
  }
  // The target is opened before anything changes: the handle still reads
  // it once it lies under the work name.  Formatting a UTF-8 file as
  // Shift-JIS would cut its characters, and the backup may be asked away,
  // so such a file is refused before anything changes too.
  if (target_exists) {
    files->input_handle = open_for_reading(target);
    if (files->input_handle < 0) {
      report_system_error("fd_i err!\n");
    }
    if (!run_settings.format_utf8 && looks_like_utf8(files->input_handle)) {
      close_input(files);
      write_refusal(kUtf8Target, sizeof kUtf8Target - 1);
      end_failed_target();
    }
  }
  delete_file(work_name);
  if (!target_exists || !rename_no_replace(target, work_name)) {
    close_input(files);
    refuse_target();
  }
  files->rollback_armed = true;
  set_fatal_cleanup(roll_back_registered, files);

  struct stat input_status;
  if (fstat(files->input_handle, &input_status) != 0) {
    report_system_error("fd_i err!\n");
  }
  files->output_handle = create_new_file(target, (input_status.st_mode & 0777) | S_IWUSR);
  if (files->output_handle < 0) {
    report_system_error("fd_o err!\n");
  }
  files->target_created = true;
}

/*
 * Tries the spare names in order; when all are taken the work file stays
 * under its work name and backup_name holds the last name tried.
 */
static void try_spare_backup_names(WorkFiles* files) {
  for (int i = 0; spare_backup_exts[i][0] != '\0'; i++) {
    if (!join_base_name(files->backup_name, files->base_name, ".", spare_backup_exts[i])) {
      return;
    }
    if (rename_no_replace(files->work_name, files->backup_name)) {
      return;
    }
  }
}

/*
 * The new target is closed first: a failed close may mean the text was
 * never stored, and while the old file still lies under its work name the
 * roll back can put it back.  Only then does the work file become the
 * backup, or go.  Nothing of that is reported: a backup that finds no free
 * name leaves the work file.
 */
void finish_work_files(WorkFiles* files) {
  if (!files->rollback_armed) {
    return;
  }
  int handle = files->output_handle;
  files->output_handle = -1;
  if (!close_handle(handle)) {
    report_system_error("w-err3!\n");
  }
  if (run_settings.keep_backup) {
    if (!rename_no_replace(files->work_name, files->backup_name)) {
      try_spare_backup_names(files);
    }
  } else {
    delete_file(files->work_name);
  }
  files->rollback_armed = false;
  files->target_created = false;
  set_fatal_cleanup(nullptr, nullptr);
  close_handle(files->input_handle);
  files->input_handle = -1;
}

/*
 * Runs at most once.  The partly written target is removed only when this
 * run made it; a target that cannot be removed blocks the rename back, and
 * the old file then stays under its work name rather than replace anything.
 */
void roll_back_work_files(WorkFiles* files) {
  if (!files->rollback_armed) {
    return;
  }
  files->rollback_armed = false;
  set_fatal_cleanup(nullptr, nullptr);
  if (files->input_handle >= 0) {
    close_handle(files->input_handle);
    files->input_handle = -1;
  }
  if (files->output_handle >= 0) {
    close_handle(files->output_handle);
    files->output_handle = -1;
  }
  if (files->target_created) {
    delete_file(run_settings.target_file);
    files->target_created = false;
  }
  rename_no_replace(files->work_name, run_settings.target_file);
}

void release_work_files(WorkFiles* files) {
  close_input(files);
  if (files->output_handle >= 0) {
    close_handle(files->output_handle);
    files->output_handle = -1;
  }
}
