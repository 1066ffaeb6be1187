#include "platform/program_arguments.h"

/*
 * Linux arguments are the bytes the caller passed; nothing to do.
 */
void take_program_arguments(int*, char***) {}
