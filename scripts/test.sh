#!/usr/bin/env bash
# Builds RUX three times (optimised as it ships; with g++'s AddressSanitizer
# and UndefinedBehaviorSanitizer; with clang's, beside the fuzz targets),
# runs every test in each build and fuzzes each target briefly, then, as
# root, installs and purges the Debian package of the first build in a
# throwaway root (scripts/test-package.sh).  Installs the packages it needs
# first (scripts/need-packages.sh).  Stops at the first failure; the last
# line sums up every stage either way.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/need-packages.sh test
jobs=$(nproc)
fuzz_seconds=${RUX_FUZZ_SECONDS:-10}
fuzz_targets=(line_reader_fuzz table_loader_fuzz command_line_fuzz)

# One word per stage, filled in as the stages pass; a stage left at
# "not run" after a failure is named in the summary.
stage_names=("Release" "g++ ASan+UBSan" "clang ASan+UBSan" "fuzz" "package")
stage_results=("not run" "not run" "not run" "not run" "not run")
current=0

summary() {
  local status=$?
  if [ "$status" -ne 0 ] && [ "$current" -lt ${#stage_names[@]} ]; then
    stage_results[current]="FAILED"
  fi
  local line=""
  for i in "${!stage_names[@]}"; do
    line+="${line:+; }${stage_names[i]}: ${stage_results[i]}"
  done
  echo
  echo "scripts/test.sh: $([ "$status" -eq 0 ] && echo PASSED || echo FAILED) -- $line"
}
trap summary EXIT

# Configures, builds and tests one build directory; the remaining
# arguments go to cmake.
build_and_test() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DRUX_WERROR=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
  local count
  count=$(ctest --test-dir "$dir" -N | sed -n 's/^Total Tests: //p')
  stage_results[current]="$count tests passed"
  current=$((current + 1))
}

build_and_test build -DCMAKE_BUILD_TYPE=Release -DRUX_TESTS=ON
build_and_test build-asan -DCMAKE_BUILD_TYPE=Debug -DRUX_SANITIZE=ON -DRUX_TESTS=ON

# Third build: clang with ASan + UBSan, which flags some faults that g++'s
# sanitizers do not (a pointer formed past its array), and the libFuzzer
# targets.  Every test runs again, then each target fuzzes for a few seconds
# on a copy of its seed corpus, so the repository is never written.
build_and_test build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRUX_SANITIZE=ON -DRUX_TESTS=ON -DRUX_FUZZ=ON
for target in "${fuzz_targets[@]}"; do
  corpus=build-fuzz/corpus/$target
  rm -rf "$corpus"
  mkdir -p build-fuzz/corpus build-fuzz/artifacts
  cp -r "fuzz/corpus/$target" "$corpus"
  build-fuzz/$target -max_total_time="$fuzz_seconds" -max_len=12000 -timeout=10 \
    -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 "$corpus"
done
# The backup-name property of the optimised build, ten times the cases of
# the test command, on a new seed each time (printed, so that a failure can
# be replayed; RUX_PROPERTY_SEED chooses one).
property_cases=30000
property_seed=${RUX_PROPERTY_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
echo "backup-name property: RUX_PROPERTY_SEED=$property_seed RUX_PROPERTY_CASES=$property_cases"
RUX_PROPERTY_SEED=$property_seed RUX_PROPERTY_CASES=$property_cases \
  ctest --test-dir build --output-on-failure -j "$jobs" -R '/BackupNames\.'
stage_results[current]="${#fuzz_targets[@]} targets, ${fuzz_seconds} s each, no crash;"
stage_results[current]+=" backup names: $property_cases cases, seed $property_seed"
current=$((current + 1))

if [ "$(id -u)" -eq 0 ]; then
  scripts/test-package.sh deb build
  stage_results[current]="lintian no error; installed, run and purged in a throwaway root"
else
  stage_results[current]="skipped, needs root (dpkg installs files owned by root)"
fi
current=$((current + 1))
