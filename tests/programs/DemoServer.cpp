// The demo's update server. Each start publishes one more demo release (two
// at the most), signed with the development key, serves the tree on
// 127.0.0.1 and prints its address as the first line on standard output;
// it serves until SIGINT or SIGTERM. With --slow it answers the channel file
// after a moment and sends the release's data at a walking pace, so that a
// window shows its check and its download for a while.
//   aw_demo_server <state folder> [--slow]
//   aw_demo_server --help
#include <signal.h>

#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "support/FakeUpdateServer.h"
#include "support/ReleaseBuilder.h"
#include "support/SampleData.h"
#include "support/SlowServer.h"
#include "updates/base/Decimal.h"
#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"

namespace {

using aw::FileSystem::Join;

constexpr int kReleases = 2;

// Release `number` (1 or 2): the second changes a few bytes of the world, a
// line of the texts and the client, adds a file and drops another, so that
// its update travels as patches.
aw::test::ReleaseInput Release(int number) {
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
    release.Files["ashfenwarden"] =
        "#!/bin/sh\necho \"the Ashfen Warden demo client " + version + " is running in $(pwd)\"\n";
    release.Files["data/world.pak"] = world;
    release.Files["data/texts.ini"] = texts;
    release.Exec = {"ashfenwarden"};
    return release;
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

void Serve(const std::string& state, bool slow) {
    const int published = Publish(state);
    aw::test::ReleaseBuilder builder{.Packs = {.Count = 2}};
    for (int number = 1; number <= published; ++number) {
        builder.Releases.push_back(Release(number));
    }
    const std::string server = Join(state, "server");
    aw::FileSystem::RemoveTree(server);
    builder.Build(server);

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // Blocked before the server's threads start, so that they inherit it.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    aw::test::FakeUpdateServer fake(server);
    if (slow) {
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

constexpr std::string_view kUsage = "usage: aw_demo_server <state folder> [--slow]\n";

// What the command line asks for.
struct Arguments {
    std::string State;
    bool Slow = false;
};

// The arguments after the program's name, or none after telling the usage:
// `exit_code` is then 0 for "--help" or "-h", 2 for a usage error. A state
// folder whose name starts with '-' is given as "./-name", so that no option
// is ever taken for a folder to make.
std::optional<Arguments> Parse(std::span<char* const> args, int& exit_code) {
    Arguments arguments;
    int folders = 0;
    for (const std::string_view arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            exit_code = 0;
            return std::nullopt;
        }
        if (arg == "--slow") {
            arguments.Slow = true;
        } else if (arg.starts_with("-")) {
            std::cerr << "aw_demo_server: unknown option " << arg << "\n" << kUsage;
            exit_code = 2;
            return std::nullopt;
        } else {
            arguments.State = arg;
            ++folders;
        }
    }
    if (folders != 1) {
        std::cerr << kUsage;
        exit_code = 2;
        return std::nullopt;
    }
    return arguments;
}

}  // namespace

int main(int argc, char** argv) {
    int exit_code = 0;
    const std::optional<Arguments> arguments =
        Parse(std::span<char* const>(argv, static_cast<std::size_t>(argc)).subspan(argc > 0 ? 1 : 0),
              exit_code);
    if (!arguments) {
        return exit_code;
    }
    try {
        aw::FileSystem::CreateDirectories(arguments->State);
        Serve(aw::FileSystem::FullPath(arguments->State), arguments->Slow);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "aw_demo_server: " << error.what() << "\n";
        return 1;
    }
}
