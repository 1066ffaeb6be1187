// UTF-8 input turned into Shift-JIS (CP932) on its way to the line reader:
// converted block by block through the caller's fixed buffers, a character
// cut by the end of a block carried over to the next call.  Characters
// without a Shift-JIS form become the geta mark, and each input line that
// held one leaves a note for its message.
#ifndef RUX_TEXT_UTF8_INPUT_H
#define RUX_TEXT_UTF8_INPUT_H

#include <cstddef>
#include <cstdint>

// Notes one call can hand back; a call stops early rather than lose one.
constexpr int kUtf8NoteSlots = 256;

// Code points a note keeps; more only set its `more` flag.
constexpr int kUtf8NoteCodePoints = 8;

// The most a call's output exceeds the input it takes: the bytes of a
// character begun in the last call and finished in this one.  Every other
// character's Shift-JIS form is no longer than its UTF-8 form, and a byte
// order mark gives none.
constexpr size_t kUtf8OutputSlack = 3;

// Room enough for any message format_utf8_note makes, its name aside.
constexpr size_t kUtf8NoteMessageBytes = 160;

// "UTF-8 のﾌｧｲﾙではありません. " in Shift-JIS: the refusal of input that is
// not UTF-8, which the name of the file and a line feed follow.
constexpr char kNotUtf8Refusal[] =
    "UTF-8 \x82\xcc\xcc\xa7\xb2\xd9\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1. ";

// One input line that held characters without a Shift-JIS form.
struct Utf8Note {
  std::uint64_t line;  // its number in the input, every LF ending one; the first is 1
  // Where the line ends in the converted bytes, counted from the start of
  // the input's first call: just past its LF, or where the text ends for a
  // last line without one (the offset of the 0x1A that ends it, or the
  // length of the whole output).
  std::uint64_t output_end;
  char32_t code_points[kUtf8NoteCodePoints];  // in order of appearance
  int count;                                  // code points kept: 1 to kUtf8NoteCodePoints
  bool more;                                  // the line held more than were kept
};

enum class Utf8Status {
  Converted,  // all the input given was taken
  Paused,     // stopped early (the output room or the notes ran out): call again with the rest
  TextEnded,  // a 0x1A was met and passed on: what follows it is no part of the text
  NotUtf8,    // the input is not strict UTF-8: nothing is converted from the bad byte on
};

struct Utf8Result {
  size_t consumed;  // input bytes taken, a cut character's beginning included
  size_t produced;  // bytes written to the output
  Utf8Status status;
};

// Where the conversion of one input stands.  A value made with {} is at the
// input's start.  `notes`, `note_count` and `output_offset` are the
// caller's to read; the rest is the converter's own.
struct Utf8Input {
  // The notes of the lines the last call ended, in input order.  Each one's
  // output_end lies within the bytes that call produced, or at their start
  // for a line whose end only that call found (the final block or a 0x1A).
  Utf8Note notes[kUtf8NoteSlots];
  int note_count = 0;
  // Bytes produced by all calls so far: the offset of the next call's first
  // output byte.
  std::uint64_t output_offset = 0;

  std::uint64_t line_feeds = 0;   // LFs taken so far
  Utf8Note open_note = {};        // the current line's, while note_open
  bool note_open = false;         // the current line has held a character replaced
  unsigned char carried[4] = {};  // the beginning of a character cut by the last input
  int carried_count = 0;          // bytes in carried
  bool at_start = true;           // nothing taken yet but a byte order mark's beginning
  bool stopped = false;           // TextEnded or NotUtf8 was returned: nothing more is taken
  Utf8Status stop = Utf8Status::Converted;  // which, once stopped
};

// Builds the Shift-JIS form of every character, once per process, from the
// system's own converter: true when it is ready.  False when the system
// cannot convert to CP932; nothing may be converted then.
bool prepare_utf8_input();

// Puts `input` at a new input's start, as a value made with {} is; the
// note slots are left as they are.
void restart_utf8_input(Utf8Input* input);

// Converts the next `in_size` bytes of the input, `in`, into `out`, which
// has room for `out_room` bytes, and replaces the notes with those of the
// lines this call ended.  `final_block` says that no input follows `in`.
//
// All of `in` is taken when out_room is at least in_size + kUtf8OutputSlack,
// unless the call stops early: Paused when the notes are full (the line
// that filled them is the last taken), TextEnded after the first 0x1A, or
// NotUtf8 at the first byte that is not strict UTF-8 (an overlong form, a
// surrogate, a code point past U+10FFFF, a stray continuation byte, a lead
// byte C0, C1 or F5 to FF, or a character cut by the end of the final block
// or broken by the 0x1A that ends the text).  With less room a call takes
// at most out_room - kUtf8OutputSlack bytes (none when out_room is no more
// than the slack) and is Paused.  `final_block` counts only in a call that
// takes all its input.  Once TextEnded or NotUtf8 has been returned, every
// later call returns it again and takes nothing.
//
// A reader of 64 KiB blocks, its output buffer 64 KiB + kUtf8OutputSlack,
// calls this for each block, with final_block for the short read that ends
// the input (an empty one included), and again on the rest of the block
// while the call is Paused; between the calls it hands the output and the
// notes on.  TextEnded ends the reading, NotUtf8 the target.
//
// The output is Shift-JIS: ASCII and the control bytes (CR, LF and the
// rest) as they came, a byte order mark at the very start dropped, each
// other character in its CP932 form as the system converts it, U+301C,
// U+2016, U+2212, U+00A2, U+00A3, U+00AC and U+2014 in the JIS forms that
// text made elsewhere means by them, and 0x81 0xAC for a character with no
// form.
Utf8Result convert_utf8(Utf8Input* input, const char* in, size_t in_size, bool final_block,
                        char* out, size_t out_room);

// Writes the message of `note` into `buffer` (`size` bytes), in Shift-JIS:
// "NAME L 行目: U+XXXX U+YYYY を 〓 にしました.\n", NAME being the
// `name_length` bytes at `name`, the code points in upper-case hexadecimal
// of four to six digits, and " ..." after them when the line held more.
// With no name (name_length 0) the message begins with the space that
// follows it, for a caller that writes the name itself.  Returns the bytes
// written, 0 when they do not fit; kUtf8NoteMessageBytes beyond the name
// always do.
size_t format_utf8_note(const Utf8Note& note, const char* name, size_t name_length, char* buffer,
                        size_t size);

#endif
