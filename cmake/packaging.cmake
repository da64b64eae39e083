# What `cmake --install` puts in place and what `cpack` packs: the program,
# its manual page, the README with its pictures, the package's copyright
# file and changelog, the bash completion and the demo ROM, so that
# an installed user has something to try the tool on. The test programs,
# the benchmarks and the demo ROM tools are for working on zarquex and stay
# in the build tree.
include(GNUInstallDirs)
set(CPACK_PACKAGE_CONTACT "the zarquex developers <zarquex@zarquex.invalid>")

if(WIN32)
  # Windows users unpack a folder and find the program and its README side
  # by side; there is no manual page reader to serve.
  install(TARGETS zarquex RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
else()
  install(TARGETS zarquex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Manual pages are installed compressed, as Debian's policy asks; -n
  # keeps the file the same from build to build.
  find_program(GZIP_PROGRAM gzip REQUIRED)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/zarquex.1.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/zarquex.1 ${PROJECT_BINARY_DIR}/zarquex.1
    COMMAND ${GZIP_PROGRAM} -9nf ${PROJECT_BINARY_DIR}/zarquex.1
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/zarquex.1 VERBATIM)
  # The package's changelog, which Debian's tools look for beside the
  # copyright file: one entry, for the version packed.
  string(TIMESTAMP ZARQUEX_CHANGELOG_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/debian/changelog ${PROJECT_BINARY_DIR}/changelog
    COMMAND ${GZIP_PROGRAM} -9nf ${PROJECT_BINARY_DIR}/changelog
    DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog VERBATIM)
  add_custom_target(packaged_docs ALL DEPENDS ${PROJECT_BINARY_DIR}/zarquex.1.gz ${PROJECT_BINARY_DIR}/changelog.gz)
  install(FILES ${PROJECT_BINARY_DIR}/zarquex.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md cmake/debian/copyright ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The pictures the README shows, beside it where its links find them.
  file(READ ${PROJECT_SOURCE_DIR}/README.md ZARQUEX_README)
  string(REGEX MATCHALL "docs/[A-Za-z0-9_-]+\\.png" ZARQUEX_README_PICTURES "${ZARQUEX_README}")
  list(REMOVE_DUPLICATES ZARQUEX_README_PICTURES)
  install(FILES ${ZARQUEX_README_PICTURES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
  if(TARGET bash_completion_script)
    install(FILES ${PROJECT_BINARY_DIR}/zarquex.bash-completion
      DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME zarquex)
  endif()
  if(TARGET demo_rom)
    install(FILES ${PROJECT_BINARY_DIR}/demo.rom DESTINATION ${CMAKE_INSTALL_DATADIR}/zarquex)
  endif()
endif()

set(CPACK_PACKAGE_NAME zarquex)
set(CPACK_PACKAGE_VENDOR "the zarquex developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "draws the level maps of the game Vektorion as PNG pictures")
# Lines of at most 80 columns, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION "Given the game's ROM image, a level number and a plane, zarquex draws the
foreground plane, the background plane or both as the player sees them, as
one 16384 x 512 PNG picture: 16-bit RGBA or a compact palette PNG, one of
the console's priority layers on request. It also draws every level of the
game in one run, a level's tiles and blocks as sheets, a web page to browse
the levels in a browser, and maps with tilesets and a world for the Tiled
map editor. A demo ROM made of tiles of its own comes with it.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://zarquex.invalid/")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()
# zarquex_VERSION_ARCH.deb, and its dependencies (zlib, the C and C++
# runtimes) as dpkg-shlibdeps finds them in the built program.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
include(CPack)
