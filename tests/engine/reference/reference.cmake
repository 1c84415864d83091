# The literal reference limiter, shared by the engine tests and the benchmarks.
include_guard(GLOBAL)
add_library(kv_engine_reference INTERFACE)
target_include_directories(kv_engine_reference INTERFACE ${CMAKE_CURRENT_LIST_DIR})
