#pragma once

#include <optional>
#include <string>

namespace aw::test {

// Makes a named pipe (a FIFO) at `path`, where a file of a release could
// stand: an entry that is neither a file nor a folder, which opening for
// reading would wait on. Returns why this system makes none, for a skip.
std::optional<std::string> MakeNamedPipe(const std::string& path);

}  // namespace aw::test
