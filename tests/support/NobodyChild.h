#pragma once

#include <functional>
#include <string>

namespace aw::test {

// Runs `work` in a forked child process that runs as the user "nobody" (all
// of it, not only its file-system user), and returns what it said: "done",
// the message of what it threw, or why the child could not become nobody.
// POSIX only; changing the user takes the administrator's rights.
std::string InNobodyChild(const std::function<void()>& work);

}  // namespace aw::test
