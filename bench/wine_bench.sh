#!/usr/bin/env bash
# Runs the native-against-Wine bench: a prefix of its own (made once, with the test printer
# for F4's page pictures), one virtual display, one wineserver for the whole run; the start
# of the program against the bare program, each launched under that wineserver.
#   bench/wine_bench.sh BENCH_WINE NATIVE_BENCH_WALK BENCH_WALK_EXE [args of bench_wine]
set -eu
driver="$1"; native="$2"; exe="$3"; shift 3
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
tools="$here/../tools"
export WINEPREFIX="$(cd "$(dirname "$exe")/.." && pwd)/wineprefix"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() { /usr/lib/wine/wineserver -k 2>/dev/null || true; [ -n "${xpid:-}" ] && kill "$xpid" 2>/dev/null; true; }
trap cleanup EXIT
. "$tools/xvfb.sh"
[ -n "${DISPLAY:-}" ] || start_xvfb
[ -d "$WINEPREFIX" ] || "$tools/wine-prefix.sh" "$WINEPREFIX" >/dev/null 2>&1
/usr/lib/wine/wineserver -p >/dev/null 2>&1 </dev/null || true
loader=/usr/lib/wine/wine
if file -b "$exe" | grep -q 'PE32+'; then loader=/usr/lib/wine/wine64; fi
# The start is timed on the program of the same build, against the bare program beside it.
win="$(cd "$(dirname "$exe")" && pwd)"
BRUVANO_WINE="$loader" "$driver" "$native" "$exe" --avvio "$win/bench_start.exe" --programma "$win/../bruvano.exe" \
  --nudo "$win/bench_bare.exe" "$@"
