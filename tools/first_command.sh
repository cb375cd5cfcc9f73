#!/usr/bin/env bash
# The README's first command as a newcomer runs it: in a copy of the source
# tree, on a machine without the optional packages (CMake is told to treat
# NetCDF, Python and Sphinx as missing).  Checks that it ends with status 0,
# that every optional part it skips has its one configure line naming the
# Debian package, and that the five files of the example are the bytes the
# release build's programs write for examples/input.txt.
# Usage: tools/first_command.sh BUILD (the release build, for the expected bytes)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "$1" && pwd)
work=$(mktemp -d) tools=$(mktemp -d)
trap 'rm -rf "$work" "$tools"' EXIT

# The tracked files, as a clone has them (a build folder here is not copied).
git ls-files -z | tar --null -T - -cf - | tar -C "$work" -xf -
# The README's first sh block: the command itself.
command=$(awk '/^```sh$/ {inside = 1; next} inside && /^```$/ {exit} inside' README.md)
[ -n "$command" ] || { echo "first_command: no sh block in README.md" >&2; exit 1; }

expected=$tools/expected
mkdir "$expected"
cp examples/input.txt "$expected"
(cd "$expected" && "$build/bin/cover2sd" && "$build/bin/sd2cover")

# cmake as the README calls it, with the optional packages hidden.
real_cmake=$(command -v cmake)
mkdir "$tools/bin"
cat >"$tools/bin/cmake" <<WRAPPER
#!/usr/bin/env bash
if [ "\${1-}" = -S ]; then
  exec "$real_cmake" "\$@" "-DQUORVANE_PRETEND_ABSENT=NetCDF;Python;Sphinx"
fi
exec "$real_cmake" "\$@"
WRAPPER
chmod +x "$tools/bin/cmake"

log=$tools/log
(cd "$work" && PATH="$tools/bin:$PATH" bash -c "$command") >"$log" 2>&1 || {
  cat "$log"; echo "first_command: the README's first command failed" >&2; exit 1; }

status=0
lines=("quorvane-cube not built: NetCDF C library not found (Debian libnetcdf-dev)")
[ -e python/CMakeLists.txt ] && lines+=("quorvane Python package not built:")
[ -e docs/CMakeLists.txt ] && lines+=("user guide not built:")
for line in "${lines[@]}"; do
  grep -qF -- "$line" "$log" || { echo "first_command: no configure line \"$line\"" >&2; status=1; }
done
# The folder it names holds the example's five files, as the programs write them.
folder=$(sed -n 's/^results in \(.*\):$/\1/p' "$log")
[ -d "$folder" ] || { echo "first_command: no \"results in FOLDER:\" line" >&2; exit 1; }
for file in Quorvane_output_percentage.txt Quorvane_output_absolute.txt Quorvane_output.txt \
            calculations.txt ncol; do
  cmp "$expected/$file" "$folder/$file" || { echo "first_command: $file differs" >&2; status=1; }
done
rm -rf "$folder"
[ $status = 0 ] && echo "first_command: the README's first command works without the optional packages"
exit $status
