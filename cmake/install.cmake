# Installs the program like any console tool and makes its packages: a Debian package on Linux,
# a zip with simpson.exe, the README and the licence for Windows (cpack in the build folder).
include(GNUInstallDirs)

if(WIN32)
  # What the zip holds, side by side: the program, the README and the licence.
  install(TARGETS simpson RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
  install(FILES LICENSE DESTINATION .)
else()
  install(TARGETS simpson RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES doc/simpson.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The licence where a Debian system keeps each package's: its copyright file.
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
endif()

set(CPACK_PACKAGE_NAME simpson)
set(CPACK_PACKAGE_VENDOR "simpson maintainers")
set(CPACK_PACKAGE_CONTACT "simpson maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "definite integrals of five built-in functions by the composite Simpson rule")
set(CPACK_PACKAGE_DESCRIPTION
    "An interactive text-console program: pick one of five functions by its number, type the two limits, and it prints the integral computed with the composite Simpson rule (step 0.05, whole panels of width 0.1). Every printed value is the same on every platform.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME simpson-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME simpson-${PROJECT_VERSION}-win32)
  endif()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION math)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
