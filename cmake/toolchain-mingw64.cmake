# Toolchain for 64-bit Windows with Debian's mingw-w64 cross compiler (posix thread model); the
# programs it builds run here under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VORN_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${VORN_MINGW_TRIPLE}-gcc-posix ${VORN_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${VORN_MINGW_TRIPLE}-g++-posix ${VORN_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${VORN_MINGW_TRIPLE}-windres)

# Headers and libraries come only from the cross sysroot; programs (code generators, Wine) from
# the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VORN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Nothing but the system's DLLs and our own may be needed at run time, so the compiler's run-time
# (libgcc, libstdc++ and winpthread) is linked into every DLL and program. `-static` is what makes
# the driver take winpthread's archive rather than its import library; our own DLLs are linked
# through their import libraries by full path, which it leaves alone.
set(VORN_MINGW_STATIC_RUNTIME "-static-libgcc -static-libstdc++ -static")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${VORN_MINGW_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${VORN_MINGW_STATIC_RUNTIME}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${VORN_MINGW_STATIC_RUNTIME}")

# Test discovery and test runs start the programs through Wine. A preset may give a complete
# command (with its own prefix) instead.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(VORN_WINE NAMES wine64 wine)
  if(VORN_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VORN_WINE})
  endif()
endif()
