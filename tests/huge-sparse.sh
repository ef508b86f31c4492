#!/usr/bin/env bash
# Lists a sparse ZEV text file of 5 GiB (67,108,864 records of NUL bytes, the
# last one with text) and checks the line count and the last line, so that
# offsets and record numbers past 32 bits are shown to work. Needs about
# 1 GiB of free disk for the listing. Usage: tests/huge-sparse.sh [zevlist]
set -euo pipefail
zevlist=$(realpath "${1:-build/zevlist}")
dir=$(mktemp -d "${TMPDIR:-/tmp}/zevlist-sparse-XXXXXX")
trap 'rm -rf "$dir"' EXIT
records=$((5 * 1024 * 1024 * 1024 / 80))
truncate -s $((records * 80)) "$dir/huge.zev"
printf 'L%-78s.' 'LAST RECORD' | dd of="$dir/huge.zev" bs=80 seek=$((records - 1)) conv=notrunc status=none

cd "$dir"
start=$(date +%s%N)
"$zevlist" huge.zev
end=$(date +%s%N)
lines=$(wc -l <zevtext.lst)
last=$(tail -n 1 zevtext.lst)
want_last=$(printf '%d L LAST RECORD\r' $((records - 1)))
awk -v n="$lines" -v ns=$((end - start)) 'BEGIN { printf "listed %d records in %.1f s\n", n, ns / 1e9 }'
[ "$lines" -eq $((records - 1)) ] || { echo "FAIL: $lines lines, want $((records - 1))"; exit 1; }
[ "$last" = "$want_last" ] || { printf 'FAIL: last line %q, want %q\n' "$last" "$want_last"; exit 1; }
printf 'ok: last line %q\n' "$last"
