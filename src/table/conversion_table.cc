#include "table/conversion_table.h"

#include <cstring>

ConversionTable conversion_table;

void reset_conversion_table() {
  std::memset(&conversion_table, 0, sizeof conversion_table);
}

/*
 * The check looks lead bytes up in these indexes instead of searching the
 * string for every byte: is_table_lead a byte at a time, pair_has_lead two
 * at a time, lead_rows 32 at a time.  Only bytes before the string's first zero count, as with any
 * byte-string search: a range with lead byte 0 hides the lead bytes of the
 * ranges after it.
 */
void index_lead_bytes() {
  std::memset(conversion_table.is_table_lead, 0, sizeof conversion_table.is_table_lead);
  for (const char* p = conversion_table.lead_bytes; *p != '\0'; p++) {
    conversion_table.is_table_lead[static_cast<unsigned char>(*p)] = 1;
  }
  std::memset(conversion_table.lead_rows, 0, sizeof conversion_table.lead_rows);
  conversion_table.lead_below_0x80 = false;
  for (int byte = 0; byte < 256; byte++) {
    if (conversion_table.is_table_lead[byte] == 0) {
      continue;
    }
    if (byte < 0x80) {
      conversion_table.lead_below_0x80 = true;
    } else {
      conversion_table.lead_rows[byte % 16] |= static_cast<unsigned char>(1u << (byte / 16 - 8));
    }
  }
  // Each value is taken apart the way the check reads it, whatever the
  // machine's byte order.
  for (int pair = 0; pair < 65536; pair++) {
    const std::uint16_t value = static_cast<std::uint16_t>(pair);
    unsigned char two[2];
    std::memcpy(two, &value, sizeof two);
    conversion_table.pair_has_lead[pair] =
        conversion_table.is_table_lead[two[0]] | conversion_table.is_table_lead[two[1]];
  }
}
