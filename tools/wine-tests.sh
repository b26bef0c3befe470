#!/usr/bin/env bash
# Runs the Windows tests of a build folder under Wine: a fresh prefix, one virtual display.
set -eu
dir="$1"; jobs="${2:-2}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export WINEPREFIX="$(cd "$dir" && pwd)/wineprefix"
cleanup() { WINEPREFIX="$WINEPREFIX" /usr/lib/wine/wineserver -k 2>/dev/null || true; [ -n "${xpid:-}" ] && kill "$xpid" 2>/dev/null; true; }
trap cleanup EXIT
. "$here/xvfb.sh"
[ -n "${DISPLAY:-}" ] || start_xvfb
"$here/wine-prefix.sh" "$WINEPREFIX"
# Keep one wineserver alive for the whole run instead of one per test.
/usr/lib/wine/wineserver -p >/dev/null 2>&1 </dev/null || true
# One test program at a time: they share one display, and keys sent to the foreground
# window by one program must not land in another's.
cd "$dir" && timeout 1800 ctest --output-on-failure -j 1
