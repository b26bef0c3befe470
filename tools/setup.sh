#!/usr/bin/env bash
# Installs on a Debian 12 machine whatever the build, the tests and the benchmarks need.
# Quiet and quick when everything is already there.
set -euo pipefail

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

for p in g++ cmake make mingw-w64 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix xvfb xauth fonts-liberation \
         googletest libsqlite3-dev sqlite3 clang imagemagick x11-apps x11-utils file python3 python3-dbfread python3-xlrd libreoffice-calc-nogui wine64 ghostscript poppler-utils; do
  have_pkg "$p" || need+=("$p")
done
have_pkg wine32:i386 || need+=("wine32:i386")
have_pkg wine || need+=("wine")

[ ${#need[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  have_cmd sudo || { echo "setup: servono i permessi di root (o sudo) per installare: ${need[*]}" >&2; exit 1; }
  SUDO="sudo"
fi
echo "setup: installo ${need[*]} ..."
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -qq >/dev/null
$SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
echo "setup: fatto."
