// Text that wraps between words, and inside a word only where a line has no
// other place to break; its own text stays as given.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QTextBoundaryFinder>

#include <cmath>

#include "WindowTesting.h"
#include "app/window/WrappedText.h"

namespace aw::test::window {
namespace {

const QString kDigest =
    QStringLiteral("0b2f9907efba5028d3c1a5b4e6f7081923a4b5c6d7e8f90123456789abcdef01");

// Whether a line may break before position `at` of `text`: between words,
// after a hyphen or a slash, and so on.
bool MayBreakAt(const QString& text, qsizetype at) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    finder.setPosition(at);
    return finder.isAtBoundary();
}

TEST(WrappedTextTest, BreaksInsideAWordOnlyWhereALineHasNoOtherPlaceToBreak) {
    struct Row {
        QString Text;
        int Width;
    };
    for (const Row& row : {
             Row{QStringLiteral("Could not reach the update server: GET packs/") + kDigest +
                     QStringLiteral(": Connection refused"),
                 300},
             Row{kDigest, 90},
             Row{QStringLiteral("The reeds of the fen grow taller than the watchtower"), 100},
             Row{QStringLiteral("Release notes\nSee ") + kDigest + kDigest, 200},
             Row{QStringLiteral("short"), 400},
         }) {
        SCOPED_TRACE(row.Text.toStdString());
        WrappedText label;
        label.setText(row.Text);
        label.resize(row.Width, label.heightForWidth(row.Width));
        const QFontMetrics metrics = label.fontMetrics();
        QString joined;
        for (const QString& line : label.ShownLines()) {
            SCOPED_TRACE(line.toStdString());
            EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), row.Width);
            const qsizetype start = joined.size();
            const qsizetype end = start + line.size();
            joined += line;
            if (end < row.Text.size() && row.Text.at(end) == QLatin1Char('\n')) {
                joined += QLatin1Char('\n');
            } else if (end < row.Text.size() && !MayBreakAt(row.Text, end)) {
                for (qsizetype at = start + 1; at < end; ++at) {
                    EXPECT_FALSE(MayBreakAt(row.Text, at)) << at;
                }
            }
        }
        // Nothing is lost, added or changed: only the drawn lines break.
        EXPECT_EQ(joined, row.Text);
        EXPECT_EQ(label.text(), row.Text);
    }
}

// Lines lie the given height apart, or the font's own spacing where that is
// more; an empty text takes no height.
TEST(WrappedTextTest, LinesLieTheirHeightApart) {
    const QString text = QStringLiteral("one two three four five six seven eight nine ten");
    WrappedText natural;
    WrappedText spaced({}, 16);
    WrappedText tight({}, 4);
    for (WrappedText* label : {&natural, &spaced, &tight}) {
        label->setText(text);
        label->resize(60, label->heightForWidth(60));
        ASSERT_GT(label->ShownLines().size(), 2);
    }
    const qsizetype lines = spaced.ShownLines().size();
    EXPECT_EQ(spaced.heightForWidth(60), 16 * lines);
    const int own =
        static_cast<int>(std::ceil(lines * QFontMetricsF(natural.font()).lineSpacing()));
    EXPECT_EQ(natural.heightForWidth(60), own);
    EXPECT_EQ(tight.heightForWidth(60), own);
    WrappedText empty;
    EXPECT_EQ(empty.heightForWidth(60), 0);
    EXPECT_TRUE(empty.ShownLines().isEmpty());
}

}  // namespace
}  // namespace aw::test::window
