// The roads of any processor but x86: the portable road alone.
#include "text/scanners/roads.h"

std::span<const ScanRoad* const> runnable_scan_roads() {
  static const ScanRoad* const kRoads[] = {&kPortableRoad};
  return kRoads;
}
