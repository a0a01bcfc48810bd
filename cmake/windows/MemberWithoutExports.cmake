# Copies one member of a static library without the exports it asks for:
#
#   cmake -DAR=<ar> -DOBJCOPY=<objcopy> -DLIBRARY=<libX.a> -DMEMBER=<name.obj> \
#         -DOUTPUT=<copy.obj> -P cmake/windows/MemberWithoutExports.cmake
#
# A compiler writes "-export:<symbol>" for each function marked
# __declspec(dllexport) into the object's .drectve section, which holds the
# object's orders to the linker. The copy goes without that section; so this
# fails when the section holds any other order, which the copy would lose.
foreach(input AR OBJCOPY LIBRARY MEMBER OUTPUT)
  if(NOT ${input})
    message(FATAL_ERROR "MemberWithoutExports.cmake needs -D${input}=...")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed: ${errors}")
  endif()
endfunction()

get_filename_component(work "${OUTPUT}" DIRECTORY)
set(work "${work}/extracted")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
execute_process(COMMAND "${AR}" x "${LIBRARY}" "${MEMBER}" WORKING_DIRECTORY "${work}"
                RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT EXISTS "${work}/${MEMBER}")
  message(FATAL_ERROR "${LIBRARY} holds no member ${MEMBER}: ${errors}")
endif()

run("${OBJCOPY}" -O binary --only-section=.drectve "${work}/${MEMBER}" "${work}/directives")
file(STRINGS "${work}/directives" directives)
string(REGEX REPLACE " -export:(\"[^\"]*\"|[^ ]+)" "" others "${directives}")
string(STRIP "${others}" others)
if(NOT others STREQUAL "")
  message(FATAL_ERROR "${MEMBER} of ${LIBRARY} gives the linker more than exports: ${others}")
endif()

run("${OBJCOPY}" --remove-section=.drectve "${work}/${MEMBER}" "${OUTPUT}")
file(REMOVE_RECURSE "${work}")
