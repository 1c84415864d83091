# Packs the release archive for Linux distributions at build time (target kv_tarball in
# cmake/Packaging.cmake):
#   cmake -DBUILD_DIR=<build folder> -DNAME=<archive name> -DVERSION=<version> -DNOTE=<note>
#         -DSTRIP=<strip> -DOBJDUMP=<objdump> -P LinuxArchive.cmake
# The build's install rules fill the folder NAME as their prefix (lib/vst3/KV_Tarvic.vst3,
# lib/lv2/KV_Tarvic.lv2, bin/kv-tarvic-render, share/vst3/presets/<maker>/<plug-in> and
# whatever later rules add there), beside the install note with the libraries the programs
# need;
# <BUILD_DIR>/<NAME>.tar.gz holds that folder.
set(stage ${BUILD_DIR}/archive)
set(top ${stage}/${NAME})
file(REMOVE_RECURSE ${stage})

# With a DESTDIR, a rule for an absolute folder (KV_VST3_INSTALL_DIR=/...) ends up in the stage
# too, outside NAME, and is found missing below instead of writing to the machine.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${stage} ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /${NAME} --strip
  OUTPUT_QUIET
  COMMAND_ERROR_IS_FATAL ANY)
set(module ${top}/lib/vst3/KV_Tarvic.vst3/Contents/x86_64-linux/KV_Tarvic.so)
set(lv2_module ${top}/lib/lv2/KV_Tarvic.lv2/KV_Tarvic.so)
set(lv2_ui_module ${top}/lib/lv2/KV_Tarvic.lv2/KV_Tarvic_ui.so)
# Every UI module of the LV2 bundle (X11, GTK 3), whatever their number.
file(GLOB lv2_ui_modules "${top}/lib/lv2/KV_Tarvic.lv2/KV_Tarvic_*ui.so")
set(renderer ${top}/bin/kv-tarvic-render)
file(GLOB presets "${top}/share/vst3/presets/*/*/*.vstpreset")
if(NOT presets)
  message(FATAL_ERROR "no factory presets in ${top}/share/vst3/presets: the install rules put them elsewhere (KV_PRESET_INSTALL_DIR?)")
endif()
foreach(file ${module} ${lv2_module} ${lv2_ui_module} ${renderer} ${top}/lib/vst3/KV_Tarvic.vst3/Contents/Resources/moduleinfo.json
        ${top}/lib/lv2/KV_Tarvic.lv2/manifest.ttl)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR
            "${file} missing: the install rules put it elsewhere (KV_VST3_INSTALL_DIR, KV_LV2_INSTALL_DIR, KV_BIN_INSTALL_DIR?)")
  endif()
endforeach()
# The bundles are installed as folders, which --strip leaves alone.
foreach(file ${module} ${lv2_module} ${lv2_ui_modules})
  execute_process(COMMAND ${STRIP} --strip-unneeded ${file} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# What the programs need from the system: their libraries and the newest symbol versions of
# the C and C++ runtimes that they use.
set(libraries "")
set(glibc "")
set(glibcxx "")
foreach(binary ${module} ${lv2_module} ${lv2_ui_modules} ${renderer})
  execute_process(COMMAND ${OBJDUMP} -p ${binary} OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${headers}")
  foreach(entry ${needed})
    string(REGEX REPLACE "NEEDED +" "" entry "${entry}")
    list(APPEND libraries "${entry}")
  endforeach()
  execute_process(COMMAND ${OBJDUMP} -T ${binary} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "GLIBC_[0-9]+\\.[0-9]+(\\.[0-9]+)?" versions "${symbols}")
  list(APPEND glibc ${versions})
  string(REGEX MATCHALL "GLIBCXX_[0-9]+\\.[0-9]+(\\.[0-9]+)?" versions "${symbols}")
  list(APPEND glibcxx ${versions})
endforeach()
list(REMOVE_DUPLICATES libraries)
list(SORT libraries)
foreach(runtime glibc glibcxx)
  string(TOUPPER "KV_${runtime}" name)
  set(${name} "")
  if(${runtime})
    list(SORT ${runtime} COMPARE NATURAL ORDER DESCENDING)
    list(GET ${runtime} 0 newest)
    string(REGEX REPLACE "^[A-Z]+_" "" ${name} "${newest}")
  endif()
endforeach()
# The release build links GCC's C++ runtime into every module and program; a build that
# does not needs the system's.
if(KV_GLIBCXX)
  set(KV_CXX_RUNTIME "The modules and the renderer need libstdc++ with GLIBCXX_${KV_GLIBCXX} or newer (GCC's\nC++ runtime) and")
else()
  set(KV_CXX_RUNTIME "The modules and the renderer bring their own C++ runtime and need")
endif()
# The release build is made for, and tested on, Debian 11 (glibc 2.31).
if(KV_GLIBC VERSION_LESS_EQUAL 2.31)
  set(KV_RUNS_ON "glibc 2.31 or newer: Debian 11 and later, Ubuntu 20.04 and later,\nand the other distributions of that age or newer.")
else()
  set(KV_RUNS_ON "glibc ${KV_GLIBC} or newer.")
endif()
# Indented, a few to a line.
set(KV_LIBRARIES "")
set(line "")
foreach(library ${libraries})
  string(LENGTH "${line} ${library}" length)
  if(line AND length GREATER 88)
    string(APPEND KV_LIBRARIES " ${line}\n")
    set(line "")
  endif()
  string(APPEND line " ${library}")
endforeach()
string(APPEND KV_LIBRARIES " ${line}")
set(KV_VERSION ${VERSION})
configure_file(${NOTE} ${top}/INSTALL.txt @ONLY)

# The files in a fixed order, with one fixed date rather than the time of the build.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${stage} ${top}/*)
list(SORT files)
list(JOIN files "\n" files)
file(WRITE ${BUILD_DIR}/archive-files.txt "${files}\n")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar czf ${BUILD_DIR}/${NAME}.tar.gz "--mtime=2026-01-01 00:00:00 UTC"
          --files-from=${BUILD_DIR}/archive-files.txt
  WORKING_DIRECTORY ${stage}
  COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${BUILD_DIR}/archive-files.txt)
file(REMOVE_RECURSE ${stage})
