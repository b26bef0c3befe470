#!/usr/bin/env bash
# Makes a fresh Wine prefix for the tests: no Mono or Gecko, a fixed 1280x1024 desktop, and
# the test printer "Bruvano PDF" writing PDF files into $BRUVANO_PDF_DIR (default: the
# folder "pdf" beside the prefix); BRUVANO_NO_PRINTER=1 leaves the prefix without printers.
set -eu
prefix="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
loader=/usr/lib/wine/wine64
"$here/can-run-32.sh" && loader=/usr/lib/wine/wine
run() { if [ -z "${DISPLAY:-}" ]; then xvfb-run -a "$@"; else "$@"; fi; }
run "$loader" wineboot -i >/dev/null 2>&1 || true
run "$loader" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1 || true
run "$loader" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f >/dev/null 2>&1 || true
/usr/lib/wine/wineserver -w 2>/dev/null || wineserver -w 2>/dev/null || true
if [ -z "${BRUVANO_NO_PRINTER:-}" ] && command -v ps2pdf >/dev/null 2>&1; then
  "$here/wine-printer.sh" "$prefix" "${BRUVANO_PDF_DIR:-$(dirname "$prefix")/pdf}"
fi
