# Optional parts of the build: each is built when what it needs is found on
# the machine, and otherwise skipped with one configure line naming the
# Debian package that is missing.  The programs and the commands that need
# nothing but the compiler are always built.
#
# QUORVANE_REQUIRE_ALL (tools/check.sh sets it): a part that cannot be built
# stops the configuration instead, so that no test is skipped unseen.
# QUORVANE_PRETEND_ABSENT: packages to treat as missing, to try the build of
# a new machine on one that has them (tools/first_command.sh).
option(QUORVANE_REQUIRE_ALL "Stop when an optional part cannot be built" OFF)
set(QUORVANE_PRETEND_ABSENT "" CACHE STRING
    "Optional packages to treat as missing: NetCDF, Python, Sphinx (a ;-list)")

# quorvane_absent(PACKAGE VAR): VAR is true when PACKAGE is to be treated
# as missing.
function(quorvane_absent package var)
  if(package IN_LIST QUORVANE_PRETEND_ABSENT)
    set(${var} TRUE PARENT_SCOPE)
  else()
    set(${var} FALSE PARENT_SCOPE)
  endif()
endfunction()

# quorvane_skip(PART REASON): the one line for a part that is not built
# ("quorvane-cube not built: NetCDF C library not found (Debian
# libnetcdf-dev)"), or the error under QUORVANE_REQUIRE_ALL.
function(quorvane_skip part reason)
  if(QUORVANE_REQUIRE_ALL)
    message(FATAL_ERROR "${part} cannot be built: ${reason}")
  endif()
  message(STATUS "${part} not built: ${reason}")
endfunction()
