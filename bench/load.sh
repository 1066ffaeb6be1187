#!/usr/bin/env bash
# The load test at full size: 32 runs at a time, each on one to four files
# of one directory, over 4 directories of FILES_PER_DIR small files each
# (1000 unless given), a quarter of the runs
# killed with SIGKILL at random moments; afterwards every file must hold a
# whole text and every original a name, and a rerun must complete the job.
# The test command runs the same test with 100 files per directory.
#
#   bench/load.sh [FILES_PER_DIR]
#
# Builds the tests Release in bench/work/load-build.  The files are made
# under $TMPDIR (or /tmp), on a real disk when that is one.  Exit status:
# 0 when the test passes.
set -euo pipefail
cd "$(dirname "$0")/.."
build=bench/work/load-build
mkdir -p bench/work
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target rux rux_e2e_tests -j "$(nproc)"
RUX_LOAD_FILES="${1:-1000}" exec "$build/rux_e2e_tests" --gtest_filter=Parallel.LoadWithRandomKills
