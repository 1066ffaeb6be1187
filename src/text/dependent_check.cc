#include "text/dependent_check.h"

// Placeholder until the check lands: every line passes unchanged.
void reset_dependent_check() {}
void check_dependent_characters(char*, int, std::int64_t) {}
