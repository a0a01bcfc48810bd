# Settings compiled into the engine. A real release passes its own values, the
# release key above all; the other defaults serve development, tests and the
# demo.
include(ReleaseKey)

set(AW_PLATFORM "linux-x64" CACHE STRING "Platform identifier of this build (win-x64 or linux-x64)")
set(AW_LAUNCHER_VERSION "1.0.5" CACHE STRING "The launcher's own version")
set(AW_DEFAULT_UPDATE_URL "https://updates.ashfen.example/updates/" CACHE STRING
    "Built-in update address: an https URL whose path is /updates/")
set(AW_RELEASE_PUBLIC_KEY "" CACHE STRING
    "Ed25519 public key that signs channel files, 44 characters of base64")
option(AW_DEVELOPMENT_KEY "Trust the development key of tests/support/keys instead of a release key" OFF)

if(WIN32 AND AW_PLATFORM STREQUAL "linux-x64")
  set(AW_PLATFORM "win-x64" CACHE STRING "" FORCE)
endif()
if(NOT AW_PLATFORM MATCHES "^(win-x64|linux-x64)$")
  message(FATAL_ERROR "AW_PLATFORM must be win-x64 or linux-x64, not ${AW_PLATFORM}")
endif()
if(NOT AW_LAUNCHER_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "AW_LAUNCHER_VERSION must be three numbers, not ${AW_LAUNCHER_VERSION}")
endif()
if(NOT AW_DEFAULT_UPDATE_URL MATCHES "^https://[^/]+/updates/$")
  message(FATAL_ERROR "AW_DEFAULT_UPDATE_URL must be an https URL whose path is /updates/")
endif()
aw_choose_release_key("${AW_RELEASE_PUBLIC_KEY}" "${AW_DEVELOPMENT_KEY}" AW_TRUSTED_PUBLIC_KEY
                      AW_USES_DEVELOPMENT_KEY)
if(AW_USES_DEVELOPMENT_KEY)
  set(AW_USES_DEVELOPMENT_KEY_CXX true)
  message(STATUS "This build trusts the development key of tests/support/keys; it is no release.")
else()
  set(AW_USES_DEVELOPMENT_KEY_CXX false)
endif()

configure_file("${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in"
               "${CMAKE_BINARY_DIR}/generated/updates/base/BuildSettings.h" @ONLY)
