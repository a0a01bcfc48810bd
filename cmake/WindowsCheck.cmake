# The Windows side, built and tested from the Linux build: ON in scripts/test,
# so CI has it too. A build of its own in <build>/windows, made with
# MinGW-w64 (cmake/MinGW.cmake, cmake/WindowsBuild.cmake) at every build of
# this one; its tests run under Wine as the test WindowsLayers.
#
# The check compiles; it makes no Windows release. So the Windows build goes
# without debug information and with light optimisation, which keeps the
# warnings that need data-flow analysis at half the compile time of -O2 -g.
include(ExternalProject)
ExternalProject_Add(aw_windows_build
  SOURCE_DIR "${PROJECT_SOURCE_DIR}"
  BINARY_DIR "${CMAKE_BINARY_DIR}/windows"
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS "-DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/MinGW.cmake"
             -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG"
             "-DAW_WERROR=${AW_WERROR}"
             "-DAW_LAUNCHER_VERSION=${AW_LAUNCHER_VERSION}"
             "-DAW_DEFAULT_UPDATE_URL=${AW_DEFAULT_UPDATE_URL}"
             "-DAW_RELEASE_PUBLIC_KEY=${AW_RELEASE_PUBLIC_KEY}"
             "-DAW_DEVELOPMENT_KEY=${AW_DEVELOPMENT_KEY}"
  BUILD_ALWAYS TRUE
  INSTALL_COMMAND "")

if(AW_BUILD_TESTS)
  add_test(NAME WindowsLayers
           COMMAND "${CMAKE_CTEST_COMMAND}" --test-dir "${CMAKE_BINARY_DIR}/windows"
                   --output-on-failure)
endif()
