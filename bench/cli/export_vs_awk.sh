#!/usr/bin/env bash
# ecm-export of a day's download (1 MB, 40 cores, 35,000 lines) against the
# shortest useful pass over the same file, awk summing the current column,
# both timed as whole commands: RUNS runs each, in turn, after one warm-up.
# Prints the median wall time of each and their ratio.
# Usage: export_vs_awk.sh BUILD_DIR [RUNS]
set -euo pipefail
BUILD=$1 RUNS=${2:-11}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$BUILD/bench/cli/bench_cli_day_download" "$work/day.ecmdump"
export=("$BUILD/cli/ecm-export" --out "$work/csv" "$work/day.ecmdump")
awk=(awk -F, '{s+=$2} END {print s}' "$work/day.ecmdump")

nanoseconds() { # command... -> wall time of one run
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo $((end - start))
}
median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

nanoseconds "${export[@]}" >/dev/null
nanoseconds "${awk[@]}" >/dev/null
for ((i = 0; i < RUNS; i++)); do
    nanoseconds "${export[@]}" >>"$work/export.times"
    nanoseconds "${awk[@]}" >>"$work/awk.times"
done
e=$(median <"$work/export.times")
a=$(median <"$work/awk.times")
printf 'download: %d bytes\n' "$(stat -c %s "$work/day.ecmdump")"
awk -v e="$e" -v a="$a" \
    'BEGIN {printf "ecm-export median %.1f ms, awk median %.1f ms, ratio %.2f\n", e / 1e6, a / 1e6, e / a}'
