// The line reader: turns the bytes of the target into lines of at most
// wrap_column bytes, broken without splitting a double-byte character, with
// the screen-clearing sequence removed and one CR before each line end
// dropped.
#ifndef RUX_TEXT_LINE_READER_H
#define RUX_TEXT_LINE_READER_H

#include <cstdint>

#include "base/text_sniff.h"
#include "text/scanners/scanners.h"
#include "text/utf8_input.h"

// The reader's verdict on a line.
enum class LineKind {
  Normal = 0,   // ended by LF, or the final line, and not blank
  Blank = 2,    // ended by LF, or the final line, and holding only blanks
  Wrapped = 3,  // ended by the width limit; never examined for blanks
};

// Bytes asked for by each read of the target.
constexpr int kReadBlock = 65536;

// Room in front of each read's bytes for bytes to be taken again: the one
// a look-ahead at the end of the block kept, and those a kinsoku move gave
// back, which may have come from the block before.
constexpr int kCarryRoom = 16;

// The carry room, the bytes of a read and a line buffer's worth after
// them, in whole words of the map: a line taken where it stands in the
// block may be read past its end, by a copy or by the check, as one in the
// line buffer may.
constexpr int kBlockRoom =
    (kCarryRoom + kReadBlock + kLineBufferSize + kMapWordBytes - 1) / kMapWordBytes * kMapWordBytes;

// How the lines of one stream are read, fixed for the stream.
struct ReaderRules {
  int wrap_column = 78;         // even, 6 to kWidestWrap
  bool kinsoku = false;         // a break at the width moves back to keep marks off a line start
  bool short_read_ends = true;  // a read that delivers less than asked is the last (a file's)
  bool validate_utf8 = true;    // the text is checked as UTF-8 as it is read
};

struct FirstBlock;

// Notes of replaced characters a reader keeps until their lines are handled:
// one read's worth and the few of the lines that cross into it.
constexpr int kPendingNotes = 2 * kUtf8NoteSlots;

// A UTF-8 input converted into the block as it is read (-U): the bytes read
// and not yet converted, the converter, and the notes of the lines whose
// characters it replaced, kept until the line loop has handled those
// lines.  Large (a read's bytes and the notes), so it is made once with
// the reader's Input and used again.
struct Utf8Source {
  Utf8Input converter;
  char raw[kReadBlock];
  int raw_at = 0;
  int raw_size = 0;
  bool raw_ended = false;         // no read follows the bytes in raw
  bool not_utf8 = false;          // a byte no strict UTF-8 text holds: the input ends before it
  std::uint64_t fill_offset = 0;  // where the block's first fresh byte stands in the converted text
  Utf8Note pending[kPendingNotes];
  int pending_first = 0;
  int pending_count = 0;
};

// Where the reading of one stream stands.  A value made with {} is at the
// stream's start: no bytes buffered, no short read seen.  A field added
// after the map is reset by restart_line_reader too.
struct LineReader {
  char block[kBlockRoom];
  // The map of the bytes buffered, as map_block sets it.
  MapWord map[kBlockRoom / kMapWordBytes];
  ReaderRules rules;
  const Scanners* scanners = nullptr;  // the map's road and the table's lead bytes
  int handle = -1;                     // what is read
  int position = 0;                    // next byte of block to take
  int bytes_left = 0;                  // bytes of block not taken yet
  bool last_read_short = false;        // the last read ended the input: no more reads
  bool failed = false;                 // a read failed: the input ends there
  int error = 0;                       // the failed read's errno
  // Where the next ESC of block stands, at or after position; past the
  // buffered bytes when there is none.  Found once per block rather than
  // once per line, since ESC is rare in text.
  int next_escape = 0;
  // Where the next zero byte stands, as next_escape for ESC: a zero byte is
  // as rare in a text, and makes it a binary file.
  int next_zero = 0;
  // The text read so far, up to its first end mark, as UTF-8 would read it.
  Utf8Validator utf8;
  bool end_mark_read = false;  // the validator has been fed up to the end mark
  // The UTF-8 input the block is converted from, or null for a Shift-JIS
  // one read as it is.
  Utf8Source* utf8_source = nullptr;
  // Where in the block the line of the oldest pending note ends (its line
  // feed or last byte): the plain run stops short of it, so that the note
  // follows its own line.  Past the buffered bytes when there is none.
  int next_note = 0;
};

// A line as the reader hands it on.  Its bytes may be changed in place
// (the check replaces characters two for two) until the next read.
struct Line {
  // The line's bytes, without its line end and not zero-terminated: in the
  // reader's block where the line lay whole in it, else in the caller's
  // line buffer.  Either way kLineBufferSize bytes from here are set.
  char* bytes;
  int length;  // 0 to wrap_column
  LineKind kind;
  bool may_hold_dependent;  // false when no character of it begins with a table lead byte
  bool holds_zero;          // a zero byte stands in the line before any end mark
};

// Reads the next line into `line`, taking it where it stands in the block
// when it can, else copying it into `buffer`, kLineBufferSize bytes.
// Returns true with the final line (the input is exhausted).  With kinsoku
// a line broken at the width may end a few bytes short of it; it is still
// Wrapped.  A failed read ends the input: `failed` is then set, and the
// line handed back is no line of the text.
bool read_line(LineReader* reader, char* buffer, Line* line);

// From now on (right after restart_line_reader) the stream is UTF-8,
// converted through `source` as it is read; `first`, when the stream's
// first block has already been read into the reader's block, is taken from
// there.
void read_as_utf8(LineReader* reader, Utf8Source* source, const FirstBlock* first);

// True when the input ended before a byte that no strict UTF-8 text holds:
// the line handed back with the input's end is cut short, no line of it.
inline bool met_bad_utf8(const LineReader* reader) {
  return reader->utf8_source != nullptr && reader->utf8_source->not_utf8;
}

// The oldest pending note, when the reader has taken its line whole, taken
// off the pending ones; else null.  Valid until the next read.
const Utf8Note* take_due_note(LineReader* reader);

// True when everything the reader has read of the text, up to its first end
// mark, is UTF-8 as is_utf8_whole tells it.  Asked once the last line has
// been handled, when the whole text has been read.
bool read_text_is_utf8(const LineReader* reader);

// The first block of a stream that can be read only once (standard input),
// read before its lines so that it is judged before anything is written.
struct FirstBlock {
  int size = 0;         // the bytes read, at most kReadBlock
  bool ended = false;   // a read delivered nothing (or failed): no more comes
  bool failed = false;  // a read failed
  int error = 0;        // its errno
};

// Reads the stream on `handle` into the reader's block until kReadBlock
// bytes are there, a read delivers nothing or a read fails; a short read
// is read on from.  Nothing else of the reader changes.
FirstBlock read_first_block(LineReader* reader, int handle);

// The bytes read_first_block read.
inline const char* first_block_bytes(const LineReader* reader) {
  return reader->block + kCarryRoom;
}

// After restart_line_reader: makes the bytes read_first_block left in the
// block the first of the stream, read by the reader's rules from there on.
void take_first_block(LineReader* reader, const FirstBlock& first);

// Puts the reader at the start of the stream on `handle`, read by `rules`
// and mapped by `scanners`, as a value made with {} is, but leaves the
// block and the map as they are: clearing them costs more than the work on
// a small file, and what lies past the bytes buffered is read only where
// it changes nothing, as between one block and the next.
void restart_line_reader(LineReader* reader, int handle, const ReaderRules& rules,
                         const Scanners& scanners);

// True when each of the `length` bytes is a space, CR, LF or part of a
// full-width space (0x81 0x40, both bytes within the length).
bool is_blank_line(const char* bytes, int length);

// The length of a line of `length` bytes (its line feed left out) once one
// CR at its end is dropped.  Every line the new text gets loses its CR here.
inline int without_final_cr(const char* line, int length) {
  return length > 0 && line[length - 1] == '\r' ? length - 1 : length;
}

// Where a line that the width breaks ends, before kinsoku moves the break:
// after its `width` bytes, less the last one when it begins a double-byte
// character (`split`), whose second byte would fall on the next line.
inline int break_at_width(int width, bool split) {
  return width - static_cast<int>(split);
}

// The kind of a line that its line feed ended, from its `size` bytes with
// the line feed: Blank when they are all blanks.
inline LineKind kind_of_fed_line(const char* line, int size) {
  return is_blank_line(line, size) ? LineKind::Blank : LineKind::Normal;
}

// True when a line is the blank rest of a source line that the width broke:
// a blank line right after a wrapped one, which the new text drops.
inline bool is_blank_rest(bool after_wrap, LineKind kind) {
  return after_wrap && kind == LineKind::Blank;
}

#endif
