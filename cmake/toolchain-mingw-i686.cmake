# Cross build for 32-bit Windows with Debian's g++-mingw-w64-i686.
# Programs built here (the test suite, the test host) run under Wine when it
# is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(TALV_MINGW_TRIPLE i686-w64-mingw32)
# The POSIX-thread variant: its standard library has std::mutex and
# std::thread, which GoogleTest needs (the library itself starts no thread).
set(CMAKE_C_COMPILER ${TALV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TALV_MINGW_TRIPLE}-windres)

# SSE2 arithmetic instead of the x87 unit: several times faster on the
# readers' floating-point paths, and the same IEEE double rounding as the
# 64-bit build, so both find the same codes at the same places.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

set(CMAKE_FIND_ROOT_PATH /usr/${TALV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's runtime is linked in, so talvbarcd.dll and the test
# programs need nothing beyond the system's own libraries.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

find_program(TALV_WINE NAMES wine)
if(TALV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
else()
  # Without Wine the programs still build; test discovery waits for ctest.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
