# The Windows release archive: KV_Tarvic-<version>-x86_64-win.zip in the build folder,
# holding the bundle folder KV_Tarvic.vst3 as it is copied into
# C:\Program Files\Common Files\VST3, the factory presets under
# "VST3 Presets/Kelvora Soft/kv Tarvic" as that folder is copied into C:\ProgramData (or
# the user's Documents), and an install note that says so.
# `cmake --build --preset win --target kv_zip`.
set(KV_ZIP_FILE ${CMAKE_BINARY_DIR}/KV_Tarvic-${KV_VERSION}-x86_64-win.zip)
get_filename_component(_kv_bundle_name ${KV_BUNDLE_DIR} NAME)
set(_kv_zip_stage ${CMAKE_BINARY_DIR}/zip)
set(_kv_zip_presets "VST3 Presets/${KV_COMPANY_NAME}/${KV_PLUGIN_NAME}")
# Windows line ends, for Notepad.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/INSTALL.txt.in ${CMAKE_BINARY_DIR}/zip-INSTALL.txt
               @ONLY NEWLINE_STYLE CRLF)
# The zip is packed by a script of its own: the same files give the same bytes (libarchive's
# zip members carry the files' access times).
find_program(KV_ZIP_PYTHON NAMES python3 REQUIRED)
add_custom_target(kv_zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_kv_zip_stage}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${KV_BUNDLE_DIR} ${_kv_zip_stage}/${_kv_bundle_name}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${KV_FACTORY_PRESET_DIR} "${_kv_zip_stage}/${_kv_zip_presets}"
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/zip-INSTALL.txt ${_kv_zip_stage}/INSTALL.txt
  # The entries carry one fixed date rather than the time of the build.
  COMMAND ${KV_ZIP_PYTHON} ${PROJECT_SOURCE_DIR}/packaging/windows/makezip.py ${KV_ZIP_FILE} ${_kv_zip_stage}
          "2026-01-01 00:00:00" ${_kv_bundle_name} "VST3 Presets" INSTALL.txt
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_kv_zip_stage}
  DEPENDS KV_Tarvic kv_resources kv_bundle kv_factorypresets
  COMMENT "Packing ${KV_ZIP_FILE}"
  VERBATIM)
