# Delay-loading of Windows DLLs, for an executable that players start from a
# folder that may hold anything, such as the download folder.
#
#   aw_delay_load(<target> <import library name>...)
#
# Windows looks for the DLLs that an executable imports in the executable's
# own folder first, except the system's known DLLs (kernel32, user32, ...),
# and loads them before any code of the executable runs. The DLLs named here
# ("dwmapi" for dwmapi.dll) are linked through delay-import libraries made
# from MinGW-w64's import libraries instead: the first call into such a DLL
# loads it through LoadLibrary, by which time the executable has restricted
# the search to the system folder (src/app/DllSearch_win.cpp). The
# delay-import libraries lie in a folder that the link searches before the
# toolchain's own, so every -l<name> of the libraries linked in takes them.
# AW_DELAY_LOADED_DLLS of the target lists the DLLs' file names.
function(aw_delay_load target)
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/${target}-delay-load")
  set(script "${PROJECT_SOURCE_DIR}/cmake/windows/DelayImportLibrary.cmake")
  set(libraries "")
  set(dlls "")
  foreach(name ${ARGN})
    find_library(AW_IMPORT_LIBRARY_${name} NAMES ${name} REQUIRED)
    set(library "${folder}/lib${name}.a")
    add_custom_command(
      OUTPUT "${library}"
      COMMAND "${CMAKE_COMMAND}" "-DNM=${CMAKE_NM}" "-DDLLTOOL=${CMAKE_DLLTOOL}"
              "-DIMPORT_LIBRARY=${AW_IMPORT_LIBRARY_${name}}" "-DOUTPUT=${library}" -P "${script}"
      DEPENDS "${AW_IMPORT_LIBRARY_${name}}" "${script}"
      VERBATIM)
    list(APPEND libraries "${library}")
    list(APPEND dlls "${name}.dll")
  endforeach()
  add_custom_target(${target}_delay_load DEPENDS ${libraries})
  add_dependencies(${target} ${target}_delay_load)
  target_link_directories(${target} BEFORE PRIVATE "${folder}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${libraries})
  set_property(TARGET ${target} PROPERTY AW_DELAY_LOADED_DLLS ${dlls})
endfunction()
