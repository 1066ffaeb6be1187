#!/usr/bin/env bash
# test-package.sh deb|zip BUILD: makes the package of the build directory
# BUILD with CPack and tries it as a user would.
#   deb: lintian finds no error; the package is installed with dpkg into a
#        throwaway root, where the installed rux prints its version, finds
#        the table beside its real file and formats the sample as the build
#        does, and `man -w rux` finds the manual page; once purged, nothing
#        of it is left.  Needs root: dpkg installs files owned by root.
#   zip: the zip of the Windows build holds its seven files in one folder,
#        and the rux.exe unpacked from it formats the sample under wine to
#        the same bytes as on Linux.
# Prints one last line that sums up what was checked.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:?test-package.sh needs deb or zip}
build=${2:?test-package.sh needs the build directory}
build=$(cd "$build" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "test-package.sh $kind: $*" >&2
  exit 1
}

# Checks that the files `$1` and `$2` hold the same bytes.
expect_same_file() {
  cmp -s "$1" "$2" || fail "$1 differs from $2"
}

# The sample as `rux memo.txt` leaves it, and what it prints, on Linux: the
# fixtures the sample test holds the build to.
expected_text=tests/fixtures/memo.expected.txt
expected_report=tests/fixtures/memo.expected.report

rm -rf "$build/packages"
cpack --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  fail "cpack failed"
}
package=$(find "$build/packages" -maxdepth 1 -type f \( -name 'rux_*.deb' -o -name 'rux-*.zip' \))
[ -n "$package" ] || fail "cpack made no package"

test_deb() {
  [ "$(id -u)" -eq 0 ] || fail "needs root: dpkg installs files owned by root"
  # lintian ends non-zero on an error; its warnings are printed and named
  # in the last line.
  lintian --fail-on error "$package" >"$work/lintian.log" 2>/dev/null || {
    cat "$work/lintian.log"
    fail "lintian found errors"
  }
  cat "$work/lintian.log"
  local warnings
  warnings=$(grep -c '^W:' "$work/lintian.log" || true)

  # An empty dpkg database is a root with nothing installed; the libraries
  # the package depends on are the host's, so its dependencies are not
  # checked there.
  local root=$work/root
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
  dpkg --root="$root" --force-depends -i "$package" >"$work/dpkg.log" 2>&1 || {
    cat "$work/dpkg.log"
    fail "dpkg -i failed"
  }
  local rux=$root/usr/bin/rux
  [ "$(readlink "$rux")" = ../libexec/rux/rux ] || fail "/usr/bin/rux is no link to ../libexec/rux/rux"
  expect_same_file "$root/usr/libexec/rux/RUX.TBL" table/RUX.TBL
  [ "$("$rux" --version)" = "$("$build/rux" --version)" ] || fail "rux --version differs from the build's"

  # The report and the replaced characters show that the installed rux
  # read the installed table, the only one beside its real file.
  cp samples/memo.txt "$work/memo.txt"
  (cd "$work" && "$rux" memo.txt >report 2>errors) || fail "the installed rux failed on the sample"
  expect_same_file "$work/memo.txt" "$expected_text"
  expect_same_file "$work/report" "$expected_report"
  [ ! -s "$work/errors" ] || fail "the installed rux wrote to standard error: $(cat "$work/errors")"

  local manual
  manual=$(MANPATH=$root/usr/share/man man -w rux) || fail "man -w rux found no manual page"
  [ "$manual" = "$root/usr/share/man/man1/rux.1.gz" ] || fail "man -w rux found $manual"
  gzip -dc "$manual" | cmp -s - doc/rux.1 || fail "the installed manual page is not doc/rux.1"

  local files
  files=$(dpkg --root="$root" -L rux | wc -l)
  dpkg --root="$root" --purge rux >"$work/dpkg.log" 2>&1 || {
    cat "$work/dpkg.log"
    fail "dpkg --purge failed"
  }
  local left
  left=$(find "$root" -mindepth 1 -path "$root/var/lib/dpkg" -prune -o \
    ! -path "$root/var" ! -path "$root/var/lib" -print)
  [ -z "$left" ] || fail "left after the purge: $left"
  ! find "$root/var/lib/dpkg/info" -name 'rux.*' | grep -q . || fail "dpkg still knows rux"
  echo "test-package.sh deb: $(basename "$package") ($(stat -c %s "$package") bytes," \
    "installed $(dpkg-deb -f "$package" Installed-Size) KiB): lintian no error, $warnings" \
    "warnings; $files paths installed, version, sample, table and manual page found; purged," \
    "nothing left"
}

test_zip() {
  local name
  name=$(basename "$package" .zip)
  (cd "$work" && cmake -E tar xf "$package")
  local listed
  listed=$(cd "$work" && find "$name" | sort | tr '\n' ' ')
  [ "$listed" = "$name $name/LICENSE.txt $name/README.ja.md $name/README.ja.txt $name/README.md $name/README.txt $name/RUX.TBL $name/rux.exe " ] ||
    fail "the zip holds $listed"
  expect_same_file "$work/$name/RUX.TBL" table/RUX.TBL
  expect_same_file "$work/$name/README.md" README.md
  iconv -f CP932 -t UTF-8 "$work/$name/README.ja.txt" | tr -d '\r' >"$work/readme.ja" ||
    fail "README.ja.txt is not CP932 text"
  [ "$(wc -l <"$work/readme.ja")" = "$(wc -l <README.ja.md)" ] || fail "README.ja.txt lost lines"
  ! LC_ALL=C grep -q $'[^\r]$' "$work/$name/README.txt" || fail "README.txt has a line without CR LF"

  # Wine now and then fails to start a program at all under load, so a run
  # that fails is tried once more; the prefix is the build's.
  local run
  for run in 1 2; do
    cp samples/memo.txt "$work/memo.txt"
    rm -f "$work/memo.)B)"
    if (cd "$work" && RUX_WINE_DIR="$build" "$OLDPWD/cmake/wine-run.sh" \
      "$work/$name/rux.exe" memo.txt >report 2>errors); then
      break
    fi
    [ "$run" = 2 ] && fail "rux.exe failed on the sample: $(cat "$work/errors")"
  done
  expect_same_file "$work/memo.txt" "$expected_text"
  expect_same_file "$work/memo.)B)" samples/memo.txt
  tr -d '\r' <"$work/report" | cmp -s - "$expected_report" || fail "rux.exe's report differs"
  echo "test-package.sh zip: $(basename "$package") ($(stat -c %s "$package") bytes): seven files;" \
    "the unpacked rux.exe formats the sample to the Linux bytes"
}

"test_$kind"
