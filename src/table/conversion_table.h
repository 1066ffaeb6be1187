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
  // Membership of lead_bytes as the check sees it (up to its first zero),
  // so the check finds candidates with one look-up per byte.
  unsigned char is_table_lead[256];
  // For every two bytes, read from memory as one 16-bit value, 1 when
  // either is in is_table_lead: the check passes over a line two bytes a
  // look-up.
  unsigned char pair_has_lead[65536];
  // The same set as rows of bits, for a search 32 bytes at a time: byte
  // 0x80 + 16 h + l is in it when bit h of lead_rows[l] is set.  Bytes
  // below 0x80 have no place here; lead_below_0x80 says the set holds one.
  unsigned char lead_rows[16];
  bool lead_below_0x80;
};

// The table of this process.
extern ConversionTable conversion_table;

// Empties the table: no ranges, not loaded.
void reset_conversion_table();

// Fills is_table_lead and the indexes made from it from lead_bytes; the
// loader calls it when done.
void index_lead_bytes();

#endif
