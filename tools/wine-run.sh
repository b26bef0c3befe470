#!/usr/bin/env bash
# Runs a Windows program under Wine: the 32-bit or the 64-bit loader as the file asks,
# quietly, in the project's prefix, on a virtual display when there is none. A test that
# CTest gave a Wine lane (tools/wine-tests.sh) runs in that lane's prefix and on its display.
set -u
exe="$1"; shift
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# CTest names the lane as "id:N,slots:1".
lane="${CTEST_RESOURCE_GROUP_0_WINE:-}"
if [ -n "$lane" ] && [ -n "${BRUVANO_WINE_LANES:-}" ]; then
  lane="${lane#id:}"; lane="${lane%%,*}"
  export WINEPREFIX="$BRUVANO_WINE_LANES/$lane/prefix"
  DISPLAY="$(cat "$BRUVANO_WINE_LANES/$lane/display")"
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
  xvfb-run -a -s "-screen 0 1280x1024x24" "$loader" "$exe" "$@" >"$out" 2>&1 </dev/null
else
  "$loader" "$exe" "$@" >"$out" 2>&1 </dev/null
fi
rc=$?
cat "$out"
exit $rc
