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
# Lines of at most 80 characters, as Debian's tools show them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "A stereo look-ahead peak limiter for Linux hosts, in the VST 3 and the LV2\n"
  "format, with factory presets that hosts list and a command-line renderer\n"
  "(kv-tarvic-render) that limits WAV, FLAC and AIFF files through the plug-in.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Every module and program stripped (the bundles are installed as folders, which
# CPACK_STRIP_FILES leaves alone: the install script below strips their modules).
set(CPACK_STRIP_FILES ON)

# What a Debian package holds besides the install rules' files (Debian policy, checked by
# lintian): /usr/share/doc/kv-tarvic/copyright (machine-readable), changelog.gz (the
# package's own changelog: a package without a Debian revision names it so) and the manual
# page of the renderer, compressed the same way on every build (gzip -9n: no name, no date).
# The changelog's date is that of the commit built (SOURCE_DATE_EPOCH, which
# scripts/release.sh sets from the last commit), else the configure time.
string(TIMESTAMP KV_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
find_program(KV_GZIP gzip REQUIRED)
find_program(KV_STRIP_PROGRAM NAMES ${CMAKE_STRIP} strip REQUIRED)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/packaging/DebianFiles.cmake CONTENT [=[
# Run by cpack on its stage, after installing the package's files (CPACK_PRE_BUILD_SCRIPTS).
set(stage "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT EXISTS "${stage}/bin/kv-tarvic-render")
  message(FATAL_ERROR "DebianFiles.cmake: nothing installed in ${stage}")
endif()
set(doc "${stage}/share/doc/kv-tarvic")
set(man "${stage}/share/man/man1")
file(MAKE_DIRECTORY "${doc}" "${man}")
file(COPY_FILE [[@PROJECT_SOURCE_DIR@/packaging/linux/copyright]] "${doc}/copyright")
foreach(pair "@CMAKE_BINARY_DIR@/packaging/changelog|${doc}/changelog.gz"
             "@PROJECT_SOURCE_DIR@/packaging/linux/kv-tarvic-render.1|${man}/kv-tarvic-render.1.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  execute_process(COMMAND [[@KV_GZIP@]] -9nc "${from}" OUTPUT_FILE "${to}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(CHMOD "${doc}/copyright" "${doc}/changelog.gz" "${man}/kv-tarvic-render.1.gz"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# The modules in the bundle folders, stripped like the programs.
file(GLOB_RECURSE modules "${stage}/lib/*.so")
foreach(module ${modules})
  execute_process(COMMAND [[@KV_STRIP_PROGRAM@]] --strip-unneeded "${module}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
]=] @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/packaging/DebianFiles.cmake)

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
