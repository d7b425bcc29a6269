# SPDX-License-Identifier: GPL-3.0-or-later
# The translation template: every text a person sees, as lupdate (Debian's qt6-l10n-tools) finds it in
# src/, written to <build>/translations/tessaloom.ts on every build. A translation starts as a copy of it.
find_program(TL_LUPDATE NAMES lupdate HINTS /usr/lib/qt6/bin /usr/lib/x86_64-linux-gnu/qt6/bin NO_DEFAULT_PATH)
if(NOT TL_LUPDATE)
  message(FATAL_ERROR "lupdate of Qt 6 is missing (package qt6-l10n-tools; scripts/bootstrap installs it).")
endif()
set(TL_TRANSLATION_TEMPLATE ${CMAKE_BINARY_DIR}/translations/tessaloom.ts)
add_custom_target(translation_template ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/translations
  COMMAND ${TL_LUPDATE} -silent -no-obsolete -locations relative -extensions cpp,h ${PROJECT_SOURCE_DIR}/src
          -ts ${TL_TRANSLATION_TEMPLATE}
  BYPRODUCTS ${TL_TRANSLATION_TEMPLATE}
  COMMENT "Extracting the translation template"
  VERBATIM)
