#!/usr/bin/env bash
# need-packages.sh demo|test|windows|package: makes sure the Debian packages
# that scripts/packages.txt lists for that script are installed.  As root
# it installs the missing ones with apt-get; otherwise it prints the one
# apt-get line to run and exits 1.  On a system without dpkg it checks
# nothing: the tools are then the user's to provide.
set -euo pipefail
cd "$(dirname "$0")/.."
use=${1:?need-packages.sh needs demo, test, windows or package}

command -v dpkg-query >/dev/null 2>&1 || exit 0

missing=()
while read -r package uses; do
  case "$package" in '' | '#'*) continue ;; esac
  case " $uses " in *" $use "*) ;; *) continue ;; esac
  # "ii" alone means installed: a package removed with its configuration
  # left behind is still known to dpkg.
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null || true)
  [ "${status:0:2}" = "ii" ] || missing+=("$package")
done < scripts/packages.txt

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "scripts/need-packages.sh $use: packages are not installed; run:" >&2
  echo "    sudo apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
echo "== installing ${missing[*]}"
apt-get update
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
