# The Windows release archive: KV_Tarvic-<version>-x86_64-win.zip in the build folder,
# holding the bundle folder KV_Tarvic.vst3 as it is copied into
# C:\Program Files\Common Files\VST3. `cmake --build --preset win --target kv_zip`.
set(KV_ZIP_FILE ${CMAKE_BINARY_DIR}/KV_Tarvic-${KV_VERSION}-x86_64-win.zip)
get_filename_component(_kv_bundle_parent ${KV_BUNDLE_DIR} DIRECTORY)
get_filename_component(_kv_bundle_name ${KV_BUNDLE_DIR} NAME)
add_custom_target(kv_zip
  # The entries carry one fixed date rather than the time of the build.
  COMMAND ${CMAKE_COMMAND} -E tar cf ${KV_ZIP_FILE} --format=zip "--mtime=2026-01-01 00:00:00 UTC"
          ${_kv_bundle_name}
  WORKING_DIRECTORY ${_kv_bundle_parent}
  DEPENDS KV_Tarvic kv_resources kv_bundle
  COMMENT "Packing ${KV_ZIP_FILE}")
