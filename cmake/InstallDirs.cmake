# Where `cmake --install` and the Debian package put the bundles, the renderer and the
# factory presets.
#
#   user install (no prefix given when configuring nor when installing):
#       bundle   ~/.vst3/KV_Tarvic.vst3         (where Linux hosts look for a user's plug-ins)
#       LV2      ~/.lv2/KV_Tarvic.lv2           (the same for LV2 hosts; with its presets)
#       renderer ~/.local/bin/kv-tarvic-render
#       presets  ~/.vst3/presets/Kelvora Soft/kv Tarvic/
#   any prefix (-DCMAKE_INSTALL_PREFIX=/usr, `cmake --install <dir> --prefix /usr`, cpack):
#       bundle   <prefix>/lib/vst3/KV_Tarvic.vst3
#       LV2      <prefix>/lib/lv2/KV_Tarvic.lv2
#       renderer <prefix>/bin/kv-tarvic-render
#       presets  <prefix>/share/vst3/presets/Kelvora Soft/kv Tarvic/
#
# KV_VST3_INSTALL_DIR, KV_LV2_INSTALL_DIR, KV_BIN_INSTALL_DIR and KV_PRESET_INSTALL_DIR name
# other folders (absolute, or relative to the prefix). The choice is made when installing, not when configuring, so that an
# install-time --prefix and cpack's /usr are honoured by a build configured without one.

set(KV_VST3_INSTALL_DIR "" CACHE PATH "Folder for the VST 3 bundle (empty: ~/.vst3 or <prefix>/lib/vst3)")
set(KV_LV2_INSTALL_DIR "" CACHE PATH "Folder for the LV2 bundle (empty: ~/.lv2 or <prefix>/lib/lv2)")
set(KV_BIN_INSTALL_DIR "" CACHE PATH "Folder for kv-tarvic-render (empty: ~/.local/bin or <prefix>/bin)")
set(KV_PRESET_INSTALL_DIR "" CACHE PATH
    "Folder for the factory presets (empty: ~/.vst3/presets/<maker>/<plug-in> or <prefix>/share/vst3/presets/...)")
# The preset folders of VST 3 end in presets/<maker>/<plug-in>.
set(KV_PRESET_SUBFOLDER "presets/${KV_COMPANY_NAME}/${KV_PLUGIN_NAME}")

# Build folders configured before the choice moved to install time hold the old
# automatic values; they mean "automatic".
if(KV_VST3_INSTALL_DIR STREQUAL "$ENV{HOME}/.vst3" OR KV_VST3_INSTALL_DIR STREQUAL "lib/vst3")
  set(KV_VST3_INSTALL_DIR "" CACHE PATH "Folder for the VST 3 bundle (empty: ~/.vst3 or <prefix>/lib/vst3)" FORCE)
endif()

# A prefix that CMake chose itself (no -DCMAKE_INSTALL_PREFIX on the first configure) means a
# user install; CMake tells so only on that first run, so the answer is kept.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(KV_USER_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}" CACHE INTERNAL "The prefix that means a user install")
elseif(NOT DEFINED KV_USER_INSTALL_PREFIX)
  # A build folder configured before this rule: CMake's own default stands for a user install.
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr/local")
    set(KV_USER_INSTALL_PREFIX "/usr/local" CACHE INTERNAL "The prefix that means a user install")
  else()
    set(KV_USER_INSTALL_PREFIX "" CACHE INTERNAL "The prefix that means a user install")
  endif()
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/InstallDestinations.cmake.in
  ${CMAKE_BINARY_DIR}/InstallDestinations.cmake @ONLY)
# Runs first when installing: the rules below read the two folders it sets.
install(SCRIPT ${CMAKE_BINARY_DIR}/InstallDestinations.cmake)

# From here on the four names stand for the install-time folders (the cache keeps the
# values given by the user, which the script above reads).
set(KV_VST3_INSTALL_DIR "/\${KV_VST3_DESTINATION}")
set(KV_LV2_INSTALL_DIR "/\${KV_LV2_DESTINATION}")
set(KV_BIN_INSTALL_DIR "/\${KV_BIN_DESTINATION}")
set(KV_PRESET_INSTALL_DIR "/\${KV_PRESET_DESTINATION}")
