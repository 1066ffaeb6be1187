// The conversion table: which double-byte codes are dependent characters
// and what replaces each.  Built once by the loader, then only read.
#ifndef RUX_TABLE_CONVERSION_TABLE_H
#define RUX_TABLE_CONVERSION_TABLE_H

#include <cstdint>

constexpr int kMaxRanges = 32;

// Two bytes for each of at most 256 codes, and a zero.
constexpr int kReplacementSize = 514;

// One section of the table file: a run of codes with one lead byte.
struct CodeRange {
  std::uint16_t first_code;            // lead byte * 256 + second byte
  std::uint16_t last_code;             // same lead byte, never below first_code
  char replacement[kReplacementSize];  // data bytes, zero-terminated, zero-filled
};

struct ConversionTable {
  CodeRange ranges[kMaxRanges];     // the sections in file order
  int range_count;                  // valid ranges, 0 to 32
  char lead_bytes[kMaxRanges + 1];  // each range's lead byte, zero-terminated
  bool loaded;                      // replacement is allowed
};

// The table of this process.
extern ConversionTable conversion_table;

// Empties the table: no ranges, not loaded.
void reset_conversion_table();

#endif
