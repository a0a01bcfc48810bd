# The Windows build made on Debian with MinGW-w64 (cmake/MinGW.cmake).
#
# Debian has no Windows build of the third-party libraries (zstd, curl,
# OpenSSL, libarchive) nor of Qt. So every source under src/ but the window's
# compiles for win-x64 against the libraries' headers alone, which are
# portable, into one library that nothing links whole; and the Windows layers'
# tests, which need none of those libraries, link from it what they use and
# run under Wine.

# The third-party headers from Debian's Linux packages. Each is reached through
# a folder of its own, so that nothing else of /usr/include (the C library's
# headers) can shadow MinGW's.
function(aw_linux_headers target)
  set(folder "${CMAKE_BINARY_DIR}/linux-headers")
  set(arch_folder "${CMAKE_BINARY_DIR}/linux-headers-arch")
  file(MAKE_DIRECTORY "${folder}" "${arch_folder}")
  foreach(entry curl:x86_64-linux-gnu/curl openssl:openssl archive.h:archive.h
                archive_entry.h:archive_entry.h zstd.h:zstd.h zstd_errors.h:zstd_errors.h
                zdict.h:zdict.h rapidjson:rapidjson tsl:tsl)
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 source)
    if(NOT EXISTS "/usr/include/${source}")
      message(FATAL_ERROR "/usr/include/${source} is missing: run scripts/install-deps")
    endif()
    file(CREATE_LINK "/usr/include/${source}" "${folder}/${name}" SYMBOLIC)
  endforeach()
  # OpenSSL keeps its configuration headers in the architecture's folder.
  file(CREATE_LINK "/usr/include/x86_64-linux-gnu/openssl" "${arch_folder}/openssl" SYMBOLIC)
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE "${folder}" "${arch_folder}")
  # RapidJSON's SSE2 loops, as in the Linux build.
  target_compile_definitions(${target} INTERFACE RAPIDJSON_SSE2 LIBARCHIVE_STATIC CURL_STATICLIB)
endfunction()

aw_linux_headers(aw_linux_headers)

# Every source of src/, the window's folder left out, each facility in its
# Windows variant.
file(GLOB_RECURSE aw_all_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/*.cpp")
list(FILTER aw_all_sources EXCLUDE REGEX "_posix\\.cpp$")
list(FILTER aw_all_sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/src/app/window/")

set(AW_APP_RESOURCE_TABLE "${CMAKE_BINARY_DIR}/generated/app/ResourceTable.cpp")
aw_embed_resources("${AW_APP_RESOURCE_TABLE}"
  "awicon-256.png=${PROJECT_SOURCE_DIR}/src/app/assets/awicon-256.png")

# The process entry compiles on its own: in the library, its main() would be
# what a test program's link takes.
set(aw_entry "${PROJECT_SOURCE_DIR}/src/app/main.cpp")
list(REMOVE_ITEM aw_all_sources "${aw_entry}")
add_library(aw_windows STATIC ${aw_all_sources} "${AW_APP_RESOURCE_TABLE}")
add_library(aw_windows_entry OBJECT "${aw_entry}")
foreach(target aw_windows aw_windows_entry)
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src"
                                              "${CMAKE_BINARY_DIR}/generated")
  target_link_libraries(${target} PUBLIC aw_linux_headers PRIVATE aw_warnings)
  target_compile_definitions(${target} PRIVATE AW_TEST_HOOKS=0)
endforeach()

# The Windows layers' tests ------------------------------------------------

# GoogleTest from Debian's source package, built by the same compiler.
set(aw_gtest_source /usr/src/googletest/googletest)
if(NOT EXISTS "${aw_gtest_source}/src/gtest-all.cc")
  message(FATAL_ERROR "${aw_gtest_source} is missing: run scripts/install-deps")
endif()
add_library(aw_gtest STATIC "${aw_gtest_source}/src/gtest-all.cc"
                            "${aw_gtest_source}/src/gtest_main.cc")
target_include_directories(aw_gtest SYSTEM PUBLIC "${aw_gtest_source}/include"
                                           PRIVATE "${aw_gtest_source}")
# Its one large file is the longest step of the build; unoptimised it takes
# half the time, and the tests do not need it fast.
target_compile_options(aw_gtest PRIVATE -O0)

# Programs do not need their C++ and threads runtime's DLLs beside them.
add_link_options(-static)
set(aw_windows_system_libraries bcrypt ole32 uuid shell32 psapi)

# The parts of tests/support that the Windows layers' tests use.
set(aw_support "${PROJECT_SOURCE_DIR}/tests/support")
add_library(aw_windows_test_support STATIC
  "${aw_support}/AwaitStop.cpp" "${aw_support}/ChildProcess.cpp" "${aw_support}/ProcessProbe.cpp"
  "${aw_support}/ProcessProbe_win.cpp" "${aw_support}/ProgramReport.cpp"
  "${aw_support}/ProgramReport_win.cpp" "${aw_support}/ScopedVariable.cpp"
  "${aw_support}/ScopedVariable_win.cpp" "${aw_support}/TempDir.cpp"
  "${aw_support}/TempDir_win.cpp")
target_include_directories(aw_windows_test_support PUBLIC "${PROJECT_SOURCE_DIR}/tests")
target_link_libraries(aw_windows_test_support PUBLIC aw_windows ${aw_windows_system_libraries}
                                              PRIVATE aw_warnings)

# The programs of tests/programs that these tests start. The engine child
# takes only the lock here.
set(aw_programs "${PROJECT_SOURCE_DIR}/tests/programs")
add_executable(aw_fake_client "${aw_programs}/FakeClient.cpp")
add_executable(aw_fake_launcher "${aw_programs}/FakeLauncher.cpp")
add_executable(aw_process_tree "${aw_programs}/ProcessTree.cpp")
add_executable(aw_engine_child "${aw_programs}/LockHolder.cpp" "${aw_programs}/HoldLock.cpp")
foreach(program aw_fake_client aw_fake_launcher aw_process_tree aw_engine_child)
  target_link_libraries(${program} PRIVATE aw_windows_test_support aw_warnings)
endforeach()

# The Windows variants of the layers' tests (*Test_win.cpp), and the tests
# of tests/ that hold for every platform and need no third-party library.
file(GLOB_RECURSE aw_windows_tests CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/*Test_win.cpp")
list(APPEND aw_windows_tests
  "${PROJECT_SOURCE_DIR}/tests/updates/base/CancellationTest.cpp"
  "${PROJECT_SOURCE_DIR}/tests/updates/base/DurationTextTest.cpp"
  "${PROJECT_SOURCE_DIR}/tests/updates/base/HexTest.cpp"
  "${PROJECT_SOURCE_DIR}/tests/updates/base/ParallelTest.cpp"
  "${PROJECT_SOURCE_DIR}/tests/updates/base/TaskQueueTest.cpp"
  "${PROJECT_SOURCE_DIR}/tests/updates/base/UnicodeTest.cpp"
  "${PROJECT_SOURCE_DIR}/tests/updates/install/FolderLockTest.cpp"
  "${PROJECT_SOURCE_DIR}/tests/updates/launch/RunningClientsTest.cpp"
  "${PROJECT_SOURCE_DIR}/tests/updates/platform/ProcessTest.cpp"
  "${PROJECT_SOURCE_DIR}/tests/updates/platform/SecureRandomTest.cpp")
add_executable(aw_windows_tests ${aw_windows_tests})
target_link_libraries(aw_windows_tests PRIVATE aw_windows_test_support aw_gtest aw_warnings)
# The programs' paths as Wine sees them: its drive Z: is the Linux root.
target_compile_definitions(aw_windows_tests PRIVATE
  AW_TEST_FAKE_CLIENT="Z:$<TARGET_FILE:aw_fake_client>"
  AW_TEST_FAKE_LAUNCHER="Z:$<TARGET_FILE:aw_fake_launcher>"
  AW_TEST_PROCESS_TREE="Z:$<TARGET_FILE:aw_process_tree>"
  AW_TEST_SWAP_LAUNCHER=""
  AW_TEST_ENGINE_CHILD="Z:$<TARGET_FILE:aw_engine_child>")
add_dependencies(aw_windows_tests aw_fake_client aw_fake_launcher aw_process_tree aw_engine_child)

# They run under Wine, in a Wine prefix of their own inside the build folder
# (made at the first run, in about 10 s).
enable_testing()
add_test(NAME WindowsLayers COMMAND "${PROJECT_SOURCE_DIR}/scripts/run-under-wine"
                                    "$<TARGET_FILE:aw_windows_tests>")
set_tests_properties(WindowsLayers PROPERTIES ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine")
