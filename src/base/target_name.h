// A file named on the command line, in the two forms that messages and
// file calls take.  This header includes nothing of ours but the field
// sizes.
#ifndef RUX_BASE_TARGET_NAME_H
#define RUX_BASE_TARGET_NAME_H

#include "base/option_values.h"

// An argument too long for its fields is never cut: they stay empty and
// `overlong` keeps the argument (argv lives as long as the process) for the
// refusal message.
struct TargetName {
  char shown[kNameField];          // upper-cased, as every message prints it
  char typed[kNameField];          // as typed, as every file call uses it
  const char* overlong = nullptr;  // the typed argument when it did not fit, else null
};

// True for the argument "-", which names standard input wherever it
// stands: a file of that name is reached as "./-".
inline bool names_standard_input(const char* argument) {
  return argument[0] == '-' && argument[1] == '\0';
}

#endif
