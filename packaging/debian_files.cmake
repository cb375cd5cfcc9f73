# Run by CPack on the Debian package's files before it packs them
# (CPACK_PRE_BUILD_SCRIPTS).  Debian keeps a package's licence in
# /usr/share/doc/quorvane/copyright alone, which holds the terms of LICENSE
# whole, so the LICENSE that the installation puts beside the README stays
# out of the package.
file(REMOVE
  "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/quorvane/LICENSE")
