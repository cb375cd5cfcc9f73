#!/usr/bin/env bash
# bash tools/r-roxygen.sh [--check]: the R package's help pages
# (r/man/*.Rd) and its NAMESPACE, made by roxygen2 from the comments beside
# the code in r/R/*.R.  They are committed, so that building the package
# (tools/r-package.sh) and the guide (docs/r_fragments.sh) need no roxygen2.
#   without --check  writes them into r/ (run it after editing a comment)
#   --check          makes them in a copy of r/ and fails, naming what
#                    differs, where r/ holds others
# Needs R and roxygen2 (r-cran-roxygen2).  The R files are sourced; nothing
# is compiled, nothing is fetched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check=false
case ${1-} in
  --check) check=true ;;
  "") ;;
  *) echo "usage: bash tools/r-roxygen.sh [--check]" >&2; exit 2 ;;
esac
Roxygenise() {
  Rscript -e 'suppressMessages(suppressPackageStartupMessages(roxygen2::roxygenise(
                commandArgs(TRUE)[1], roclets = c("rd", "namespace"), load_code = "source")))' \
    "$1" >/dev/null
}
if ! $check; then
  Roxygenise "$root/r"
  exit 0
fi
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -R "$root/r" "$copy/r"
Roxygenise "$copy/r"
if ! diff -r -q "$root/r/man" "$copy/r/man" >/dev/null ||
   ! cmp -s "$root/r/NAMESPACE" "$copy/r/NAMESPACE" ||
   ! cmp -s "$root/r/DESCRIPTION" "$copy/r/DESCRIPTION"; then
  echo "r-roxygen.sh: r/man, r/NAMESPACE or r/DESCRIPTION are not what roxygen2 makes of" \
    "r/R's comments; run bash tools/r-roxygen.sh and commit them:" >&2
  diff -r -u "$root/r/man" "$copy/r/man" >&2 || true
  diff -u "$root/r/NAMESPACE" "$copy/r/NAMESPACE" >&2 || true
  diff -u "$root/r/DESCRIPTION" "$copy/r/DESCRIPTION" >&2 || true
  exit 1
fi
