// The portable road, which every processor runs, and what every road
// shares: the index of the lead bytes and the choice of the widest road.
#include <bit>
#include <cstring>

#include "base/shift_jis.h"
#include "text/scanners/roads.h"

const ScanRoad kPortableRoad = {"portable", map_by_bytes, next_candidate_by_pairs, copy_by_words};

const ScanRoad& widest_scan_road() {
  return *runnable_scan_roads().back();
}

/*
 * The searches look lead bytes up in these indexes instead of searching
 * the string for every byte: is_table_lead a byte at a time, pair_has_lead
 * two at a time, lead_rows 32 at a time.
 */
void index_lead_bytes(const char* lead_bytes, LeadIndex* leads) {
  std::memset(leads->is_table_lead, 0, sizeof leads->is_table_lead);
  for (const char* p = lead_bytes; *p != '\0'; p++) {
    leads->is_table_lead[static_cast<unsigned char>(*p)] = 1;
  }
  std::memset(leads->lead_rows, 0, sizeof leads->lead_rows);
  leads->lead_below_0x80 = false;
  for (int byte = 0; byte < 256; byte++) {
    if (leads->is_table_lead[byte] == 0) {
      continue;
    }
    if (byte < 0x80) {
      leads->lead_below_0x80 = true;
    } else {
      leads->lead_rows[byte % 16] |= static_cast<unsigned char>(1u << (byte / 16 - 8));
    }
  }
  // Each value is taken apart the way the search reads it, whatever the
  // machine's byte order.
  for (int pair = 0; pair < 65536; pair++) {
    const std::uint16_t value = static_cast<std::uint16_t>(pair);
    unsigned char two[2];
    std::memcpy(two, &value, sizeof two);
    leads->pair_has_lead[pair] = leads->is_table_lead[two[0]] | leads->is_table_lead[two[1]];
  }
}

void map_by_bytes(const LeadIndex& leads, const char* block, int from, int to, MapWord* map) {
  bool carry = false;
  std::uint64_t keep = ~0ULL << (from % kMapWordBytes);
  for (int start = from - from % kMapWordBytes; start < to; start += kMapWordBytes) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(block + start);
    RawWord raw = {0, 0, 0};
    for (int k = 0; k < kMapWordBytes; k++) {
      const unsigned char c = bytes[k];
      raw.feeds |= static_cast<std::uint64_t>(c == '\n') << k;
      raw.may_stop |= static_cast<std::uint64_t>(c == 0x1b || c == 0x1a) << k;
      raw.lead_range |= static_cast<std::uint64_t>(is_lead_byte(c)) << k;
    }
    raw.may_stop |= table_leads_by_bytes(leads, bytes) & raw.lead_range;
    store_word(map, start, from, to, count_characters(raw, &keep, &carry));
  }
}

/*
 * Eight bytes are passed over at a time with four look-ups of two bytes
 * each.  Where in its group a hit lies is worked out without a loop: a
 * loop that stops at an unforeseeable byte costs more in mispredicted
 * branches than the look-ups themselves.
 */
int next_candidate_by_pairs(const LeadIndex& leads, const unsigned char* bytes, int from, int end) {
  const unsigned char* in_pair = leads.pair_has_lead;
  const unsigned char* in_set = leads.is_table_lead;
  int i = from;
  for (; i < end && i <= kLineBufferSize - 8; i += 8) {
    std::uint16_t pairs[4];
    std::memcpy(pairs, bytes + i, sizeof pairs);
    if ((in_pair[pairs[0]] | in_pair[pairs[1]] | in_pair[pairs[2]] | in_pair[pairs[3]]) != 0) {
      // pair_has_lead and is_table_lead agree, so some bit is set.
      unsigned hits = 0;
      for (int k = 0; k < 8; k++) {
        hits |= static_cast<unsigned>(in_set[bytes[i + k]]) << k;
      }
      const int at = i + std::countr_zero(hits);
      return at < end ? at : end;
    }
  }
  // Bytes are left here only for a line that reaches the buffer's last
  // eight bytes.
  while (i < end && !in_set[bytes[i]]) {
    i++;
  }
  return i < end ? i : end;
}

/*
 * Where in its group the first byte lies that `zeros` flags (0x80 at each
 * byte of the group that matched, as copy_by_words leaves it).  On a
 * little-endian machine the lowest flag is the first match, since the
 * borrows of the test only ever flag bytes after a true match; on any
 * other the bytes are looked at one by one.
 */
static int first_match_in_group(std::uint64_t zeros, const unsigned char* group,
                                unsigned char byte) {
  if constexpr (std::endian::native == std::endian::little) {
    (void)group;
    (void)byte;
    return std::countr_zero(zeros) / 8;
  } else {
    (void)zeros;
    int at = 0;
    while (group[at] != byte) {
      at++;
    }
    return at;
  }
}

/*
 * Each group of eight is tested for `byte` with one word operation.  The
 * group xor `byte` in every lane has a zero byte exactly where `byte`
 * stands, and (x - 0x01..01) & ~x & 0x80..80 is non-zero exactly when x
 * has a zero byte.
 */
int copy_by_words(const char* from, int size, char* to, unsigned char byte) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  const std::uint64_t pattern = kOnes * byte;
  for (int k = 0; k < size; k += 8) {
    std::uint64_t group;
    std::memcpy(&group, from + k, sizeof group);
    std::memcpy(to + k, &group, sizeof group);
    const std::uint64_t x = group ^ pattern;
    const std::uint64_t zeros = (x - kOnes) & ~x & kHighBits;
    if (zeros != 0) {
      const int at =
          k + first_match_in_group(zeros, reinterpret_cast<const unsigned char*>(from + k), byte);
      return at < size ? at : size;
    }
  }
  return size;
}
