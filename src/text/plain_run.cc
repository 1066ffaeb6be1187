#include "text/plain_run.h"

#include <cstring>

#include "base/option_values.h"
#include "base/shift_jis.h"
#include "text/kinsoku.h"

// Bytes a line's copy moves at a time.
constexpr int kCopyGroup = 32;

// A copy reads no further past a line's start than the block holds, and
// stores no further past the line than the writer's buffer has room for.
static_assert((kWidestWrap + kCopyGroup - 1) / kCopyGroup * kCopyGroup <= kLineBufferSize);
static_assert(kCopyGroup <= kCopyOverrun);

// Groups every copy moves at the least: widths up to 96 all take one copy
// of a size known here, which the compiler lays out in full.
constexpr int kShortGroups = 3;

// Groups each line's copy moves: enough for the widest line of the width.
static int copy_groups(int width) {
  const int groups = (width + kCopyGroup - 1) / kCopyGroup;
  return groups > kShortGroups ? groups : kShortGroups;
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
 * The size of a line broken at the width at `at`, as read_line breaks it:
 * the map counts characters as the run does, so it tells whether the last
 * byte begins a character.
 */
static inline int wrapped_size(const LineReader* reader, int at, int end) {
  const ReaderRules& rules = reader->rules;
  const int width = rules.wrap_column;
  const char* line = reader->block + at;
  // Bitwise, not short-circuit: which way it goes follows the text.
  const bool split = static_cast<bool>(
      static_cast<int>(is_lead_byte(static_cast<unsigned char>(line[width - 1]))) &
      static_cast<int>(!is_mapped_second(reader->map, at + width - 1)));
  int size = break_at_width(width, split);
  if (rules.kinsoku) {
    const int after = end - (at + size);
    const int ahead = after < kKinsokuLookAhead ? after : kKinsokuLookAhead;
    size -= kinsoku_move(line, size, line + size, ahead, width);
  }
  return size;
}

/*
 * Lines end at a line feed within the width or, where none comes, at the
 * width; both only short of the first stop, a broken one also short of the
 * look-ahead it needs.  The map's count of characters is trusted from
 * where it sees one begin at the run's start, since a line begins one.
 * What the loop changes is kept in locals: a store through `to` may alias
 * any memory, and would make the compiler load the rest again each line.
 */
void write_plain_run(LineReader* reader, LineWriter* writer, bool* after_wrap) {
  const int width = reader->rules.wrap_column;
  const int groups = copy_groups(width);
  // Room a line takes: its copy in whole groups, then CR LF.
  const int line_room = groups * kCopyGroup + 2;
  const char* block = reader->block;
  const MapWord* map = reader->map;
  const int end = reader->position + reader->bytes_left;
  int at = reader->position;
  if (writer->failed || at >= end || is_mapped_second(map, at)) {
    return;
  }
  // A zero byte stops the run too, so that its line is handed on to be
  // refused; and so does the line a note of replaced characters follows.
  int stop = next_stop(map, at, end);
  stop = reader->next_zero < stop ? reader->next_zero : stop;
  stop = reader->next_note < stop ? reader->next_note : stop;
  const int wrap_end =
      reader->last_read_short || end - kKinsokuLookAhead > stop ? stop : end - kKinsokuLookAhead;
  const int most_lines = kProgressEvery - static_cast<int>(writer->lines_written % kProgressEvery);
  char* const out = writer->out + writer->used;
  const char* last_to = writer->out + writer->room - line_room;
  char* to = out;
  bool wrapped = *after_wrap;
  int lines = 0;
  while (lines < most_lines && to <= last_to) {
    const int reach = at + width < stop ? at + width : stop;
    const int feed = width <= kFeedWindow ? at + feed_distance(map, at) : next_feed(map, at, reach);
    const char* line = block + at;
    int size;
    if (feed < reach) {
      size = feed + 1 - at;
      // A line is looked at for blanks only after a wrapped one.
      const bool dropped = wrapped && is_blank_rest(wrapped, kind_of_fed_line(line, size));
      wrapped = false;
      if (dropped) {
        at += size;
        continue;
      }
      copy_line(line, to, groups);
      to += end_line(to, without_final_cr(line, size - 1));
    } else if (at + width <= wrap_end) {
      size = wrapped_size(reader, at, end);
      wrapped = true;
      copy_line(line, to, groups);
      to += end_line(to, without_final_cr(line, size));
    } else {
      break;
    }
    lines++;
    at += size;
  }
  reader->bytes_left = end - at;
  reader->position = at;
  *after_wrap = wrapped;
  writer->used += static_cast<int>(to - out);
  count_lines(writer, lines);
}
