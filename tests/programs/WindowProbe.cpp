// Whether a Windows program started now can open a window: creates a hidden
// top-level window and exits 0, or says why it could not and exits 1.
// Under Wine, a program started while Wine's desktop process is still coming
// up may get no display driver, and then no window of that session can ever
// be created; the Windows end to end runs this first to find a session that
// works before it starts the launcher's window.
#include <windows.h>

#include <cstdio>

int main() {
    // A window of the system's own static class needs no class of ours.
    const HWND window = ::CreateWindowExW(0, L"STATIC", L"probe", WS_OVERLAPPEDWINDOW, 0, 0, 16,
                                          16, nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "no window could be created (error %lu)\n", ::GetLastError());
        return 1;
    }
    ::DestroyWindow(window);
    return 0;
}
