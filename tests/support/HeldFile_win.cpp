/*
 * Opens the file in the constructor and leaves closing it to a thread, which waits for the hold
 * time or the object's end. The handle is declared before the thread, so it is set when the thread
 * starts.
 */
#include "support/HeldFile.h"

#include <windows.h>

#include <condition_variable>
#include <mutex>

#include "updates/platform/WidePath.h"

namespace aw::test {

HeldFile::HeldFile(const std::string& path, unsigned long sharing, std::chrono::milliseconds hold)
    : handle_(::CreateFileW(WidePath(path).c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                            0, nullptr)),
      closer_([this, hold](std::stop_token stop) {
          std::mutex mutex;
          std::condition_variable_any wake;
          std::unique_lock lock(mutex);
          // The predicate never holds, so only the timeout or the stop request from jthread's
          // destructor ends the wait.
          wake.wait_for(lock, stop, hold, [] { return false; });
          if (Open()) {
              ::CloseHandle(handle_);
          }
      }) {}

bool HeldFile::Open() const noexcept {
    return handle_ != INVALID_HANDLE_VALUE;
}

std::string HeldFile::Read() const {
    std::string text(64, '\0');
    DWORD count = 0;
    ::ReadFile(handle_, text.data(), static_cast<DWORD>(text.size()), &count, nullptr);
    text.resize(count);
    return text;
}

}  // namespace aw::test
