# The third-party libraries of the win-x64 build: the static libraries that
# scripts/windows-deps cross-builds from Debian's sources, and the
# header-only libraries from Debian's Linux packages.
set(AW_WINDOWS_DEPS "" CACHE PATH
    "The folder that scripts/windows-deps prints: win-x64 libraries in prefix/, Qt in qt/")
set(aw_deps_prefix "${AW_WINDOWS_DEPS}/prefix")
if(NOT AW_WINDOWS_DEPS OR NOT IS_DIRECTORY "${aw_deps_prefix}")
  message(FATAL_ERROR "AW_WINDOWS_DEPS must name the folder that scripts/windows-deps prints "
                      "(scripts/build-windows passes it)")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH "${aw_deps_prefix}")

# pkg-config reads the Windows libraries' files only, never the build
# machine's own.
set(ENV{PKG_CONFIG_LIBDIR} "${aw_deps_prefix}/lib/pkgconfig:${aw_deps_prefix}/lib64/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
# The prefix is the one the files lie in, so that the folder may move.
set(PKG_CONFIG_ARGN --define-prefix)

# A static library brings its own dependencies, Windows' system libraries
# among them, through its pkg-config file's private fields; `definitions`
# are those its headers need to declare the static library's functions.
function(aw_static_package target module)
  string(MAKE_C_IDENTIFIER "AW_STATIC_${module}" found)
  pkg_check_modules(${found} REQUIRED QUIET ${module})
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${aw_deps_prefix}/include;${${found}_STATIC_INCLUDE_DIRS}"
    INTERFACE_COMPILE_OPTIONS "${${found}_STATIC_CFLAGS_OTHER}"
    INTERFACE_COMPILE_DEFINITIONS "${ARGN}"
    INTERFACE_LINK_LIBRARIES "${${found}_STATIC_LDFLAGS}")
endfunction()

aw_static_package(PkgConfig::ZSTD libzstd)
aw_static_package(OpenSSL::Crypto libcrypto)
aw_static_package(OpenSSL::SSL libssl)
aw_static_package(CURL::libcurl libcurl CURL_STATICLIB)
aw_static_package(LibArchive::LibArchive libarchive LIBARCHIVE_STATIC)

# Debian's header-only libraries. Each is reached through a folder of its own,
# so that nothing else of /usr/include (the C library's headers) can shadow
# MinGW's.
function(aw_linux_headers target)
  set(folder "${CMAKE_BINARY_DIR}/linux-headers/${target}")
  file(MAKE_DIRECTORY "${folder}")
  foreach(name ${ARGN})
    if(NOT EXISTS "/usr/include/${name}")
      message(FATAL_ERROR "/usr/include/${name} is missing: run scripts/install-deps")
    endif()
    file(CREATE_LINK "/usr/include/${name}" "${folder}/${name}" SYMBOLIC)
  endforeach()
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE "${folder}")
endfunction()

aw_linux_headers(aw_rapidjson rapidjson)
aw_linux_headers(aw_tsl_ordered_map tsl)
add_library(tsl::ordered_map ALIAS aw_tsl_ordered_map)
