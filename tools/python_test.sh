#!/usr/bin/env bash
# Runs the Python package's tests (python/tests, and the docstrings' examples
# as doctests) on an installed package, with Debian's pytest, and checks
# that the package imported is that one.
# usage: tools/python_test.sh PYTHON SITE_DIR BUILD_BIN
#   PYTHON    the interpreter (/usr/bin/python3, or a virtual environment's)
#   SITE_DIR  the folder holding quorvane/ (put first on PYTHONPATH; "" for
#             the interpreter's own site-packages)
#   BUILD_BIN the build's commands, which the tests compare with
set -euo pipefail
python=$1 site_dir=$2 build_bin=$(cd "$3" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PYTHONDONTWRITEBYTECODE=1 QUORVANE_BIN=$build_bin
[ -n "$site_dir" ] && export PYTHONPATH=$site_dir
cd "$work"
package=$("$python" -c 'import os, quorvane; print(os.path.dirname(quorvane.__file__))')
expected=${site_dir:-$("$python" -c 'import sysconfig; print(sysconfig.get_path("platlib"))')}
case $package in
  "$expected"/*) ;;
  *) echo "python_test: quorvane imported from $package, not from $expected" >&2; exit 1 ;;
esac
echo "python_test: quorvane $("$python" -c 'import quorvane; print(quorvane.__version__)') from $package"
"$python" -m pytest -p no:cacheprovider -q -c /dev/null --rootdir "$root/python/tests" \
  "$root/python/tests"
"$python" -m pytest -p no:cacheprovider -q -c /dev/null --rootdir "$work" --doctest-modules \
  "$package"
