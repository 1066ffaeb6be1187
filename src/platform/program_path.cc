#include "platform/program_path.h"
