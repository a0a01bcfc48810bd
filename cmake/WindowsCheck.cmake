# The Windows side, built and tested from the Linux build: ON in scripts/test,
# so CI has it too. The whole win-x64 build of this tree (launcher, suites)
# in <build>/windows, made at every build of this one against the libraries
# of scripts/windows-deps; its suites run under Wine as the test
# WindowsSuites, and the launcher against the demo server as WindowsEndToEnd.
#
# The check makes no Windows release, so the build goes without debug
# information and with light optimisation, which keeps the warnings that need
# data-flow analysis at half the compile time of -O2 -g.
set(AW_WINDOWS_DEPS "" CACHE PATH "The folder that scripts/windows-deps prints")
set(AW_HTTPLIB_DIR "" CACHE PATH "The folder that scripts/windows-test-sources prints")
if(NOT IS_DIRECTORY "${AW_WINDOWS_DEPS}/prefix" OR NOT EXISTS "${AW_HTTPLIB_DIR}/httplib.h")
  message(FATAL_ERROR "AW_WINDOWS_CHECK needs -DAW_WINDOWS_DEPS=$(scripts/windows-deps) and "
                      "-DAW_HTTPLIB_DIR=$(scripts/windows-test-sources) (scripts/test passes them)")
endif()
if(AW_WINDOW)
  set(aw_windows_toolchain "${AW_WINDOWS_DEPS}/qt/lib/cmake/Qt6/qt.toolchain.cmake")
else()
  set(aw_windows_toolchain "${PROJECT_SOURCE_DIR}/cmake/MinGW.cmake")
endif()

include(ExternalProject)
ExternalProject_Add(aw_windows_build
  SOURCE_DIR "${PROJECT_SOURCE_DIR}"
  BINARY_DIR "${CMAKE_BINARY_DIR}/windows"
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS "-DCMAKE_TOOLCHAIN_FILE=${aw_windows_toolchain}"
             -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG"
             "-DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}"
             "-DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}"
             "-DAW_WINDOWS_DEPS=${AW_WINDOWS_DEPS}" "-DAW_HTTPLIB_DIR=${AW_HTTPLIB_DIR}"
             "-DAW_WINDOW=${AW_WINDOW}" "-DAW_BUILD_TESTS=${AW_BUILD_TESTS}"
             "-DAW_WERROR=${AW_WERROR}"
             "-DAW_LAUNCHER_VERSION=${AW_LAUNCHER_VERSION}"
             "-DAW_DEFAULT_UPDATE_URL=${AW_DEFAULT_UPDATE_URL}"
             "-DAW_RELEASE_PUBLIC_KEY=${AW_RELEASE_PUBLIC_KEY}"
             "-DAW_DEVELOPMENT_KEY=${AW_DEVELOPMENT_KEY}"
  BUILD_ALWAYS TRUE
  INSTALL_COMMAND "")

if(AW_BUILD_TESTS)
  add_test(NAME WindowsSuites
           COMMAND "${CMAKE_CTEST_COMMAND}" --test-dir "${CMAKE_BINARY_DIR}/windows"
                   --output-on-failure --parallel 4)
  set_tests_properties(WindowsSuites PROPERTIES TIMEOUT 1800)
  # The Windows launcher end to end under Wine (scripts/windows-e2e), against
  # this build's demo server, its window on virtual displays of its own. The
  # screenshot taker is a Qt program of this build: under LeakSanitizer it
  # needs the window tests' note on Qt's D-Bus thread.
  add_test(NAME WindowsEndToEnd
           COMMAND "${PROJECT_SOURCE_DIR}/scripts/windows-e2e" "${CMAKE_BINARY_DIR}"
                   "${CMAKE_BINARY_DIR}/windows")
  set_tests_properties(WindowsEndToEnd PROPERTIES
    TIMEOUT 900
    ENVIRONMENT_MODIFICATION
    "LSAN_OPTIONS=set:suppressions=${PROJECT_SOURCE_DIR}/tests/app/window/leaks.supp:print_suppressions=0")
endif()
