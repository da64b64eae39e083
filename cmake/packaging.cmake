# What `cmake --install` puts in place and what `cpack` packs: the program,
# its manual page, the README, the bash completion and the demo ROM, so that
# an installed user has something to try the tool on. The test programs,
# the benchmarks and the demo ROM tools are for working on zarquex and stay
# in the build tree.
include(GNUInstallDirs)

if(WIN32)
  # Windows users unpack a folder and find the program and its README side
  # by side; there is no manual page reader to serve.
  install(TARGETS zarquex RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
else()
  install(TARGETS zarquex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES docs/zarquex.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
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
set(CPACK_PACKAGE_CONTACT "the zarquex developers <zarquex@zarquex.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "draws the level maps of the game Vektorion as PNG pictures")
set(CPACK_PACKAGE_DESCRIPTION "Given the game's ROM image, a level number and a plane letter, zarquex \
draws the foreground or background plane of that level as one 16384 x 512 RGBA PNG picture, \
black as transparent.")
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
