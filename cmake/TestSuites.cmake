# How the GoogleTest suites are registered with ctest, and where the programs
# they start are found.
include(GoogleTest)

if(WIN32)
  # The suites run under Wine, whose drive Z: is the Linux root: the paths
  # built into them take that drive.
  set(AW_RUNTIME_ROOT "Z:")
  set(AW_PLATFORM_TEST_SUFFIX "_win")
else()
  set(AW_RUNTIME_ROOT "")
  set(AW_PLATFORM_TEST_SUFFIX "_posix")
endif()

# On Linux each case of a suite is a test of its own (the extra arguments are
# gtest_discover_tests' PROPERTIES). Under Wine a suite runs as one test, in a
# Wine prefix of its own inside the build folder (made at its first run, in
# about 10 s): starting Wine for each case would cost a second or more apiece,
# and suites running side by side must not end each other's Wine server.
function(aw_add_suite target)
  if(WIN32)
    add_test(NAME ${target} COMMAND "${PROJECT_SOURCE_DIR}/scripts/run-under-wine"
                                    "$<TARGET_FILE:${target}>")
    # A crash ends in Wine's debugger, which can leave the exit code 0. Each
    # start of a program costs about a second under Wine: the engine's crash
    # sweeps kill at every third step there.
    set_tests_properties(${target} PROPERTIES
      ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine/${target};AW_WINE_TIMEOUT=1500;AW_TEST_SWEEP_STRIDE=3"
      FAIL_REGULAR_EXPRESSION "Unhandled exception: "
      TIMEOUT 1600)
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120 ${ARGN})
  endif()
endfunction()
