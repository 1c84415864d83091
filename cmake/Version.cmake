# The version, the names and the vendor's addresses, read from source/version.h: the one
# place that defines them for the code, the build and the package.
function(kv_version_define name out)
  file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../source/version.h line REGEX "^#define ${name} ")
  string(REGEX REPLACE "^#define ${name} \"([^\"]+)\".*" "\\1" value "${line}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

kv_version_define(KV_VERSION_STR KV_VERSION)
kv_version_define(KV_FULL_VERSION_STR KV_FULL_VERSION)
kv_version_define(KV_PLUGIN_NAME KV_PLUGIN_NAME)
kv_version_define(KV_COMPANY_NAME KV_COMPANY_NAME)
kv_version_define(KV_LEGAL_COPYRIGHT KV_LEGAL_COPYRIGHT)
kv_version_define(KV_COMPANY_WEB KV_COMPANY_WEB)
kv_version_define(KV_COMPANY_EMAIL KV_COMPANY_EMAIL)
if(NOT KV_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "cannot read KV_VERSION_STR from source/version.h")
endif()
