#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "InstallerFixture.h"
#include "support/FileText.h"
#include "support/FolderLinks.h"
#include "support/FolderSnapshot.h"
#include "support/SymbolicLinks.h"
#include "updates/format/FormatJson.h"

namespace aw::test {

inline constexpr const char* kV4 = "2024.5.20.1";

// Four releases of one client. Each changes "bin/game" (executable) and
// "data/b.txt" and keeps "data/a.txt"; the second adds "data/new.txt" and
// the link "bin/latest" and drops "data/old.txt"; the third drops the link
// again. "config.ini" is a seed that changes in the second.
inline ReleaseInput Release(int number) {
    static const char* const kVersions[] = {kV1, kV2, kV3, kV4};
    const std::string n = std::to_string(number);
    ReleaseInput release{.Version = kVersions[number - 1],
                         .Files = {{"bin/game", "game " + n},
                                   {"data/a.txt", "same"},
                                   {"data/b.txt", "b " + n},
                                   {"config.ini", number == 1 ? "defaults 1" : "defaults 2"}},
                         .Seeds = {"config.ini"},
                         .Exec = {"bin/game"}};
    // Where no links are made, the releases have none: the rest still runs.
    const bool links = SymbolicLinks::Made();
    if (links) {
        release.Links.emplace("bin/current", "game");
    }
    if (number == 1) {
        release.Files.emplace("data/old.txt", "old");
    } else {
        release.Files.emplace("data/new.txt", "new");
    }
    if (number == 2 && links) {
        release.Links.emplace("bin/latest", "game");
    }
    return release;
}

// Releases 1 to `last`; the channel offers the last.
inline ReleaseBuilder ReleasesUpTo(int last) {
    ReleaseBuilder builder;
    for (int number = 1; number <= last; ++number) {
        builder.Releases.push_back(Release(number));
    }
    return builder;
}

// Releases 1 to `last` of a client whose second release turns the file "docs"
// into a folder and the folder "lib" into a file.
inline ReleaseBuilder FilesBecomeFoldersUpTo(int last) {
    ReleaseBuilder builder;
    builder.Releases.push_back(ReleaseInput{
        .Version = kV1, .Files = {{"docs", "a file"}, {"lib/x.so", "x"}, {"keep", "same"}}});
    if (last >= 2) {
        builder.Releases.push_back(ReleaseInput{
            .Version = kV2,
            .Files = {{"docs/readme", "a folder now"}, {"lib", "a file now"}, {"keep", "same"}}});
    }
    return builder;
}

// Releases 1 to `last` of a client whose second release turns the link "bin"
// (to "bin64") into a folder and the folder "lib" into a link (to "lib64").
inline ReleaseBuilder LinksBecomeFoldersUpTo(int last) {
    ReleaseBuilder builder;
    builder.Releases.push_back(ReleaseInput{.Version = kV1,
                                            .Files = {{"bin64/game", "64"}, {"lib/x.so", "x"}},
                                            .Links = {{"bin", "bin64"}}});
    if (last >= 2) {
        builder.Releases.push_back(ReleaseInput{
            .Version = kV2,
            .Files = {{"bin64/game", "64"}, {"bin/game", "own"}, {"lib64/x.so", "x 64"}},
            .Links = {{"lib", "lib64"}}});
    }
    return builder;
}

// Releases 1 to `last` of a client whose second release changes no content,
// only executable marks: "bin/tool" becomes executable, "bin/run" no longer
// is.
inline ReleaseBuilder ExecMarksFlipUpTo(int last) {
    ReleaseBuilder builder;
    const std::map<std::string, std::string> files = {
        {"bin/tool", "tool"}, {"bin/run", "run"}, {"data/a.txt", "same"}};
    builder.Releases.push_back(ReleaseInput{.Version = kV1, .Files = files, .Exec = {"bin/run"}});
    if (last >= 2) {
        builder.Releases.push_back(
            ReleaseInput{.Version = kV2, .Files = files, .Exec = {"bin/tool"}});
    }
    return builder;
}

// A client folder that is updated and rolled back through the journal.
class JournalTest : public InstallerTest {
protected:
    // Checks, downloads and applies.
    InstallReport Update() {
        plan_ = Check();
        Download(plan_);
        return installer_->Apply(client_, plan_);
    }

    void Download(const UpdatePlan& plan) { installer_->DownloadAsync(client_, plan, {}, {}); }

    // Installs release 1, then updates to each release up to `last`.
    void UpdateThrough(int last) {
        Serve(ReleasesUpTo(1));
        tree_->Install(client_, kV1);
        for (int number = 2; number <= last; ++number) {
            Serve(ReleasesUpTo(number));
            Update();
        }
    }

    // The client's own files: everything but ".aw".
    std::map<std::string, std::string> Files() const { return WithoutState(client_); }

    // The files of `version` as installing it by hand gives them, with the
    // player's first "config.ini" (a seed is never replaced).
    std::map<std::string, std::string> FilesOf(const std::string& version) {
        const std::string folder = temp_ / ("reference-" + version);
        tree_->Install(folder, version);
        auto files = WithoutState(folder);
        if (files.contains("config.ini")) {
            files["config.ini"] = "defaults 1";
        }
        return files;
    }

    std::string Text(const std::string& path) const { return ReadText(path); }

    void WriteText(const std::string& path, std::string_view text) const {
        FileSystem::CreateDirectories(FileSystem::Parent(path));
        FileSystem::WriteAllBytes(path, AsBytes(text));
    }

    std::string Backup(const std::string& name) const {
        return FileSystem::Join(Installer::BackupRoot(client_), name);
    }

    std::string Staged(const std::string& version, const std::string& path) const {
        return Installer::StagingRoot(client_) + "/" + version + "/files/" + path;
    }

    // Moves a new install folder `name` of the temporary folder whole to
    // another disk, as a player does to make room: the install folder, or
    // with `client_linked` its client folder, becomes a link (a junction on
    // Windows) to an empty folder there. Returns why this system makes no
    // such link, for a skip.
    std::optional<std::string> MoveWhole(const std::string& name, bool client_linked) const {
        const std::string disk = temp_ / (name + " on another disk");
        const std::string root = temp_ / name;
        FileSystem::CreateDirectories(disk);
        if (client_linked) {
            FileSystem::CreateDirectories(root);
        }
        return FolderLinks::Make(disk, client_linked ? root + "/client" : root);
    }

    // The files of `folder`: everything but ".aw".
    static std::map<std::string, std::string> WithoutState(const std::string& folder) {
        auto files = Snapshot(folder);
        std::erase_if(files, [](const auto& item) {
            return item.first == ".aw" || item.first.starts_with(".aw/");
        });
        return files;
    }

    UpdatePlan plan_;  // the last one Update applied
};

}  // namespace aw::test
