#include "table/conversion_table.h"

#include <cstring>

ConversionTable conversion_table;

void reset_conversion_table() {
  std::memset(&conversion_table, 0, sizeof conversion_table);
}

/*
 * The check looks lead bytes up in this index instead of searching the
 * string for every byte.  Only bytes before the string's first zero count,
 * as with any byte-string search: a range with lead byte 0 hides the lead
 * bytes of the ranges after it.
 */
void index_lead_bytes() {
  std::memset(conversion_table.is_table_lead, 0, sizeof conversion_table.is_table_lead);
  for (const char* p = conversion_table.lead_bytes; *p != '\0'; p++) {
    conversion_table.is_table_lead[static_cast<unsigned char>(*p)] = 1;
  }
}
