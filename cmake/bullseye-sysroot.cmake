# The Linux release files: built by this machine's GCC against a Debian 11 (bullseye) root,
# so that they run on glibc 2.31 and later (Debian 11+, Ubuntu 20.04+, ...). The root comes
# from scripts/bullseye-root.sh; scripts/release.sh configures with
#   -DCMAKE_TOOLCHAIN_FILE=cmake/bullseye-sysroot.cmake -DKV_BULLSEYE_ROOT=<root>
# - Headers and libraries (glibc 2.31, cairo, xcb, libsndfile, ...) are the root's: the
#   programs use only what bullseye has, under the sonames it has.
# - The C++ runtime is the root's GCC 10 libstdc++, linked statically into every module and
#   program with its symbols hidden (a host that loads another runtime never meets ours, and
#   the modules need no more than the C library).
# - No path of the source or build folder is compiled in (the same bytes from any folder).
if(NOT KV_BULLSEYE_ROOT AND DEFINED ENV{KV_BULLSEYE_ROOT})
  set(KV_BULLSEYE_ROOT $ENV{KV_BULLSEYE_ROOT})
endif()
if(NOT EXISTS "${KV_BULLSEYE_ROOT}/usr/lib/gcc/x86_64-linux-gnu/10/libstdc++.a")
  message(FATAL_ERROR "no Debian 11 root with GCC 10 at '${KV_BULLSEYE_ROOT}' (scripts/bullseye-root.sh makes it)")
endif()
# try_compile projects see it too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KV_BULLSEYE_ROOT)

set(CMAKE_SYSROOT ${KV_BULLSEYE_ROOT})
# This machine's GCC (the compiler of the everyday build, so that the signal path compiles to
# the same code) with the root's GCC 10 C++ headers and runtime instead of its own: GCC 12's
# libstdc++.a needs glibc 2.32 and later.
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(_kv_gcc10 ${KV_BULLSEYE_ROOT}/usr/lib/gcc/x86_64-linux-gnu/10)
set(_kv_cxx_headers "-nostdinc++ -isystem ${KV_BULLSEYE_ROOT}/usr/include/c++/10 -isystem ${KV_BULLSEYE_ROOT}/usr/include/x86_64-linux-gnu/c++/10 -isystem ${KV_BULLSEYE_ROOT}/usr/include/c++/10/backward")

get_filename_component(_kv_source ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
# glibc 2.31 keeps the threads in libpthread (2.34 moved them into libc): -pthread.
set(_kv_flags "-pthread -ffile-prefix-map=${CMAKE_BINARY_DIR}=build -ffile-prefix-map=${_kv_source}=source")
set(CMAKE_C_FLAGS_INIT "${_kv_flags}")
set(CMAKE_CXX_FLAGS_INIT "${_kv_cxx_headers} ${_kv_flags}")
# The root's library folders come first, for the C library's start files too (-B): GCC also
# searches folders relative to its own installation, which are this machine's (glibc 2.36's
# Scrt1.o leaves the program's constructors to a __libc_start_main of glibc 2.34 or later:
# on 2.31 they would never run).
set(_kv_libs ${KV_BULLSEYE_ROOT}/usr/lib/x86_64-linux-gnu)
# --gc-sections: the linker drops the sections that nothing uses (most of the statically
# linked C++ runtime, which is built with a section for each function).
set(_kv_link "-pthread -B${_kv_libs}/ -L${_kv_gcc10} -L${_kv_libs} -Wl,-rpath-link,${_kv_libs} -static-libstdc++ -static-libgcc -Wl,--exclude-libs,ALL -Wl,--gc-sections")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_kv_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_kv_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_kv_link}")

# pkg-config reads the root's .pc files and prefixes their paths with the root.
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${KV_BULLSEYE_ROOT})
set(ENV{PKG_CONFIG_LIBDIR}
    "${KV_BULLSEYE_ROOT}/usr/lib/x86_64-linux-gnu/pkgconfig:${KV_BULLSEYE_ROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Programs are this machine's (the build runs some that it makes: they run here too, glibc
# being compatible upwards); headers and libraries the root's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
