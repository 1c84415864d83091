# Cross-building the Windows x64 bundle on Debian with mingw-w64 (posix threads).
# Test programs run under wine64 through scripts/wine-run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_kv_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_kv_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_kv_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_kv_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_kv_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
