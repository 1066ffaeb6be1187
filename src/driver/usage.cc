#include "driver/usage.h"
