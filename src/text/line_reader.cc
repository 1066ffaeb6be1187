#include "text/line_reader.h"

#include <cstring>

#include <cerrno>

#include "base/option_values.h"
#include "base/shift_jis.h"
#include "platform/raw_file.h"
#include "text/kinsoku.h"

// ESC [ 2 J ESC [ 1 ; 1 H, which clears a terminal screen.
static constexpr char kScreenClear[] = "\x1b[2J\x1b[1;1H";
static constexpr int kScreenClearLength = 10;

// A line's copy may store past the widest line.
static_assert(kWidestWrap + kCopyOverrun <= kLineBufferSize);

// The carry room holds what a look-ahead keeps and what a move gives back.
static_assert(kKinsokuLookAhead - 1 + kMostKinsokuMove <= kCarryRoom);

bool is_blank_line(const char* bytes, int length) {
  for (int i = 0; i < length; i++) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == ' ' || c == '\r' || c == '\n') {
      continue;
    }
    if (i + 1 < length && is_full_width_space(bytes + i)) {
      i++;
      continue;
    }
    return false;
  }
  return true;
}

// Where the first `byte` of the bytes not taken yet stands in the block;
// past them when there is none.
static int find_next(const LineReader* reader, int byte) {
  const char* from = reader->block + reader->position;
  const void* found = std::memchr(from, byte, static_cast<std::size_t>(reader->bytes_left));
  return found != nullptr ? static_cast<int>(static_cast<const char*>(found) - reader->block)
                          : reader->position + reader->bytes_left;
}

// Sets next_escape from the reader's position on.
static void find_next_escape(LineReader* reader) {
  reader->next_escape = find_next(reader, 0x1b);
}

/*
 * Feeds the validator the `count` bytes a read just brought, up to the
 * first end mark, where the text ends; a file formatted whatever it holds
 * needs no verdict.
 */
static void validate_fresh_bytes(LineReader* reader, const char* fresh, long count) {
  if (reader->end_mark_read || !reader->rules.validate_utf8 || reader->utf8.failed) {
    return;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(fresh);
  const void* mark = std::memchr(bytes, kEndMark, static_cast<std::size_t>(count));
  const std::size_t text =
      mark != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(mark) - bytes)
                      : static_cast<std::size_t>(count);
  reader->end_mark_read = mark != nullptr;
  feed_utf8_validator(&reader->utf8, bytes, text);
}

bool read_text_is_utf8(const LineReader* reader) {
  return is_utf8_whole(reader->utf8);
}

/*
 * Refills the block.  The bytes not taken yet move to the end of the carry
 * room, just before the new bytes, so they are taken first and never read
 * again; there are fewer than kKinsokuLookAhead of them, since a refill
 * comes only when the block is used up or a look-ahead runs past it.  For
 * a file, a read that delivers less than asked ends the input after its
 * bytes, so a regular file is read to its end and never again; a pipe
 * delivers what it has, and only a read of nothing ends it.  A failed read
 * ends the input too, and is kept for the caller.  False when nothing more
 * comes.
 */
/*
 * Where the line of the oldest pending note ends in the block, from where
 * the block's first fresh byte stands in the converted text.
 */
static void find_next_note(LineReader* reader) {
  const Utf8Source* source = reader->utf8_source;
  const int past_buffered = reader->position + reader->bytes_left;
  if (source == nullptr || source->pending_count == 0) {
    reader->next_note = past_buffered;
    return;
  }
  const std::uint64_t end = source->pending[source->pending_first].output_end;
  const std::int64_t at = static_cast<std::int64_t>(end) - 1 -
                          static_cast<std::int64_t>(source->fill_offset) + kCarryRoom;
  reader->next_note = at < 0 ? 0 : at > past_buffered ? past_buffered : static_cast<int>(at);
}

static void take_fresh_bytes(LineReader* reader, int kept, long count) {
  validate_fresh_bytes(reader, reader->block + kCarryRoom, count);
  reader->position = kCarryRoom - kept;
  reader->bytes_left = kept + static_cast<int>(count);
  find_next_escape(reader);
  reader->next_zero = find_next(reader, 0);
  find_next_note(reader);
  map_block(*reader->scanners, reader->block, reader->position,
            reader->position + reader->bytes_left, reader->map);
}

// Keeps the notes the converter's last call handed back.
static void keep_notes(Utf8Source* source) {
  const Utf8Input& converter = source->converter;
  for (int i = 0; i < converter.note_count && source->pending_count < kPendingNotes; i++) {
    const int slot = (source->pending_first + source->pending_count) % kPendingNotes;
    source->pending[slot] = converter.notes[i];
    source->pending_count++;
  }
}

/*
 * Converts the next bytes of a UTF-8 input into `fresh`, reading more when
 * those read are used up: what one read gives, or what the converter's one
 * call makes of it when it stops early for its notes (so that a fill never
 * brings more notes than a call has).  The input ends after the text's
 * 0x1A, after its last bytes, and before a byte that is not strict UTF-8.
 * Returns the bytes converted, -1 for a failed read.
 */
static long convert_fresh_bytes(LineReader* reader, char* fresh) {
  Utf8Source* source = reader->utf8_source;
  source->fill_offset = source->converter.output_offset;
  for (;;) {
    if (source->raw_at == source->raw_size && !source->raw_ended) {
      const long count = read_some(reader->handle, source->raw, kReadBlock);
      if (count < 0) {
        return -1;
      }
      source->raw_at = 0;
      source->raw_size = static_cast<int>(count);
      source->raw_ended = count == 0 || (count < kReadBlock && reader->rules.short_read_ends);
    }
    const Utf8Result result =
        convert_utf8(&source->converter, source->raw + source->raw_at,
                     static_cast<std::size_t>(source->raw_size - source->raw_at), source->raw_ended,
                     fresh, static_cast<std::size_t>(kReadBlock));
    source->raw_at += static_cast<int>(result.consumed);
    keep_notes(source);
    const bool ended = result.status == Utf8Status::TextEnded ||
                       result.status == Utf8Status::NotUtf8 ||
                       (result.status == Utf8Status::Converted && source->raw_ended);
    source->not_utf8 = result.status == Utf8Status::NotUtf8;
    if (ended) {
      reader->last_read_short = true;
    }
    if (ended || result.produced > 0) {
      return static_cast<long>(result.produced);
    }
  }
}

static bool fill_read_buffer(LineReader* reader) {
  const int kept = reader->bytes_left;
  char* fresh = reader->block + kCarryRoom;
  std::memmove(fresh - kept, reader->block + reader->position, static_cast<std::size_t>(kept));
  long count = reader->utf8_source != nullptr ? convert_fresh_bytes(reader, fresh)
                                              : read_some(reader->handle, fresh, kReadBlock);
  if (count < 0) {
    reader->failed = true;
    reader->error = errno;
    reader->last_read_short = true;
    count = 0;
  }
  if (count == 0 ||
      (reader->utf8_source == nullptr && count < kReadBlock && reader->rules.short_read_ends)) {
    reader->last_read_short = true;
  }
  take_fresh_bytes(reader, kept, count);
  return count > 0;
}

void read_as_utf8(LineReader* reader, Utf8Source* source, const FirstBlock* first) {
  reader->utf8_source = source;
  restart_utf8_input(&source->converter);
  source->raw_at = 0;
  source->raw_size = 0;
  source->raw_ended = false;
  source->not_utf8 = false;
  source->fill_offset = 0;
  source->pending_first = 0;
  source->pending_count = 0;
  if (first != nullptr) {
    std::memcpy(source->raw, reader->block + kCarryRoom, static_cast<std::size_t>(first->size));
    source->raw_size = first->size;
    source->raw_ended = first->ended;
  }
}

const Utf8Note* take_due_note(LineReader* reader) {
  Utf8Source* source = reader->utf8_source;
  if (source == nullptr || source->pending_count == 0) {
    return nullptr;
  }
  const std::uint64_t taken =
      source->fill_offset + static_cast<std::uint64_t>(reader->position) - kCarryRoom;
  const Utf8Note* note = &source->pending[source->pending_first];
  if (note->output_end > taken) {
    return nullptr;
  }
  source->pending_first = (source->pending_first + 1) % kPendingNotes;
  source->pending_count--;
  find_next_note(reader);
  return note;
}

/*
 * Reads where fill_read_buffer would put the first read's bytes, so that
 * take_first_block needs to move nothing.
 */
FirstBlock read_first_block(LineReader* reader, int handle) {
  FirstBlock first;
  char* fresh = reader->block + kCarryRoom;
  while (first.size < kReadBlock && !first.ended) {
    const long count = read_some(handle, fresh + first.size, kReadBlock - first.size);
    if (count < 0) {
      first.failed = true;
      first.error = errno;
      first.ended = true;
    } else {
      first.size += static_cast<int>(count);
      first.ended = count == 0;
    }
  }
  return first;
}

/*
 * The block is then as a first fill_read_buffer leaves it; a block that
 * met the end (or a failure) is the last, and no read follows it.
 */
void take_first_block(LineReader* reader, const FirstBlock& first) {
  reader->last_read_short = first.ended;
  reader->failed = first.failed;
  reader->error = first.error;
  take_fresh_bytes(reader, 0, first.size);
}

// True when every byte is taken and no more will come.
static bool input_exhausted(LineReader* reader) {
  return reader->bytes_left == 0 && (reader->last_read_short || !fill_read_buffer(reader));
}

/*
 * True when the last of the `size` bytes of `bytes` begins a double-byte
 * character, counting from a character boundary at `bytes`.
 */
static bool ends_in_lead_byte(const char* bytes, int size) {
  const unsigned char* unsigned_bytes = reinterpret_cast<const unsigned char*>(bytes);
  return is_lead_byte(unsigned_bytes[size - 1]) && begins_character(unsigned_bytes, 0, size - 1);
}

/*
 * The line's first `size` bytes are the line, less one CR at its end.
 * `size` is never outside 0 to wrap_column; the bound is checked all the
 * same, so no later step can reach outside the buffer by the length.
 */
static int close_line(const char* line, int size) {
  if (size < 0 || size >= kLineBufferSize) {
    size = 0;
  }
  return without_final_cr(line, size);
}

// The final line: its `size` bytes, the input has no more.  Returns true.
static bool end_final_line(char* line, int size, int* length, LineKind* kind) {
  *length = close_line(line, size);
  *kind = is_blank_line(line, *length) ? LineKind::Blank : LineKind::Normal;
  return true;
}

// A line whose `size` bytes end in its line feed.  Returns false.
static bool end_fed_line(char* line, int size, int* length, LineKind* kind) {
  *kind = kind_of_fed_line(line, size);
  *length = close_line(line, size - 1);
  return false;
}

/*
 * Kinsoku at a break after the line's `size` bytes: looks at the input
 * bytes that follow, reading the next block first when this one holds
 * fewer than kKinsokuLookAhead of them, and puts the bytes that move back
 * in front of the input, so that the next line takes them again from
 * memory by the same rules as any byte.  A line taken in place already
 * stands right before the input, and always with its look-ahead in the
 * block; one in the line buffer has its bytes copied back, and the block
 * is mapped anew from them.  Returns how many moved.
 */
static int move_break_back(LineReader* reader, const char* line, int size) {
  if (reader->bytes_left < kKinsokuLookAhead && !reader->last_read_short) {
    fill_read_buffer(reader);
  }
  const int ahead = reader->bytes_left < kKinsokuLookAhead ? reader->bytes_left : kKinsokuLookAhead;
  const int moved =
      kinsoku_move(line, size, reader->block + reader->position, ahead, reader->rules.wrap_column);
  if (moved <= 0 || moved > reader->position) {
    return 0;
  }
  char* input = reader->block + reader->position;
  reader->position -= moved;
  reader->bytes_left += moved;
  if (line + size == input) {
    return moved;
  }
  char* given_back = input - moved;
  std::memcpy(given_back, line + size - moved, static_cast<std::size_t>(moved));
  const void* escape = std::memchr(given_back, 0x1b, static_cast<std::size_t>(moved));
  if (escape != nullptr) {
    reader->next_escape = static_cast<int>(static_cast<const char*>(escape) - reader->block);
  }
  const void* zero = std::memchr(given_back, 0, static_cast<std::size_t>(moved));
  if (zero != nullptr) {
    reader->next_zero = static_cast<int>(static_cast<const char*>(zero) - reader->block);
  }
  // Mapped on to the end, since characters are counted on from these.
  map_block(*reader->scanners, reader->block, reader->position,
            reader->position + reader->bytes_left, reader->map);
  return moved;
}

/*
 * Ends a line of `size` bytes at the width limit.  A lead byte whose
 * second byte would fall on the next line is given back to begin that
 * line; with kinsoku the break may then move back further.  Returns false.
 * Declared inline: with the kinsoku step inside it the compiler would
 * otherwise call it, and on short lines such a call costs as much as the
 * work it does.
 */
static inline bool end_wrapped_line(LineReader* reader, char* line, int width, bool split_character,
                                    int* length, LineKind* kind) {
  int size = break_at_width(width, split_character);
  reader->position -= width - size;
  reader->bytes_left += width - size;
  if (reader->rules.kinsoku) {
    size -= move_break_back(reader, line, size);
  }
  *kind = LineKind::Wrapped;
  *length = close_line(line, size);
  return false;
}

/*
 * The exact byte-by-byte road, taken only for a line that holds an ESC:
 * the screen-clearing sequence is removed before anything else sees its
 * 'H', a line feed ends the line before the width is tested (so it is
 * never a second byte), and the lead-byte state follows every byte taken,
 * including those of a sequence that is later removed.  The line's first
 * `p` bytes are already in `line` and hold no ESC.  The state starts clear
 * whatever they end in: the ESC that sent the line here stands before the
 * width, and ends any character it follows.
 */
static bool read_line_byte_by_byte(LineReader* reader, char* line, int p, int* length,
                                   LineKind* kind) {
  const int last_position = reader->rules.wrap_column - 1;
  bool lead_pending = false;
  for (;;) {
    if (input_exhausted(reader)) {
      return end_final_line(line, p, length, kind);
    }
    unsigned char c = static_cast<unsigned char>(reader->block[reader->position++]);
    reader->bytes_left--;
    line[p] = static_cast<char>(c);
    if (c == 'H' && p >= kScreenClearLength - 1 &&
        std::memcmp(line + p - (kScreenClearLength - 1), kScreenClear, kScreenClearLength) == 0) {
      p -= kScreenClearLength - 1;
      continue;
    }
    if (c == '\n') {
      return end_fed_line(line, p + 1, length, kind);
    }
    if (lead_pending) {
      lead_pending = false;
    } else if (is_lead_byte(c)) {
      lead_pending = true;
    }
    if (p == last_position) {
      return end_wrapped_line(reader, line, p + 1, lead_pending, length, kind);
    }
    p++;
  }
}

/*
 * An empty line, LF or CR LF right at the reader's position, is taken
 * whole, with nothing copied or tested: text is full of them.  False when
 * the line in hand is not one (or its line end is not all in the block).
 * take_line_in_place would take it too, by the map; this is cheaper where
 * every line comes this way, as with -L.
 */
static bool take_empty_line(LineReader* reader, Line* line) {
  char* at = reader->block + reader->position;
  int size = 0;
  if (reader->bytes_left >= 1 && at[0] == '\n') {
    size = 1;
  } else if (reader->bytes_left >= 2 && at[0] == '\r' && at[1] == '\n') {
    size = 2;
  } else {
    return false;
  }
  reader->position += size;
  reader->bytes_left -= size;
  line->bytes = at;
  line->length = 0;
  line->kind = LineKind::Blank;
  line->may_hold_dependent = false;
  return true;
}

// True when an ESC stands among the input bytes before block[end].
static bool escape_before(LineReader* reader, int end) {
  if (reader->next_escape < reader->position) {
    find_next_escape(reader);  // the byte-by-byte road has taken the last one
  }
  return reader->next_escape < end;
}

/*
 * Takes the next line where it stands in the block, with nothing copied:
 * the map gives its end and tells whether a character of it begins with
 * a lead byte of the table.  Only a line that ends within the block (with,
 * when the width ends it, the bytes a kinsoku look-ahead needs after it)
 * and holds no ESC is taken so; false leaves any other to the copying
 * road.
 */
static bool take_line_in_place(LineReader* reader, Line* line) {
  const int width = reader->rules.wrap_column;
  const int start = reader->position;
  const int reach = start + (width < reader->bytes_left ? width : reader->bytes_left);
  const int feed = next_feed(reader->map, start, reach);
  const bool line_feed = feed < reach;
  if (!line_feed && (reach - start < width || (reader->bytes_left - width < kKinsokuLookAhead &&
                                               !reader->last_read_short))) {
    return false;
  }
  const int size = line_feed ? feed + 1 - start : width;
  if (escape_before(reader, start + size)) {
    return false;
  }
  line->bytes = reader->block + start;
  reader->position += size;
  reader->bytes_left -= size;
  if (line_feed) {
    end_fed_line(line->bytes, size, &line->length, &line->kind);
  } else {
    end_wrapped_line(reader, line->bytes, size, ends_in_lead_byte(line->bytes, size), &line->length,
                     &line->kind);
  }
  // The map counts characters as the line does when it sees one begin at
  // the line's start; the line's last byte begins none the check looks at.
  const int end = start + line->length - 1;
  line->may_hold_dependent =
      is_mapped_second(reader->map, start) || next_stop(reader->map, start, end) < end;
  return true;
}

/*
 * The copying road, for a line the block does not hold whole: builds it
 * in `line` from whole runs of the block, each reaching to the next line
 * feed, the width limit or the end of the block, whichever comes first.
 * A line always begins outside a character (a line feed ends any, and a
 * character the limit would split is given back whole), so the lead-byte
 * state is needed only at the width limit, where it is worked out from
 * the line itself.  A line holding an ESC may hold the screen-clearing
 * sequence and takes the exact byte-by-byte road instead.
 */
static bool read_line_by_copy(LineReader* reader, char* line, int* length, LineKind* kind) {
  const int width = reader->rules.wrap_column;
  int p = 0;
  for (;;) {
    if (input_exhausted(reader)) {
      return end_final_line(line, p, length, kind);
    }
    const char* run = reader->block + reader->position;
    const int room = width - p < reader->bytes_left ? width - p : reader->bytes_left;
    const int feed = copy_until_byte(*reader->scanners, run, room, line + p, '\n');
    const bool line_feed = feed < room;
    const int size = line_feed ? feed + 1 : room;
    if (escape_before(reader, reader->position + size)) {
      return read_line_byte_by_byte(reader, line, p, length, kind);
    }
    reader->position += size;
    reader->bytes_left -= size;
    p += size;
    if (line_feed) {
      return end_fed_line(line, p, length, kind);
    }
    if (p == width) {
      return end_wrapped_line(reader, line, p, ends_in_lead_byte(line, p), length, kind);
    }
  }
}

void restart_line_reader(LineReader* reader, int handle, const ReaderRules& rules,
                         const Scanners& scanners) {
  reader->rules = rules;
  reader->scanners = &scanners;
  reader->handle = handle;
  reader->failed = false;
  reader->error = 0;
  reader->position = 0;
  reader->bytes_left = 0;
  reader->last_read_short = false;
  reader->next_escape = 0;
  reader->next_zero = 0;
  reader->utf8_source = nullptr;
  reader->next_note = 0;
  reader->utf8 = Utf8Validator{};
  reader->end_mark_read = false;
}

/*
 * True when the `length` bytes of `line` hold a zero byte before their
 * first end mark: past the mark the text has ended.
 */
static bool zero_before_end_mark(const char* line, int length) {
  const void* zero = std::memchr(line, 0, static_cast<std::size_t>(length));
  if (zero == nullptr) {
    return false;
  }
  const auto before = static_cast<std::size_t>(static_cast<const char*>(zero) - line);
  return std::memchr(line, kEndMark, before) == nullptr;
}

/*
 * Whether the line just taken holds a zero byte.  A line taken in place
 * has passed next_zero when it holds one (a zero byte is never dropped
 * with a CR or a screen-clearing sequence); a copied line is looked at
 * itself, since it may have come from a block read before.  Either way
 * next_zero is then found again from the position on.
 */
static void note_zero_byte(LineReader* reader, Line* line, bool copied) {
  const bool passed = reader->next_zero < reader->position;
  line->holds_zero = (copied || passed) && zero_before_end_mark(line->bytes, line->length);
  if (passed) {
    reader->next_zero = find_next(reader, 0);
  }
}

/*
 * Empty lines and lines the block holds whole are taken where they stand;
 * only the few that cross a block's end, or hold an ESC, are copied.
 */
bool read_line(LineReader* reader, char* buffer, Line* line) {
  if (take_empty_line(reader, line)) {
    line->holds_zero = false;
    return false;
  }
  if (take_line_in_place(reader, line)) {
    note_zero_byte(reader, line, false);
    return false;
  }
  line->bytes = buffer;
  line->may_hold_dependent = true;
  const bool final_line = read_line_by_copy(reader, buffer, &line->length, &line->kind);
  note_zero_byte(reader, line, true);
  return final_line;
}
