#!/usr/bin/env bash
# bash tools/r-package.sh OUTDIR: writes OUTDIR/quorvane_<version>.tar.gz,
# the R package of r/ as a self-contained source package: the sources of
# the model's, support, records and calibration libraries copied into
# folders of its src/ beside the package's own, the project's version
# (CMakeLists.txt) in its DESCRIPTION (it refuses to build another), Rcpp's
# glue made by Rcpp::compileAttributes, and the whole built by R CMD build,
# which builds the vignette (r/vignettes) with the package installed in a
# folder of its own.  The help pages and NAMESPACE are taken as committed
# (tools/r-roxygen.sh makes them).  Needs R (r-base-dev), Rcpp
# (r-cran-rcpp), and for the vignette knitr, rmarkdown and pandoc
# (r-cran-rmarkdown brings them); offline.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 1 ] || { echo "usage: bash tools/r-package.sh OUTDIR" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
version=$(sed -n 's/^project(quorvane VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "r-package.sh: no version in CMakeLists.txt's project()" >&2; exit 1; }
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
package="$stage/quorvane"
cp -R "$root/r" "$package"
# The libraries keep their folders under src/ (their headers are included
# with the folder, "model/model.hpp"); src/Makevars compiles them.
for library in model support records calibration; do
  mkdir -p "$package/src/$library"
  cp "$root/$library"/*.cpp "$root/$library"/*.hpp "$package/src/$library/"
done
grep -qx "Version: $version" "$package/DESCRIPTION" || {
  echo "r-package.sh: r/DESCRIPTION's Version is not $version, CMakeLists.txt's project()" >&2
  exit 1
}
Rscript -e 'Rcpp::compileAttributes(commandArgs(TRUE)[1])' "$package" >/dev/null
(cd "$stage" && R CMD build --no-manual quorvane >"$stage/build.log" 2>&1) || {
  cat "$stage/build.log" >&2
  exit 1
}
mv "$stage/quorvane_$version.tar.gz" "$out/"
echo "$out/quorvane_$version.tar.gz"
