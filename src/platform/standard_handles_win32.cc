#include "platform/standard_handles.h"

/*
 * Windows hands out no file the number of a closed standard handle: files
 * are kernel handles, and the C runtime's standard streams stay its own.
 * A closed one only makes writes to it fail, and a pipe whose reader has
 * gone fails the write instead of ending the process.  Nothing to prepare.
 */
void prepare_standard_handles() {}
