# Linking a member of a static library without the exports it asks for.
#
#   aw_link_without_exports(<target> <imported static library> <member>)
#
# A function that a static library marks for export (__declspec(dllexport))
# is exported by every executable that links it, and GNU ld has no option
# that drops such an export. The target links a copy of the member without
# its export orders instead (cmake/windows/MemberWithoutExports.cmake): as an
# object of the target's own, it defines every symbol of the member, so the
# link never takes the library's copy.
function(aw_link_without_exports target library member)
  set(copy "${CMAKE_CURRENT_BINARY_DIR}/${target}-without-exports/${member}")
  set(script "${PROJECT_SOURCE_DIR}/cmake/windows/MemberWithoutExports.cmake")
  add_custom_command(
    OUTPUT "${copy}"
    COMMAND "${CMAKE_COMMAND}" "-DAR=${CMAKE_AR}" "-DOBJCOPY=${CMAKE_OBJCOPY}"
            "-DLIBRARY=$<TARGET_FILE:${library}>" "-DMEMBER=${member}" "-DOUTPUT=${copy}"
            -P "${script}"
    DEPENDS "$<TARGET_FILE:${library}>" "${script}"
    VERBATIM)
  set_source_files_properties("${copy}" PROPERTIES EXTERNAL_OBJECT ON GENERATED ON)
  target_sources(${target} PRIVATE "${copy}")
endfunction()
