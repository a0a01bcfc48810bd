/*
 * Builds one of two fixed releases in memory; any number other than 1 gives the second.
 */
#include "support/SampleRelease.h"

#include <utility>

#include "updates/launch/ClientLauncher.h"

namespace aw::test {

ReleaseInput SampleRelease(int number, std::string client, std::string_view platform) {
    ReleaseInput release{.Version = number == 1 ? kSampleV1 : kSampleV2};
    std::string world(40000, '\0');
    // The pattern repeats every 251 bytes, starting 0, 138, 25.
    for (std::size_t i = 0; i < world.size(); ++i) {
        world[i] = static_cast<char>((i * 7919) % 251);
    }
    if (number == 1) {
        release.Files["data/intro.txt"] = "the fens are quiet\n";
    } else {
        // Eight bytes replace eight, so the size stays 40000 and only bytes 20000 to 20007 differ
        // between the releases.
        world.replace(20000, 8, "changed!");
        release.Files["data/notes.txt"] = "the warden arrives\n";
    }
    release.Files["data/world.pak"] = world;
    const std::string program = ClientLauncher::ExecutableName(platform);
    release.Files[program] = std::move(client);
    release.Exec = {program};
    return release;
}

}  // namespace aw::test
