# Settings compiled into the engine. A real release passes its own values, the
# release key above all; the defaults serve development, tests and the demo.
set(AW_DEVELOPMENT_PUBLIC_KEY "BWtPRKnp2VnmyMFJqrPhN2azpgDoSFhj37KIWqi31tI=")

set(AW_PLATFORM "linux-x64" CACHE STRING "Platform identifier of this build (win-x64 or linux-x64)")
set(AW_LAUNCHER_VERSION "1.0.5" CACHE STRING "The launcher's own version")
set(AW_DEFAULT_UPDATE_URL "https://updates.ashfen.example/updates/" CACHE STRING
    "Built-in update address: an https URL whose path is /updates/")
set(AW_RELEASE_PUBLIC_KEY "${AW_DEVELOPMENT_PUBLIC_KEY}" CACHE STRING
    "Ed25519 public key that signs channel files, 44 characters of base64")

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
# 44 characters of canonical base64 hold exactly 32 bytes: 43 symbols, the last
# with its two unused bits zero, and one '='.
string(LENGTH "${AW_RELEASE_PUBLIC_KEY}" aw_key_length)
if(NOT aw_key_length EQUAL 44 OR NOT AW_RELEASE_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+[AEIMQUYcgkosw048]=$")
  message(FATAL_ERROR "AW_RELEASE_PUBLIC_KEY must be 44 characters of base64")
endif()
if(AW_RELEASE_PUBLIC_KEY STREQUAL AW_DEVELOPMENT_PUBLIC_KEY)
  message(WARNING "This build trusts the development release key, whose private half is in "
                  "tests/support. Pass -DAW_RELEASE_PUBLIC_KEY=<key> for a real release.")
endif()

configure_file("${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in"
               "${CMAKE_BINARY_DIR}/generated/updates/base/BuildSettings.h" @ONLY)
