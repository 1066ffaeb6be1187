#include "text/plain_run.h"

#include <cstring>

#include "base/run_settings.h"
#include "base/shift_jis.h"
#include "text/kinsoku.h"

// Bytes a line's copy moves at a time.
constexpr int kCopyGroup = 32;

// A copy reads no further past a line's start than the block holds.
static_assert((kWidestWrap + kCopyGroup - 1) / kCopyGroup * kCopyGroup <= kLineBufferSize);

// Groups every copy moves at the least: widths up to 96 all take one copy
// of a size known here, which the compiler lays out in full.
constexpr int kShortGroups = 3;

// Groups each line's copy moves: enough for the widest line of the width.
static int copy_groups() {
  const int groups = (run_settings.wrap_column + kCopyGroup - 1) / kCopyGroup;
  return groups > kShortGroups ? groups : kShortGroups;
}

int plain_line_room() {
  return copy_groups() * kCopyGroup + 2;
}

/*
 * Copies `groups` groups of bytes, whatever the line's length: the same
 * count for every line is one the processor foresees, where a count that
 * follows each line's length is mispredicted about once a line.
 */
static inline void copy_line(const char* from, char* to, int groups) {
  if (groups == kShortGroups) {
    std::memcpy(to, from, kShortGroups * kCopyGroup);
    return;
  }
  for (int g = 0; g < groups; g++) {
    std::memcpy(to + g * kCopyGroup, from + g * kCopyGroup, kCopyGroup);
  }
}

/*
 * The size of a line broken at the width at `at`: the width, less a lead
 * byte whose second byte would fall on the next line, less what kinsoku
 * moves to the next line.  The map counts characters as the run does, so
 * it tells whether the last byte begins a character.
 */
static inline int wrapped_size(const LineReader* reader, int at, int end) {
  const int width = run_settings.wrap_column;
  const char* line = reader->block + at;
  // Bitwise, not short-circuit: which way it goes follows the text.
  const int split = static_cast<int>(is_lead_byte(static_cast<unsigned char>(line[width - 1]))) &
                    static_cast<int>(!is_mapped_second(reader->map, at + width - 1));
  int size = width - split;
  if (run_settings.kinsoku) {
    const int after = end - (at + size);
    const int ahead = after < kKinsokuLookAhead ? after : kKinsokuLookAhead;
    if (break_may_move(line, size, line + size, ahead)) {
      size -= kinsoku_move(line, size, line + size, ahead, width);
    }
  }
  return size;
}

/*
 * Lines end at a line feed within the width or, where none comes, at the
 * width; both only short of the first stop, a broken one also short of the
 * look-ahead it needs.  The map's count of characters is trusted from
 * where it sees one begin at the run's start, since a line begins one.
 * What the loop changes is kept in locals: a store through `out` may alias
 * any memory, and would make the compiler load the rest again each line.
 */
PlainRun take_plain_run(LineReader* reader, char* out, int room, int most_lines, bool* after_wrap) {
  const int width = run_settings.wrap_column;
  const int groups = copy_groups();
  const char* block = reader->block;
  const MapWord* map = reader->map;
  const int end = reader->position + reader->bytes_left;
  int at = reader->position;
  if (at >= end || is_mapped_second(map, at)) {
    return {};
  }
  // A zero byte stops the run too: its line is handed on, to be refused.
  const int mapped_stop = next_stop(map, at, end);
  const int stop = reader->next_zero < mapped_stop ? reader->next_zero : mapped_stop;
  const int wrap_end =
      reader->last_read_short || end - kKinsokuLookAhead > stop ? stop : end - kKinsokuLookAhead;
  const char* last_to = out + room - plain_line_room();
  char* to = out;
  bool wrapped = *after_wrap;
  int lines = 0;
  while (lines < most_lines && to <= last_to) {
    const int reach = at + width < stop ? at + width : stop;
    const int feed = width <= kFeedWindow ? at + feed_distance(map, at) : next_feed(map, at, reach);
    const char* line = block + at;
    int size;
    int length;
    if (feed < reach) {
      size = feed + 1 - at;
      length = size - 1;
      const bool dropped = wrapped && is_blank_line(line, size);
      wrapped = false;
      if (dropped) {
        at += size;
        continue;
      }
    } else if (at + width <= wrap_end) {
      size = wrapped_size(reader, at, end);
      length = size;
      wrapped = true;
    } else {
      break;
    }
    // The CR first: whether there is one follows the file, and is foreseen,
    // where empty lines come at random.  An empty line reads the byte
    // before it, which the block holds.
    if (line[length - 1] == '\r' && length > 0) {
      length--;
    }
    copy_line(line, to, groups);
    to[length] = '\r';
    to[length + 1] = '\n';
    to += length + 2;
    lines++;
    at += size;
  }
  reader->bytes_left = end - at;
  reader->position = at;
  *after_wrap = wrapped;
  return {lines, static_cast<int>(to - out)};
}
