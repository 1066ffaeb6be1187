#include "table/table_loader.h"

// Placeholder until the loader lands: no table is read.
void reset_table_loader() {}
void load_conversion_table(const char*) {}
