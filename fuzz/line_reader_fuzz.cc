// Runs the whole tool on the input as its target file: the work file is
// read line by line, each line handled by the driver, checked for dependent
// characters and written.  Each run must end normally, leave the old bytes
// as the backup, and write exactly what a plain byte-at-a-time model of the
// line rules writes.
//
// The first three bytes choose the run, the rest is the file.  Byte 0 gives
// the width (6 + 2 * (byte % 126)); byte 1 holds -L (bit 0), the -I mode
// (bits 1-2), -B (bit 3), -K (bit 6, spelt "/k9" when bit 7 is set too)
// and, with bits 4 and 5 both set, filler lines before the file, so that
// the reader's first block boundary falls as many bytes into the file as
// byte 2 says.  Byte 2 modulo 3 also picks the vector road of the text
// scanners (portable, SSE2, AVX2, where the processor has it), so that
// every road must write what the model writes.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/run_settings.h"
#include "driver/command_line.h"
#include "driver/run.h"
#include "files/work_files.h"
#include "fuzz_support.h"
#include "text/dependent_check.h"
#include "text/kinsoku.h"
#include "text/line_reader.h"
#include "text/scanners/scanners.h"

// Bytes the reader asks for at a time (kReadBlock); a padded file puts its
// first block boundary inside the fuzzer's bytes.
constexpr std::size_t kBlock = static_cast<std::size_t>(kReadBlock);
// Longer inputs are skipped: they find nothing the short ones miss.
constexpr std::size_t kMaxInput = 65536;
constexpr std::size_t kHeader = 3;
constexpr std::size_t kMaxFile = kBlock + kMaxInput;
// A line feed alone becomes CR LF, the worst growth there is.
constexpr std::size_t kMaxOutput = 2 * kMaxFile + 2;

static const char kScreenClear[] = "\x1b[2J\x1b[1;1H";
constexpr int kScreenClearLength = 10;

// The settings one input asks for.
struct FuzzCase {
  int width;              // -C
  bool squeeze;           // -L
  int mode;               // -I
  bool keep_backup;       // not -B
  bool kinsoku;           // -K
  bool kinsoku_lower;     // spelt "/k9" rather than "-K"
  std::size_t file_size;  // bytes of file_bytes
};

// Room for bytes given back: a split character's lead byte and a kinsoku
// move, with more to spare.
constexpr int kGivenBackRoom = 16;

// Where a byte-at-a-time read of the file stands.  Bytes given back at a
// break are taken before the file's next ones.
struct ModelReader {
  const unsigned char* bytes;
  std::size_t size;
  std::size_t next;
  bool lead_pending;
  unsigned char given_back[kGivenBackRoom];
  int given_back_size;
  int given_back_next;
};

// A small table of three sections: data short of the capacity, a section
// whose data run out, and one that replaces with single-byte pairs.  Each
// run loads it, so a short table leaves more time for the lines.
static const char kTable[] =
    ";fuzz table\r\n"
    "@8740,45\r\n"
    "\x82\x50\x82\x51\x82\x52\x82\x53\r\n"
    "@8790,9C ;symbols\r\n"
    "\x81\xe0\x81\xdf\r\n"
    "@FA40,4F\r\n"
    "i ii iiiiv v vi\r\n";

static char directory[kFuzzPath];    // the private directory, absolute
static char target_path[kFuzzPath];  // the target, absolute
static char copy_path[kFuzzPath];    // a copy of the old text, for the full road
static char full_path[kFuzzPath];    // the full road's new text
static char backup_name[kFuzzPath];  // the default backup, absolute
static char target_arg[kFuzzPath];   // the target as typed: relative, since '/' starts an option
static char table_arg[kFuzzPath];    // -T and the table, which lies in the directory too
static unsigned char file_bytes[kMaxFile];
static unsigned char output_bytes[kMaxOutput];
static unsigned char model_bytes[kMaxOutput];
static unsigned char backup_bytes[kMaxFile];

// The tool's run of the target, made once.
static TargetRun tool_run;

// The road the input picked; the scanners of the run, on that road, and of
// the model, on the portable road, both for the table the run loaded.
static const ScanRoad* input_road;
static Scanners run_scanners_of_input;
static Scanners model_scanners;

// `first` then `second` into `field`; a path that would not fit stops.
static void join_path(char* field, const char* first, const char* second) {
  int length = std::snprintf(field, kFuzzPath, "%s%s", first, second);
  if (length < 0 || length >= kFuzzPath) {
    fail_input("a path does not fit");
  }
}

// `tail` after the path in `field`; a path that would not fit stops.
static void append_path(char* field, const char* tail) {
  std::size_t length = std::strlen(field);
  std::size_t tail_length = std::strlen(tail);
  if (length + tail_length >= static_cast<std::size_t>(kFuzzPath)) {
    fail_input("a path does not fit");
  }
  std::memcpy(field + length, tail, tail_length + 1);
}

/*
 * The target is named relative to the working directory, climbing to the
 * root first: an argument that begins with '/' would be an option, and the
 * fuzzer's own files must stay in the directory it was started in.
 */
static void form_target_argument() {
  char cwd[kFuzzPath];
  if (getcwd(cwd, sizeof cwd) == nullptr) {
    fail_input("cannot read the working directory");
  }
  target_arg[0] = '\0';
  for (const char* p = cwd; *p != '\0'; p++) {
    if (*p == '/' && p[1] != '\0') {
      append_path(target_arg, "../");
    }
  }
  append_path(target_arg, directory + 1);
  append_path(target_arg, "/t.txt");
}

// The directory, the table in it, and the names every run uses.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  silence_tool_output();
  join_path(directory, make_private_directory(), "");
  join_path(target_path, directory, "/t.txt");
  join_path(backup_name, directory, "/t.)B)");
  join_path(copy_path, directory, "/copy");
  join_path(full_path, directory, "/full");
  char table_path[kFuzzPath];
  join_path(table_path, directory, "/fuzz.tbl");
  write_whole_file(table_path, reinterpret_cast<const unsigned char*>(kTable), sizeof kTable - 1);
  join_path(table_arg, "-T", table_path);
  form_target_argument();
  return 0;
}

/*
 * A padded file starts with short lines of filler so that the block
 * boundary falls `offset` bytes into the fuzzer's bytes.
 */
static std::size_t form_file(const std::uint8_t* data, std::size_t size, bool pad, int offset) {
  std::size_t used = 0;
  if (pad) {
    std::size_t filler = kBlock - static_cast<std::size_t>(offset);
    for (; used < filler; used++) {
      file_bytes[used] = (used % 40 == 39 || used + 1 == filler) ? '\n' : 'f';
    }
  }
  std::memcpy(file_bytes + used, data, size);
  return used + size;
}

// The bytes that begin a double-byte character.
static bool is_lead(unsigned char c) {
  return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc);
}

// Spaces, CR, LF and whole full-width spaces only; nothing at all too.
static bool holds_only_blanks(const char* line, int length) {
  for (int i = 0; i < length; i++) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == 0x81 && i + 1 < length && line[i + 1] == 0x40) {
      i++;
    } else if (c != ' ' && c != '\r' && c != '\n') {
      return false;
    }
  }
  return true;
}

// Drops one CR at the end and terminates the line; returns its length.
static int close_model_line(char* line, int length) {
  if (length > 0 && line[length - 1] == '\r') {
    length--;
  }
  line[length] = '\0';
  return length;
}

// How many input bytes are still to be taken.
static std::size_t model_bytes_left(const ModelReader* reader) {
  return static_cast<std::size_t>(reader->given_back_size - reader->given_back_next) +
         (reader->size - reader->next);
}

// The input byte `ahead` places after the next one to take (0: that one).
static unsigned char model_peek(const ModelReader* reader, int ahead) {
  const int waiting = reader->given_back_size - reader->given_back_next;
  if (ahead < waiting) {
    return reader->given_back[reader->given_back_next + ahead];
  }
  return reader->bytes[reader->next + static_cast<std::size_t>(ahead - waiting)];
}

// Takes the next input byte; there must be one.
static unsigned char model_take(ModelReader* reader) {
  if (reader->given_back_next < reader->given_back_size) {
    return reader->given_back[reader->given_back_next++];
  }
  return reader->bytes[reader->next++];
}

/*
 * Kinsoku as the rule reads: nothing moves when no byte follows or LF or
 * CR LF does; else the line's characters are found from its first byte,
 * and while the character after the line may not begin one or the line's
 * last may not end it, that last one moves and becomes the one after.  Only
 * then is the whole move judged: more than kMostKinsokuMove bytes, or a
 * line left shorter than half the width, and nothing moves.
 */
static int model_kinsoku_move(const ModelReader* reader, const char* line, int length, int width) {
  const std::size_t left = model_bytes_left(reader);
  if (left == 0 || model_peek(reader, 0) == '\n' ||
      (left >= 2 && model_peek(reader, 0) == '\r' && model_peek(reader, 1) == '\n')) {
    return 0;
  }
  unsigned char after[2] = {model_peek(reader, 0), 0};
  int after_size = 1;
  if (is_lead(after[0]) && left >= 2) {
    after[1] = model_peek(reader, 1);
    after_size = 2;
  }
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(line);
  int starts[kLineBufferSize];
  int count = 0;
  for (int i = 0; i < length; i += is_lead(bytes[i]) && i + 1 < length ? 2 : 1) {
    starts[count++] = i;
  }
  const unsigned char* next_character = after;
  int next_size = after_size;
  int end = length;
  while (count > 0 && (may_not_begin_line(next_character, next_size) ||
                       may_not_end_line(bytes + starts[count - 1], end - starts[count - 1]))) {
    count--;
    next_character = bytes + starts[count];
    next_size = end - starts[count];
    end = starts[count];
  }
  if (length - end > kMostKinsokuMove || end < width / 2) {
    return 0;
  }
  return length - end;
}

// Puts the last `moved` of the line's `size` bytes in front of the input,
// ahead of any given back before and not taken yet.
static void give_back_to_model(ModelReader* reader, const char* line, int size, int moved) {
  const int waiting = reader->given_back_size - reader->given_back_next;
  if (moved < 0 || moved > size || moved + waiting > kGivenBackRoom) {
    fail_input("the model gives back more than it has room for");
  }
  std::memmove(reader->given_back + moved, reader->given_back + reader->given_back_next,
               static_cast<std::size_t>(waiting));
  std::memcpy(reader->given_back, line + size - moved, static_cast<std::size_t>(moved));
  reader->given_back_size = moved + waiting;
  reader->given_back_next = 0;
}

/*
 * One line by the rules read literally, a byte at a time: the sequence
 * test, then the line feed, then the lead-byte state, then the width.  A
 * line feed ends any character, as the tool's reader has it.  A line ended
 * by the width gives back a split character, then, with kinsoku, the bytes
 * that move.
 */
static int read_model_line(ModelReader* reader, int width, bool kinsoku, char* line, int* length,
                           LineKind* kind) {
  int p = 0;
  for (;;) {
    if (model_bytes_left(reader) == 0) {
      *length = close_model_line(line, p);
      *kind = holds_only_blanks(line, *length) ? LineKind::Blank : LineKind::Normal;
      return 1;
    }
    unsigned char c = model_take(reader);
    line[p] = static_cast<char>(c);
    if (c == 'H' && p >= kScreenClearLength - 1 &&
        std::memcmp(line + p - (kScreenClearLength - 1), kScreenClear, kScreenClearLength) == 0) {
      p -= kScreenClearLength - 1;
      continue;
    }
    if (c == '\n') {
      *kind = holds_only_blanks(line, p + 1) ? LineKind::Blank : LineKind::Normal;
      *length = close_model_line(line, p);
      reader->lead_pending = false;
      return 0;
    }
    if (reader->lead_pending) {
      reader->lead_pending = false;
    } else if (is_lead(c)) {
      reader->lead_pending = true;
    }
    if (p == width - 1) {
      *kind = LineKind::Wrapped;
      int size = p + 1;
      if (reader->lead_pending) {
        give_back_to_model(reader, line, size, 1);
        reader->lead_pending = false;
        size--;
      }
      if (kinsoku) {
        const int moved = model_kinsoku_move(reader, line, size, width);
        give_back_to_model(reader, line, size, moved);
        size -= moved;
      }
      *length = close_model_line(line, size);
      return 0;
    }
    p++;
  }
}

// Appends a checked line as the target gets it; true when it held 0x1A.
static bool put_model_line(DependentCheck* check, char* line, int length, std::int64_t* lines,
                           std::size_t* used) {
  check_dependent_characters(check, line, length, *lines);
  (*lines)++;
  const void* mark = std::memchr(line, 0x1a, static_cast<std::size_t>(length));
  int kept = mark != nullptr ? static_cast<int>(static_cast<const char*>(mark) - line) + 1 : length;
  std::memcpy(model_bytes + *used, line, static_cast<std::size_t>(kept));
  *used += static_cast<std::size_t>(kept);
  if (mark != nullptr) {
    return true;
  }
  std::memcpy(model_bytes + *used, "\r\n", 2);
  *used += 2;
  return false;
}

/*
 * What the target should hold: the rest of a broken line is dropped when
 * blank, -L writes a run of blank lines as one bare line end, and the text
 * ends after the first 0x1A.  The check takes the portable road here,
 * whatever road the run took.
 */
static std::size_t run_model(const FuzzCase& fuzz_case) {
  model_scanners = run_scanners_of_input;
  model_scanners.road = *runnable_scan_roads().front();
  ModelReader reader = {file_bytes, fuzz_case.file_size, 0, false, {}, 0, 0};
  char line[kLineBufferSize] = {};
  std::int64_t lines = 0;
  std::size_t used = 0;
  bool after_wrap = false;
  bool collapsed = false;
  bool ended = false;
  static DependentCheck check;
  check = DependentCheck{};
  start_dependent_check(&check, {static_cast<ConvertMode>(fuzz_case.mode), &conversion_table,
                                 &model_scanners, Channel::Output, "", ""});
  int status;
  do {
    int length;
    LineKind kind;
    status = read_model_line(&reader, fuzz_case.width, fuzz_case.kinsoku, line, &length, &kind);
    if (kind == LineKind::Blank && after_wrap) {
      after_wrap = false;
    } else if (kind == LineKind::Blank && fuzz_case.squeeze) {
      if (!collapsed) {
        std::memcpy(model_bytes + used, "\r\n", 2);
        used += 2;
        lines++;
        collapsed = true;
      }
    } else {
      ended = put_model_line(&check, line, length, &lines, &used);
      after_wrap = kind == LineKind::Wrapped;
      collapsed = false;
    }
  } while (status == 0 && !ended);
  return used;
}

/*
 * Promises that hold whatever the input: the text ends right after its
 * first 0x1A or with CR LF, every line feed ends a line with CR LF, no line
 * is wider than the width, and none holds the screen-clearing sequence.
 */
static void check_output_shape(const unsigned char* output, std::size_t size, int width) {
  const void* mark = std::memchr(output, 0x1a, size);
  if (mark != nullptr && static_cast<const unsigned char*>(mark) != output + size - 1) {
    fail_input("bytes follow the end-of-file mark");
  }
  bool ends_in_mark = mark != nullptr;
  if (!ends_in_mark && (size < 2 || output[size - 2] != '\r' || output[size - 1] != '\n')) {
    fail_input("the text does not end with CR LF");
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i <= size; i++) {
    bool line_end = i < size && output[i] == '\n';
    if (!line_end && i < size) {
      continue;
    }
    std::size_t end = i;
    if (line_end) {
      if (i == start || output[i - 1] != '\r') {
        fail_input("a line feed without its CR");
      }
      end = i - 1;
    }
    if (end - start > static_cast<std::size_t>(width)) {
      fail_input("a line is wider than the width");
    }
    for (std::size_t j = start; j + kScreenClearLength <= end; j++) {
      if (std::memcmp(output + j, kScreenClear, kScreenClearLength) == 0) {
        fail_input("a line still holds the screen-clearing sequence");
      }
    }
    start = i + 1;
  }
}

// Files in the private directory, whatever their names.
static int count_directory_entries() {
  DIR* listing = opendir(directory);
  if (listing == nullptr) {
    fail_input("cannot list the directory");
  }
  int count = 0;
  while (const dirent* entry = readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      count++;
    }
  }
  closedir(listing);
  return count;
}

// The arguments of one run, built from the case.
struct Arguments {
  char width[8];
  char mode[8];
  char* values[10];  // the program, at most eight arguments, the end
  int count;
};

// The command line of the case, with the target last.  -F: a case whose
// bytes happen to read as UTF-8 is formatted like any other, not refused.
static void form_arguments(const FuzzCase& fuzz_case, Arguments* arguments) {
  static char program[] = "rux";
  static char any_text[] = "-F";
  static char squeeze[] = "-L";
  static char no_backup[] = "-B";
  static char kinsoku[] = "-K";
  static char kinsoku_lower[] = "/k9";
  std::snprintf(arguments->width, sizeof arguments->width, "-C%d", fuzz_case.width);
  std::snprintf(arguments->mode, sizeof arguments->mode, "-I%d", fuzz_case.mode);
  int n = 0;
  arguments->values[n++] = program;
  arguments->values[n++] = arguments->width;
  arguments->values[n++] = arguments->mode;
  arguments->values[n++] = table_arg;
  arguments->values[n++] = any_text;
  if (fuzz_case.squeeze) {
    arguments->values[n++] = squeeze;
  }
  if (!fuzz_case.keep_backup) {
    arguments->values[n++] = no_backup;
  }
  if (fuzz_case.kinsoku) {
    arguments->values[n++] = fuzz_case.kinsoku_lower ? kinsoku_lower : kinsoku;
  }
  arguments->values[n++] = target_arg;
  arguments->values[n] = nullptr;
  arguments->count = n;
}

/*
 * The run as the program's main makes it.  The tool's interrupt handlers
 * are taken back as soon as they are set, so the fuzzer still stops on
 * SIGINT and no run is ever told it was interrupted.
 */
static void run_tool(void* context) {
  Arguments* arguments = static_cast<Arguments*>(context);
  static const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction saved[3];
  for (int i = 0; i < 3; i++) {
    sigaction(kSignals[i], nullptr, &saved[i]);
  }
  prepare_run(arguments->count, arguments->values);
  for (int i = 0; i < 3; i++) {
    sigaction(kSignals[i], &saved[i], nullptr);
  }
  name_target(run_settings.targets[0], &tool_run.name);
  run_scanners_of_input = run_scanners();
  run_scanners_of_input.road = *input_road;
  format_target(&tool_run, run_scanners_of_input);
}

// The name of the target as the tool's run took it.
static const TargetName& target_run_name() {
  return tool_run.name;
}

/*
 * The old file must survive whole as the backup, or go with -B; the work
 * file must be gone.
 */
static void check_files_left(const FuzzCase& fuzz_case) {
  static WorkFiles files;
  files = WorkFiles{};
  form_work_names(&files, target_arg);
  if (access(files.work_name, F_OK) == 0 || errno != ENOENT) {
    fail_input("the work file was left behind");
  }
  int expected = fuzz_case.keep_backup ? 3 : 2;
  if (count_directory_entries() != expected) {
    fail_input("the run left other files than the table, the target and its backup");
  }
  if (fuzz_case.keep_backup) {
    long size = read_whole_file(backup_name, backup_bytes, sizeof backup_bytes);
    if (size != static_cast<long>(fuzz_case.file_size) ||
        std::memcmp(backup_bytes, file_bytes, fuzz_case.file_size) != 0) {
      fail_input("the backup does not hold the old bytes");
    }
  }
}

/*
 * The tool's run took the plain runs' fast road wherever it could; the
 * same text through the door with that road closed must give the same
 * bytes.  The text is read from a copy, and the new text goes to a file
 * of its own.
 */
static void check_full_road(const FuzzCase& fuzz_case, std::size_t expected) {
  static Input input;
  static Output output;
  write_whole_file(copy_path, file_bytes, fuzz_case.file_size);
  input.handle = open(copy_path, O_RDONLY | O_CLOEXEC);
  output.handle = open(full_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (input.handle < 0 || output.handle < 0) {
    fail_input("the full road's files cannot be opened");
  }
  input.short_read_ends = true;
  FormatOptions options = target_options(target_run_name());
  options.plain_runs = false;
  const StreamOutcome outcome =
      format_stream(options, conversion_table, run_scanners_of_input, input, output);
  close(input.handle);
  close(output.handle);
  long size = read_whole_file(full_path, output_bytes, sizeof output_bytes);
  if (outcome.end != StreamEnd::Done || size != static_cast<long>(expected) ||
      std::memcmp(model_bytes, output_bytes, expected) != 0) {
    fail_input("the full road differs from the fast one");
  }
  unlink(copy_path);
  unlink(full_path);
}

// One run on one file, then every check on what it left.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader || size - kHeader > kMaxInput) {
    return 0;
  }
  FuzzCase fuzz_case;
  fuzz_case.width = 6 + 2 * (data[0] % 126);
  fuzz_case.squeeze = (data[1] & 1) != 0;
  fuzz_case.mode = (data[1] >> 1) & 3;
  fuzz_case.keep_backup = (data[1] & 8) == 0;
  fuzz_case.kinsoku = (data[1] & 0x40) != 0;
  fuzz_case.kinsoku_lower = (data[1] & 0x80) != 0;
  // Padded files cost a block of filler each, so they come one time in four.
  bool pad = (data[1] & 0x30) == 0x30;
  const auto roads = runnable_scan_roads();
  input_road = data[2] % 3 < roads.size() ? roads[data[2] % 3] : &widest_scan_road();
  fuzz_case.file_size = form_file(data + kHeader, size - kHeader, pad, data[2]);
  write_whole_file(target_path, file_bytes, fuzz_case.file_size);

  Arguments arguments;
  form_arguments(fuzz_case, &arguments);
  int status;
  if (!run_catching_exit(run_tool, &arguments, &status)) {
    fail_input("the run ended the process");
  }
  check_files_left(fuzz_case);
  long output_size = read_whole_file(target_path, output_bytes, sizeof output_bytes);
  if (output_size < 0) {
    fail_input("the target is gone");
  }
  std::size_t written = static_cast<std::size_t>(output_size);
  check_output_shape(output_bytes, written, fuzz_case.width);
  std::size_t expected = run_model(fuzz_case);
  if (expected != written || std::memcmp(model_bytes, output_bytes, written) != 0) {
    fail_input("the target differs from the model of the line rules");
  }
  if (!fuzz_case.squeeze) {
    check_full_road(fuzz_case, expected);
  }
  unlink(target_path);
  unlink(backup_name);
  return 0;
}
