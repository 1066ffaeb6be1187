#include "platform/text_stream.h"
