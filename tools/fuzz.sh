#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a while: tools/fuzz.sh BUILD_DIR [SECONDS]
# Each target starts from its seed corpus (fuzz/corpus/<name>/, read only); inputs it finds
# go to BUILD_DIR/corpus/<name>/, crashes to fuzz/crashes/. Exit 1 when a target failed.
set -uo pipefail

build=${1:?uso: tools/fuzz.sh BUILD_DIR [SECONDI]}
seconds=${2:-60}
[ -n "$seconds" ] || seconds=60
root=$(cd "$(dirname "$0")/.." && pwd)

# target:corpus
targets=("fuzz_table_open:table" "fuzz_persist_read:persist")

mkdir -p "$root/fuzz/crashes"
failed=0
for entry in "${targets[@]}"; do
  target=${entry%%:*}
  corpus=${entry#*:}
  bin="$build/fuzz/$target"
  if [ ! -x "$bin" ]; then
    echo "fuzz: $bin mancante" >&2
    failed=1
    continue
  fi
  work="$build/corpus/$corpus"
  mkdir -p "$work"
  echo "fuzz: $target per $seconds s (semi: fuzz/corpus/$corpus)"
  if ! "$bin" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
       -print_final_stats=1 -artifact_prefix="$root/fuzz/crashes/$target-" \
       "$work" "$root/fuzz/corpus/$corpus" 2>"$build/$target.log"; then
    echo "fuzz: $target ha trovato un errore (vedi $build/$target.log e fuzz/crashes/)" >&2
    tail -n 40 "$build/$target.log" >&2
    failed=1
  else
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/$target.log" || true
  fi
done
exit $failed
