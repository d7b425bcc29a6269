# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian packages: `cpack -G DEB` in the build folder gives tessaloom_VERSION_ARCH.deb with the
# application, tessaloom-cli and the desktop's files below /usr, and tessaloom-service_VERSION_ARCH.deb with
# the service, its systemd unit, man page and /etc/tessaloom-service/options. Nobody who installs the client
# needs the service, so it is a package of its own.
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

# One package per group: the client's components in one, the service in the other.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENTS_ALL Unspecified cli service)
set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME tessaloom)
# CPack puts the summary above each package's own text.
set(CPACK_DEBIAN_CLIENT_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME tessaloom-service)
set(CPACK_DEBIAN_SERVICE_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVICE_PACKAGE_RECOMMENDS "")
string(JOIN "\n" CPACK_DEBIAN_SERVICE_DESCRIPTION
  "This package holds the service that Tessaloom's clients talk to, for a team's"
  "own server: it signs people in, keeps a project's sealed items and passes"
  "sealed packets between devices, and never sees a key or a plaintext. It runs"
  "under systemd with a user of its own and a hardened unit, reads"
  "/etc/tessaloom-service/options, keeps its SQLite database in"
  "/var/lib/tessaloom-service and sends invitations through an SMTP relay.")
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_EXTRA
  "${PROJECT_SOURCE_DIR}/service/package/postinst;${PROJECT_SOURCE_DIR}/service/package/conffiles")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The machine-readable copyright file that every Debian package carries: the project's licence, and the
# libraries that package's binaries link, each with its own.
string(JOIN "\n" TL_RUNTIME_LINKS
  "  The GNU C++ runtime (libstdc++6, libgcc-s1): GPL-3+ with the GCC Runtime"
  "  Library Exception"
  "  The GNU C library (libc6): LGPL-2.1+")
string(JOIN "\n" TL_CLIENT_LINKS
  "  Qt 6 Core, Gui, Widgets, Network, DBus and Svg (libqt6core6, libqt6gui6,"
  "  libqt6widgets6, libqt6network6, libqt6dbus6, libqt6svg6): LGPL-3 or GPL-2"
  "  QCoro (libqcoro6core0, libqcoro6network0, libqcoro6dbus0): MIT"
  "  OpenSSL's libcrypto (libssl3): Apache-2.0"
  "  libsecret (libsecret-1-0): LGPL-2.1+"
  "  GLib, GObject and GIO (libglib2.0-0): LGPL-2.1+"
  "${TL_RUNTIME_LINKS}")
string(JOIN "\n" TL_SERVICE_LINKS
  "  cpp-httplib (libcpp-httplib0.11): Expat"
  "  SQLite (libsqlite3-0): public-domain"
  "  OpenSSL's libssl and libcrypto (libssl3): Apache-2.0"
  "  liboath (liboath0): LGPL-2.1+"
  "  Argon2 (libargon2-1): CC0 or Apache-2.0"
  "  libcurl (libcurl4): curl"
  "  libpq (libpq5): PostgreSQL"
  "  libpwquality (libpwquality1): libpwquality or GPL-2+"
  "  libqrencode (libqrencode4): LGPL-2.1+"
  "  zlib (zlib1g): Zlib"
  "${TL_RUNTIME_LINKS}"
  " ."
  " Compiled into the service from their Debian packages' sources:"
  " ."
  "  SQLiteCpp (libsqlitecpp-dev): Expat"
  "  CLI11 (libcli11-dev): BSD-3-clause")
foreach(package tessaloom tessaloom-service)
  set(TL_LINKS "${TL_CLIENT_LINKS}")
  set(component Unspecified)
  if(package STREQUAL tessaloom-service)
    set(TL_LINKS "${TL_SERVICE_LINKS}")
    set(component service)
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian-copyright.in ${CMAKE_BINARY_DIR}/copyright/${package} @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/copyright/${package} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
    RENAME copyright COMPONENT ${component})
endforeach()

include(CPack)
cpack_add_component_group(client)
cpack_add_component_group(service)
cpack_add_component(Unspecified GROUP client)
cpack_add_component(cli GROUP client)
cpack_add_component(service GROUP service)
