#pragma once

#include <stop_token>

namespace aw::test {

// Blocks until `token` stops: a task that only ends when it is cancelled.
void AwaitStop(const std::stop_token& token);

}  // namespace aw::test
