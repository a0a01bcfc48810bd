#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "JournalFixture.h"
#include "support/ExpectThrows.h"
#include "support/FileText.h"
#include "support/RawJsonText.h"
#include "support/SymbolicLinks.h"
#include "updates/base/Errors.h"
#include "updates/install/Login.h"
#include "updates/launch/ClientLauncher.h"
#include "updates/platform/FileSystem.h"

namespace aw::test {
namespace {

// What another local user plants at a name the engine is about to write: a
// link to a file of theirs, or a link to a name that does not exist yet (which
// a plain create would make, outside the client folder).
enum class Planted { LinkToFile, DanglingLink };

void PrintTo(Planted planted, std::ostream* out) {
    *out << (planted == Planted::LinkToFile ? "a link to a file" : "a dangling link");
}

class PlantedLinks;

// One of the engine's writers of a file that replaces another.
struct Writer {
    const char* Name;
    // Brings the client folder to where the writer runs; returns the name it
    // writes through.
    std::string (PlantedLinks::*Prepare)();
    void (PlantedLinks::*Act)();
    // The file that must hold what was written.
    std::string (PlantedLinks::*Landed)() const;
};

void PrintTo(const Writer& writer, std::ostream* out) {
    *out << writer.Name;
}

// The engine's steps around the files it writes, and the other user's folder.
class PlantedLinks : public JournalTest {
public:
    void SetUp() override {
        if (!SymbolicLinks::Made()) {
            GTEST_SKIP() << SymbolicLinks::kNoneMade;
        }
    }

    // Release 1 installed and release 2 served and checked; with `staged`
    // also downloaded.
    void ReadyForRelease2(bool staged) {
        UpdateThrough(1);
        Serve(ReleasesUpTo(2));
        plan_ = Check();
        if (staged) {
            Download(plan_);
        }
    }

    std::string JournalNew() {
        ReadyForRelease2(true);
        return Installer::JournalPath(client_) + ".new";
    }
    std::string InstalledNew() {
        ReadyForRelease2(true);
        return Installer::InstalledPath(client_) + ".new";
    }
    std::string BackupCopy() {
        ReadyForRelease2(true);
        return Backup(kV1) + "/installed.json";
    }
    std::string SkipNew() {
        UpdateThrough(2);
        return Installer::SkipPath(client_) + ".new";
    }
    std::string LoginNew() {
        UpdateThrough(1);
        return Login::FilePath(client_) + ".new";
    }
    std::string TokenNew() {
        UpdateThrough(1);
        return ClientLauncher::TokenPath(client_) + ".new";
    }
    std::string StagedByPatch() {
        ReadyForRelease2(false);
        return Staged(kV2, "data/b.txt");
    }
    std::string StagedObject() {
        ReadyForRelease2(false);
        return Staged(kV2, "data/new.txt");
    }
    std::string ObjectPart() {
        ReadyForRelease2(false);
        return Installer::StagingRoot(client_) + "/" + kV2 + "/download/" +
               plan_.ToFetch.at("data/new.txt").Sha256 + ".zst.part";
    }

    void Apply() { installer_->Apply(client_, plan_); }
    void Rollback() { installer_->Rollback(client_); }
    void WriteLogin() {
        ChannelFile channel;
        channel.Serial = 3;
        channel.Login =
            RawJsonOf(R"({"9": {"build": "b9", "assetsHash": ")" + std::string(64, 'c') + R"("}})");
        installer_->UpdateLogin(client_, channel);
    }
    // The client is not there; the token is written before its start fails.
    void StartClient() {
        EXPECT_THROW((void)ClientLauncher::Start(client_, "linux-x64"), FileNotFoundError);
    }
    void DownloadRelease2() { Download(plan_); }
    // The staged file is checked again before anything moves.
    void ApplyRefusedThenDownloadAndApply() {
        ExpectThrows<InvalidOperationError>(
            [&] { Apply(); }, "data/new.txt is not downloaded; download before applying");
        EXPECT_FALSE(FileSystem::EntryExists(client_ + "/data/new.txt"));
        DownloadAndApply();
    }
    void DownloadAndApply() {
        Download(plan_);
        Apply();
    }

    std::string InstalledFile() const { return Installer::InstalledPath(client_); }
    std::string BackupCopyFile() const { return Backup(kV1) + "/installed.json"; }
    std::string SkipFile() const { return Installer::SkipPath(client_); }
    std::string LoginFile() const { return Login::FilePath(client_); }
    std::string TokenFile() const { return ClientLauncher::TokenPath(client_); }
    std::string StagedB() const { return Staged(kV2, "data/b.txt"); }
    std::string StagedNew() const { return Staged(kV2, "data/new.txt"); }
    std::string DownloadedNew() {
        ReadyForRelease2(true);
        return StagedNew();
    }
    std::string ClientNew() const { return client_ + "/data/new.txt"; }

protected:
    // Plants the link at `path`; a link to a file leads to one byte, short
    // enough that a download would resume from it.
    void Plant(const std::string& path, Planted planted) const {
        FileSystem::CreateDirectories(outside_);
        if (planted == Planted::LinkToFile) {
            FileSystem::WriteAllBytes(target_, AsBytes("x"));
        }
        FileSystem::CreateDirectories(FileSystem::Parent(path));
        FileSystem::CreateSymlink(target_, path);
    }

    // The other user's folder.
    const std::string outside_ = temp_ / "outside";
    const std::string target_ = outside_ + "/target";
};

class PlantedLinkTest : public PlantedLinks,
                        public ::testing::WithParamInterface<std::tuple<Writer, Planted>> {};

const Writer kWriters[] = {
    {"JournalNew", &PlantedLinks::JournalNew, &PlantedLinks::Apply, &PlantedLinks::InstalledFile},
    {"InstalledNew", &PlantedLinks::InstalledNew, &PlantedLinks::Apply,
     &PlantedLinks::InstalledFile},
    {"BackupCopy", &PlantedLinks::BackupCopy, &PlantedLinks::Apply, &PlantedLinks::BackupCopyFile},
    {"SkipNew", &PlantedLinks::SkipNew, &PlantedLinks::Rollback, &PlantedLinks::SkipFile},
    {"LoginNew", &PlantedLinks::LoginNew, &PlantedLinks::WriteLogin, &PlantedLinks::LoginFile},
    {"TokenNew", &PlantedLinks::TokenNew, &PlantedLinks::StartClient, &PlantedLinks::TokenFile},
    {"StagedByPatch", &PlantedLinks::StagedByPatch, &PlantedLinks::DownloadRelease2,
     &PlantedLinks::StagedB},
    {"StagedObject", &PlantedLinks::StagedObject, &PlantedLinks::DownloadRelease2,
     &PlantedLinks::StagedNew},
    {"ObjectPart", &PlantedLinks::ObjectPart, &PlantedLinks::DownloadRelease2,
     &PlantedLinks::StagedNew},
};

TEST_P(PlantedLinkTest, TheWriteLandsInTheFolderAndTheLinksTargetIsUntouched) {
    const auto& [writer, planted] = GetParam();
    const std::string path = (this->*writer.Prepare)();
    Plant(path, planted);

    (this->*writer.Act)();

    if (planted == Planted::LinkToFile) {
        EXPECT_EQ(ReadText(target_), "x");
    }
    EXPECT_EQ(FileSystem::ListEntries(outside_), planted == Planted::LinkToFile
                                                     ? std::vector<std::string>{"target"}
                                                     : std::vector<std::string>{});
    EXPECT_EQ(FileSystem::ReadLink(path), std::nullopt) << "the link was replaced or consumed";
    const std::string landed = (this->*writer.Landed)();
    EXPECT_EQ(FileSystem::ReadLink(landed), std::nullopt);
    EXPECT_TRUE(FileSystem::FileExists(landed)) << landed;
}

std::string CaseName(const ::testing::TestParamInfo<PlantedLinkTest::ParamType>& info) {
    const Writer& writer = std::get<0>(info.param);
    const bool to_file = std::get<1>(info.param) == Planted::LinkToFile;
    return std::string(writer.Name) + (to_file ? "LinkToFile" : "DanglingLink");
}

INSTANTIATE_TEST_SUITE_P(EngineWriters, PlantedLinkTest,
                         ::testing::Combine(::testing::ValuesIn(kWriters),
                                            ::testing::Values(Planted::LinkToFile,
                                                              Planted::DanglingLink)),
                         CaseName);

// A file that the engine checks by its content before taking it: a link with
// the right content must not pass, or it would be moved into the client
// folder, where its owner could change what it leads to.
class PlantedCopyTest : public PlantedLinks, public ::testing::WithParamInterface<Writer> {
protected:
    // Replaces the file at `path` with a link to a copy of it in the other
    // user's folder; returns the copy's content.
    std::string PlantCopy(const std::string& path) const {
        FileSystem::CreateDirectories(outside_);
        const std::string content = ReadText(path);
        FileSystem::WriteAllBytes(target_, AsBytes(content));
        FileSystem::RemoveFile(path);
        FileSystem::CreateSymlink(target_, path);
        return content;
    }
};

const Writer kCheckers[] = {
    {"StagedAtApply", &PlantedLinks::DownloadedNew, &PlantedLinks::ApplyRefusedThenDownloadAndApply,
     &PlantedLinks::ClientNew},
    {"StagedAtDownload", &PlantedLinks::DownloadedNew, &PlantedLinks::DownloadAndApply,
     &PlantedLinks::ClientNew},
};

TEST_P(PlantedCopyTest, ALinkWithTheRightContentIsReplacedByARealFile) {
    const Writer& checker = GetParam();
    const std::string content = PlantCopy((this->*checker.Prepare)());
    const std::string landed = (this->*checker.Landed)();

    (this->*checker.Act)();

    EXPECT_EQ(ReadText(target_), content);
    EXPECT_EQ(FileSystem::ListEntries(outside_), std::vector<std::string>{"target"});
    EXPECT_EQ(FileSystem::ReadLink(landed), std::nullopt);
    EXPECT_EQ(ReadText(landed), content);
}

std::string CheckerName(const ::testing::TestParamInfo<Writer>& info) {
    return info.param.Name;
}

INSTANTIATE_TEST_SUITE_P(CheckedFiles, PlantedCopyTest, ::testing::ValuesIn(kCheckers),
                         CheckerName);

}  // namespace
}  // namespace aw::test
