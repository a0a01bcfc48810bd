// A DLL that tells when a process loads it: it leaves an empty file named
// after itself with ".loaded" appended ("dwmapi.dll.loaded") beside itself.
// Tests plant it under the names of the DLLs that a program imports. It
// exports nothing, so a program that binds to it fails to start on Windows;
// Wine starts it all the same, with its imports from the DLL left unresolved.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        wchar_t path[MAX_PATH + 8];
        const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
        if (length > 0 && length < MAX_PATH) {
            lstrcpyW(path + length, L".loaded");
            const HANDLE marker =
                CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            if (marker != INVALID_HANDLE_VALUE) {
                CloseHandle(marker);
            }
        }
    }
    return TRUE;
}
