# Lists, one file name a line, the DLLs that the Windows launcher may load by
# name and that Windows would look for beside it before its system folder:
# those of its import table that are no known DLLs of Windows, and the
# delay-loaded ones (which GNU ld leaves out of the image's headers). The
# tests plant DLLs of those names beside the launcher.
#
#   cmake -DOBJDUMP=<objdump> -DIMAGE=<AshfenWarden.exe> -DDELAY_LOADED=<a.dll,b.dll,...> \
#         -DOUTPUT=<list file> -P tests/cmake/LauncherDlls.cmake
#
# Windows takes its known DLLs from its system folder whatever lies beside the
# executable; Wine has no known DLLs (it takes SHCORE.dll, which its own
# shell32 imports, from beside the executable), so they are left out.
# LauncherImageTest.cmake keeps the import table to known DLLs.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/ImageHeaders.cmake")

aw_image_headers("${OBJDUMP}" "${IMAGE}" headers)
aw_imported_dlls("${headers}" imported)
aw_searched_dlls(searched ${imported})
string(REPLACE "," ";" delay_loaded "${DELAY_LOADED}")
set(dlls ${searched} ${delay_loaded})
list(JOIN dlls "\n" text)
file(WRITE "${OUTPUT}" "${text}\n")
