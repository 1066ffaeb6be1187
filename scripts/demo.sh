#!/usr/bin/env bash
# Builds rux and runs it on a copy of the bundled Shift-JIS sample, showing
# the report and the text before and after, converted to UTF-8 for reading.
# Installs the packages it needs first (scripts/need-packages.sh).  The
# build, without the tests, goes to build-demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/need-packages.sh demo
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUX_TESTS=OFF >/dev/null
cmake --build build-demo --target rux >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp samples/memo.txt "$work/memo.txt"

echo "== report (rux memo.txt, standard output in UTF-8)"
(cd "$work" && "$OLDPWD/build-demo/rux" memo.txt) | iconv -f CP932 -t UTF-8
echo
echo "== before: memo.)B), the backup rux left (UTF-8, line ends shown as \$ and ^M)"
iconv -f CP932 -t UTF-8 "$work/memo.)B)" | sed 's/\r$/^M/; s/$/$/'
echo
echo "== after: memo.txt (UTF-8, line ends shown as \$ and ^M)"
iconv -f CP932 -t UTF-8 "$work/memo.txt" | sed 's/\r$/^M/; s/$/$/'
echo
echo "== files left: $(cd "$work" && ls -A | tr '\n' ' ')"
