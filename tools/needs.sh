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
}

# Need PACKAGE KIND WHAT: adds PACKAGE to `missing` (and its test to
# `missing_what`) unless the command WHAT is on the PATH (cmd), the file WHAT
# exists (file) or a file matches the pattern WHAT (glob).
Need() {
  case $2 in
    cmd) command -v "$3" >/dev/null 2>&1 && return ;;
    file) [ -e "$3" ] && return ;;
    glob) compgen -G "$3" >/dev/null && return ;;
  esac
  missing+=("$1")
  if [ "$2" = cmd ]; then missing_what+=("$1 (no $3 on the PATH)"); else missing_what+=("$1 (no $3)"); fi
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
