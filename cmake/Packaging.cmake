# `cpack -G DEB` in the build folder: the package kv-tarvic with the bundle in
# /usr/lib/vst3, the LV2 bundle in /usr/lib/lv2, the renderer in /usr/bin and the factory
# presets in /usr/share/vst3/presets/Kelvora Soft/kv Tarvic. The version comes from
# source/version.h, the one place that defines it.

set(KV_PACKAGE_VERSION ${KV_VERSION})
set(KV_PACKAGE_HOMEPAGE ${KV_COMPANY_WEB})
string(REGEX REPLACE "^mailto:" "" KV_PACKAGE_MAIL "${KV_COMPANY_EMAIL}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kv-tarvic)
set(CPACK_PACKAGE_VERSION ${KV_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "Kelvora Soft")
set(CPACK_PACKAGE_CONTACT "Kelvora Soft <${KV_PACKAGE_MAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "kv Tarvic stereo look-ahead peak limiter (VST 3 and LV2)")
set(CPACK_PACKAGE_DESCRIPTION
  "A stereo look-ahead peak limiter for Linux hosts, in the VST 3 and the LV2 format, with factory presets that hosts list and a command-line renderer (kv-tarvic-render) that limits WAV, FLAC and AIFF files through the plug-in.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KV_PACKAGE_HOMEPAGE}")
# Run-time dependencies from the linked libraries (dpkg-shlibdeps): libc, libstdc++,
# libsndfile, cairo.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)

# The archive for other distributions: KV_Tarvic-<version>-x86_64-linux.tar.gz in the build
# folder, holding what the install rules install (under a folder of that name as prefix: both
# bundles, the renderer, the presets) and an install note.
# `cmake --build --preset release --target kv_tarball`.
set(KV_TARBALL_NAME KV_Tarvic-${KV_VERSION}-x86_64-linux)
add_custom_target(kv_tarball
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DNAME=${KV_TARBALL_NAME} -DVERSION=${KV_VERSION}
          -DNOTE=${PROJECT_SOURCE_DIR}/packaging/linux/INSTALL.txt.in -DSTRIP=${CMAKE_STRIP}
          -DOBJDUMP=${CMAKE_OBJDUMP} -P ${CMAKE_CURRENT_LIST_DIR}/LinuxArchive.cmake
  DEPENDS kv_bundle kv_lv2_bundle kv-tarvic-render kv_factorypresets
  COMMENT "Packing ${KV_TARBALL_NAME}.tar.gz"
  VERBATIM)
