// Loads the input as the conversion table file, once in each error mode.
// Every load must either end the process the way the loader means to (a
// strict mode, or a header it cannot read) or leave a table whose every
// range is sound; the modes differ only in what they print, so the tables
// they leave must be equal.  Each table is then applied to a line that
// holds every code of every range.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/run_settings.h"
#include "fuzz_support.h"
#include "table/conversion_table.h"
#include "table/table_loader.h"
#include "text/dependent_check.h"
#include "text/scanners/scanners.h"

// Longer tables are skipped: 32 sections of 512 bytes fit well below.
constexpr std::size_t kMaxTable = 65536;
constexpr int kModes = 3;

static char table_path[kFuzzPath];  // the RUX.TBL the loader finds
static char own_path[kFuzzPath];    // a program path beside it
static ConversionTable tables[kModes];
// The scanners a run builds for the table loaded.
static Scanners scanners;

// The table lies in a private directory, beside a program path there.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  silence_tool_output();
  const char* directory = make_private_directory();
  int table_length = std::snprintf(table_path, sizeof table_path, "%s/RUX.TBL", directory);
  int own_length = std::snprintf(own_path, sizeof own_path, "%s/rux", directory);
  if (table_length < 0 || table_length >= kFuzzPath || own_length < 0 || own_length >= kFuzzPath) {
    fail_input("the directory name is too long");
  }
  return 0;
}

// The step run under the exit catch: the default table beside own_path.
static void load_table(void*) {
  load_conversion_table_from(own_path);
}

// The descriptor the next open() will return.
static int next_free_handle() {
  int handle = open("/dev/null", O_RDONLY);
  if (handle < 0 || close(handle) != 0) {
    fail_input("cannot open /dev/null");
  }
  return handle;
}

// The bytes that begin a double-byte character.
static bool is_lead(unsigned char c) {
  return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc);
}

/*
 * A loaded table: at most 32 ranges, each within one lead byte and never
 * reversed, holding no more data than its codes take (and at most 512
 * bytes), zero-terminated within its field; the lead bytes in order, and
 * the index the check uses built from them.
 */
static void check_table_shape() {
  const ConversionTable& table = conversion_table;
  if (table.range_count < 0 || table.range_count > kMaxRanges || !table.loaded) {
    fail_input("the range count or the loaded flag is wrong");
  }
  for (int r = 0; r < table.range_count; r++) {
    const CodeRange& range = table.ranges[r];
    if (range.first_code > range.last_code || (range.first_code >> 8) != (range.last_code >> 8)) {
      fail_input("a range is reversed or spans two lead bytes");
    }
    std::size_t held = strnlen(range.replacement, sizeof range.replacement);
    std::size_t capacity = 2u * (range.last_code - range.first_code + 1u);
    if (held > capacity || held > 512) {
      fail_input("a range holds more data than its codes take");
    }
    if (static_cast<unsigned char>(table.lead_bytes[r]) != range.first_code >> 8) {
      fail_input("a lead byte does not match its range");
    }
  }
  if (table.lead_bytes[table.range_count] != '\0') {
    fail_input("the lead bytes are not terminated");
  }
  unsigned char expected[256] = {};
  for (const char* p = table.lead_bytes; *p != '\0'; p++) {
    expected[static_cast<unsigned char>(*p)] = 1;
  }
  if (std::memcmp(expected, scanners.leads.is_table_lead, sizeof expected) != 0) {
    fail_input("the lead-byte index does not match the lead bytes");
  }
}

// The pair that replaces `code`: the first range holding it wins.
static bool expected_pair(unsigned code, char* pair) {
  for (int r = 0; r < conversion_table.range_count; r++) {
    const CodeRange& range = conversion_table.ranges[r];
    if (range.first_code <= code && code <= range.last_code) {
      const char* data = range.replacement + 2 * (code - range.first_code);
      pair[0] = data[0] != '\0' ? data[0] : ' ';
      pair[1] = data[1] != '\0' ? data[1] : ' ';
      return true;
    }
  }
  return false;
}

/*
 * Replaces every code of each range on one line, as a run in the default
 * mode would.  Where the lead byte begins a character, each pair must
 * become its range's data (a missing byte a space) when the check looks at
 * that lead byte, and stay as it was when not.
 */
static void apply_table() {
  for (int r = 0; r < conversion_table.range_count; r++) {
    const CodeRange& range = conversion_table.ranges[r];
    char line[kLineBufferSize] = {};
    unsigned char lead = static_cast<unsigned char>(range.first_code >> 8);
    int length = 0;
    for (unsigned code = range.first_code; code <= range.last_code; code++) {
      line[length++] = static_cast<char>(lead);
      line[length++] = static_cast<char>(code & 0xff);
    }
    static DependentCheck check;
    check = DependentCheck{};
    start_dependent_check(&check, {ConvertMode::ReportAndReplace, &conversion_table, &scanners,
                                   Channel::Output, "", ""});
    char before[kLineBufferSize];
    std::memcpy(before, line, static_cast<std::size_t>(length));
    check_dependent_characters(&check, line, length, 0);
    if (!is_lead(lead)) {
      continue;
    }
    for (int i = 0; i < length; i += 2) {
      char pair[2] = {before[i], before[i + 1]};
      if (scanners.leads.is_table_lead[lead]) {
        expected_pair(range.first_code + static_cast<unsigned>(i / 2), pair);
      }
      if (line[i] != pair[0] || line[i + 1] != pair[1]) {
        fail_input("a code was not replaced by its range's data");
      }
    }
  }
}

/*
 * One load in `mode`.  True when it returned; an open table left behind
 * by a load that ended the process is closed here, since a real run would
 * have ended with it.
 */
static bool load_in_mode(int mode) {
  reset_run_settings();
  run_settings.table_error_mode = static_cast<TableErrorMode>(mode);
  reset_conversion_table();
  int table_handle = next_free_handle();
  int status;
  bool returned = run_catching_exit(load_table, nullptr, &status);
  bool left_open = fcntl(table_handle, F_GETFD) != -1;
  if (left_open) {
    if (returned) {
      fail_input("the loader left the table open");
    }
    close(table_handle);
  }
  if (!returned && status != 1) {
    fail_input("the loader ended the process with a status other than 1");
  }
  if (returned) {
    scanners.road = widest_scan_road();
    index_lead_bytes(conversion_table.lead_bytes, &scanners.leads);
    check_table_shape();
    tables[mode] = conversion_table;
    apply_table();
  }
  return returned;
}

// One table file, loaded in every mode, and the modes compared.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxTable) {
    return 0;
  }
  write_whole_file(table_path, data, size);
  bool returned[kModes];
  for (int mode = 0; mode < kModes; mode++) {
    returned[mode] = load_in_mode(mode);
  }
  if (returned[1] != returned[2]) {
    fail_input("modes 1 and 2 disagree on ending the process");
  }
  if (returned[0] && !returned[1]) {
    fail_input("mode 0 went on where mode 1 stopped");
  }
  if (returned[1] && std::memcmp(&tables[1], &tables[2], sizeof tables[1]) != 0) {
    fail_input("modes 1 and 2 loaded different tables");
  }
  if (returned[0] && std::memcmp(&tables[0], &tables[1], sizeof tables[0]) != 0) {
    fail_input("modes 0 and 1 loaded different tables");
  }
  return 0;
}
