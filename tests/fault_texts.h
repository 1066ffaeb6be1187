// The texts that the fault tests of both systems run rux on, each chosen
// for where a failing call then falls.
#ifndef RUX_TESTS_FAULT_TEXTS_H
#define RUX_TESTS_FAULT_TEXTS_H

#include <string>

#include "support/test_support.h"

// A small text and what one run makes of it.
inline const std::string kSmall = "line\n";
inline const std::string kSmallOutput = "line\r\n\r\n";

// 1600 lines of 250 bytes: seven reads of 64 KiB, the last one short; with
// -C256 no line is broken.  The writer's own block is written first, then
// the write-behind thread writes one full buffer and the rest: three writes.
inline const std::string kLong = rux_test::repeat(std::string(250, 'x') + "\n", 1600);

// 12,000 lines of 250 bytes, 3 MB: more than the writer's own block and
// every buffer of the write-behind thread, several times over.
inline const std::string kHuge = rux_test::repeat(std::string(250, 'x') + "\n", 12000);

// 256 lines that, with -C256, fill the output block exactly, then blank
// lines: with -L the bare line end of the first blank line writes it out.
inline const std::string kBlockThenBlank =
    rux_test::repeat(std::string(254, 'x') + "\n", 256) + "\n\nend\n";

// The same, but two bytes short of the block: the bare line end fills it
// exactly, and only the line after it writes the block out.
inline const std::string kBlockLessTwoThenBlank =
    rux_test::repeat(std::string(254, 'x') + "\n", 255) + std::string(252, 'x') + "\n\n\nend\n";

#endif
