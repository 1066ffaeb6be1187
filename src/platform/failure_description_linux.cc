#include <cstring>

#include "platform/failure_description.h"

/*
 * glibc's text for the errno; 0 has no text of its own.
 */
const char* describe_failure(int error) {
  return error == 0 ? "Unknown error" : std::strerror(error);
}
