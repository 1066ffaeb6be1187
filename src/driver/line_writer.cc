#include "driver/line_writer.h"
