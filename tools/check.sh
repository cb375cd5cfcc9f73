#!/usr/bin/env bash
# Builds and runs every test: the release build, the installed commands and
# the Debian package, the Python package (pip) and the R package (R CMD
# check), the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer, and a short, bounded libFuzzer run of every
# parser and of the closed form of Simpson's sum against simpson (the list
# below).
# Installs what the tests need when it can (tools/needs.sh: apt-get, as
# root); the tests whose tool is missing fail and say so, and the closing
# lines repeat what was not run.
# Environment: JOBS (default: all cores), FUZZ_SECONDS per target (default 30;
# 0 skips fuzzing).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
fuzz_seconds=${FUZZ_SECONDS:-30}

# The closing lines, after success or failure: the release suite's result,
# the tests it did not run, and what else this run left out or lacked.
notes=()
Summary() {
  local status=$?
  set +e
  echo "== summary (${SECONDS} s in all)"
  if [ -f build/ctest.log ]; then
    grep -E 'tests passed|tests failed out of' build/ctest.log | tail -n 1
    grep -E '\((Skipped|Not Run|Disabled)\)' build/ctest.log | sed 's/^[[:space:]]*/not run: test /'
  fi
  for note in "${notes[@]}"; do echo "$note"; done
  [ "$status" = 0 ] && echo "tools/check.sh: every step passed" ||
    echo "tools/check.sh: FAILED (status $status)"
}
trap Summary EXIT
rm -f build/ctest.log

# Stage NAME: a stage's heading, with the seconds the run has taken so far.
Stage() { echo "== $* (at ${SECONDS} s)"; }

source tools/needs.sh
InstallNeeds || notes+=("missing: $(MissingText); the tests that need them fail")

Stage "release build and tests"
bench=OFF; [ -f /usr/include/benchmark/benchmark.h ] && bench=ON
[ $bench = ON ] || notes+=("not run: the benchmark build (libbenchmark-dev is missing)")
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUORVANE_TESTS=ON -DQUORVANE_BENCH=$bench \
  -DQUORVANE_REQUIRE_ALL=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" | tee build/ctest.log

Stage "the user guide (Sphinx, warnings as errors)"
cmake --build build --target docs
[ -f build/docs/html/index.html ] || { echo "no build/docs/html/index.html" >&2; exit 1; }

Stage "a cube opened with xarray (Debian's /usr/bin/python3)"
bash tools/cube_xarray.sh build/bin/quorvane-cube

Stage "installed commands, and the Debian package (lintian) unpacked"
rm -rf build/stage build/unpacked build/quorvane_*.deb
cmake --install build --prefix "$PWD/build/stage" >/dev/null
bash tools/installed_test.sh build/stage build/bin
(cd build && cpack -G DEB >/dev/null)
dpkg-deb --field build/quorvane_*.deb Package Version Depends
# Debian's package checker: no error and no warning (info and pedantic
# tags are listed, and pass).
lintian --fail-on error,warning --display-info --pedantic build/quorvane_*.deb
dpkg -x build/quorvane_*.deb build/unpacked
bash tools/installed_test.sh build/unpacked/usr build/bin

Stage "the Python package by pip install --no-build-isolation, in a virtual environment"
if [ -d build/python/quorvane ]; then
  bash tools/python_pip_test.sh build/bin
else
  notes+=("not run: the Python package (left out at configure: see its line in the build)")
fi

Stage "the R package: built, installed into a library of its own, R CMD check"
# The tests inside R CMD check compare with this build's commands
# (QUORVANE_BIN).  R CMD check takes the installation made here; its
# status line must show no ERROR and no WARNING (NOTEs are listed).
rm -rf build/r
bash tools/r-package.sh build/r
mkdir -p build/r/library
MAKEFLAGS=-j"$jobs" R CMD INSTALL --strip --library=build/r/library build/r/quorvane_*.tar.gz \
  >build/r/install.log 2>&1 || { cat build/r/install.log; exit 1; }
(cd build/r && QUORVANE_BIN="$PWD/../bin" R_LIBS="$PWD/library" R CMD check --no-manual \
  --install=check:install.log --library="$PWD/library" quorvane_*.tar.gz)
status_line=$(grep '^Status:' build/r/quorvane.Rcheck/00check.log)
if grep -qE 'ERROR|WARNING' <<<"$status_line"; then
  echo "R CMD check: $status_line" >&2
  exit 1
fi
grep -q NOTE <<<"$status_line" &&
  notes+=("R CMD check: $status_line (build/r/quorvane.Rcheck/00check.log)")

Stage "the README's first command, without the optional packages"
bash tools/first_command.sh build

Stage "the per-row model and the fit on several threads, under ThreadSanitizer"
cmake -S . -B build-thread -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_TESTS=ON \
  -DQUORVANE_SANITIZE=thread >/dev/null
cmake --build build-thread -j"$jobs" --target thread_tests
TSAN_OPTIONS=halt_on_error=1 build-thread/bin/thread_tests

Stage "sanitizer build and tests"
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_TESTS=ON \
  -DQUORVANE_REQUIRE_ALL=ON -DQUORVANE_SANITIZE=address,undefined,float-cast-overflow
cmake --build build-sanitize -j"$jobs"
ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

[ "$fuzz_seconds" -gt 0 ] || notes+=("not run: fuzzing (FUZZ_SECONDS=0)")
if [ "$fuzz_seconds" -gt 0 ]; then
  Stage "fuzzing, ${fuzz_seconds}s per target"
  CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_TESTS=OFF \
    -DQUORVANE_FUZZ=ON -DQUORVANE_SANITIZE=address,undefined,float-cast-overflow
  fuzz_targets=(
    parameters
    fine_table
    simpson
    station_list
    table
    ecad
    ghcn
    dwd
    knmi
    series_csv
    fit
    fits
    options
  )
  cmake --build build-fuzz -j"$jobs" --target "${fuzz_targets[@]/%/_fuzz}"
  # Fuzz TARGET: one target's run, its log shown whole on a finding, else
  # its closing statistics.
  Fuzz() {
    mkdir -p "build-fuzz/corpus/$1"
    if ! "build-fuzz/bin/$1_fuzz" -max_total_time="$fuzz_seconds" -close_fd_mask=3 \
      -print_final_stats=1 "build-fuzz/corpus/$1" "fuzz/corpus/$1" >"build-fuzz/$1.log" 2>&1; then
      cat "build-fuzz/$1.log"
      echo "fuzzing: $1 found a fault (build-fuzz/$1.log)" >&2
      return 1
    fi
    echo "-- $1: $(grep -E '^Done [0-9]+ runs' "build-fuzz/$1.log")"
  }
  # Each target is one process: as many at a time as there are jobs.
  running=() fuzz_failed=0
  for target in "${fuzz_targets[@]}"; do
    Fuzz "$target" &
    running+=($!)
    if [ ${#running[@]} -ge "$jobs" ]; then
      wait "${running[0]}" || fuzz_failed=1
      running=("${running[@]:1}")
    fi
  done
  for pid in "${running[@]}"; do wait "$pid" || fuzz_failed=1; done
  [ $fuzz_failed = 0 ]
fi
