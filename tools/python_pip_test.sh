#!/usr/bin/env bash
# pip install --no-build-isolation of the source tree into a new virtual
# environment made with --system-site-packages (Debian's setuptools, wheel,
# numpy and pandas), with no package index, then the package's tests on
# what pip installed.
# usage: tools/python_pip_test.sh BUILD_BIN
set -euo pipefail
build_bin=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 -m venv --system-site-packages "$work/env"
"$work/env/bin/pip" install --no-build-isolation --no-index --no-cache-dir -q "$root"
bash "$root/tools/python_test.sh" "$work/env/bin/python" "" "$build_bin"
