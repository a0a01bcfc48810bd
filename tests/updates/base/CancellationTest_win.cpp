#include <windows.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace aw {
namespace {

// Runs the process on its first processor until it goes away, where threads
// that meet closely meet in every order.
class OneProcessor {
public:
    OneProcessor() {
        DWORD_PTR system = 0;
        ::GetProcessAffinityMask(::GetCurrentProcess(), &all_, &system);
        ::SetProcessAffinityMask(::GetCurrentProcess(), all_ & (~all_ + 1));
    }
    ~OneProcessor() { ::SetProcessAffinityMask(::GetCurrentProcess(), all_); }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

private:
    DWORD_PTR all_ = 0;
};

// A stop callback that goes away while another thread's request_stop still
// runs it waits for that thread; the wait must end, or every cancelled wait
// of the launcher may hang.
TEST(CancellationTest, ACallbackGoneWhileAnotherThreadRunsItEndsItsWait) {
    const OneProcessor one_processor;
    for (int round = 0; round < 300; ++round) {
        std::stop_source source;
        std::mutex mutex;
        std::condition_variable changed;
        bool ran = false;
        std::jthread stopper([&] { source.request_stop(); });
        {
            const std::stop_callback callback(source.get_token(), [&] {
                const std::lock_guard lock(mutex);
                ran = true;
                changed.notify_one();
            });
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return ran; });
        }
    }
}

}  // namespace
}  // namespace aw
