#include "text/utf8_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/cp932_encoding.h"
#include "support/test_support.h"

namespace {

using rux_test::hex;
using rux_test::repeat;
using rux_test::sjis;

const std::string kGeta = hex("81 ac");

// What a whole input became, gathered over all its calls.
struct Outcome {
  std::string bytes;
  std::vector<Utf8Note> notes;
  Utf8Status status = Utf8Status::Converted;  // that of the last call
  size_t consumed = 0;
  int calls = 0;
};

bool same_note(const Utf8Note& a, const Utf8Note& b) {
  if (a.line != b.line || a.output_end != b.output_end || a.count != b.count || a.more != b.more) {
    return false;
  }
  for (int i = 0; i < a.count; i++) {
    if (a.code_points[i] != b.code_points[i]) {
      return false;
    }
  }
  return true;
}

void expect_same(const Outcome& actual, const Outcome& expected, const std::string& what) {
  EXPECT_EQ(actual.bytes, expected.bytes) << what;
  EXPECT_EQ(actual.status, expected.status) << what;
  EXPECT_EQ(actual.consumed, expected.consumed) << what;
  ASSERT_EQ(actual.notes.size(), expected.notes.size()) << what;
  for (size_t i = 0; i < actual.notes.size(); i++) {
    EXPECT_TRUE(same_note(actual.notes[i], expected.notes[i])) << what << ", note " << i;
  }
}

/*
 * Drives the converter as a reader does: the input comes in pieces ending
 * at `piece_ends` (the last one the input's end), each given again from
 * where the last call stopped until it is all taken.  `room` is the output
 * room of a call; 0 gives each call its piece's size plus the slack.  Each
 * call is checked to stay within its room and its notes within its output.
 */
Outcome convert_pieces(const std::string& text, const std::vector<size_t>& piece_ends,
                       size_t room = 0) {
  auto input = std::make_unique<Utf8Input>();
  Outcome outcome;
  size_t at = 0;
  for (size_t end : piece_ends) {
    const bool final_block = end == text.size();
    do {
      size_t size = end - at;
      size_t out_room = room != 0 ? room : size + kUtf8OutputSlack;
      std::string out(out_room, '\0');
      std::uint64_t output_start = input->output_offset;
      Utf8Result result =
          convert_utf8(input.get(), text.data() + at, size, final_block, out.data(), out_room);
      outcome.calls++;
      EXPECT_LE(result.produced, out_room);
      EXPECT_LE(result.produced, result.consumed + kUtf8OutputSlack);
      EXPECT_LE(result.consumed, size);
      EXPECT_EQ(input->output_offset, output_start + result.produced);
      outcome.bytes.append(out.data(), result.produced);
      for (int i = 0; i < input->note_count; i++) {
        const Utf8Note& note = input->notes[i];
        EXPECT_GE(note.output_end, output_start);
        EXPECT_LE(note.output_end, input->output_offset);
        outcome.notes.push_back(note);
      }
      at += result.consumed;
      outcome.consumed = at;
      outcome.status = result.status;
      if (result.status == Utf8Status::TextEnded || result.status == Utf8Status::NotUtf8) {
        return outcome;
      }
      if (outcome.calls > 10000000) {
        ADD_FAILURE() << "no end to the calls";
        return outcome;
      }
    } while (at < end);
  }
  return outcome;
}

Outcome convert_whole(const std::string& text) {
  return convert_pieces(text, {text.size()});
}

// The input in blocks of `block` bytes, as a read loop gives them.
Outcome convert_in_blocks(const std::string& text, size_t block) {
  std::vector<size_t> ends;
  for (size_t end = block; end < text.size(); end += block) {
    ends.push_back(end);
  }
  ends.push_back(text.size());
  return convert_pieces(text, ends);
}

std::string converted(const std::string& text) {
  return convert_whole(text).bytes;
}

Utf8Note note(std::uint64_t line, std::uint64_t output_end, std::vector<char32_t> code_points,
              bool more = false) {
  Utf8Note made = {};
  made.line = line;
  made.output_end = output_end;
  for (char32_t c : code_points) {
    made.code_points[made.count++] = c;
  }
  made.more = more;
  return made;
}

class Utf8InputTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(prepare_utf8_input());
  }
};

struct CharacterCase {
  const char* what;
  std::string utf8;
  std::string shift_jis;
};

TEST_F(Utf8InputTest, ConvertsEachGroupOfCharacters) {
  const CharacterCase cases[] = {
      {"hiragana", "あいう", hex("82 a0 82 a2 82 a4")},
      {"katakana and the long vowel", "アイウヴー", hex("83 41 83 43 83 45 83 94 81 5b")},
      {"kanji", "漢字亜熙凜熹", hex("8a bf 8e 9a 88 9f ea a4 ea a3 e0 94")},
      {"NEC row 13", "①⑳Ⅰ㍉㌔㈱№∮", hex("87 40 87 53 87 54 87 5f 87 60 87 8a 87 82 87 93")},
      {"IBM extensions", "髙﨑纊黑ⅰ￤＇＂", hex("fb fc fa b1 fa 5c fc 4b fa 40 fa 55 fa 56 fa 57")},
      {"half-width katakana", "｡ｱｶﾞﾟ", hex("a1 b1 b6 de df")},
      {"two-byte UTF-8 with a form", "§°×÷αЖ", hex("81 98 81 8b 81 7e 81 80 83 bf 84 47")},
      {"the geta mark as text", "〓", kGeta},
      {"ASCII", "memo.txt: 42 ~\\", "memo.txt: 42 ~\\"},
      {"control bytes and line ends", std::string("\x00\x01\t\x1b[2J\x7f\r\n\n", 12),
       std::string("\x00\x01\t\x1b[2J\x7f\r\n\n", 12)},
      // U2: the JIS-side characters, whatever the system maps them to.
      {"U2 wave dash", "〜", hex("81 60")},
      {"U2 double vertical line", "‖", hex("81 61")},
      {"U2 minus sign", "−", hex("81 7c")},
      {"U2 cent sign", "¢", hex("81 91")},
      {"U2 pound sign", "£", hex("81 92")},
      {"U2 not sign", "¬", hex("81 ca")},
      {"U2 em dash", "—", hex("81 5c")},
      {"both wave dashes", "〜～", hex("81 60 81 60")},
      {"the full-width forms beside the U2 pairs", "∥－￠￡￢―",
       hex("81 61 81 7c 81 91 81 92 81 ca 81 5c")},
      // U3: no Shift-JIS form.
      {"U3 an emoji", "a😀b", "a" + kGeta + "b"},
      {"U3 a letter with an accent", "café", "caf" + kGeta},
      {"U3 a kanji outside the repertoire", "丂", kGeta},
      {"U3 hangul", "가", kGeta},
      {"U3 the highest code point", "\xf4\x8f\xbf\xbf", kGeta},
      {"U3 the replacement character", "\xef\xbf\xbd", kGeta},
      // U2: a byte order mark is dropped at the start only.
      {"U2 a byte order mark at the start",
       "\xef\xbb\xbf"
       "abc",
       "abc"},
      {"U2 a byte order mark alone", "\xef\xbb\xbf", ""},
      {"U3 a byte order mark later", "a\xef\xbb\xbf", "a" + kGeta},
      {"U3 a second byte order mark at the start", "\xef\xbb\xbf\xef\xbb\xbf", kGeta},
  };
  for (const CharacterCase& c : cases) {
    Outcome outcome = convert_whole(c.utf8);
    EXPECT_EQ(outcome.bytes, c.shift_jis) << c.what;
    EXPECT_EQ(outcome.status, Utf8Status::Converted) << c.what;
    EXPECT_EQ(outcome.consumed, c.utf8.size()) << c.what;
  }
}

// Whatever the system's table holds, each character converts as the
// system converts it alone, or to the geta mark where it has no form.
TEST_F(Utf8InputTest, ConvertsEveryCharacterOfThePlaneAsTheSystemDoes) {
  const char32_t jis_side[] = {0x301c, 0x2016, 0x2212, 0x00a2, 0x00a3, 0x00ac, 0x2014};
  for (char32_t c = 0x80; c < 0x10000; c++) {
    bool skipped = c >= 0xd800 && c < 0xe000;
    for (char32_t pair : jis_side) {
      skipped = skipped || c == pair;
    }
    if (skipped) {
      continue;
    }
    std::string utf8;
    if (c < 0x800) {
      utf8 = {static_cast<char>(0xc0 | c >> 6), static_cast<char>(0x80 | (c & 0x3f))};
    } else {
      utf8 = {static_cast<char>(0xe0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3f)),
              static_cast<char>(0x80 | (c & 0x3f))};
    }
    unsigned char bytes[2];
    int length = cp932_bytes_of(c, bytes);
    std::string expected =
        length > 0 ? std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length))
                   : kGeta;
    // A byte order mark at the start would be dropped.
    ASSERT_EQ(converted("a" + utf8).substr(1), expected) << std::hex << static_cast<unsigned>(c);
  }
}

// U4: strict UTF-8 only, the bad byte found early or late.
TEST_F(Utf8InputTest, RefusesWhatIsNotStrictUtf8AndConvertsNothingAfterIt) {
  const std::pair<const char*, std::string> cases[] = {
      {"an overlong two-byte form", "\xc0\xaf"},
      {"an overlong two-byte form from C1", "\xc1\xbf"},
      {"an overlong three-byte form", "\xe0\x80\xaf"},
      {"an overlong four-byte form", "\xf0\x8f\xbf\xbf"},
      {"a surrogate", "\xed\xa0\x80"},
      {"the last surrogate", "\xed\xbf\xbf"},
      {"past U+10FFFF", "\xf4\x90\x80\x80"},
      {"a lead byte F5", "\xf5\x80\x80\x80"},
      {"a byte FF", "\xff"},
      {"a stray continuation byte", "\x80"},
      {"a stray continuation byte BF", "\xbf"},
      {"a character broken by ASCII",
       "\xe3\x81"
       "a"},
      {"a two-byte character broken by ASCII",
       "\xc3"
       "a"},
      {"a character broken by a line feed", "\xe3\n"},
      {"a four-byte character broken after three",
       "\xf0\x9f\x98"
       "a"},
      {"Shift-JIS text", "\x82\xa0\x82\xa2"},
  };
  const std::string head = "ab\xe3\x81\x82\n";
  const std::string valid = "ab" + hex("82 a0") + "\n";
  // Late: a few blocks of text first, so the fault comes in a later call.
  const std::string long_head = repeat("あいうえお\n", 30000);
  const std::string long_valid = repeat(hex("82 a0 82 a2 82 a4 82 a6 82 a8") + "\n", 30000);
  for (const auto& [what, bad] : cases) {
    Outcome early = convert_whole(head + bad + "tail\n");
    EXPECT_EQ(early.status, Utf8Status::NotUtf8) << what;
    EXPECT_EQ(early.bytes, valid) << what;
    Outcome late = convert_in_blocks(long_head + bad + "tail\n", 65536);
    EXPECT_EQ(late.status, Utf8Status::NotUtf8) << what;
    EXPECT_GT(late.calls, 1) << what;
    EXPECT_EQ(late.bytes, long_valid) << what;
  }
}

TEST_F(Utf8InputTest, RefusesACharacterCutByTheEndOfTheInput) {
  const std::string cases[] = {"\xc3", "\xe3", "\xe3\x81", "\xf0\x9f", "\xf0\x9f\x98", "\xef\xbb"};
  for (const std::string& cut : cases) {
    Outcome whole = convert_whole("ab" + cut);
    EXPECT_EQ(whole.status, Utf8Status::NotUtf8) << cut.size();
    EXPECT_EQ(whole.bytes, "ab");
    // Carried from one block and still cut when the last, empty, one ends.
    Outcome split = convert_pieces("ab" + cut, {2 + cut.size(), 2 + cut.size()});
    EXPECT_EQ(split.status, Utf8Status::NotUtf8) << cut.size();
  }
  // Bytes cut by a piece's end that begin no strict character are refused
  // by that call, with nothing carried to the next.
  const std::string never_strict[] = {"\xe0\x80", "\xed\xa0", "\xf0\x8f", "\xf1\xc0", "\xf4\x90"};
  for (const std::string& cut : never_strict) {
    Outcome split = convert_pieces("ab" + cut + "cd\n", {2 + cut.size(), 5 + cut.size()});
    EXPECT_EQ(split.status, Utf8Status::NotUtf8) << testing::PrintToString(cut);
    EXPECT_EQ(split.calls, 1) << testing::PrintToString(cut);
    EXPECT_EQ(split.bytes, "ab") << testing::PrintToString(cut);
  }
}

// The whole text cut into two calls at each offset, and into calls of a
// byte each: the same bytes and notes as one call.
TEST_F(Utf8InputTest, CarriesACharacterCutAtAnyOffset) {
  const std::string text =
      "\xef\xbb\xbf"
      "aé§あ😀\n丂髙ｱ\r\n〜😀😀\nz";
  const Outcome whole = convert_whole(text);
  ASSERT_EQ(whole.status, Utf8Status::Converted);
  ASSERT_EQ(whole.notes.size(), 3u);
  for (size_t cut = 0; cut <= text.size(); cut++) {
    expect_same(convert_pieces(text, {cut, text.size()}), whole, "cut at " + std::to_string(cut));
  }
  expect_same(convert_in_blocks(text, 1), whole, "a byte a call");
}

TEST_F(Utf8InputTest, CarriesACharacterCutByA64KiBBlockEnd) {
  const std::string characters[] = {"é", "あ", "😀"};
  for (const std::string& character : characters) {
    for (size_t before = 65536 - character.size() + 1; before < 65536; before++) {
      const std::string text =
          std::string(before, 'a') + character + repeat("漢字\n", 9000) + character;
      const Outcome whole = convert_whole(text);
      Outcome blocks = convert_in_blocks(text, 65536);
      EXPECT_EQ(blocks.calls, 2);
      expect_same(blocks, whole, character + " after " + std::to_string(before));
    }
  }
}

// Text ends at the first 0x1A: it is passed on, and what follows it is not
// looked at, valid or not.
TEST_F(Utf8InputTest, StopsAfterTheFirstTextEnd) {
  const struct {
    const char* what;
    std::string utf8;
    std::string shift_jis;
    Utf8Status status;
  } cases[] = {
      {"text after it",
       "ab\x1a"
       "cd",
       "ab\x1a", Utf8Status::TextEnded},
      {"bytes that are not UTF-8 after it", "\xe3\x81\x82\x1a\xff\xfe\x82\xa0", hex("82 a0 1a"),
       Utf8Status::TextEnded},
      {"a cut character after it", "a\x1a\xe3", "a\x1a", Utf8Status::TextEnded},
      {"a byte order mark before it", "\xef\xbb\xbf\x1a", "\x1a", Utf8Status::TextEnded},
      {"it alone", "\x1a", "\x1a", Utf8Status::TextEnded},
      {"U4 a character broken by it", "a\xe3\x81\x1a", "a", Utf8Status::NotUtf8},
      {"U4 a byte order mark broken by it", "\xef\xbb\x1a", "", Utf8Status::NotUtf8},
  };
  for (const auto& c : cases) {
    Outcome outcome = convert_whole(c.utf8);
    EXPECT_EQ(outcome.bytes, c.shift_jis) << c.what;
    EXPECT_EQ(outcome.status, c.status) << c.what;
  }
  // In a later block, and a call after the end takes nothing.
  const std::string text = std::string(70000, 'x') + "\x1a\xff" + std::string(70000, 'y');
  Outcome blocks = convert_in_blocks(text, 65536);
  EXPECT_EQ(blocks.status, Utf8Status::TextEnded);
  EXPECT_EQ(blocks.consumed, 70001u);
  EXPECT_EQ(blocks.bytes, std::string(70000, 'x') + "\x1a");
  Utf8Input input;
  char out[16];
  EXPECT_EQ(convert_utf8(&input, "a\x1a", 2, false, out, sizeof out).status, Utf8Status::TextEnded);
  Utf8Result after = convert_utf8(&input, "b", 1, true, out, sizeof out);
  EXPECT_EQ(after.status, Utf8Status::TextEnded);
  EXPECT_EQ(after.consumed, 0u);
  EXPECT_EQ(after.produced, 0u);
  // Carried up to it from the block before: broken.
  EXPECT_EQ(convert_pieces("a\xe3\x1a", {2, 3}).status, Utf8Status::NotUtf8);
}

// U3: one note a line, its number counted on the input, its end where the
// line's bytes end in the output.
TEST_F(Utf8InputTest, NotesEachLineWithCharactersReplaced) {
  const std::string nine = "丂丂丂丂丂丂丂丂가";
  // Output: "abc\n" 4, "x〓y\r\n" 6, "\n" 1, "〓〓\n" 5, nine geta marks 18.
  const std::string text = "abc\nx😀y\r\n\né\xf4\x8f\xbf\xbf\n" + nine;
  Outcome outcome = convert_whole(text);
  Outcome expected;
  expected.bytes = "abc\nx" + kGeta + "y\r\n\n" + repeat(kGeta, 2) + "\n" + repeat(kGeta, 9);
  expected.consumed = text.size();
  expected.notes = {
      note(2, 10, {0x1f600}),
      note(4, 16, {0xe9, 0x10ffff}),
      note(5, 34, {0x4e02, 0x4e02, 0x4e02, 0x4e02, 0x4e02, 0x4e02, 0x4e02, 0x4e02}, true),
  };
  expect_same(outcome, expected, "whole");

  // A line ended by the text's end: its note ends at the 0x1A.
  Outcome ended = convert_whole("a\n😀b\x1a😀\n");
  ASSERT_EQ(ended.notes.size(), 1u);
  EXPECT_TRUE(same_note(ended.notes[0], note(2, 5, {0x1f600})));

  // A note is handed back by the call that ends its line.
  auto input = std::make_unique<Utf8Input>();
  char out[64];
  convert_utf8(input.get(), "ab😀", 6, false, out, sizeof out);
  EXPECT_EQ(input->note_count, 0);
  convert_utf8(input.get(), "cd\nef", 5, false, out, sizeof out);
  ASSERT_EQ(input->note_count, 1);
  EXPECT_TRUE(same_note(input->notes[0], note(1, 7, {0x1f600})));
  convert_utf8(input.get(), "😀", 4, false, out, sizeof out);
  EXPECT_EQ(input->note_count, 0);
  // The final block, empty, ends the last line.
  EXPECT_EQ(convert_utf8(input.get(), nullptr, 0, true, out, sizeof out).status,
            Utf8Status::Converted);
  ASSERT_EQ(input->note_count, 1);
  EXPECT_TRUE(same_note(input->notes[0], note(2, 11, {0x1f600})));
}

// More notes than a call can hand back: it stops after the line that
// fills them, and the next call goes on.
TEST_F(Utf8InputTest, PausesWhenTheNotesAreFull) {
  const int lines = kUtf8NoteSlots + 44;
  const std::string text = repeat("😀\n", lines);
  auto input = std::make_unique<Utf8Input>();
  std::string out(text.size() + kUtf8OutputSlack, '\0');
  Utf8Result first =
      convert_utf8(input.get(), text.data(), text.size(), true, out.data(), out.size());
  EXPECT_EQ(first.status, Utf8Status::Paused);
  EXPECT_EQ(first.consumed, 5u * kUtf8NoteSlots);
  EXPECT_EQ(first.produced, 3u * kUtf8NoteSlots);
  ASSERT_EQ(input->note_count, kUtf8NoteSlots);
  EXPECT_TRUE(same_note(input->notes[kUtf8NoteSlots - 1],
                        note(kUtf8NoteSlots, 3 * kUtf8NoteSlots, {0x1f600})));
  Utf8Result second = convert_utf8(input.get(), text.data() + first.consumed,
                                   text.size() - first.consumed, true, out.data(), out.size());
  EXPECT_EQ(second.status, Utf8Status::Converted);
  ASSERT_EQ(input->note_count, 44);
  EXPECT_TRUE(
      same_note(input->notes[0], note(kUtf8NoteSlots + 1, 3 * kUtf8NoteSlots + 3, {0x1f600})));
  Outcome expected = convert_pieces(text, {text.size()});
  EXPECT_EQ(expected.notes.size(), static_cast<size_t>(lines));
  EXPECT_EQ(expected.calls, 2);
}

TEST_F(Utf8InputTest, TakesNoMoreThanTheOutputHasRoomFor) {
  const std::string text = repeat("あa😀\n", 100);
  const Outcome whole = convert_whole(text);
  for (size_t room : {kUtf8OutputSlack + 1, size_t{7}, size_t{64}}) {
    Outcome small = convert_pieces(text, {text.size()}, room);
    expect_same(small, whole, "room " + std::to_string(room));
    EXPECT_GT(small.calls, 1);
  }
  Utf8Input input;
  char out[kUtf8OutputSlack];
  Utf8Result none = convert_utf8(&input, "abc", 3, true, out, sizeof out);
  EXPECT_EQ(none.status, Utf8Status::Paused);
  EXPECT_EQ(none.consumed, 0u);
}

TEST_F(Utf8InputTest, RestartsAtANewInputsStart) {
  auto input = std::make_unique<Utf8Input>();
  char out[64];
  convert_utf8(input.get(), "x\n😀\xe3", 7, false, out, sizeof out);
  restart_utf8_input(input.get());
  Utf8Result result = convert_utf8(input.get(), "\xef\xbb\xbf😀", 7, true, out, sizeof out);
  EXPECT_EQ(result.status, Utf8Status::Converted);
  EXPECT_EQ(std::string(out, result.produced), kGeta);
  ASSERT_EQ(input->note_count, 1);
  EXPECT_TRUE(same_note(input->notes[0], note(1, 2, {0x1f600})));
}

// Property: random UTF-8, cut into calls at random points with random
// output room, converts to the same bytes, notes and end as in one call.
// Now and then a 0x1A or a byte that is not UTF-8 stands in it.
TEST_F(Utf8InputTest, ConvertsTheSameHoweverTheInputIsCut) {
  const std::string ascii[] = {"a", "Z", " ", "\n", "\r\n", "\t"};
  const std::string with_form[] = {"§", "×", "あ", "漢", "①", "髙", "ｱ", "〜"};
  const std::string without[] = {"é", "丂", "가", "\xef\xbb\xbf", "😀", "\xf4\x8f\xbf\xbf"};
  const std::string rare[] = {"\x1a", "\xff", "\x80", "\xe3\x41", "\xed\xa0\x80", "\xc0\x80"};
  std::mt19937 random(20240624);
  auto pick = [&random](const auto& pool) { return pool[random() % std::size(pool)]; };
  int refused = 0;
  int ended = 0;
  for (int round = 0; round < 400; round++) {
    std::string text = random() % 3 == 0 ? "\xef\xbb\xbf" : "";
    const int count = static_cast<int>(random() % 400);
    const bool faulty = round % 4 == 0;
    for (int i = 0; i < count; i++) {
      unsigned kind = random() % 100;
      text += kind < 50              ? pick(ascii)
              : kind < 80            ? pick(with_form)
              : kind < 99 || !faulty ? pick(without)
                                     : pick(rare);
    }
    const Outcome whole = convert_whole(text);
    if (!faulty) {
      ASSERT_EQ(whole.status, Utf8Status::Converted);
    }
    refused += whole.status == Utf8Status::NotUtf8;
    ended += whole.status == Utf8Status::TextEnded;
    std::vector<size_t> ends;
    size_t at = 0;
    while (at < text.size()) {
      at += 1 + random() % 40;
      ends.push_back(at < text.size() ? at : text.size());
    }
    if (ends.empty() || ends.back() != text.size()) {
      ends.push_back(text.size());
    }
    const size_t room = random() % 2 == 0 ? 0 : kUtf8OutputSlack + 1 + random() % 50;
    Outcome cut = convert_pieces(text, ends, room);
    // Where a refused character began depends on the cut; the refusal does not.
    if (whole.status == Utf8Status::NotUtf8) {
      cut.consumed = whole.consumed;
    }
    expect_same(cut, whole, "round " + std::to_string(round));
  }
  EXPECT_GT(refused, 5);
  EXPECT_GT(ended, 5);
}

// U3's message.
TEST(Utf8NoteMessage, NamesTheLineAndTheCodePointsReplaced) {
  const struct {
    const char* what;
    Utf8Note note;
    std::string name;
    std::string message;
  } cases[] = {
      {"one emoji", note(12, 0, {0x1f600}), "MEMO.TXT",
       sjis("MEMO.TXT 12 行目: U+1F600 を 〓 にしました.\n")},
      {"no name", note(3, 0, {0xe9, 0x4e02}), "",
       sjis(" 3 行目: U+00E9 U+4E02 を 〓 にしました.\n")},
      {"six digits", note(1, 0, {0x10ffff, 0x80}), "-",
       sjis("- 1 行目: U+10FFFF U+0080 を 〓 にしました.\n")},
      {"eight and no more", note(7, 0, {1, 2, 3, 4, 5, 6, 7, 0xfeff}), "A",
       sjis("A 7 行目: U+0001 U+0002 U+0003 U+0004 U+0005 U+0006 U+0007 U+FEFF を 〓 "
            "にしました.\n")},
      {"more than eight", note(18446744073709551615u, 0, {1, 2, 3, 4, 5, 6, 7, 8}, true), "A",
       sjis("A 18446744073709551615 行目: U+0001 U+0002 U+0003 U+0004 U+0005 U+0006 U+0007 "
            "U+0008 ... を 〓 にしました.\n")},
  };
  for (const auto& c : cases) {
    char buffer[kUtf8NoteMessageBytes + 16];
    size_t length = format_utf8_note(c.note, c.name.data(), c.name.size(), buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, length), c.message) << c.what;
    EXPECT_LE(length, kUtf8NoteMessageBytes + c.name.size()) << c.what;
    // Room for it exactly: the whole message; one byte short: nothing
    // rather than a part.
    EXPECT_EQ(format_utf8_note(c.note, c.name.data(), c.name.size(), buffer, length), length)
        << c.what;
    EXPECT_EQ(format_utf8_note(c.note, c.name.data(), c.name.size(), buffer, length - 1), 0u)
        << c.what;
  }
  EXPECT_EQ(std::string(kNotUtf8Refusal), sjis("UTF-8 のﾌｧｲﾙではありません. "));
}

}  // namespace
