#!/usr/bin/env bash
# Benchmark of quorvane-cube: STATIONS stations (default 100, spread over
# latitudes 70 S to 70 N) x 365 days of examples/input.txt on JOBS threads
# (default 2), the fastest of ROUNDS runs (default 3), against
# quorvane-batch on the same work (BATCH=0 skips it: it takes minutes;
# BATCH_STATIONS=N runs it on the first N stations only and scales its time
# to all of them).
# Prints wall and CPU times, the file's size, and the load average before
# each run (the machine may be shared).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
stations=${STATIONS:-100} jobs=${JOBS:-2} rounds=${ROUNDS:-3} batch=${BATCH:-1}
batch_stations=${BATCH_STATIONS:-$stations}
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BENCH=ON -DQUORVANE_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target quorvane-cube cover2sd sd2cover \
  quorvane-batch-helper >/dev/null
bin=$root/build-bench/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk -v n="$stations" 'BEGIN { for (i = 0; i < n; i++)
  printf "s%03d %d %d 0 %d 30 0\n", i, -70 + int(140 * i / (n > 1 ? n - 1 : 1)), (7 * i) % 60, (37 * i) % 360 - 180 }' \
  >"$work/stations.txt"

echo "== quorvane-cube, $stations stations x 365 days, -j $jobs, fastest of $rounds"
best=""
for ((r = 0; r < rounds; r++)); do
  load=$(cut -d' ' -f1 /proc/loadavg)
  line=$( { /usr/bin/time -f "%e %U %S %M" "$bin/quorvane-cube" -j "$jobs" "$work/stations.txt" \
    examples/input.txt "$work/cube.nc"; } 2>&1 | tail -1)
  echo "  run $((r + 1)), load $load: wall ${line%% *} s (user, system, peak KiB: ${line#* })"
  if [ -z "$best" ] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
    best=$line
  fi
done
echo "quorvane-cube: ${best%% *} s wall; $(du -m "$work/cube.nc" | cut -f1) MB"

if [ "$batch" != 0 ]; then
  command -v parallel >/dev/null || { echo "GNU parallel is not installed"; exit 1; }
  echo "== quorvane-batch on the same work, $batch_stations stations, -j $jobs, load $(cut -d' ' -f1 /proc/loadavg)"
  head -n "$batch_stations" "$work/stations.txt" >"$work/batch-stations.txt"
  start=$(date +%s.%N)
  PATH=$bin:$PATH /usr/bin/time -f "%e s wall, %U s user, %S s system" "$bin/quorvane-batch" \
    -j "$jobs" "$work/batch-stations.txt" examples/input.txt "$work/batch" >/dev/null
  wall=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')
  echo "quorvane-batch: $wall s wall; $(du -sm "$work/batch" | cut -f1) MB in" \
    "$(find "$work/batch" -type f | wc -l) files"
  [ "$batch_stations" = "$stations" ] ||
    awk -v w="$wall" -v n="$batch_stations" -v m="$stations" \
      'BEGIN { printf "quorvane-batch: about %.0f s for all %d stations\n", w * m / n, m }'
fi
