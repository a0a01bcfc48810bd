// Where the launcher's process loads DLLs from: the system folder only.
//
// A player starts the downloaded launcher from the download folder, which
// holds whatever a web page saved there, and Windows looks for a DLL in the
// executable's own folder first. The DLLs that the launcher imports and that
// are not among the system's known DLLs are delay-loaded (see
// cmake/WindowsDelayLoad.cmake): the first call into one loads it through
// LoadLibrary, which after this setting searches the system folder alone,
// for that DLL and for the DLLs it needs in turn. So does every LoadLibrary
// of the libraries linked in (Qt, curl, OpenSSL).
//
// The setting is made in a TLS callback of the executable, which the loader
// runs before the executable's entry point: before the C runtime's start-up
// and the static constructors of every library, any of which may load a DLL.
#include <windows.h>

namespace {

void NTAPI RestrictDllSearchToSystemFolder(PVOID /*module*/, DWORD reason, PVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Fails only for flags that the system does not know; Windows 10
        // knows this one.
        SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
}

}  // namespace

// The loader calls the functions listed in the executable's TLS directory,
// which MinGW-w64's C runtime builds from the sections .CRT$XLA to .CRT$XLZ
// in the order of their names; "used" keeps the entry in the image although
// no code refers to it.
extern "C" __attribute__((section(".CRT$XLB"), used))
const PIMAGE_TLS_CALLBACK aw_restrict_dll_search = RestrictDllSearchToSystemFolder;
