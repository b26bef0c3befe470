#!/usr/bin/env bash
# Runs a Windows program under Wine: the 32-bit or the 64-bit loader as the file asks,
# quietly, in the project's prefix, on a virtual display when there is none; under
# tools/wine-tests.sh, in a lane's prefix and on its display.
set -u
exe="$1"; shift
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Under tools/wine-tests.sh the program takes the first lane whose lock is free (the first to
# come free when none is) and holds it until this script ends. The lock is not handed on to
# Wine: its daemons outlive the program.
if [ -n "${BRUVANO_WINE_LANES:-}" ]; then
  lane=""
  for d in "$BRUVANO_WINE_LANES"/[0-9]*; do
    exec 9>"$d/lock"
    if flock -n 9; then lane="$d"; break; fi
    exec 9>&-
  done
  if [ -z "$lane" ]; then
    lane="$BRUVANO_WINE_LANES/0"
    exec 9>"$lane/lock"
    flock 9
  fi
  export WINEPREFIX="$lane/prefix"
  DISPLAY="$(cat "$lane/display")"
  export DISPLAY
fi
export WINEPREFIX="${WINEPREFIX:-$here/../build/wineprefix}"
# Programs started side by side make the missing prefix once, not over each other.
if [ ! -d "$WINEPREFIX" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  flock "$WINEPREFIX.lock" sh -c '[ -d "$1" ] || "$2" "$1" >/dev/null' _ "$WINEPREFIX" "$here/wine-prefix.sh" || exit 1
fi

loader=/usr/lib/wine/wine
if file -b "$exe" | grep -q 'PE32+'; then loader=/usr/lib/wine/wine64; fi

# Wine's own daemons (services, explorer) inherit the output and outlive the program: send
# the output through a file so that whoever reads ours sees its end when the program ends.
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x1024x24" "$loader" "$exe" "$@" >"$out" 2>&1 </dev/null 9>&-
else
  "$loader" "$exe" "$@" >"$out" 2>&1 </dev/null 9>&-
fi
rc=$?
cat "$out"
# A program that ends at once, unheard, says so: a crash before its first flush, a loader
# that never started it.
if [ "$rc" -ne 0 ] && [ ! -s "$out" ]; then
  echo "wine-run.sh: $(basename "$exe") $* ended with exit code $rc and printed nothing" >&2
fi
exit $rc
