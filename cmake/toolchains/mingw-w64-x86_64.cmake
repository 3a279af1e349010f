# Windows x86_64 with mingw-w64's GCC (the posix-threads variant, which has
# std::thread), run under wine. The C++ runtime is linked statically, so the
# programs need no DLL of the toolchain beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELM_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER ${VELM_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VELM_MINGW_PREFIX}-windres)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
find_program(VELM_WINE NAMES wine wine64)
if(VELM_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELM_WINE})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${VELM_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
