// The one place for the plug-in's names and version numbers.
#pragma once

#define KV_VERSION_MAJOR 2
#define KV_VERSION_MINOR 0
#define KV_VERSION_PATCH 0
#define KV_VERSION_BUILD 0

#define KV_VERSION_STR "2.0.0"
#define KV_FULL_VERSION_STR "2.0.0.0"

#define KV_PLUGIN_NAME "kv Tarvic"
#define KV_CONTROLLER_NAME "kv Tarvic Controller"
#define KV_COMPANY_NAME "Kelvora Soft"
#define KV_LEGAL_COPYRIGHT "Copyright (c) 2026 Kelvora Soft. All rights reserved."
#define KV_COMPANY_WEB "https://www.kelvorasoft.com"
#define KV_COMPANY_EMAIL "mailto:support@kelvorasoft.com"
#define KV_SUBCATEGORIES "Fx|Dynamics"
#define KV_FORMAT_TEXT "VST3"
// The LV2 edition's plug-in URI. Hosts store it in their projects: it never changes.
#define KV_LV2_URI "https://www.kelvorasoft.com/lv2/kv-tarvic"
#define KV_LV2_FORMAT_TEXT "LV2"
// The SDK version that the class records name: the interface level the plug-in is written for.
#define KV_SDK_VERSION_STR "VST 3.7.1"

// The bundle's platform folder name, also shown in the about panel.
#if defined(_WIN32) && defined(_M_X64) || defined(_WIN64)
#define KV_PLATFORM_STR "x86_64-win"
#elif defined(__linux__) && defined(__x86_64__)
#define KV_PLATFORM_STR "x86_64-linux"
#elif defined(__linux__) && defined(__aarch64__)
#define KV_PLATFORM_STR "aarch64-linux"
#else
#error "unknown platform: name its bundle folder here"
#endif
