#!/bin/sh
# The test printer's port: Wine's spooler pipes each PostScript job into this script,
# which writes it as a PDF file in the folder given (a temporary name first, so that a
# reader never sees half a file).
out="${1:?cartella}"
mkdir -p "$out"
name="$(date +%Y%m%d-%H%M%S)-$$"
tmp="$out/.$name.ps"
cat >"$tmp"
if ps2pdf "$tmp" "$out/.$name.pdf" 2>/dev/null; then
  mv "$out/.$name.pdf" "$out/$name.pdf"
else
  mv "$tmp" "$out/$name.ps"   # kept for a look when the conversion failed
fi
rm -f "$tmp"
