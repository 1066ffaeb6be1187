#!/usr/bin/env bash
# Cross-builds rux.exe for Windows with MinGW-w64 into build-windows/ (rux.exe
# and RUX.TBL side by side) and runs every unit and end-to-end test under
# wine, in a private wine prefix with the Japanese code page 932, then
# makes the zip and runs the rux.exe unpacked from it on the sample
# (scripts/test-package.sh).  Installs the cross compiler, wine and what
# they need first (scripts/need-packages.sh, scripts/packages.txt).  Exits
# non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
build=build-windows

scripts/need-packages.sh windows

cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DRUX_WERROR=ON \
  -DCMAKE_BUILD_TYPE=Release -DRUX_TESTS=ON
# The prefix is made before the build, whose test discovery runs programs
# under wine side by side; each would otherwise start making it.  Its
# server then stays up until half a minute after the last program ended,
# rather than three seconds, so that the tests never start a program while
# a server is going down.
wineserver() {
  env WINEPREFIX="$PWD/$build/wine-prefix" /usr/lib/wine/wineserver "$@"
}
RUX_WINE_DIR=$build cmake/wine-run.sh wineboot --init
wineserver -w
wineserver -p30
cmake --build "$build" -j "$jobs"
# Under load wine now and then fails to start a program at all (no output,
# a failure within milliseconds), so a test that fails is run once more, by
# itself, and named in the summary; one that fails twice fails the script.
rerun="none"
if ! ctest --test-dir "$build" --output-on-failure -j "$jobs"; then
  failed_log="$build/Testing/Temporary/LastTestsFailed.log"
  rerun=$(sed 's/^[0-9]*://' "$failed_log" | paste -sd ' ' -)
  echo "scripts/test-windows.sh: running again what failed once: $rerun"
  if ! ctest --test-dir "$build" --output-on-failure --rerun-failed; then
    echo
    echo "scripts/test-windows.sh: FAILED -- failed twice: $(sed 's/^[0-9]*://' "$failed_log" | paste -sd ' ' -)"
    exit 1
  fi
fi
count=$(ctest --test-dir "$build" -N | sed -n 's/^Total Tests: //p')
scripts/test-package.sh zip "$build"
echo
echo "scripts/test-windows.sh: PASSED -- $count tests passed; run again after one failure: $rerun"
