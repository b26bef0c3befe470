#!/usr/bin/env bash
# Gives a Wine prefix the project's test printer "Bruvano PDF": Wine's PostScript driver
# with the project's PPD, its port piped through the spooler into tools/printer/pdf-printer.sh,
# which writes one PDF a print job into the folder given. The printer becomes the default.
#   tools/wine-printer.sh PREFIX PDF-FOLDER
set -eu
prefix="$1"; out="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
for d in x64 w32x86; do
  mkdir -p "$prefix/drive_c/windows/system32/spool/drivers/$d/3"
  cp "$here/printer/bruvano-pdf.ppd" "$prefix/drive_c/windows/system32/spool/drivers/$d/3/bruvano-pdf.ppd"
done
name="Bruvano PDF"; port="BRUVANOPDF:"
cmd="|/bin/sh $here/printer/pdf-printer.sh $out"
esc() { printf '%s' "$1" | sed 's/\\/\\\\/g; s/"/\\"/g'; }
reg="$(mktemp --suffix=.reg)"
trap 'rm -f "$reg"' EXIT
{
  echo "REGEDIT4"
  for env in "Windows x64" "Windows NT x86"; do
    cat <<REG

[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Print\\Environments\\$env\\Drivers\\Version-3\\$name]
"Configuration File"="wineps.drv"
"Data File"="bruvano-pdf.ppd"
"Driver"="wineps.drv"
"Help File"=""
"Monitor"=""
"Datatype"="RAW"
"Version"=dword:00000003
REG
  done
  cat <<REG

[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Print\\Printers\\$name]
"Name"="$name"
"Port"="$port"
"Printer Driver"="$name"
"Attributes"=dword:00000040
"Datatype"="RAW"
"Print Processor"="WinPrint"
"Priority"=dword:00000001
"Default Priority"=dword:00000000
"StartTime"=dword:00000000
"UntilTime"=dword:00000000
"Status"=dword:00000000
"Description"=""
"Location"=""
"Parameters"=""
"Separator File"=""
"Share Name"=""

[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Ports]
"$port"=""

[HKEY_CURRENT_USER\\Software\\Wine\\Printing\\Spooler]
"$port"="$(esc "$cmd")"

[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices]
"$name"="WINEPS.DRV,$port"

[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion\\PrinterPorts]
"$name"="WINEPS.DRV,$port,15,45"

[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows]
"Device"="$name,WINEPS.DRV,$port"
REG
} >"$reg"
run() { if [ -z "${DISPLAY:-}" ]; then xvfb-run -a "$@"; else "$@"; fi; }
run /usr/lib/wine/wine64 regedit /S "$(/usr/lib/wine/wine64 winepath -w "$reg" 2>/dev/null)" >/dev/null 2>&1
/usr/lib/wine/wineserver -w 2>/dev/null || true
