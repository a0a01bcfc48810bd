// Text that wraps between words and after a path's separators, and inside a
// word only where a line has no other place to break; its own text stays as
// given, and the player can select it and copy it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QTest>
#include <QTextBoundaryFinder>

#include <cmath>

#include "WindowTesting.h"
#include "app/window/WrappedText.h"

namespace aw::test::window {
namespace {

const QString kDigest =
    QStringLiteral("0b2f9907efba5028d3c1a5b4e6f7081923a4b5c6d7e8f90123456789abcdef01");

bool IsSeparator(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// Whether a line may break before position `at` of `text`: between words,
// after a hyphen, after the separators that end a part of a path, and so on.
bool MayBreakAt(const QString& text, qsizetype at) {
    if (at > 1 && at < text.size() && IsSeparator(text.at(at - 1)) && !IsSeparator(text.at(at)) &&
        !text.at(at - 2).isSpace()) {
        return true;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    finder.setPosition(at);
    return finder.isAtBoundary();
}

// A label showing `text` in lines of `width` pixels.
void Show(WrappedText& label, const QString& text, int width) {
    label.setText(text);
    label.resize(width, label.heightForWidth(width));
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
             Row{QStringLiteral("The update was refused: Z:\\Spiele\\AshfenWarden\\client is a "
                                "git checkout"),
                 150},
         }) {
        SCOPED_TRACE(row.Text.toStdString());
        WrappedText label;
        Show(label, row.Text, row.Width);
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

// A long path breaks after a folder's name, before it breaks inside one:
// every line but the last ends at a separator or a space, and none starts
// with a separator (a drive never stands alone as "Z:").
TEST(WrappedTextTest, APathBreaksAfterItsSeparatorsFirst) {
    struct Row {
        QString Text;
        int Width;
    };
    for (const Row& row : {
             Row{QStringLiteral(
                     "Z:\\Spiele\\Ashfen Warden\\client\\.aw\\staging\\2024.6.1.1\\files"),
                 120},
             Row{QStringLiteral("failed: /home/player/Games/ashfen-warden/client/.aw/journal.json: "
                                "the folder is not one of this client folder's own"),
                 170},
             Row{QStringLiteral("See https://ashfen.example/notes/2024.6.1.1/warden.html"), 140},
         }) {
        SCOPED_TRACE(row.Text.toStdString());
        WrappedText label;
        Show(label, row.Text, row.Width);
        const QStringList lines = label.ShownLines();
        ASSERT_GT(lines.size(), 2);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(lines[i].toStdString());
            EXPECT_FALSE(IsSeparator(lines[i].front()));
            if (i + 1 < lines.size()) {
                EXPECT_TRUE(IsSeparator(lines[i].back()) || lines[i].back().isSpace());
            }
        }
        EXPECT_EQ(lines.join(QString()), row.Text);
    }
}

// Dragging over lines selects their text as the original has it, however
// the path in it breaks; Ctrl+A selects all, Ctrl+C copies, and so does the
// context menu; a new text drops the selection.
TEST(WrappedTextTest, ThePlayerSelectsAndCopiesTheText) {
    const QString text = QStringLiteral(
        "The update was refused: Z:\\Spiele\\Ashfen Warden\\client is a git checkout, which "
        "the installer never changes. Nothing was downloaded and nothing on this PC changed.");
    WrappedText label({}, 16);
    Show(label, text, 160);
    label.show();
    const QStringList lines = label.ShownLines();
    ASSERT_GT(lines.size(), 3);
    const auto line_middle = [&label](int line) { return QPoint(2, 16 * line + 8); };
    QTest::mousePress(&label, Qt::LeftButton, {}, line_middle(1));
    QTest::mouseMove(&label, QPoint(label.width() - 1, 16 * 2 + 8));
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(label.width() - 1, 16 * 2 + 8));
    EXPECT_EQ(label.SelectedText().toStdString(), (lines[1] + lines[2]).toStdString());
    Shot(label, "text-selected");

    QClipboard& clipboard = *QApplication::clipboard();
    clipboard.clear();
    QTest::keyClick(&label, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard.text().toStdString(), (lines[1] + lines[2]).toStdString());
    QTest::keyClick(&label, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&label, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard.text().toStdString(), text.toStdString());

    label.setText(QStringLiteral("Up to date"));
    EXPECT_EQ(label.SelectedText(), QString());
    Show(label, text, 160);
    clipboard.clear();
    for (const char* action : {"selectAll", "copy"}) {
        QContextMenuEvent menu_event(QContextMenuEvent::Mouse, line_middle(0),
                                     label.mapToGlobal(line_middle(0)));
        QApplication::sendEvent(&label, &menu_event);
        auto* menu = label.findChild<QMenu*>(QStringLiteral("textMenu"));
        ASSERT_NE(menu, nullptr);
        menu->findChild<QAction*>(QString::fromLatin1(action))->trigger();
        menu->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(clipboard.text().toStdString(), text.toStdString());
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
