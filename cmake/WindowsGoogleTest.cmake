# The test libraries of the win-x64 build, compiled by its own compiler:
# GoogleTest from Debian's source package, and cpp-httplib from the whole
# header of its source package (Debian's Linux package holds only the
# declarations; scripts/windows-test-sources unpacks the source).
set(aw_googletest /usr/src/googletest)
if(NOT EXISTS "${aw_googletest}/googletest/src/gtest-all.cc")
  message(FATAL_ERROR "${aw_googletest} is missing: run scripts/install-deps")
endif()
add_library(aw_gtest STATIC "${aw_googletest}/googletest/src/gtest-all.cc"
                            "${aw_googletest}/googlemock/src/gmock-all.cc")
target_include_directories(aw_gtest SYSTEM PUBLIC "${aw_googletest}/googletest/include"
                                                  "${aw_googletest}/googlemock/include"
                                           PRIVATE "${aw_googletest}/googletest"
                                                   "${aw_googletest}/googlemock")
target_link_libraries(aw_gtest PUBLIC Threads::Threads)
add_library(aw_gtest_main STATIC "${aw_googletest}/googletest/src/gtest_main.cc")
target_link_libraries(aw_gtest_main PUBLIC aw_gtest)
# Its large files are the longest steps of the build; unoptimised they take
# half the time, and the tests do not need them fast.
target_compile_options(aw_gtest PRIVATE -O0)
add_library(GTest::gtest ALIAS aw_gtest)
add_library(GTest::gmock ALIAS aw_gtest)
add_library(GTest::gtest_main ALIAS aw_gtest_main)

set(AW_HTTPLIB_DIR "" CACHE PATH
    "Folder with cpp-httplib's whole httplib.h (scripts/windows-test-sources prints it)")
if(NOT EXISTS "${AW_HTTPLIB_DIR}/httplib.h")
  message(FATAL_ERROR "AW_HTTPLIB_DIR must name the folder that scripts/windows-test-sources "
                      "prints (scripts/build-windows passes it)")
endif()
add_library(aw_httplib INTERFACE)
target_include_directories(aw_httplib SYSTEM INTERFACE "${AW_HTTPLIB_DIR}")
target_compile_definitions(aw_httplib INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT)
target_link_libraries(aw_httplib INTERFACE OpenSSL::SSL OpenSSL::Crypto ws2_32 crypt32)
add_library(PkgConfig::HTTPLIB ALIAS aw_httplib)
