#pragma once

#include <chrono>
#include <string>

namespace aw {

// A time limit as messages show it: whole seconds as "20 s", anything else in
// milliseconds as "1500 ms". Throws nothing but std::bad_alloc.
std::string DurationText(std::chrono::milliseconds duration);

}  // namespace aw
