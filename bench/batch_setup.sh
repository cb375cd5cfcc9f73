#!/usr/bin/env bash
# Benchmark: quorvane-batch's setup (the checks of the inputs, and every
# run's folder and input.txt made before the first run starts) for 28
# stations x 365 days, 10 220 runs, on the example's grids.  GNU parallel is
# replaced by a stand-in that starts no job, so the time until the job list
# is written is the setup alone; the whole is that plus the summary.
# Environment: ROUNDS (default 3); the fastest round counts.  With WHOLE=1
# it then runs the real batch once and reports its time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
rounds=${ROUNDS:-3}
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target cover2sd sd2cover quorvane-batch-helper >/dev/null
batch=$root/build/bin/quorvane-batch

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/stand-in"
printf '#!/bin/sh\ncat >/dev/null\n' >"$work/stand-in/parallel"
chmod +x "$work/stand-in/parallel"
for i in $(seq 1 28); do echo "station$i $((i * 3 - 40)) 0 0 $((i * 5)) 0 0"; done >"$work/stations.txt"
cp examples/input.txt "$work/template.txt"

best=""
for ((r = 1; r <= rounds; r++)); do
  rm -rf "$work/out"
  start=$(date +%s.%N)
  (cd "$work" && PATH=$work/stand-in:$PATH "$batch" stations.txt template.txt out >/dev/null 2>&1) || true
  setup=$(echo "$(stat -c %.9Y "$work/out/quorvane-batch/jobs") - $start" | bc)
  if [ -z "$best" ] || [ "$(echo "$setup < $best" | bc)" = 1 ]; then best=$setup; fi
done
runs=$(wc -l <"$work/out/quorvane-batch/jobs")
printf 'setup of %d runs: %.2f s (%.0f us a run)\n' "$runs" "$best" "$(echo "$best * 1000000 / $runs" | bc)"

if [ "${WHOLE:-0}" = 1 ]; then
  rm -rf "$work/out"
  start=$(date +%s.%N)
  (cd "$work" && "$batch" stations.txt template.txt out)
  printf 'whole batch: %.0f s\n' "$(echo "$(date +%s.%N) - $start" | bc)"
fi
