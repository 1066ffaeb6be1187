#include "text/line_reader.h"
