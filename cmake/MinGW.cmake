# Toolchain for the Windows build made on Debian: MinGW-w64 for 64-bit Windows,
# in its POSIX-threads variant (std::thread, std::jthread and std::stop_token
# need it). Used by the Windows check build (cmake/WindowsCheck.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# This compiler's C++ library (GCC 12) waits on an atomic, where there is no
# futex, by a look at the value and then a condition-variable wait that the
# notifier does not lock against: a notification between the two is lost and
# the waiter sleeps for good. std::stop_callback's destructor waits that way
# (through a binary semaphore) for a callback that another thread's
# request_stop is running, which hangs a cancelled wait now and then, on one
# processor almost always. The library's own switch moves its semaphores to
# the POSIX semaphores of winpthreads, which lose nothing. The code itself
# uses no atomic wait.
add_compile_definitions(_GLIBCXX_USE_POSIX_SEMAPHORE=1)
