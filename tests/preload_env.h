// The environment that preloads a shim (the fault or the crash shim) into
// the built rux.
#ifndef RUX_TESTS_PRELOAD_ENV_H
#define RUX_TESTS_PRELOAD_ENV_H

#include <string>
#include <vector>

// "LD_PRELOAD=..." for `library`, followed by `variables` ("NAME=value").
// A shared sanitizer runtime must come first in the list, so it is put
// ahead of the library when the tests were built with one.
std::vector<std::string> preload_env(const std::string& library,
                                     const std::vector<std::string>& variables);

#endif
