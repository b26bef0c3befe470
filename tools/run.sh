#!/usr/bin/env bash
# Starts the program under Wine with ./data as its working folder. Without a display it
# starts it on a virtual one, saves a screenshot to data/screenshot.png and stops it.
set -eu
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exe="$top/build/win/bruvano.exe"
if ! "$top/tools/can-run-32.sh"; then
  echo "Questo kernel non esegue programmi a 32 bit: avvio la versione a 64 bit."
  # A release build, like build/win: no flags a test run once left in the folder.
  cmake -S "$top" -B "$top/build/win64" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -UCMAKE_CXX_FLAGS_RELEASE >/dev/null
  cmake --build "$top/build/win64" -j "${JOBS:-$(nproc)}" --target bruvano
  exe="$top/build/win64/bruvano.exe"
fi
[ -n "${DISPLAY:-}" ] || cmake --build "$(dirname "$exe")" -j "${JOBS:-$(nproc)}" --target waitwindow >/dev/null
mkdir -p "$top/data"
cd "$top/data"
export WINEPREFIX="${WINEPREFIX:-$top/build/wineprefix-run}"
# The test printer writes its PDF files beside the data; a prefix made before it gets it now.
[ -d "$WINEPREFIX" ] || BRUVANO_PDF_DIR="$top/stampe-pdf" "$top/tools/wine-prefix.sh" "$WINEPREFIX"
if [ ! -f "$WINEPREFIX/drive_c/windows/system32/spool/drivers/x64/3/bruvano-pdf.ppd" ] && command -v ps2pdf >/dev/null 2>&1; then
  "$top/tools/wine-printer.sh" "$WINEPREFIX" "$top/stampe-pdf"
fi
if [ -n "${DISPLAY:-}" ]; then
  exec "$top/tools/wine-run.sh" "$exe"
fi
. "$top/tools/xvfb.sh"
start_xvfb
"$top/tools/wine-run.sh" "$exe" & ppid=$!
# The picture is taken once the program shows its first window and has painted it (a cold
# first start of Wine takes long), at most after RUN_SECONDS.
shown=""
if "$top/tools/wine-run.sh" "$(dirname "$exe")/waitwindow.exe" "${RUN_SECONDS:-120}" && kill -0 "$ppid" 2>/dev/null; then
  shown=1
fi
import -window root "$top/data/screenshot.png" 2>/dev/null || xwd -root -silent | convert xwd:- "$top/data/screenshot.png"
WINEPREFIX="$WINEPREFIX" /usr/lib/wine/wineserver -k 2>/dev/null || true
kill "$ppid" "$xpid" 2>/dev/null || true
if [ -n "$shown" ]; then
  echo "Nessun display: il programma è partito su un display virtuale; schermata salvata in data/screenshot.png"
else
  echo "Nessun display: nessuna finestra del programma è comparsa entro ${RUN_SECONDS:-120} secondi; schermata salvata in data/screenshot.png" >&2
fi
