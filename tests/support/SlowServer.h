#pragma once

#include <chrono>
#include <string>

#include "support/FakeUpdateServer.h"

namespace aw::test {

// Makes `server` send the data of every object, patch and pack of the
// release tree in `tree` in pieces of `chunk` bytes, `interval` apart, so
// that a download takes a while: for watching a window's progress.
void SlowDown(FakeUpdateServer& server, const std::string& tree, std::size_t chunk,
              std::chrono::milliseconds interval);

}  // namespace aw::test
