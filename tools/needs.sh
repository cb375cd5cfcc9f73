# What the build and the tests need: one Debian package a line, with the
# command that tells whether it is there.  Sourced by tools/check.sh and
# .ci/run; a new need is one more line in NeedList.
NeedList() {
  Need cmake cmd cmake
  Need make cmd make
  Need g++ cmd g++
  Need clang cmd clang++                                      # the fuzzing run
  Need libgtest-dev file /usr/include/gtest/gtest.h
  Need libbenchmark-dev file /usr/include/benchmark/benchmark.h  # bench/
  Need libclang-rt-dev glob '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a'
  Need gnuplot-nox cmd gnuplot                                # quorvane-plot
  Need parallel cmd parallel                                  # quorvane-batch
  Need dpkg-dev cmd dpkg-shlibdeps                            # the Debian package's dependencies
  Need lintian cmd lintian                                    # the Debian package checked
  Need libnetcdf-dev file /usr/include/netcdf.h               # quorvane-cube: the NetCDF C library
  Need pkgconf cmd pkg-config                                 #   found by pkg-config (only recommended)
  Need netcdf-bin cmd ncdump                                  # quorvane-cube's tests: ncdump
  Need nco cmd ncrcat                                         # quorvane-cube's tests: joining parts
  Need python3-xarray pyimport xarray                         # tools/check.sh: a cube in xarray
  Need python3-netcdf4 pyimport netCDF4                       #   (its NetCDF engine)
  Need python3-dev file /usr/include/python3.11/Python.h      # the Python package: headers,
  Need pybind11-dev file /usr/include/pybind11/pybind11.h     #   pybind11,
  Need python3-numpy pyimport numpy                           #   numpy and pandas
  Need python3-pandas pyimport pandas
  Need python3-pytest pyimport pytest                         # its tests: pytest,
  Need python3-dask pyimport dask                             #   Dask's schedulers,
  Need python3-distributed pyimport distributed               #   a LocalCluster,
  Need libncarg-data file /usr/share/ncarg/data/nug/atm_phy_mag0004_1985.nc  # an ICON field
  Need python3-matplotlib pyimport matplotlib                 #   the guide's gridded example's plot
  Need python3-venv file /usr/lib/python3.11/ensurepip/__init__.py  # pip install in a venv
  Need python3-setuptools pyimport setuptools                 #   (its pip), with setuptools
  Need python3-wheel pyimport wheel                           #   and wheel
  Need r-base-dev file /usr/share/doc/r-base-dev              # the R package: R, its build tools
  Need r-cran-rcpp file /usr/lib/R/site-library/Rcpp/include/Rcpp.h  #   Rcpp
  Need r-cran-testthat file /usr/lib/R/site-library/testthat/DESCRIPTION  #   its tests
  Need r-cran-roxygen2 file /usr/lib/R/site-library/roxygen2/DESCRIPTION  #   its help pages
  Need r-cran-rmarkdown file /usr/lib/R/site-library/rmarkdown/DESCRIPTION  #   its vignette (knitr, pandoc)
  Need chromium cmd chromium                                  # quorvane-fit's report page rendered
  Need python3-sphinx pyimport sphinx                         # the user guide: Sphinx,
  Need python3-myst-parser pyimport myst_parser               #   its Markdown pages,
  Need mandoc cmd mandoc                                      #   the man pages as HTML
  Need python3-matplotlib pyimport matplotlib                 #   the pictures made when it is built
  Need python3-yaml pyimport yaml                             # the release metadata test: CITATION.cff
}

# Need PACKAGE KIND WHAT: adds PACKAGE to `missing` (and its test to
# `missing_what`) unless the command WHAT is on the PATH (cmd), the file WHAT
# exists (file), a file matches the pattern WHAT (glob) or Debian's Python
# imports the module WHAT (pyimport).
Need() {
  case $2 in
    cmd) command -v "$3" >/dev/null 2>&1 && return ;;
    file) [ -e "$3" ] && return ;;
    glob) compgen -G "$3" >/dev/null && return ;;
    pyimport) /usr/bin/python3 -c "import $3" >/dev/null 2>&1 && return ;;
  esac
  missing+=("$1")
  case $2 in
    cmd) missing_what+=("$1 (no $3 on the PATH)") ;;
    pyimport) missing_what+=("$1 (no module $3 in /usr/bin/python3)") ;;
    *) missing_what+=("$1 (no $3)") ;;
  esac
}

# Sets `missing` to the packages whose test fails.
FindMissing() {
  missing=() missing_what=()
  NeedList
}

# The missing packages with their tests, as one text.
MissingText() {
  local text
  printf -v text '%s, ' "${missing_what[@]}"
  echo "${text%, }"
}

# Installs what is missing with apt-get when run as root; returns 1, after
# naming what is still missing and why, when anything is.
InstallNeeds() {
  FindMissing
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "== installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update && apt-get install -y --no-install-recommends "${missing[@]}" || true
    FindMissing
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "still missing after apt-get install (installed but not on the PATH?): $(MissingText)" >&2
  else
    echo "missing: $(MissingText); install them as root with: apt-get install ${missing[*]}" >&2
  fi
  return 1
}
