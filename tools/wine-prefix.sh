#!/usr/bin/env bash
# Makes a fresh Wine prefix for the tests: no Mono or Gecko, a fixed 1280x1024 desktop, and
# the test printer "Bruvano PDF" writing PDF files into $BRUVANO_PDF_DIR (default: the
# folder "pdf" beside the prefix); BRUVANO_NO_PRINTER=1 leaves the prefix without printers.
#   tools/wine-prefix.sh PREFIX [BASE]
# With BASE, a prefix made here without printer, the new prefix is a copy of it whose system
# folders are hard links to BASE's: no second wineboot, and no second copy of Wine's DLLs.
# The prefix is made beside its place and moved there only once a program starts in it, so a
# prefix cut short (a full disk, a killed run) is never taken for a made one.
set -eu
prefix="$1"; base="${2:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$prefix.making"
export WINEPREFIX="$work" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
loader=/usr/lib/wine/wine64
"$here/can-run-32.sh" && loader=/usr/lib/wine/wine
run() { if [ -z "${DISPLAY:-}" ]; then xvfb-run -a "$@"; else "$@"; fi; }
stop() { /usr/lib/wine/wineserver -w 2>/dev/null || wineserver -w 2>/dev/null || true; }

make_prefix() {
  rm -rf "$work"
  mkdir -p "$(dirname "$prefix")"
  if [ -n "$base" ]; then
    mkdir "$work"
    tar -C "$base" --exclude=./drive_c/windows/system32 --exclude=./drive_c/windows/syswow64 -cf - . | tar -C "$work" -xf -
    for d in system32 syswow64; do
      [ ! -d "$base/drive_c/windows/$d" ] || cp -al "$base/drive_c/windows/$d" "$work/drive_c/windows/"
    done
  else
    run "$loader" wineboot -i >/dev/null 2>&1 || true
    run "$loader" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1 || true
    run "$loader" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f >/dev/null 2>&1 || true
    stop
  fi
  if [ -z "${BRUVANO_NO_PRINTER:-}" ] && command -v ps2pdf >/dev/null 2>&1; then
    "$here/wine-printer.sh" "$work" "${BRUVANO_PDF_DIR:-$(dirname "$prefix")/pdf}"
  fi
}

# A prefix works when a program of its own starts and answers.
answer=""
works() {
  answer="$(run "$loader" cmd /c echo bruvano-ok 2>&1 | tr -d '\r' || true)"
  stop
  grep -qx bruvano-ok <<<"$answer"
}

for attempt in 1 2; do
  make_prefix
  if works; then
    rm -rf "$prefix"
    mv "$work" "$prefix"
    exit 0
  fi
done
{
  echo "wine-prefix: il prefisso Wine $prefix non funziona; Wine risponde:"
  tail -n 5 <<<"$answer"
  df -h "$(dirname "$prefix")"
} >&2
exit 1
