# The third-party libraries, under the same target names on both platforms:
# Debian's packages on Linux; for win-x64 the static libraries that
# scripts/windows-deps builds from Debian's sources (AW_WINDOWS_DEPS), and the
# header-only libraries from Debian's packages.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

if(WIN32)
  include(WindowsDependencies)
else()
  find_package(CURL REQUIRED)
  find_package(OpenSSL 3 REQUIRED)
  find_package(LibArchive REQUIRED)
  pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
  find_package(tsl-ordered-map REQUIRED)

  find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
  add_library(aw_rapidjson INTERFACE)
  target_include_directories(aw_rapidjson SYSTEM INTERFACE "${RAPIDJSON_INCLUDE_DIR}")
endif()

# RapidJSON's SSE2 loops for white space and strings. Set for every user of the
# headers alike, so that no inline function of theirs has two definitions.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  target_compile_definitions(aw_rapidjson INTERFACE RAPIDJSON_SSE2)
endif()

# The window (src/app/window) and its tests; found here so that every folder
# sees Qt's targets.
if(AW_WINDOW)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
endif()

if(AW_BUILD_TESTS)
  if(WIN32)
    include(WindowsGoogleTest)
  else()
    find_package(GTest REQUIRED)
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  endif()
  if(AW_WINDOW)
    find_package(Qt6 REQUIRED COMPONENTS Test)
  endif()
endif()
