// Whether a Windows program started now can open a window: creates a hidden
// top-level window and exits 0, or says why it could not and exits 1.
// Under Wine, a program started while Wine's desktop process is still coming
// up may get no display driver, and then no window of that session can ever
// be created; the Windows end to end runs this first to find a session that
// works before it starts the launcher's window.
#include <windows.h>

#include <cstdio>

int main() {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = ::DefWindowProcW;
    window_class.hInstance = instance;
    window_class.lpszClassName = L"AwWindowProbe";
    if (::RegisterClassW(&window_class) == 0) {
        std::fprintf(stderr, "the window class could not be registered (error %lu)\n",
                     ::GetLastError());
        return 1;
    }
    const HWND window = ::CreateWindowExW(0, window_class.lpszClassName, L"probe",
                                          WS_OVERLAPPEDWINDOW, 0, 0, 16, 16, nullptr, nullptr,
                                          instance, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "no window could be created (error %lu)\n", ::GetLastError());
        return 1;
    }
    ::DestroyWindow(window);
    return 0;
}
