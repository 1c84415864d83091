# The test host's windows: Xvfb and XTest or a top-level HWND, the plug frame with its run
# loop, screenshots and PNGs. Linked by the editor's window tests and by kv-bundleinfo, which
# draws the bundle's snapshots the same way; whoever comes first defines it.
if(TARGET kv_windowhost)
  return()
endif()

set(_kv_wh ${CMAKE_CURRENT_LIST_DIR})
add_library(kv_windowhost STATIC ${_kv_wh}/image.cpp)
target_include_directories(kv_windowhost PUBLIC ${_kv_wh}
  $<TARGET_PROPERTY:vstgui,INTERFACE_INCLUDE_DIRECTORIES>)
if(WIN32)
  target_sources(kv_windowhost PRIVATE ${_kv_wh}/win32support.cpp)
  target_link_libraries(kv_windowhost PUBLIC gdiplus gdi32 user32)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(KV_WINDOWHOST_DEPS REQUIRED IMPORTED_TARGET cairo xcb xcb-xtest xcb-keysyms)
  target_sources(kv_windowhost PRIVATE ${_kv_wh}/x11support.cpp ${_kv_wh}/plugframe.cpp)
  target_link_libraries(kv_windowhost PUBLIC PkgConfig::KV_WINDOWHOST_DEPS vst3sdk_base)
endif()
kv_warnings(kv_windowhost)
