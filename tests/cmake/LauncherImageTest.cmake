# The Windows launcher's image as objdump reads its headers:
#   cmake -DOBJDUMP=<objdump> -DIMAGE=<AshfenWarden.exe> -P tests/cmake/LauncherImageTest.cmake
# - it exports nothing (a function that a static library marks for export
#   would make it export that);
# - it asks for Windows 10 (subsystem and system version 10.0), which Qt 6
#   needs, so that an older system refuses it plainly;
# - it imports only DLLs that Windows loads from its system folder whatever
#   lies beside the executable. Any other belongs among the delay-loaded ones
#   (AW_DELAY_LOADED_LIBRARIES in cmake/WindowsExecutable.cmake).
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/ImageHeaders.cmake")
aw_image_headers("${OBJDUMP}" "${IMAGE}" headers)

if(NOT headers MATCHES "\nEntry 0 0+ 0+ Export Directory" OR headers MATCHES "The Export Tables")
  string(FIND "${headers}" "[Ordinal/Name Pointer] Table" names_at)
  set(names "")
  if(names_at GREATER_EQUAL 0)
    string(SUBSTRING "${headers}" ${names_at} -1 names)
  endif()
  string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] [^\n]+" exports "${names}")
  list(TRANSFORM exports REPLACE "^\n\t\\[ *[0-9]+\\] " "")
  message(SEND_ERROR "${IMAGE} exports functions: ${exports}")
endif()

foreach(field_and_value MajorSubsystemVersion=10 MinorSubsystemVersion=0 MajorOSystemVersion=10
                        MinorOSystemVersion=0)
  string(REPLACE "=" ";" field_and_value "${field_and_value}")
  list(GET field_and_value 0 field)
  list(GET field_and_value 1 expected)
  string(REGEX MATCH "\n${field}[ \t]+([0-9]+)" found "${headers}")
  if(NOT CMAKE_MATCH_1 STREQUAL expected)
    message(SEND_ERROR "${IMAGE}: ${field} is \"${CMAKE_MATCH_1}\", not ${expected}")
  endif()
endforeach()

aw_imported_dlls("${headers}" imported)
aw_searched_dlls(searched ${imported})
if(searched)
  message(SEND_ERROR "${IMAGE} imports DLLs that Windows looks for beside it: ${searched}")
endif()
