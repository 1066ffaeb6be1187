#include "text/utf8_input.h"

#include <cstring>

#include "base/shift_jis.h"
#include "platform/cp932_encoding.h"

namespace {

// The Shift-JIS form of each character of the plane: 0 for none, a single
// byte as itself, two bytes as lead << 8 | trail (never below 0x8100).
// ASCII is never looked up: it passes as it is.
std::uint16_t cp932_forms[0x10000];
bool forms_ready = false;

// The JIS-side characters that text made on other systems uses where the
// system's CP932 may expect another code point.
struct JisSidePair {
  char32_t code_point;
  std::uint16_t form;
};
constexpr JisSidePair kJisSidePairs[] = {
    {0x301c, 0x8160}, {0x2016, 0x8161}, {0x2212, 0x817c}, {0x00a2, 0x8191},
    {0x00a3, 0x8192}, {0x00ac, 0x81ca}, {0x2014, 0x815c},
};

constexpr std::uint16_t kGetaMark = 0x81ac;
constexpr unsigned char kTextEnd = 0x1a;

enum class RunEnd {
  Done,           // the run's end was reached
  Unconvertible,  // a character without a form was taken; it is not written yet
  Invalid,        // the bytes at the position are not strict UTF-8
  Cut,            // a character at the position runs past the run's end
};

bool is_surrogate(char32_t code_point) {
  return code_point >= 0xd800 && code_point < 0xe000;
}

/*
 * The table's value for what the system gave.  A form that would not read
 * back as one character of its own is taken for none: a control byte (it
 * would end a line or the text), a lone lead byte, or a pair that is no
 * double-byte character.
 */
std::uint16_t form_of(const unsigned char* bytes, int length) {
  if (length == 1) {
    unsigned char byte = bytes[0];
    bool usable = byte >= 0x20 && byte != 0x7f && !is_lead_byte(byte);
    return usable ? byte : 0;
  }
  if (length == 2 && is_lead_byte(bytes[0]) && is_second_byte(bytes[1])) {
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
  }
  return 0;
}

/*
 * The number of bytes of the character `lead` begins (2 to 4), and the
 * range its second byte must lie in; 0 for a byte that begins none (an
 * ASCII byte, a continuation byte, C0, C1, F5 and above).  The narrowed
 * ranges shut out overlong forms (E0, F0), surrogates (ED) and code points
 * past U+10FFFF (F4).
 */
int sequence_length(unsigned char lead, unsigned char* low, unsigned char* high) {
  *low = 0x80;
  *high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    return 2;
  }
  if (lead >= 0xe0 && lead <= 0xef) {
    *low = lead == 0xe0 ? 0xa0 : 0x80;
    *high = lead == 0xed ? 0x9f : 0xbf;
    return 3;
  }
  if (lead >= 0xf0 && lead <= 0xf4) {
    *low = lead == 0xf0 ? 0x90 : 0x80;
    *high = lead == 0xf4 ? 0x8f : 0xbf;
    return 4;
  }
  return 0;
}

// True when the `available` bytes at `bytes`, fewer than a whole
// character, begin a strict one.
bool begins_strict_character(const unsigned char* bytes, size_t available) {
  unsigned char low;
  unsigned char high;
  size_t length = static_cast<size_t>(sequence_length(bytes[0], &low, &high));
  if (length == 0 || available >= length) {
    return false;
  }
  for (size_t i = 1; i < available; i++) {
    unsigned char byte = bytes[i];
    if (i == 1 ? (byte < low || byte > high) : (byte < 0x80 || byte > 0xbf)) {
      return false;
    }
  }
  return true;
}

bool is_continuation(unsigned char byte) {
  return (byte & 0xc0) == 0x80;
}

bool all_ascii(const unsigned char* bytes) {
  std::uint64_t first;
  std::uint64_t second;
  std::memcpy(&first, bytes, sizeof first);
  std::memcpy(&second, bytes + 8, sizeof second);
  return ((first | second) & 0x8080808080808080ULL) == 0;
}

/*
 * Converts from `*in` up to `end` into `*out`, both moved on, until the
 * end or the first character it cannot write.  ASCII goes sixteen bytes at
 * a time while it lasts; every other character is decoded, checked and
 * looked up whole.  A character without a form is taken (its code point in
 * `*code_point`) and left to the caller.  The room is the caller's to
 * ensure: nothing here writes more bytes than it takes.
 */
RunEnd convert_run(const unsigned char** in, const unsigned char* end, unsigned char** out,
                   char32_t* code_point) {
  const unsigned char* p = *in;
  unsigned char* o = *out;
  RunEnd result = RunEnd::Done;
  while (p < end) {
    while (end - p >= 16 && all_ascii(p)) {
      std::memcpy(o, p, 16);
      p += 16;
      o += 16;
    }
    while (p < end && *p < 0x80) {
      *o++ = *p++;
    }
    while (p < end && *p >= 0x80) {
      unsigned char lead = *p;
      char32_t c;
      int length;
      if (lead < 0xe0) {
        if (lead < 0xc2) {
          result = RunEnd::Invalid;
          break;
        }
        if (end - p < 2) {
          result = RunEnd::Cut;
          break;
        }
        if (!is_continuation(p[1])) {
          result = RunEnd::Invalid;
          break;
        }
        c = static_cast<char32_t>((lead & 0x1f) << 6 | (p[1] & 0x3f));
        length = 2;
      } else if (lead < 0xf0) {
        if (end - p < 3) {
          result = RunEnd::Cut;
          break;
        }
        c = static_cast<char32_t>((lead & 0x0f) << 12 | (p[1] & 0x3f) << 6 | (p[2] & 0x3f));
        if (!is_continuation(p[1]) || !is_continuation(p[2]) || c < 0x800 || is_surrogate(c)) {
          result = RunEnd::Invalid;
          break;
        }
        length = 3;
      } else {
        if (lead > 0xf4) {
          result = RunEnd::Invalid;
          break;
        }
        if (end - p < 4) {
          result = RunEnd::Cut;
          break;
        }
        c = static_cast<char32_t>((lead & 0x07) << 18 | (p[1] & 0x3f) << 12 | (p[2] & 0x3f) << 6 |
                                  (p[3] & 0x3f));
        if (!is_continuation(p[1]) || !is_continuation(p[2]) || !is_continuation(p[3]) ||
            c < 0x10000 || c > 0x10ffff) {
          result = RunEnd::Invalid;
          break;
        }
        length = 4;
      }
      // Nothing beyond the plane has a form.
      std::uint16_t form = c < 0x10000 ? cp932_forms[c] : 0;
      if (form == 0) {
        p += length;
        *code_point = c;
        result = RunEnd::Unconvertible;
        break;
      }
      if (form >= 0x100) {
        o[0] = static_cast<unsigned char>(form >> 8);
        o[1] = static_cast<unsigned char>(form);
        o += 2;
      } else {
        *o++ = static_cast<unsigned char>(form);
      }
      p += length;
    }
    if (result != RunEnd::Done) {
      break;
    }
  }
  *in = p;
  *out = o;
  return result;
}

// The LFs from `from` up to `to`.
std::uint64_t count_line_feeds(const unsigned char* from, const unsigned char* to) {
  std::uint64_t count = 0;
  for (const unsigned char* p = from; p < to; p++) {
    count += *p == '\n';
  }
  return count;
}

// Where the current line ends within [from, end): just past its LF, or
// `end` when it runs on beyond.
const unsigned char* line_end(const unsigned char* from, const unsigned char* end,
                              bool* ends_line) {
  const void* line_feed =
      from < end ? std::memchr(from, '\n', static_cast<size_t>(end - from)) : nullptr;
  *ends_line = line_feed != nullptr;
  return *ends_line ? static_cast<const unsigned char*>(line_feed) + 1 : end;
}

// One call's view of the input: the bytes taken so far are counted for
// lines up to `counted`, and the output begins at `output_start`.
struct Call {
  Utf8Input* input;
  const unsigned char* counted;
  unsigned char* output_start;
};

// Brings the LF count up to `at`, a position of this call's input.
void count_lines_to(Call* call, const unsigned char* at) {
  call->input->line_feeds += count_line_feeds(call->counted, at);
  call->counted = at;
}

/*
 * Writes the geta mark for `code_point`, taken just before `after`, and
 * puts it on the current line's note, which it opens on the line's first.
 * Apart from the loop: lines that need it are rare.
 */
__attribute__((noinline)) void replace_unconvertible(Call* call, char32_t code_point,
                                                     const unsigned char* after,
                                                     unsigned char** out) {
  (*out)[0] = static_cast<unsigned char>(kGetaMark >> 8);
  (*out)[1] = static_cast<unsigned char>(kGetaMark & 0xff);
  *out += 2;
  Utf8Input* input = call->input;
  Utf8Note* note = &input->open_note;
  if (!input->note_open) {
    if (after != nullptr) {
      count_lines_to(call, after);
    }
    input->note_open = true;
    note->line = input->line_feeds + 1;
    note->count = 0;
    note->more = false;
  }
  if (note->count < kUtf8NoteCodePoints) {
    note->code_points[note->count++] = code_point;
  } else {
    note->more = true;
  }
}

// Ends the current line's note where the output stands.  A call pauses
// as soon as the slots are full, so one is always free for the line's.
void close_note(Call* call, const unsigned char* out) {
  Utf8Input* input = call->input;
  if (!input->note_open || input->note_count >= kUtf8NoteSlots) {
    return;
  }
  input->open_note.output_end =
      input->output_offset + static_cast<std::uint64_t>(out - call->output_start);
  input->notes[input->note_count++] = input->open_note;
  input->note_open = false;
}

bool is_byte_order_mark(const unsigned char* bytes) {
  return bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf;
}

// True when the `length` bytes, fewer than three, begin a byte order mark.
bool begins_byte_order_mark(const unsigned char* bytes, size_t length) {
  static constexpr unsigned char kMark[] = {0xef, 0xbb, 0xbf};
  return length < 3 && std::memcmp(bytes, kMark, length) == 0;
}

/*
 * Adds bytes from `*in` (up to `end`) to the character the last call cut,
 * and converts it once it is whole.  False when its bytes are not strict
 * UTF-8.
 */
bool finish_carried(Call* call, const unsigned char** in, const unsigned char* end,
                    unsigned char** out) {
  Utf8Input* input = call->input;
  unsigned char low;
  unsigned char high;
  int length = sequence_length(input->carried[0], &low, &high);
  while (input->carried_count < length && *in < end) {
    input->carried[input->carried_count++] = *(*in)++;
  }
  if (input->carried_count < length) {
    return begins_strict_character(input->carried, static_cast<size_t>(input->carried_count));
  }
  input->carried_count = 0;
  if (input->at_start && is_byte_order_mark(input->carried)) {
    input->at_start = false;
    return true;
  }
  input->at_start = false;
  const unsigned char* from = input->carried;
  char32_t code_point = 0;
  RunEnd result = convert_run(&from, input->carried + length, out, &code_point);
  if (result == RunEnd::Unconvertible) {
    replace_unconvertible(call, code_point, nullptr, out);
    return true;
  }
  return result == RunEnd::Done;
}

Utf8Result stop_with(Utf8Input* input, Utf8Status status, size_t consumed, size_t produced) {
  input->output_offset += produced;
  if (status == Utf8Status::TextEnded || status == Utf8Status::NotUtf8) {
    input->stopped = true;
    input->stop = status;
  }
  return {consumed, produced, status};
}

}  // namespace

/*
 * The system is asked about every character of the plane but ASCII and
 * the surrogates: 63,488 questions, a few milliseconds, made only when
 * UTF-8 input is to be read.
 */
bool prepare_utf8_input() {
  if (forms_ready) {
    return true;
  }
  for (char32_t c = 0x80; c < 0x10000; c++) {
    if (is_surrogate(c)) {
      continue;
    }
    unsigned char bytes[2];
    int length = cp932_bytes_of(c, bytes);
    if (length < 0) {
      return false;
    }
    cp932_forms[c] = form_of(bytes, length);
  }
  for (const JisSidePair& pair : kJisSidePairs) {
    cp932_forms[pair.code_point] = pair.form;
  }
  forms_ready = true;
  return true;
}

void restart_utf8_input(Utf8Input* input) {
  input->note_count = 0;
  input->output_offset = 0;
  input->line_feeds = 0;
  input->note_open = false;
  input->carried_count = 0;
  input->at_start = true;
  input->stopped = false;
  input->stop = Utf8Status::Converted;
}

/*
 * The input is taken in runs between the points where something happens:
 * the end of a line whose note is open, the first 0x1A, the end of what
 * the output has room for.  LFs are counted only where a note needs its
 * line number and once more at the end of the call, so plain text costs
 * the conversion and one counting pass.
 */
Utf8Result convert_utf8(Utf8Input* input, const char* in, size_t in_size, bool final_block,
                        char* out, size_t out_room) {
  input->note_count = 0;
  if (input->stopped) {
    return {0, 0, input->stop};
  }
  // Room for what each byte taken may give, and for a carried character.
  const size_t room = out_room > kUtf8OutputSlack ? out_room - kUtf8OutputSlack : 0;
  const size_t taken = in_size < room ? in_size : room;
  const auto* start = reinterpret_cast<const unsigned char*>(in);
  const unsigned char* limit = start + taken;
  auto* o = reinterpret_cast<unsigned char*>(out);
  Call call = {input, start, o};
  const unsigned char* p = start;
  auto consumed = [&] { return static_cast<size_t>(p - start); };
  auto produced = [&] { return static_cast<size_t>(o - call.output_start); };

  if (input->carried_count > 0) {
    if (!finish_carried(&call, &p, limit, &o)) {
      return stop_with(input, Utf8Status::NotUtf8, consumed(), produced());
    }
  }
  // The first 0x1A ends the text: nothing after it is looked at.
  const auto* text_end = p < limit ? static_cast<const unsigned char*>(
                                         std::memchr(p, kTextEnd, static_cast<size_t>(limit - p)))
                                   : nullptr;
  const unsigned char* end = text_end != nullptr ? text_end : limit;
  if (input->at_start && p < end) {
    size_t available = static_cast<size_t>(end - p);
    if (available >= 3 && is_byte_order_mark(p)) {
      p += 3;
      input->at_start = false;
    } else if (!begins_byte_order_mark(p, available)) {
      input->at_start = false;
    }
  }

  bool ends_line = false;
  const unsigned char* run_end = input->note_open ? line_end(p, end, &ends_line) : end;
  bool paused = false;
  for (;;) {
    char32_t code_point = 0;
    RunEnd result = convert_run(&p, run_end, &o, &code_point);
    if (result == RunEnd::Unconvertible) {
      bool opens_note = !input->note_open;
      replace_unconvertible(&call, code_point, p, &o);
      if (opens_note) {
        run_end = line_end(p, end, &ends_line);
      }
      continue;
    }
    if (result == RunEnd::Cut) {
      // Only the end of the input may cut a character; a run that ends
      // before it ends at the text's end or a line feed, which breaks one.
      size_t available = static_cast<size_t>(run_end - p);
      if (run_end != limit || !begins_strict_character(p, available)) {
        return stop_with(input, Utf8Status::NotUtf8, consumed(), produced());
      }
      std::memcpy(input->carried, p, available);
      input->carried_count = static_cast<int>(available);
      p = run_end;
      break;
    }
    if (result == RunEnd::Invalid) {
      return stop_with(input, Utf8Status::NotUtf8, consumed(), produced());
    }
    if (ends_line) {
      close_note(&call, o);
      ends_line = false;
      if (input->note_count == kUtf8NoteSlots && p < limit) {
        paused = true;
        break;
      }
    }
    if (p >= end) {
      break;
    }
    run_end = end;
  }
  count_lines_to(&call, p);

  if (paused) {
    return stop_with(input, Utf8Status::Paused, consumed(), produced());
  }
  if (text_end != nullptr) {
    close_note(&call, o);
    *o++ = kTextEnd;
    p++;
    return stop_with(input, Utf8Status::TextEnded, consumed(), produced());
  }
  if (taken < in_size) {
    return stop_with(input, Utf8Status::Paused, consumed(), produced());
  }
  if (final_block) {
    if (input->carried_count > 0) {
      return stop_with(input, Utf8Status::NotUtf8, consumed(), produced());
    }
    close_note(&call, o);
  }
  return stop_with(input, Utf8Status::Converted, consumed(), produced());
}

namespace {

// Appends `length` bytes to the message being built, as far as they fit.
struct MessageText {
  char* buffer;
  size_t size;
  size_t length;
  bool overflowed;
};

void append(MessageText* text, const char* bytes, size_t length) {
  if (text->overflowed || length > text->size - text->length) {
    text->overflowed = true;
    return;
  }
  std::memcpy(text->buffer + text->length, bytes, length);
  text->length += length;
}

void append_decimal(MessageText* text, std::uint64_t value) {
  char digits[20];
  int at = sizeof digits;
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  append(text, digits + at, sizeof digits - static_cast<size_t>(at));
}

// " U+" and the code point in upper-case hexadecimal, at least four digits.
void append_code_point(MessageText* text, char32_t code_point) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  char digits[6];
  int count = 0;
  for (int shift = 20; shift >= 0; shift -= 4) {
    int digit = static_cast<int>((code_point >> shift) & 0xf);
    if (digit != 0 || count > 0 || shift < 16) {
      digits[count++] = kHex[digit];
    }
  }
  append(text, " U+", 3);
  append(text, digits, static_cast<size_t>(count));
}

}  // namespace

/*
 * The message is built piece by piece into the caller's buffer; a piece
 * that does not fit spoils it whole, so a message is never cut short.
 */
size_t format_utf8_note(const Utf8Note& note, const char* name, size_t name_length, char* buffer,
                        size_t size) {
  // " 行目:" and " を 〓 にしました.\n" in Shift-JIS.
  static constexpr char kLineWord[] = " \x8d\x73\x96\xda:";
  static constexpr char kReplaced[] =
      " \x82\xf0 \x81\xac \x82\xc9\x82\xb5\x82\xdc\x82\xb5\x82\xbd.\n";
  MessageText text = {buffer, size, 0, false};
  append(&text, name, name_length);
  append(&text, " ", 1);
  append_decimal(&text, note.line);
  append(&text, kLineWord, sizeof kLineWord - 1);
  for (int i = 0; i < note.count && i < kUtf8NoteCodePoints; i++) {
    append_code_point(&text, note.code_points[i]);
  }
  if (note.more) {
    append(&text, " ...", 4);
  }
  append(&text, kReplaced, sizeof kReplaced - 1);
  return text.overflowed ? 0 : text.length;
}
