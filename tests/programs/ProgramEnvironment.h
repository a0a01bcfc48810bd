#pragma once

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

// What the test programs share: their orders come from the environment.
namespace aw::test::programs {

// The variable's value, or "" when it is not set.
inline std::string_view Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The variable as a number, or `fallback` when it is not set or no number.
inline long long Number(const char* name, long long fallback) {
    const std::string_view text = Variable(name);
    long long value = fallback;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : fallback;
}

// Never returns; the test ends the program.
[[noreturn]] inline void Hang() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

}  // namespace aw::test::programs
