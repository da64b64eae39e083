# Builds GoogleTest from its sources (ZARQUEX_GTEST_SOURCE_DIR) for the target
# of a cross build and gives the same GTest::gtest and GTest::gtest_main
# targets as find_package(GTest).
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# MinGW's pthreads are there, but GoogleTest's own Windows threading is what
# its Windows users run.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(${ZARQUEX_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Its headers are included under our warnings-as-errors: treat them as system
# headers, as they are when GoogleTest comes installed.
foreach(target gtest gtest_main)
  get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  set_target_properties(${target} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${dirs}")
endforeach()
