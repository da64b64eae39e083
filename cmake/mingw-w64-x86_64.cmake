# Cross-compiles zarquex for 64-bit Windows with MinGW-w64 as Debian ships it
# (g++-mingw-w64-x86-64-posix, libz-mingw-w64-dev).
#
# The posix flavour of the compiler is used because its C++ runtime has
# std::thread, which the parallel deflate needs. Everything is linked
# statically, so zarquex.exe and the test runners run on a bare Windows (or
# under Wine) without any DLL beside them.
#
# When Wine is installed, CTest runs the test executables through
# cmake/wine-run.sh, in a Wine prefix of the build's own (<build>/wineprefix).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZARQUEX_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${ZARQUEX_MINGW_TRIPLE}-gcc-posix ${ZARQUEX_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${ZARQUEX_MINGW_TRIPLE}-g++-posix ${ZARQUEX_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${ZARQUEX_MINGW_TRIPLE}-windres)

# Headers, libraries and CMake packages come from the MinGW sysroot only, so
# nothing built for the Linux host (such as its GoogleTest or libpng) is
# picked up by mistake; programs (Wine, code generators) come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${ZARQUEX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libz.a rather than the import library of zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The host's prebuilt GoogleTest cannot be linked into a Windows program;
# tests/CMakeLists.txt builds this source tree instead when cross-compiling.
if(NOT DEFINED ZARQUEX_GTEST_SOURCE_DIR AND EXISTS /usr/src/googletest/CMakeLists.txt)
  set(ZARQUEX_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources built for the target")
endif()

find_program(ZARQUEX_WINE NAMES wine wine64)
if(ZARQUEX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
endif()
