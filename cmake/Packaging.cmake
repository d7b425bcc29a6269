# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: `cpack -G DEB` in the build folder gives tessaloom_VERSION_ARCH.deb with everything
# `cmake --install` puts below /usr: the application, tessaloom-cli and the desktop's files. The development
# service is not in it: it stands in for the online service on one computer for development and tests
# (plain HTTP on loopback, demo accounts whose passwords it prints), which is nothing a person who installs
# the client should run. It stays in the build folder, where scripts/run and the tests start it.
set(TL_PACKAGE_MAINTAINER "Tessaloom developers <packages@tessaloom.com>" CACHE STRING
  "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessaloom)
set(CPACK_PACKAGE_VENDOR Tessaloom)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "team secrets and project files, end-to-end encrypted")
# dpkg shows the description as it is: lines of at most 80 characters, an empty line between paragraphs.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Tessaloom keeps a team's credentials, notes, AI outputs and chosen project"
  "files. Everything is encrypted on the person's own computer before it leaves"
  "it: the online service stores and passes on sealed data only, and never sees"
  "a key or a plaintext. Credentials travel from one person's device to"
  "another's, signed by the sender and sealed to the recipient."
  ""
  "This package holds the desktop application and tessaloom-cli, the terminal"
  "client that does the same work without a desktop.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://tessaloom.com/)
# The libraries come from dpkg-shlibdeps. What the binaries reach only at run time: the keyring (any
# Secret Service on the session bus), polkit for owner authentication, Qt's Wayland platform.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring, polkitd, qt6-wayland")

# The machine-readable copyright file that every Debian package carries: the project's licence, and the
# libraries its binaries link with theirs.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian-copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})

include(CPack)
