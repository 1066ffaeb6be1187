/*
 * Builds the environment entries for a preloaded run: a single LD_PRELOAD entry first, then the
 * caller's entries in their given order.
 */
#include "preload_env.h"

std::vector<std::string> preload_env(const std::string& library,
                                     const std::vector<std::string>& variables) {
  std::string preload = library;
#ifdef RUX_ASAN_RUNTIME
  preload = std::string(RUX_ASAN_RUNTIME) + ":" + preload;
#endif
  std::vector<std::string> env = {"LD_PRELOAD=" + preload};
  env.insert(env.end(), variables.begin(), variables.end());
  return env;
}
