#!/usr/bin/env bash
# bash tests/gallery_r_package.sh SOURCE_DIR OUT_DIR: the R package of this
# source built (tools/r-package.sh) and installed into OUT_DIR/library, for
# the gallery's R blocks (the test fixture gallery_r).  Needs R (r-base-dev)
# and Rcpp (r-cran-rcpp).
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: bash tests/gallery_r_package.sh SOURCE_DIR OUT_DIR" >&2; exit 2; }
command -v Rscript >/dev/null || { echo "gallery: Rscript not found (Debian r-base-dev)" >&2; exit 1; }
rm -rf "$2"
mkdir -p "$2/library"
tarball=$(bash "$1/tools/r-package.sh" "$2")
R CMD INSTALL --library="$2/library" "$tarball" >"$2/install.log" 2>&1 || {
  cat "$2/install.log" >&2
  exit 1
}
