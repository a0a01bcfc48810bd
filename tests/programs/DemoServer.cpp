// The demo's update server. Each start publishes one more demo release (two
// at the most), signed with the development key, serves the tree on
// 127.0.0.1 and prints its address as the first line on standard output;
// it serves until SIGINT or SIGTERM. With --slow it answers the channel file
// after a moment and sends the release's data at a walking pace, so that a
// window shows its check and its download for a while. With
// --windows-launcher the channel also offers that file as the win-x64
// launcher build of the given version.
//   aw_demo_server <state folder> [--slow] [--windows-launcher <exe> <version>]
//   aw_demo_server --help
// Each release is there for linux-x64 and, when this server was built with
// the Windows demo client, for win-x64 too: the same data, and each
// platform's own client program.
#include <signal.h>

#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/FakeUpdateServer.h"
#include "support/ReleaseBuilder.h"
#include "support/SampleData.h"
#include "support/SlowServer.h"
#include "updates/base/Decimal.h"
#include "updates/base/Errors.h"
#include "updates/launch/ClientLauncher.h"
#include "updates/launch/SelfUpdate.h"
#include "updates/platform/FileSystem.h"

namespace {

using aw::FileSystem::Join;

constexpr int kReleases = 2;
constexpr std::string_view kLinux = "linux-x64";
constexpr std::string_view kWindows = "win-x64";

struct Options {
    std::string State;
    bool Slow = false;
    std::optional<aw::test::LauncherBuild> WindowsLauncher{};
};

// The Windows demo client with `version` written into its version slot.
std::string WindowsClient(const std::string& version) {
#ifdef AW_DEMO_WINDOWS_CLIENT
    std::string program(aw::AsText(aw::FileSystem::ReadAllBytes(AW_DEMO_WINDOWS_CLIENT)));
    const std::string slot = "AW-DEMO-VERSION:................";
    const std::size_t at = program.find(slot);
    if (at == std::string::npos || version.size() > slot.size() - 16) {
        throw std::runtime_error(std::string(AW_DEMO_WINDOWS_CLIENT) + ": no version slot");
    }
    program.replace(at + 16, version.size(), version);
    std::fill_n(program.begin() + static_cast<std::ptrdiff_t>(at + 16 + version.size()),
                slot.size() - 16 - version.size(), '\0');
    return program;
#else
    (void)version;
    return {};
#endif
}

std::vector<std::string> Platforms() {
    std::vector<std::string> platforms{std::string(kLinux)};
    if (!WindowsClient("").empty()) {
        platforms.emplace_back(kWindows);
    }
    return platforms;
}

// Release `number` (1 or 2): the second changes a few bytes of the world, a
// line of the texts and the clients, adds a file and drops another, so that
// its update travels as patches.
aw::test::ReleaseInput Release(int number, bool windows) {
    const std::string version = number == 1 ? "2025.6.1.1" : "2025.6.2.1";
    // Game data does not shrink under compression either.
    std::string world(aw::AsText(aw::test::RandomBytes(512 * 1024)));
    std::string texts = "greeting=Welcome to Ashfen\nfarewell=Safe travels\n";
    aw::test::ReleaseInput release{.Version = version};
    if (number == 1) {
        release.Files["data/intro.txt"] = "The fens are quiet tonight.\n";
    } else {
        world.replace(200000, 16, "the fens stirred");
        texts += "warden=The warden is watching\n";
        release.Files["data/patch-notes.txt"] = "The warden arrives.\n";
    }
    const std::string linux_client = aw::ClientLauncher::ExecutableName(kLinux);
    release.Files[linux_client] =
        "#!/bin/sh\necho \"the Ashfen Warden demo client " + version + " is running in $(pwd)\"\n";
    release.Exec = {linux_client};
    if (windows) {
        release.Files[aw::ClientLauncher::ExecutableName(kWindows)] = WindowsClient(version);
    }
    release.Files["data/world.pak"] = world;
    release.Files["data/texts.ini"] = texts;
    return release;
}

// The releases carry both clients; each platform's manifest lists only its
// own, and no pack carries either.
void KeepOwnClient(aw::Manifest& manifest) {
    for (const std::string_view platform : {kLinux, kWindows}) {
        if (manifest.Platform != platform) {
            manifest.Files->erase(aw::ClientLauncher::ExecutableName(platform));
        }
    }
}

// How many releases are out after this start: one more than before, at most
// kReleases.
int Publish(const std::string& state) {
    const std::string counter = Join(state, "published");
    int published = 0;
    if (aw::FileSystem::FileExists(counter)) {
        published = std::stoi(std::string(aw::AsText(aw::FileSystem::ReadAllBytes(counter))));
    }
    published = std::min(published + 1, kReleases);
    aw::FileSystem::WriteAllBytes(counter, aw::AsBytes(aw::Decimal(published)));
    return published;
}

aw::test::ReleaseBuilder Builder(const Options& options) {
    const int published = Publish(options.State);
    aw::test::ReleaseBuilder builder{.Platforms = Platforms(), .Packs = {.Count = 2}};
    const bool windows = builder.Platforms.size() > 1;
    for (int number = 1; number <= published; ++number) {
        builder.Releases.push_back(Release(number, windows));
    }
    if (windows) {
        builder.Packs.LeftOut = {aw::ClientLauncher::ExecutableName(kLinux),
                                 aw::ClientLauncher::ExecutableName(kWindows)};
        builder.EditManifest = KeepOwnClient;
    }
    if (options.WindowsLauncher) {
        builder.Launcher = options.WindowsLauncher;
        // The build is a Windows program: offered to win-x64 alone.
        builder.EditChannel = [](aw::ChannelFile& channel) {
            channel.Launcher->Platforms.erase(std::string(kLinux));
        };
    }
    return builder;
}

void Serve(const Options& options) {
    const std::string server = Join(options.State, "server");
    aw::FileSystem::RemoveTree(server);
    Builder(options).Build(server);

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // Blocked before the server's threads start, so that they inherit it.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    aw::test::FakeUpdateServer fake(server);
    if (options.Slow) {
        // About 200 KB/s for each connection, and the channel file after
        // a moment, so that the check shows too.
        aw::test::SlowDown(fake, server, 8192, std::chrono::milliseconds(40));
        fake.AddFault("channels/stable.json",
                      {.StallBeforeHeaders = std::chrono::milliseconds(800)});
    }
    std::cout << fake.Url() << std::endl;
    int signal = 0;
    sigwait(&stop, &signal);
}

constexpr std::string_view kUsage =
    "usage: aw_demo_server <state folder> [--slow] [--windows-launcher <exe> <version>]\n";

// The options after the program's name, or none after telling the usage:
// `exit_code` is then 0 for "--help" or "-h", 2 for a usage error. A state
// folder whose name starts with '-' is given as "./-name", so that no option
// is ever taken for a folder to make.
std::optional<Options> Parse(std::span<char* const> args, int& exit_code) {
    Options options;
    int folders = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            exit_code = 0;
            return std::nullopt;
        }
        if (arg == "--slow") {
            options.Slow = true;
        } else if (arg == "--windows-launcher" && i + 2 < args.size()) {
            options.WindowsLauncher = aw::test::LauncherBuild{
                .Version = std::string(args[i + 2]),
                .Files = {{aw::SelfUpdate::ExecutableName(kWindows),
                           std::string(aw::AsText(aw::FileSystem::ReadAllBytes(args[i + 1])))}}};
            i += 2;
        } else if (arg.starts_with("-")) {
            std::cerr << "aw_demo_server: unknown option " << arg << "\n" << kUsage;
            exit_code = 2;
            return std::nullopt;
        } else {
            options.State = arg;
            ++folders;
        }
    }
    if (folders != 1) {
        std::cerr << kUsage;
        exit_code = 2;
        return std::nullopt;
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    int exit_code = 0;
    try {
        const std::optional<Options> options = Parse(
            std::span<char* const>(argv, static_cast<std::size_t>(argc)).subspan(argc > 0 ? 1 : 0),
            exit_code);
        if (!options) {
            return exit_code;
        }
        aw::FileSystem::CreateDirectories(options->State);
        Options served = *options;
        served.State = aw::FileSystem::FullPath(options->State);
        Serve(served);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "aw_demo_server: " << error.what() << "\n";
        return 1;
    }
}
