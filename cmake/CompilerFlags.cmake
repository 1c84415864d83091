set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
# Nothing leaks out of the module but its three entry points (see source/ and the
# version script); hidden by default everywhere keeps the static libraries in line.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

# The signal path's arithmetic order is part of its contract: no fused
# multiply-adds, no reassociation, in every configuration.
add_compile_options(-ffp-contract=off -fno-fast-math)

# Windows: one self-contained DLL that imports only system DLLs (the C++ and GCC
# runtimes and winpthreads linked in), and the same bytes from the same sources
# (no link time stamp in the PE header).
if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_link_options(-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp)
  add_compile_definitions(UNICODE _UNICODE)
endif()

# Our own targets call this; the SDK's sources stay quiet (see Vst3Sdk.cmake).
function(kv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

set(KV_SANITIZE "" CACHE STRING "Sanitizers for the whole build, e.g. address,undefined or thread")
if(KV_SANITIZE)
  add_compile_options(-fsanitize=${KV_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${KV_SANITIZE})
endif()

# Coverage-guided fuzzing (clang): every library gets the fuzzer's
# instrumentation; the fuzz targets link the fuzzer's main (fuzz/).
option(KV_FUZZ "Build the libFuzzer targets (clang)" OFF)
if(KV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KV_FUZZ needs clang (use the fuzz preset)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
