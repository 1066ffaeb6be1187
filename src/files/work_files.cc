#include "files/work_files.h"
