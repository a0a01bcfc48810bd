# The headers of a Windows image as objdump reads them, and the DLLs that it
# imports; for the scripts that check the Windows launcher's image.

# Sets `out_var` to what `objdump -p` prints of `image`.
function(aw_image_headers objdump image out_var)
  execute_process(COMMAND "${objdump}" -p "${image}" OUTPUT_VARIABLE headers
                  RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${objdump} -p ${image} failed: ${errors}")
  endif()
  set(${out_var} "${headers}" PARENT_SCOPE)
endfunction()

# Sets `out_var` to the names of the DLLs of the image's import table, as
# `headers` (aw_image_headers) give them.
function(aw_imported_dlls headers out_var)
  string(REGEX MATCHALL "\n\tDLL Name: [^\n]+" dlls "${headers}")
  list(TRANSFORM dlls REPLACE "^\n\tDLL Name: " "")
  set(${out_var} ${dlls} PARENT_SCOPE)
endfunction()

# Sets `out_var` to those of the DLLs named after it that Windows looks for
# beside the executable before its system folder: all but its known DLLs and
# the API sets, which the loader maps from the system folder whatever lies
# beside the executable. The known DLLs are those of Windows 10 and 11 that
# programs link (the registry's KnownDLLs, and those that they import).
function(aw_searched_dlls out_var)
  set(known advapi32 clbcatq combase comdlg32 coml2 gdi32 gdiplus imagehlp imm32 kernel32
            kernelbase msctf msvcrt normaliz nsi ntdll ole32 oleaut32 psapi rpcrt4 sechost
            setupapi shcore shell32 shlwapi user32 wldap32 ws2_32)
  set(searched "")
  foreach(dll ${ARGN})
    string(TOLOWER "${dll}" name)
    string(REGEX REPLACE "\\.dll$" "" name "${name}")
    if(NOT name IN_LIST known AND NOT name MATCHES "^(api|ext)-ms-win-")
      list(APPEND searched "${dll}")
    endif()
  endforeach()
  set(${out_var} ${searched} PARENT_SCOPE)
endfunction()
