/*
 * Holds the process's conversion table and empties it by zeroing.
 */
#include "table/conversion_table.h"

#include <cstring>

ConversionTable conversion_table;

void reset_conversion_table() {
  std::memset(&conversion_table, 0, sizeof conversion_table);
}
