# The configure step's choice of the trusted key (ReleaseKey.cmake) on its
# own, in script mode, for a build script that would otherwise spend a long
# time on other work before the configure step refuses a missing key:
#
#   cmake [-D options of the configure step...] -DAW_KEY_CHECK_BUILD_DIR=<folder> \
#         -P cmake/ReleaseKeyCheck.cmake
#
# An option given wins over the build folder's CMakeCache.txt, which fills in
# what the options leave out, as in the configure step itself. Without a
# build folder (or for a fresh configure) only the options count. Ends with
# the configure step's own message when the choice fails.
include("${CMAKE_CURRENT_LIST_DIR}/ReleaseKey.cmake")

set(key_settings AW_RELEASE_PUBLIC_KEY AW_DEVELOPMENT_KEY)
if(AW_KEY_CHECK_BUILD_DIR AND EXISTS "${AW_KEY_CHECK_BUILD_DIR}/CMakeCache.txt")
  load_cache("${AW_KEY_CHECK_BUILD_DIR}" READ_WITH_PREFIX cached_ ${key_settings})
endif()
foreach(setting ${key_settings})
  if(NOT DEFINED ${setting})
    set(${setting} "${cached_${setting}}")
  endif()
endforeach()
aw_choose_release_key("${AW_RELEASE_PUBLIC_KEY}" "${AW_DEVELOPMENT_KEY}" key development)
