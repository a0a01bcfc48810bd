/*
 * Reads a release's notes through the installer and checks what comes back when they are intact,
 * absent, damaged, missing on the server, oddly encoded or cancelled. Notes serves one release,
 * reads the channel and then the notes it pins; unusable notes give an empty result instead of an
 * error, while cancellation still throws.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "InstallerFixture.h"
#include "support/ExpectThrows.h"
#include "updates/base/Errors.h"
#include "updates/format/Format.h"

namespace aw::test {
namespace {

const std::string kNotes = Format::NotesPath(kV1);

class ReleaseNotesTest : public InstallerTest {
protected:
    std::optional<std::string> Notes(std::optional<std::string> text,
                                     const std::function<void(const ReleaseTree&)>& damage = {}) {
        Serve(
            {.Releases = {{.Version = kV1, .Files = {{"a", "alpha"}}, .Notes = std::move(text)}}});
        // The damage is done after the release is built and signed, so the channel still pins the
        // original notes.
        if (damage) {
            damage(*tree_);
        }
        channel_ = installer_->ReadChannelAsync({});
        return installer_->ReadNotesAsync(channel_, {});
    }

    ChannelFile channel_;
};

TEST_F(ReleaseNotesTest, AreReadAsPinnedAndCountAsDownloaded) {
    const std::string text = "# 17 May\n\nFaster loading.";
    EXPECT_EQ(Notes(text), text);
    EXPECT_EQ(installer_->DownloadedBytes(), static_cast<std::int64_t>(text.size()));
}

TEST_F(ReleaseNotesTest, AChannelWithoutNotesGivesNoneAndAsksNothing) {
    EXPECT_EQ(Notes(std::nullopt), std::nullopt);
    EXPECT_TRUE(server_->RequestsFor(kNotes).empty());
}

TEST_F(ReleaseNotesTest, NotesThatDoNotMatchGiveNoneButTheirBytesCount) {
    EXPECT_EQ(Notes("signed notes", [](const ReleaseTree& t) { t.ChangeByte(kNotes, 3); }),
              std::nullopt);
    // "signed notes" has 12 bytes, and changing one keeps the length.
    EXPECT_EQ(installer_->DownloadedBytes(), 12);
}

TEST_F(ReleaseNotesTest, NotesMissingOnTheServerGiveNone) {
    EXPECT_EQ(Notes("gone", [](const ReleaseTree& t) { t.Remove(kNotes); }), std::nullopt);
}

TEST_F(ReleaseNotesTest, AByteOrderMarkStaysAndBadBytesBecomeReplacementCharacters) {
    EXPECT_EQ(Notes("\xEF\xBB\xBFnotes"), "\xEF\xBB\xBFnotes");
    // The literal is split because "b" would otherwise be read as part of the hex escape. The
    // final \xC3 begins a two-byte character that never ends.
    EXPECT_EQ(Notes("a\xFF"
                    "b\xC3"),
              "a\uFFFD"
              "b\uFFFD");
}

TEST_F(ReleaseNotesTest, TheCallersCancellationPasses) {
    // Fills channel_, so that only the next read of the notes meets the cancelled token.
    Notes("some notes");
    std::stop_source cancelled;
    cancelled.request_stop();

    ExpectThrows<OperationCancelledError>(
        [&] { installer_->ReadNotesAsync(channel_, cancelled.get_token()); },
        "the operation was cancelled");
}

}  // namespace
}  // namespace aw::test
