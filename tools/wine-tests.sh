#!/usr/bin/env bash
# Runs the Windows tests of a build folder under Wine, in parallel lanes:
#   tools/wine-tests.sh BUILD_DIR [LANES] [ctest arguments ...]
# Each lane has a virtual display and a fresh prefix of its own (so a wineserver of its own):
# the keys and clicks a test sends reach only its own lane's windows. CTest runs as many tests
# at once as there are lanes, and tools/wine-run.sh runs each in a lane it holds alone.
set -eu
dir="$(cd "$1" && pwd)"; lanes="${2:-2}"
shift; if [ $# -gt 0 ]; then shift; fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ "$lanes" -ge 1 ] 2>/dev/null || lanes=1
export BRUVANO_WINE_LANES="$dir/lanes"
xpids=()
cleanup() {
  for ((i = 0; i < lanes; i++)); do
    WINEPREFIX="$BRUVANO_WINE_LANES/$i/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
  done
  for p in "${xpids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT
. "$here/xvfb.sh"
rm -rf "$BRUVANO_WINE_LANES"
for ((i = 0; i < lanes; i++)); do
  mkdir -p "$BRUVANO_WINE_LANES/$i"
  start_xvfb
  xpids+=("$xpid")
  echo "$DISPLAY" >"$BRUVANO_WINE_LANES/$i/display"
done
unset DISPLAY
# One prefix is made, once; each lane's is a copy of it with the lane's own printer, made side
# by side on the lanes' displays. Then one wineserver stays alive a lane for the whole run
# instead of one a test.
base="$BRUVANO_WINE_LANES/base"
DISPLAY="$(cat "$BRUVANO_WINE_LANES/0/display")" BRUVANO_NO_PRINTER=1 "$here/wine-prefix.sh" "$base"
made=()
for ((i = 0; i < lanes; i++)); do
  DISPLAY="$(cat "$BRUVANO_WINE_LANES/$i/display")" "$here/wine-prefix.sh" "$BRUVANO_WINE_LANES/$i/prefix" "$base" &
  made+=($!)
done
for p in "${made[@]}"; do wait "$p"; done
rm -rf "$base"
for ((i = 0; i < lanes; i++)); do
  WINEPREFIX="$BRUVANO_WINE_LANES/$i/prefix" /usr/lib/wine/wineserver -p >/dev/null 2>&1 </dev/null || true
done
cd "$dir" && timeout 3600 ctest --output-on-failure -j "$lanes" "$@"
