#!/usr/bin/env bash
# The benchmark in one command: installs what it needs (as root), builds rux
# Release in bench/work/build, makes the corpus, then times rux against its
# peers and checks rux's output against bench/reference.json.
#
#   bench/run.sh [measure.py options]     e.g. --rounds 5
#   bench/run.sh --reference COMMIT       remake bench/reference.json from
#                                         rux as it is at COMMIT (no timing)
#
# Exit status: that of measure.py (0 output matches, 1 output differs,
# 2 the check could not be made).
set -euo pipefail
cd "$(dirname "$0")/.."
work=bench/work
mkdir -p "$work"

packages="cmake ninja-build g++ python3 git manpages-ja nkf dos2unix time valgrind coreutils strace e2fsprogs"
missing=""
for p in $packages; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
  else
    echo "bench/run.sh: missing packages:$missing (run as root to install them)" >&2
    exit 2
  fi
fi

# Builds rux Release from the source tree $1 into $2.
build_rux() {
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUX_TESTS=OFF >/dev/null
  cmake --build "$2" --target rux -j "$(nproc)"
}

python3 bench/make_corpus.py --out "$work/corpus"

if [ "${1:-}" = "--reference" ]; then
  commit=$(git rev-parse --short "${2:?--reference needs a commit}")
  # The commit's own sources, exported: the work tree is left alone.
  rm -rf "$work/ref-src"
  mkdir -p "$work/ref-src"
  git archive "$commit" | tar -x -C "$work/ref-src"
  build_rux "$work/ref-src" "$work/ref-build"
  exec python3 bench/measure.py --rux "$work/ref-build/rux" --corpus "$work/corpus" \
    --write-reference "$commit"
fi

build_rux . "$work/build"
label=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
if [ -n "$(git status --porcelain -- src CMakeLists.txt table 2>/dev/null)" ]; then
  label="$label with uncommitted changes"
fi
exec python3 bench/measure.py --rux "$work/build/rux" --corpus "$work/corpus" \
  --label "$label" "$@"
