/*
 * Makes shell links through Shortcut::Save and Setup::MakeLinks and reads them back with COM, so
 * that the check does not lean on the code that wrote them. The fixture lays out a launcher folder
 * with an empty executable and collects the printed text. ReadLink turns a link file into a
 * LinkContent, which is compared as a whole with Expected().
 */
#include <objbase.h>
#include <shobjidl.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/Headless.h"
#include "app/Setup.h"
#include "app/Shortcut.h"
#include "support/TempDir.h"
#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/WideText.h"

namespace aw {
namespace {

using WideText::Narrow;
using WideText::Wide;

// What a shell link file holds, read back through the shell's own objects.
struct LinkContent {
    std::string Target;
    std::string Folder;
    std::string Description;
    std::string Icon;
    // Starts at a value that Expected() does not use, so an index that was never read cannot pass
    // for icon 0.
    int IconIndex = -1;
    std::string Arguments;

    bool operator==(const LinkContent&) const = default;
};

// GoogleTest finds this by its name and prints the fields when a comparison fails, instead of raw
// bytes.
void PrintTo(const LinkContent& link, std::ostream* out) {
    *out << link.Target << " | " << link.Folder << " | " << link.Description << " | " << link.Icon
         << "," << link.IconIndex << " | " << link.Arguments;
}

// Reports a failure and returns what it has, since the ASSERT macros cannot be used in a function
// that returns a value. COM has to be started on the calling thread before the object is created.
LinkContent ReadLink(const std::string& path) {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* link = nullptr;
    LinkContent content;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&link)))) {
        ADD_FAILURE() << "no shell link object";
        return content;
    }
    IPersistFile* file = nullptr;
    // One buffer serves all the texts, so each is narrowed into its own string before the next
    // call overwrites it.
    wchar_t text[1024];
    // A link is loaded through its IPersistFile side; Load runs only once that interface was
    // obtained.
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Load(Wide(path).c_str(), STGM_READ))) {
        link->GetPath(text, 1024, nullptr, 0);
        content.Target = Narrow(text);
        link->GetWorkingDirectory(text, 1024);
        content.Folder = Narrow(text);
        link->GetDescription(text, 1024);
        content.Description = Narrow(text);
        link->GetIconLocation(text, 1024, &content.IconIndex);
        content.Icon = Narrow(text);
        link->GetArguments(text, 1024);
        content.Arguments = Narrow(text);
    } else {
        ADD_FAILURE() << path << " cannot be loaded";
    }
    // The interface may have been obtained although Load failed, so it is released outside both
    // branches. It counts its own reference, apart from the link's.
    if (file != nullptr) {
        file->Release();
    }
    link->Release();
    return content;
}

class ShortcutTest : public ::testing::Test {
protected:
    ShortcutTest() {
        previous_ = Headless::SetOutput([this](std::string_view text) { output_ += text; });
        FileSystem::CreateDirectories(temp_ / "launcher");
        FileSystem::WriteAllBytes(exe_, {});
    }
    ~ShortcutTest() override { Headless::SetOutput(previous_); }

    LinkContent Expected() const {
        return {exe_,
                FileSystem::FullPath(temp_ / "launcher"),
                "Keeps the Ashfen Warden client up to date and starts it",
                exe_,
                0,
                ""};
    }

    test::TempDir temp_;
    // Built from temp_, which therefore has to be declared before it.
    std::string exe_ = FileSystem::FullPath(temp_ / "launcher/AshfenWarden.exe");
    std::string output_;
    Headless::Output previous_;
};

TEST_F(ShortcutTest, TheLinkStartsTheTargetInItsFolderWithItsIcon) {
    const std::string link = temp_ / "Ashfen Warden.lnk";
    Shortcut::Save(link, exe_);
    EXPECT_EQ(ReadLink(link), Expected());

    // An existing link is overwritten.
    const std::string moved = FileSystem::FullPath(temp_ / "launcher/moved/AshfenWarden.exe");
    FileSystem::CreateDirectories(FileSystem::Parent(moved));
    FileSystem::WriteAllBytes(moved, {});
    Shortcut::Save(link, moved);
    // Expected() describes exe_, so only the target is compared here.
    EXPECT_EQ(ReadLink(link).Target, moved);
}

TEST_F(ShortcutTest, SetupMakesBothLinksUnderTheShortcutsFolder) {
    Setup::MakeLinks(exe_, temp_ / "shortcuts");
    const std::string desktop =
        FileSystem::Join(FileSystem::Join(temp_ / "shortcuts", "Desktop"), "Ashfen Warden.lnk");
    const std::string programs =
        FileSystem::Join(FileSystem::Join(temp_ / "shortcuts", "Programs"), "Ashfen Warden.lnk");
    EXPECT_EQ(ReadLink(desktop), Expected());
    EXPECT_EQ(ReadLink(programs), Expected());
    // Compared letter by letter: the desktop link is announced before the programs one, each line
    // with a Windows line end, and the paths must be spelt just as Join gives them.
    EXPECT_EQ(output_, "shortcut: " + desktop + "\r\nshortcut: " + programs + "\r\n");
}

TEST_F(ShortcutTest, ALinkInAMissingFolderFailsAndMakesNoFolder) {
    EXPECT_THROW(Shortcut::Save(temp_ / "missing/Ashfen Warden.lnk", exe_), Error);
    // Saving must not create the parent folder on its way to the failure.
    EXPECT_FALSE(FileSystem::EntryExists(temp_ / "missing"));
}

}  // namespace
}  // namespace aw
