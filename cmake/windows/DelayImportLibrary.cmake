# Makes a delay-import library from one of MinGW-w64's import libraries: the
# same functions of the same DLL, loaded by the first call to one of them
# (through __delayLoadHelper2 and LoadLibrary) rather than by the system's
# loader at the start of the process.
#
#   cmake -DNM=<nm> -DDLLTOOL=<dlltool> -DIMPORT_LIBRARY=<libX.a> -DOUTPUT=<libX.a> \
#         -P cmake/windows/DelayImportLibrary.cmake
#
# Fails when the DLL exports data: a variable cannot wait for a first call.
foreach(input NM DLLTOOL IMPORT_LIBRARY OUTPUT)
  if(NOT ${input})
    message(FATAL_ERROR "DelayImportLibrary.cmake needs -D${input}=...")
  endif()
endforeach()

function(run out_var)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output RESULT_VARIABLE result
                  ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed: ${errors}")
  endif()
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()

run(dll "${DLLTOOL}" --identify "${IMPORT_LIBRARY}" --identify-strict)
string(STRIP "${dll}" dll)

# Each function has its thunk (T) and its import address (I, "__imp_"); data
# has the import address alone.
run(symbols "${NM}" --extern-only --defined-only "${IMPORT_LIBRARY}")
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(functions "")
set(imports "")
foreach(line ${lines})
  if(line MATCHES "^[0-9a-f]+ T ([^ ]+)$")
    list(APPEND functions "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^[0-9a-f]+ I __imp_([^ ]+)$")
    list(APPEND imports "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES functions)
list(REMOVE_DUPLICATES imports)
set(data ${imports})
list(REMOVE_ITEM data ${functions})
if(data)
  message(FATAL_ERROR "${dll} exports data, which cannot be delay-loaded: ${data}")
endif()
if(NOT functions)
  message(FATAL_ERROR "${IMPORT_LIBRARY} names no function of ${dll}")
endif()

list(SORT functions)
list(JOIN functions "\n" exports)
set(definitions "${OUTPUT}.def")
file(WRITE "${definitions}" "LIBRARY \"${dll}\"\nEXPORTS\n${exports}\n")
run(ignored "${DLLTOOL}" --input-def "${definitions}" --dllname "${dll}"
    --output-delaylib "${OUTPUT}")
