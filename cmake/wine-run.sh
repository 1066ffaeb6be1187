#!/usr/bin/env bash
# Runs a Windows program of the cross build under wine, as a Japanese
# Windows would: ANSI and OEM code page 932.  Wine takes its code pages from
# the locale, so a ja_JP.UTF-8 locale is compiled once into the build
# directory (no system locale is needed; UTF-8 stays the encoding of Linux
# file names) and the program runs in a private wine prefix there, which
# wine makes on first use.  The build directory is the program's own, or
# RUX_WINE_DIR when set (for wine's own programs, such as wineboot).
set -euo pipefail
program=$1
shift
build_dir=${RUX_WINE_DIR:-$(dirname "$program")}
build_dir=$(cd "$build_dir" && pwd)
locale_dir=$build_dir/wine-locale
if [ ! -e "$locale_dir/ja_JP.UTF-8/LC_CTYPE" ]; then
  mkdir -p "$locale_dir"
  localedef -i ja_JP -f UTF-8 "$locale_dir/ja_JP.UTF-8" || [ -e "$locale_dir/ja_JP.UTF-8/LC_CTYPE" ]
fi
exec env LOCPATH="$locale_dir" LC_ALL=ja_JP.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
  WINEPREFIX="$build_dir/wine-prefix" /usr/lib/wine/wine64 "$program" "$@"
