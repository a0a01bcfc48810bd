/*
 * Builds a release tree on disk and serves its folder. The tree is declared before the server, so
 * the files exist and Folder() is valid when the server is constructed.
 */
#include "support/LauncherServer.h"

#include "support/LauncherCopy.h"
#include "support/ReleaseBuilder.h"
#include "updates/base/BuildSettings.h"

namespace aw::test {

LauncherServer::LauncherServer(const std::string& folder, const std::string& program)
    : tree_(ReleaseBuilder{
          .Releases = {{.Version = "2025.6.1.1", .Files = {{"ashfenwarden", "#!/bin/sh\n"}}}},
          .Platforms = {std::string(BuildSettings::Platform)},
          .Launcher = LauncherBuild{.Version = "1.0.6", .Files = {{LauncherName(), program}}}}
                .Build(folder)),
      server_(tree_.Folder()) {}

}  // namespace aw::test
