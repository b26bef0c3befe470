#!/usr/bin/env bash
# Runs the Windows tests of a build folder under Wine: a fresh prefix, one virtual display.
set -eu
dir="$1"; jobs="${2:-2}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export WINEPREFIX="$(cd "$dir" && pwd)/wineprefix"
cleanup() { WINEPREFIX="$WINEPREFIX" /usr/lib/wine/wineserver -k 2>/dev/null || true; [ -n "${xpid:-}" ] && kill "$xpid" 2>/dev/null; true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks a free display itself and says which once it accepts connections, so runs
  # side by side never race for one.
  fifo="$(mktemp -u)"; mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 & xpid=$!
  n=""; read -r -t 30 n <"$fifo" || true; rm -f "$fifo"
  [ -n "$n" ] || { echo "Xvfb non parte" >&2; exit 1; }
  export DISPLAY=":$n"
fi
"$here/wine-prefix.sh" "$WINEPREFIX"
# Keep one wineserver alive for the whole run instead of one per test.
/usr/lib/wine/wineserver -p >/dev/null 2>&1 </dev/null || true
# One test program at a time: they share one display, and keys sent to the foreground
# window by one program must not land in another's.
cd "$dir" && timeout 1800 ctest --output-on-failure -j 1
