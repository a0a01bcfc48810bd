# The launcher as a Windows program: its resources (icon, version
# information, manifest), the GUI subsystem, the system it needs, the DLLs it
# loads, and the Qt plugins it links.
#
#   aw_windows_executable(<target>)
#
# The GUI subsystem opens no console window when the program is started from
# Explorer; its console mode attaches to the parent's console instead
# (ConsoleSetup_win.cpp). The build also leaves a stripped copy as
# dist/<name>.exe, the file that a release ships.
include(WindowsDelayLoad)
include(WindowsNoExports)

# The DLLs of Windows that the launcher and its libraries import and that are
# not among the system's known DLLs, which Windows would look for beside the
# executable first (tests/cmake/LauncherImageTest.cmake names any other).
set(AW_DELAY_LOADED_LIBRARIES
    authz bcrypt crypt32 d3d11 d3d9 dwmapi dxgi netapi32 userenv version winhttp winmm
    wtsapi32)

function(aw_windows_executable target)
  set(AW_ICON_FILE "${PROJECT_SOURCE_DIR}/src/app/assets/awicon.ico")
  set(AW_MANIFEST_FILE "${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest")
  string(REPLACE "." "," AW_FILE_VERSION_COMMAS "${AW_LAUNCHER_VERSION},0")
  set(AW_FILE_VERSION_DOTS "${AW_LAUNCHER_VERSION}.0")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/windows/AshfenWarden.manifest.in"
                 "${AW_MANIFEST_FILE}" @ONLY)
  configure_file("${PROJECT_SOURCE_DIR}/cmake/windows/AshfenWarden.rc.in"
                 "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc" @ONLY)
  target_sources(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc")
  set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${target}.rc" PROPERTIES
    OBJECT_DEPENDS "${AW_ICON_FILE};${AW_MANIFEST_FILE}")
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  # Qt 6 needs Windows 10: an older system says so when it is started rather
  # than failing somewhere inside.
  target_link_options(${target} PRIVATE
    -Wl,--major-subsystem-version,10 -Wl,--minor-subsystem-version,0
    -Wl,--major-os-version,10 -Wl,--minor-os-version,0)
  aw_delay_load(${target} ${AW_DELAY_LOADED_LIBRARIES})
  if(AW_WINDOW)
    # Qt's core marks one function for export, a hook for tools of its own
    # that a static build has no use for (qt_startup_hook).
    aw_link_without_exports(${target} Qt6::Core qcoreapplication.cpp.obj)
    # The Windows platform and the background picture's JPEG reader; PNG is
    # in Qt's GUI library itself. No style plugin: the window draws Fusion.
    qt_import_plugins(${target}
      INCLUDE_BY_TYPE platforms Qt6::QWindowsIntegrationPlugin
      INCLUDE_BY_TYPE imageformats Qt6::QJpegPlugin
      EXCLUDE_BY_TYPE styles)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/dist"
    COMMAND "${CMAKE_STRIP}" -o "${CMAKE_BINARY_DIR}/dist/$<TARGET_FILE_NAME:${target}>"
            "$<TARGET_FILE:${target}>"
    VERBATIM)
endfunction()
