#!/usr/bin/env bash
# Runs the installed commands under PREFIX (bin/, share/) on the shipped
# example in fresh folders, and compares the tables byte for byte with
# those of the build tree's programs in BUILD_BIN; then runs the tests of
# what every command does with its command line, refusals and long output
# names (the test programs of BUILD_BIN) on the installed commands; and the
# Python package's tests on PREFIX/lib/python3/dist-packages.
# usage: tools/installed_test.sh PREFIX BUILD_BIN
set -euo pipefail
prefix=$(cd "$1" && pwd) build_bin=$(cd "$2" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "installed_test: $*" >&2; exit 1; }

for page in cover2sd sd2cover quorvane-csv quorvane-plot quorvane-batch quorvane-series quorvane-fit \
  quorvane-import quorvane-cube; do
  [ -x "$prefix/bin/$page" ] || fail "$prefix/bin/$page is not installed"
  [ -f "$prefix/share/man/man1/$page.1.gz" ] || fail "no man page $page.1.gz"
done
# Every man page of the source, compressed; the batch's internal helper.
for page in "$root"/man/*.1; do
  installed=$prefix/share/man/man1/$(basename "$page").gz
  gzip -dc "$installed" 2>/dev/null | cmp -s - "$page" || fail "$installed differs from $page"
done
[ -x "$prefix/libexec/quorvane/quorvane-batch-helper" ] || fail "no libexec/quorvane/quorvane-batch-helper"
for doc in README.md input.txt; do
  cmp -s "$prefix/share/doc/quorvane/$doc" "$root/${doc/input.txt/examples/input.txt}" ||
    fail "share/doc/quorvane/$doc differs from the source"
done
cmp -s "$prefix/share/doc/quorvane/copyright" "$root/packaging/copyright" || fail "no copyright"
gzip -dc "$prefix/share/doc/quorvane/changelog.gz" | cmp -s - "$root/packaging/changelog" ||
  fail "no changelog.gz"

mkdir "$work/installed" "$work/built"
for d in installed built; do cp "$prefix/share/doc/quorvane/input.txt" "$work/$d/"; done
(cd "$work/installed" && PATH=$prefix/bin:/usr/bin:/bin && cover2sd && sd2cover) ||
  fail "the installed programs failed"
(cd "$work/built" && "$build_bin/cover2sd" && "$build_bin/sd2cover")
for f in Quorvane_output_percentage.txt Quorvane_output_absolute.txt Quorvane_output.txt \
  calculations.txt ncol; do
  cmp -s "$work/installed/$f" "$work/built/$f" || fail "$f differs from the build tree's"
done
PATH=$prefix/bin:$PATH quorvane-csv "$work/installed/Quorvane_output_percentage.txt" |
  head -1 | grep -qx 'N,beta,sunshine_percent' || fail "quorvane-csv"
command -v gnuplot >/dev/null || fail "gnuplot (Debian package gnuplot-nox) is not installed"
PATH=$prefix/bin:$PATH quorvane-plot "$work/installed" || fail "quorvane-plot"
[ -s "$work/installed/Quorvane_output_percentage.png" ] || fail "no picture"
command -v parallel >/dev/null || fail "GNU parallel (Debian package parallel) is not installed"
# Called by its full path, with the programs on no PATH: it runs those
# installed beside it.
echo 'ljubljana 46 3 0 14 30 0' >"$work/stations.txt"
(cd "$work" && PATH=/usr/bin:/bin "$prefix/bin/quorvane-batch" --days 172-173 stations.txt \
  "$prefix/share/doc/quorvane/input.txt" year >/dev/null) || fail "quorvane-batch"
for f in Quorvane_output_percentage.txt Quorvane_output.txt; do
  cmp -s "$work/year/ljubljana/06-21/$f" "$work/built/$f" || fail "batch: $f differs"
done
series_args=(--site "46 3 0 14 30 0" --beta 0.5 --shape 1)
printf 'date,cloud_cover,sunshine_hours\n2014-06-21,0.5,7.5\n' >"$work/series.csv"
cmp -s <(PATH=$prefix/bin:$PATH quorvane-series "${series_args[@]}" "$work/series.csv") \
  <("$build_bin/quorvane-series" "${series_args[@]}" "$work/series.csv") || fail "quorvane-series"
printf '# STN,YYYYMMDD,   SQ,   NG\n  260,20140621,  153,    5\n' >"$work/etmgeg_260.txt"
cmp -s <(PATH=$prefix/bin:$PATH quorvane-import knmi "$work/etmgeg_260.txt" 2>/dev/null) \
  <("$build_bin/quorvane-import" knmi "$work/etmgeg_260.txt" 2>/dev/null) || fail "quorvane-import"
printf 'date,cloud_oktas,sunshine_hours\n2014-06-21,4,7.5\n2015-06-21,2,11\n' >"$work/fit.csv"
cmp -s <(PATH=$prefix/bin:$PATH quorvane-fit --site "46 3 0 14 30 0" "$work/fit.csv") \
  <("$build_bin/quorvane-fit" --site "46 3 0 14 30 0" "$work/fit.csv") || fail "quorvane-fit"
# The cube of two days, by the installed command and the build's: the same
# file but for its history (the time and the command line).
mkdir "$work/cube-installed" "$work/cube-built"
for d in installed built; do
  echo 'ljubljana 46 3 0 14 30 0' >"$work/cube-$d/stations.txt"
  cp "$prefix/share/doc/quorvane/input.txt" "$work/cube-$d/"
done
(cd "$work/cube-installed" && PATH=$prefix/bin:/usr/bin:/bin &&
  quorvane-cube --dates 21.06,21.12 stations.txt input.txt cube.nc) || fail "quorvane-cube"
(cd "$work/cube-built" && "$build_bin/quorvane-cube" --dates 21.06,21.12 stations.txt input.txt cube.nc)
command -v ncdump >/dev/null || fail "ncdump (Debian package netcdf-bin) is not installed"
cmp -s <(ncdump "$work/cube-installed/cube.nc" | grep -v ':history = ') \
  <(ncdump "$work/cube-built/cube.nc" | grep -v ':history = ') || fail "quorvane-cube: the cubes differ"
# N 0: 100 % whatever beta (the values follow the line "sunshine_percent =").
ncdump -v sunshine_percent "$work/cube-installed/cube.nc" | grep -q '^  100, 100, 100, 100' ||
  fail "quorvane-cube: no sunshine_percent of 100 at N 0"

# --version: the name and the project's version.
version=$(sed -n 's/^project(quorvane VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || fail "no project version in $root/CMakeLists.txt"
for command in quorvane-csv quorvane-plot quorvane-batch quorvane-import quorvane-series \
  quorvane-fit quorvane-cube; do
  [ "$("$prefix/bin/$command" --version)" = "$command $version" ] || fail "$command --version"
done
# The tests of the command line, the refusals (the inputs left byte for byte
# as they were, lines ending in CR alone, an output that is an input) and the
# longest output names, and the outputs written into devices, run on the
# installed commands.
for tests in program_tests import_tests cube_tests; do
  [ -x "$build_bin/$tests" ] || fail "$build_bin/$tests is not built (QUORVANE_TESTS=ON)"
done
run_tests() {  # PROGRAM FILTER
  QUORVANE_INSTALLED_BIN=$prefix/bin "$build_bin/$1" --gtest_filter="$2" --gtest_brief=1 \
    >"$work/tests.log" 2>&1 || { cat "$work/tests.log" >&2; fail "$1 on the installed commands"; }
}
run_tests program_tests 'CommandLine.*:Series.Refuses*:Series.WritesOut*:Series.PolarNight*:Fit.Refusals*:InPlace.*'
run_tests import_tests 'ImportCommand.*'
run_tests cube_tests 'Cube.BadInput*:Cube.CommandLine*'
# The Python package, where the build has it: its tests on the installed
# tree, with Debian's python3.
if [ -d "$build_bin/../python/quorvane" ]; then
  [ -d "$prefix/lib/python3/dist-packages/quorvane" ] ||
    fail "no lib/python3/dist-packages/quorvane (the build has the Python package)"
  bash "$root/tools/python_test.sh" /usr/bin/python3 "$prefix/lib/python3/dist-packages" \
    "$build_bin" || fail "the Python package's tests failed on the installed tree"
  find "$prefix/lib/python3/dist-packages/quorvane" -name __pycache__ | grep -q . &&
    fail "a __pycache__ folder in the installed Python package"
fi
bash "$root/tools/completion_test.sh" "$prefix/share/bash-completion/completions" "$prefix/bin" ||
  fail "bash completion"
echo "installed_test: every installed command under $prefix works and matches the build"
