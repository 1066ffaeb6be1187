/*
 * Measures the name before copying, so it is never cut short.
 */
#include "platform/program_path.h"

#include <cstring>

bool copy_program_argument(const char* argv0, char* out, int size) {
  const char* given = argv0 != nullptr ? argv0 : "";
  size_t given_length = std::strlen(given);
  // Callers have already refused sizes below 1; "rux" needs 4, its zero included.
  if (given_length >= static_cast<size_t>(size)) {
    out[0] = '\0';
    return false;
  }
  std::memcpy(out, given, given_length + 1);
  return true;
}
