# Cross-builds rux.exe for 64-bit Windows with Debian's MinGW-w64 compilers.
# The posix thread model is the one GoogleTest builds with.  Programs built
# here (the tests) run under wine when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian ships GoogleTest as sources; the Windows build compiles them with
# this tool chain instead of finding a library built for Linux.
set(RUX_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources built with the tests")

# The tests run through cmake/wine-run.sh, which gives wine a private prefix
# with the Japanese code page beside the build.
if(EXISTS /usr/lib/wine/wine64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
endif()
