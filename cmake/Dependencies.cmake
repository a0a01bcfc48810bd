find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(LibArchive REQUIRED)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
find_package(tsl-ordered-map REQUIRED)
# The window (src/app/window) and its tests; found here so that every folder
# sees Qt's targets.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
add_library(aw_rapidjson INTERFACE)
target_include_directories(aw_rapidjson SYSTEM INTERFACE "${RAPIDJSON_INCLUDE_DIR}")
# RapidJSON's SSE2 loops for white space and strings. Set for every user of the
# headers alike, so that no inline function of theirs has two definitions.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  target_compile_definitions(aw_rapidjson INTERFACE RAPIDJSON_SSE2)
endif()

if(AW_BUILD_TESTS)
  find_package(GTest REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  find_package(Qt6 REQUIRED COMPONENTS Test)
endif()
