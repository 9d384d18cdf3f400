# Cross build for Windows x86-64 with mingw-w64 (the -posix compilers, whose
# C++ runtime has std::thread and std::mutex). Tests run under Wine as the
# cross-compiling emulator, so ctest in the build directory runs them there.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QVMIME_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QVMIME_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QVMIME_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QVMIME_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QVMIME_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages: also where the caller points (CMAKE_PREFIX_PATH), e.g. an installed copy.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The 64-bit loader directly: the generic wrapper looks for a 32-bit Wine
# as well and complains on every start when it is missing.
find_program(QVMIME_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/bin NO_CMAKE_FIND_ROOT_PATH)
if(QVMIME_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QVMIME_WINE})
endif()
