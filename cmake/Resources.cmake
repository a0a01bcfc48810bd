# Files packaged inside a program: a build step turns them into one C++ source
# that defines the table behind app/Resources.h, so the bytes need nothing
# beside the executable at run time.
#
#   aw_embed_resources(<output .cpp> <name>=<file> ...)
#
# The source is made again whenever one of the files changes.
function(aw_embed_resources output)
  set(files "")
  foreach(entry ${ARGN})
    string(FIND "${entry}" "=" split)
    math(EXPR value_start "${split} + 1")
    string(SUBSTRING "${entry}" ${value_start} -1 file)
    list(APPEND files "${file}")
  endforeach()
  string(REPLACE ";" "|" entries "${ARGN}")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" "-DOUTPUT=${output}" "-DENTRIES=${entries}"
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake"
    DEPENDS ${files} "${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake"
    COMMENT "Packaging resources into ${output}"
    VERBATIM)
endfunction()
