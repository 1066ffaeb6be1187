#!/usr/bin/env bash
# package.sh [deb] [zip]: builds rux as it ships and makes its packages with
# CPack (cmake/packaging.cmake), left in the top directory of the project:
# rux_VERSION_ARCH.deb from a Release build in build-package/, and
# rux-VERSION-win64.zip from a MinGW-w64 cross build in
# build-package-windows/.  Without an argument it makes both.  Installs the
# packages it needs first (scripts/need-packages.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(deb zip)
for kind in "${kinds[@]}"; do
  case "$kind" in deb | zip) ;; *) echo "package.sh: deb or zip, not '$kind'" >&2 && exit 2 ;; esac
done
scripts/need-packages.sh package

# The changelog's date follows the last commit, so that the same sources
# give the same package.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
  export SOURCE_DATE_EPOCH
fi

# Builds the tool without its tests into `dir` and makes its package there;
# the remaining arguments go to cmake.  Prints the package's path.
build_and_pack() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUX_TESTS=OFF "$@" >&2
  cmake --build "$dir" >&2
  rm -rf "$dir/packages"
  cpack --config "$dir/CPackConfig.cmake" >&2
  find "$dir/packages" -maxdepth 1 -type f \( -name '*.deb' -o -name '*.zip' \)
}

made=()
for kind in "${kinds[@]}"; do
  if [ "$kind" = deb ]; then
    package=$(build_and_pack build-package)
  else
    package=$(build_and_pack build-package-windows \
      -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
  fi
  cp "$package" .
  made+=("$(basename "$package")")
done

echo
for package in "${made[@]}"; do
  line="$package: $(stat -c %s "$package") bytes"
  case "$package" in
    *.deb) line+=", installed $(dpkg-deb -f "$package" Installed-Size) KiB" ;;
  esac
  echo "$line"
done
