#!/usr/bin/env bash
# Builds RUX three times (optimised as it ships; with g++'s AddressSanitizer
# and UndefinedBehaviorSanitizer; with clang's, beside the fuzz targets),
# runs every test in each build and fuzzes each target briefly.  Exits
# non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRUX_SANITIZE=ON
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

# Third build: clang with ASan + UBSan, which flags some faults that g++'s
# sanitizers do not (a pointer formed past its array), and the libFuzzer
# targets.  Every test runs again, then each target fuzzes for a few seconds
# on a copy of its seed corpus, so the repository is never written.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRUX_SANITIZE=ON -DRUX_TESTS=ON -DRUX_FUZZ=ON
cmake --build build-fuzz -j "$jobs"
ctest --test-dir build-fuzz --output-on-failure -j "$jobs"
fuzz_seconds=${RUX_FUZZ_SECONDS:-10}
for target in line_reader_fuzz table_loader_fuzz command_line_fuzz; do
  corpus=build-fuzz/corpus/$target
  rm -rf "$corpus"
  mkdir -p build-fuzz/corpus build-fuzz/artifacts
  cp -r "fuzz/corpus/$target" "$corpus"
  build-fuzz/$target -max_total_time="$fuzz_seconds" -max_len=12000 -timeout=10 \
    -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 "$corpus"
done
