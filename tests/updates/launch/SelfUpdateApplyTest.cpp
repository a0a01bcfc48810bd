
/*
 * Checks how a launcher replaces its own files and starts its successor. Apply moves new files
 * from a source folder into the launcher folder, the launcher's executable last; with aside on,
 * each file in the way is first renamed to the name AsideName gives and noted in
 * .aw-launcher/aside.txt. The tests cover that order, the list's text and what remains after a
 * failure. StartInstead is checked with a fake launcher that writes down how it was started.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "support/ExpectThrows.h"
#include "support/FileModes.h"
#include "support/FileText.h"
#include "support/ImmutableFile.h"
#include "support/ProcessProbe.h"
#include "support/ProgramReport.h"
#include "support/ScopedVariable.h"
#include "support/SymbolicLinks.h"
#include "support/TempDir.h"
#include "support/TestPrograms.h"
#include "updates/base/Errors.h"
#include "updates/launch/SelfUpdate.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

using test::ExpectThrows;

// A launcher folder and a folder of new files to move into it.
class SelfUpdateApplyTest : public ::testing::Test {
protected:
    // Both folders exist and are empty when a test begins, so a test puts in place only the files
    // it is about.
    SelfUpdateApplyTest() {
        FileSystem::CreateDirectories(target_);
        FileSystem::CreateDirectories(source_);
    }

    static void Put(const std::string& folder, std::string_view name, std::string_view content) {
        FileSystem::WriteAllBytes(FileSystem::Join(folder, name), AsBytes(content));
    }

    static std::string Read(const std::string& folder, std::string_view name) {
        return test::ReadText(FileSystem::Join(folder, name));
    }

    std::string AsideList() const { return Read(target_, ".aw-launcher/aside.txt"); }

    // Must stay declared before the two paths below, whose initialisers use it; members are
    // initialised in the order of declaration.
    test::TempDir temp_;
    std::string target_ = temp_ / "launcher";
    std::string source_ = temp_ / "files";
};

TEST_F(SelfUpdateApplyTest, MovesEveryFileExecutableWithTheLauncherLast) {
    for (const char* name : {"ashfenwarden-launcher", "b.so", "A.so", "\xc3\xa4.so"}) {
        Put(source_, name, std::string("new ") + name);
    }
    // The result names the files in the order they were moved. The launcher comes last although
    // "ashfenwarden-launcher" would sort before "b.so", so a swap that stops early has not yet put
    // a new launcher beside old libraries.
    EXPECT_EQ(SelfUpdate::Apply(target_, source_, "linux-x64", true),
              (std::vector<std::string>{"A.so", "b.so", "\xc3\xa4.so", "ashfenwarden-launcher"}));
    EXPECT_TRUE(FileSystem::ListFiles(source_).empty());
    for (const char* name : {"ashfenwarden-launcher", "b.so", "A.so", "\xc3\xa4.so"}) {
        EXPECT_EQ(Read(target_, name), std::string("new ") + name);
        EXPECT_TRUE(test::FileModes::ExecutableByAll(FileSystem::Join(target_, name))) << name;
    }
    // Nothing was in the way, so nothing went aside and no list was started.
    EXPECT_FALSE(FileSystem::EntryExists(target_ + "/.aw-launcher/aside.txt"));
}

TEST_F(SelfUpdateApplyTest, ExistingFilesGoAsideListedWithThePlatformsLineEnd) {
    struct Case {
        const char* platform;
        const char* executable;
        const char* library;
        const char* list;
        const char* old_executable;
        const char* old_library;
    };
    // The platform argument, not the system the test runs on, picks the executable's name and the
    // line end. The entry already in the list keeps its own "\n" even in the Windows case, which
    // shows that new lines are appended and old ones left as they were. added.bin replaces nothing
    // and so is not listed.
    const Case cases[] = {
        {"linux-x64", "ashfenwarden-launcher", "libshape.so",
         "earlier.old.so\nlibshape.old.so\nashfenwarden-launcher.old\n",
         "ashfenwarden-launcher.old", "libshape.old.so"},
        {"win-x64", "AshfenWarden.exe", "shape.dll",
         "earlier.old.so\nshape.old.dll\r\nAshfenWarden.old.exe\r\n", "AshfenWarden.old.exe",
         "shape.old.dll"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.platform);
        // The second platform must not find the first one's files here. The source needs no
        // clearing, because Apply has moved everything out of it.
        FileSystem::RemoveTree(target_);
        FileSystem::CreateDirectories(target_ + "/.aw-launcher");
        Put(target_, ".aw-launcher/aside.txt", "earlier.old.so\n");
        Put(target_, test.executable, "old launcher");
        Put(target_, test.library, "old library");
        Put(source_, test.executable, "new launcher");
        Put(source_, test.library, "new library");
        Put(source_, "added.bin", "added");

        EXPECT_EQ(SelfUpdate::Apply(target_, source_, test.platform, true),
                  (std::vector<std::string>{"added.bin", test.library, test.executable}));
        EXPECT_EQ(AsideList(), test.list);
        EXPECT_EQ(Read(target_, test.executable), "new launcher");
        EXPECT_EQ(Read(target_, test.library), "new library");
        EXPECT_EQ(Read(target_, "added.bin"), "added");
        EXPECT_EQ(Read(target_, test.old_executable), "old launcher");
        EXPECT_EQ(Read(target_, test.old_library), "old library");
    }
}

// Another user's link at the aside list, to a file of theirs or to a name of
// theirs that does not exist yet: the list is never written through it, and
// the file that was to go aside stays where it is.
TEST_F(SelfUpdateApplyTest, ALinkPlantedAtTheAsideListStopsBeforeTheFileMoves) {
    if (!test::SymbolicLinks::Made()) {
        GTEST_SKIP() << test::SymbolicLinks::kNoneMade;
    }
    const std::string list = target_ + "/.aw-launcher/aside.txt";
    const std::string theirs = temp_ / "outside/theirs";
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "dangling link" : "link to their file");
        FileSystem::RemoveTree(temp_ / "outside");
        FileSystem::CreateDirectories(temp_ / "outside");
        if (!dangling) {
            Put(temp_ / "outside", "theirs", "theirs");
        }
        // Takes away the link of the round before, so that a new one can be made at the same path.
        FileSystem::RemoveTree(target_ + "/.aw-launcher");
        FileSystem::CreateDirectories(target_ + "/.aw-launcher");
        FileSystem::CreateSymlink(theirs, list);
        Put(target_, "ashfenwarden-launcher", "old launcher");
        Put(source_, "ashfenwarden-launcher", "new launcher");

        ExpectThrows<IoError>([&] { SelfUpdate::Apply(target_, source_, "linux-x64", true); },
                              list + " is a link, which is not followed");

        // In the dangling round an empty folder shows that no file was created at the name the
        // link points to.
        EXPECT_EQ(FileSystem::ListEntries(temp_ / "outside"),
                  dangling ? std::vector<std::string>{} : std::vector<std::string>{"theirs"});
        if (!dangling) {
            EXPECT_EQ(Read(temp_ / "outside", "theirs"), "theirs");
        }
        EXPECT_EQ(FileSystem::ReadLink(list), theirs);
        // No ".old" file lies beside the launcher: the list is opened before the rename, so a
        // refused list leaves the launcher in place under its own name.
        EXPECT_EQ(FileSystem::ListFiles(target_),
                  std::vector<std::string>{"ashfenwarden-launcher"});
        EXPECT_EQ(Read(target_, "ashfenwarden-launcher"), "old launcher");
        EXPECT_EQ(Read(source_, "ashfenwarden-launcher"), "new launcher");
    }
}

TEST_F(SelfUpdateApplyTest, WithoutAsideExistingFilesAreReplaced) {
    Put(target_, "ashfenwarden-launcher", "old");
    Put(source_, "ashfenwarden-launcher", "new");
    EXPECT_EQ(SelfUpdate::Apply(target_, source_, "linux-x64", false),
              std::vector<std::string>{"ashfenwarden-launcher"});
    EXPECT_EQ(Read(target_, "ashfenwarden-launcher"), "new");
    // With aside off the old content is gone, and no ".old" copy stays behind.
    EXPECT_EQ(FileSystem::ListFiles(target_), std::vector<std::string>{"ashfenwarden-launcher"});
}

TEST_F(SelfUpdateApplyTest, ExecutableIsFoundIgnoringCaseOrNothingMoves) {
    Put(source_, "lib.so", "x");
    // lib.so alone is not enough for either platform. The executable is looked for before the
    // first move, so the launcher folder is still empty after both failures.
    ExpectThrows<InvalidDataError>([&] { SelfUpdate::Apply(target_, source_, "linux-x64", true); },
                                   source_ + ": no ashfenwarden-launcher");
    ExpectThrows<InvalidDataError>([&] { SelfUpdate::Apply(target_, source_, "win-x64", true); },
                                   source_ + ": no AshfenWarden.exe");
    EXPECT_TRUE(FileSystem::ListFiles(target_).empty());

    Put(source_, "Ashfenwarden-Launcher", "x");
    Put(source_, "z.so", "x");
    // The file keeps its own spelling, "Ashfenwarden-Launcher", and still goes last. Were it not
    // recognised as the executable, this call would fail like those above.
    EXPECT_EQ(SelfUpdate::Apply(target_, source_, "linux-x64", true),
              (std::vector<std::string>{"lib.so", "z.so", "Ashfenwarden-Launcher"}));
}

TEST_F(SelfUpdateApplyTest, NewFileThatCannotFollowBringsTheOldOneBack) {
    Put(target_, "ashfenwarden-launcher", "old launcher");
    Put(source_, "ashfenwarden-launcher", "new launcher");
    // Entries of an immutable folder cannot be moved out of it, so the new
    // launcher fails to follow the old one, which has gone aside by then.
    const test::ImmutableFile held(source_);
    if (!held.IsSet()) {
        GTEST_SKIP() << "the immutable flag cannot be set here";
    }
    EXPECT_THROW(SelfUpdate::Apply(target_, source_, "linux-x64", true), AccessDeniedError);
    // The old launcher is back under its own name and its aside name is free again; without the
    // way back, the folder would be left with no launcher at all.
    EXPECT_EQ(Read(target_, "ashfenwarden-launcher"), "old launcher");
    EXPECT_FALSE(FileSystem::EntryExists(target_ + "/ashfenwarden-launcher.old"));
}

// Ways to make a file that cannot be deleted: the immutable flag (refused
// access), and a folder in its place (an I/O error).
using Blocker = std::function<std::unique_ptr<test::ImmutableFile>(const std::string& path)>;

// The immutable file must stay first: HeldAsideFileOfAnEarlierSwapIsLeftAlone takes entry 0 and
// dereferences its result, which is null for the folder.
const std::pair<const char*, Blocker> kBlockers[] = {
    {"immutable file",
     [](const std::string& path) {
         FileSystem::WriteAllBytes(path, AsBytes("held"));
         return std::make_unique<test::ImmutableFile>(path);
     }},
    {"folder in its place",
     [](const std::string& path) {
         FileSystem::CreateDirectories(path + "/inside");
         return nullptr;
     }},
};

// Null comes from the folder blocker, which needs no flag and so counts as blocking. Only an
// ImmutableFile whose flag could not be set gives false.
bool Blocked(const std::unique_ptr<test::ImmutableFile>& immutable) {
    if (immutable && !immutable->IsSet()) {
        std::cout << "the immutable flag cannot be set here; that case is left out\n";
        return false;
    }
    return true;
}

// True when `name` is `stem`, ".old-", 8 lower-case hexadecimal digits and
// `end`: the aside name used when the ".old" one is held.
bool IsFallback(std::string_view name, std::string_view stem, std::string_view end) {
    // For the stem "ashfenwarden-launcher" and the end "\n" the prefix has 21 + 5 = 26 characters,
    // so only a name of 26 + 8 + 1 = 35 passes. The exact length keeps prefix and end from
    // overlapping and leaves just the 8 digits for the check below.
    const std::string prefix = std::string(stem) + ".old-";
    if (!name.starts_with(prefix) || !name.ends_with(end) ||
        name.size() != prefix.size() + 8 + end.size()) {
        return false;
    }
    return name.substr(prefix.size(), 8).find_first_not_of("0123456789abcdef") ==
           std::string_view::npos;
}

TEST(SelfUpdateAsideNameTest, OldGoesBeforeTheExtension) {
    const test::TempDir temp;
    // Only the last dot counts as the start of the extension, so "libQt6Core.so.6" is split before
    // ".6"; a name without a dot gets ".old" at its end.
    const std::pair<std::string, std::string> cases[] = {
        {"AshfenWarden.exe", "AshfenWarden.old.exe"},
        {"ashfenwarden-launcher", "ashfenwarden-launcher.old"},
        {"libQt6Core.so.6", "libQt6Core.so.old.6"},
    };
    for (const auto& [name, aside] : cases) {
        EXPECT_EQ(SelfUpdate::AsideName(temp / name), FileSystem::Join(temp.Path(), aside));
    }
}

TEST(SelfUpdateAsideNameTest, EarlierAsideFileIsDeletedOrAvoidedWhenItCannotBe) {
    const test::TempDir temp;
    const std::string old = FileSystem::Join(temp.Path(), "AshfenWarden.old.exe");
    FileSystem::WriteAllBytes(old, AsBytes("earlier"));
    // Asking for the name also changes the disk: the earlier aside file is deleted so that the
    // plain ".old" name can be used again.
    EXPECT_EQ(SelfUpdate::AsideName(temp / "AshfenWarden.exe"), old);
    EXPECT_FALSE(FileSystem::EntryExists(old));

    for (const auto& [name, block] : kBlockers) {
        SCOPED_TRACE(name);
        auto immutable = block(old);
        if (!Blocked(immutable)) {
            continue;
        }
        const std::string first = SelfUpdate::AsideName(temp / "AshfenWarden.exe");
        EXPECT_TRUE(IsFallback(first, FileSystem::Join(temp.Path(), "AshfenWarden"), ".exe"))
            << first;
        // The test puts no file at `first`, so the second name differs even though the first one
        // is still unused.
        EXPECT_NE(SelfUpdate::AsideName(temp / "AshfenWarden.exe"), first) << "fresh every time";
        EXPECT_TRUE(FileSystem::EntryExists(old));
        // The flag has to be released before the delete, since an immutable file cannot be
        // removed.
        immutable.reset();
        FileSystem::RemoveTree(old);
    }
}

TEST_F(SelfUpdateApplyTest, HeldAsideFileOfAnEarlierSwapIsLeftAlone) {
    const std::string held = target_ + "/ashfenwarden-launcher.old";
    const auto immutable = kBlockers[0].second(held);
    if (!immutable->IsSet()) {
        GTEST_SKIP() << "the immutable flag cannot be set here";
    }
    Put(target_, "ashfenwarden-launcher", "old launcher");
    Put(source_, "ashfenwarden-launcher", "new launcher");
    SelfUpdate::Apply(target_, source_, "linux-x64", true);

    const std::string list = AsideList();
    // The list holds a single line, so its whole text can be checked as one name with "\n" as its
    // end.
    EXPECT_TRUE(IsFallback(list, "ashfenwarden-launcher", "\n")) << list;
    // Without the line end the entry is the aside file's name in the launcher folder, which is how
    // the old launcher can be found again.
    EXPECT_EQ(Read(target_, list.substr(0, list.size() - 1)), "old launcher");
    EXPECT_EQ(Read(target_, "ashfenwarden-launcher.old"), "held");
    EXPECT_EQ(Read(target_, "ashfenwarden-launcher"), "new launcher");
}

TEST(SelfUpdateStartInsteadTest, StartsDirectlyWithTheArgumentsAndTheVariableSet) {
    const test::TempDir temp;
    const std::string exe = temp / "launcher folder/ashfenwarden-launcher";
    test::CopyProgram(test::TestPrograms::kFakeLauncher, exe);
    const std::string report = temp / "report";
    const test::ScopedVariable report_variable("AW_TEST_LAUNCHER_REPORT", report);
    // The variable is already set in this process, so the single value expected below shows that
    // the new one replaces it and is not added as a second entry.
    const test::ScopedVariable inherited("AW_LAUNCHER_UPDATED", "inherited");
    // Arguments that quoting easily spoils: a backslash at the end after a space, double and
    // single quotes, text a shell would expand, and an empty one. They must arrive unchanged and
    // in the same number.
    const std::vector<std::string> arguments = {
        "--root", "C:\\Games\\Ashfen Warden\\", "say \"hi\"", "it's", "$HOME `id`", "",
    };

    SelfUpdate::StartInstead(exe, arguments, "AW_LAUNCHER_UPDATED", "2.0.0");
    // The started program runs on its own, so its report has to be waited for before anything in
    // it is compared.
    const test::ProgramReport started = test::ProgramReport::WaitFor(report);
    EXPECT_EQ(started.Arguments, arguments);
    EXPECT_EQ(started.Values("AW_LAUNCHER_UPDATED"), std::vector<std::string>{"2.0.0"});
    // The new launcher starts in its own folder, not in the caller's. The path is made canonical
    // because the temporary folder may itself be reached through a link.
    EXPECT_EQ(started.WorkingFolder, std::filesystem::canonical(temp / "launcher folder"));
}

TEST(SelfUpdateStartInsteadTest, RefusedStartFailsWithItsError) {
    const test::TempDir temp;
    // The failed start reaches the caller as an exception that names the path, so the running
    // launcher learns that no successor has started.
    ExpectThrows<FileNotFoundError>(
        [&] { SelfUpdate::StartInstead(temp / "missing", {}, "AW_LAUNCHER_UPDATED", "2.0.0"); },
        FileSystem::Join(temp.Path(), "missing") + ": " + std::string(test::kMissingFileText));
}

}  // namespace
}  // namespace aw
