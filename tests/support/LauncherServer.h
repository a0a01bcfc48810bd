#pragma once

#include <string>

#include "support/FakeUpdateServer.h"
#include "support/ReleaseTree.h"

namespace aw::test {

// An update server in `folder` offering release 2025.6.1.1 (one file) for
// this build's platform, and launcher 1.0.6, whose executable holds the bytes
// `program`.
class LauncherServer {
public:
    LauncherServer(const std::string& folder, const std::string& program);

    std::string Url() const { return server_.Url(); }
    const ReleaseTree& Tree() const noexcept { return tree_; }

private:
    ReleaseTree tree_;
    FakeUpdateServer server_;
};

}  // namespace aw::test
