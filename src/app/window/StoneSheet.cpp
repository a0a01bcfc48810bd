#include <QApplication>
#include <QFont>
#include <QPalette>

#include "app/window/Stone.h"
#include "app/window/StoneBehaviour.h"
#include "app/window/StoneStyle.h"

namespace aw::Stone {

namespace {

// A colour as the sheet writes it: rgba() keeps the alpha of the veils.
QString Css(QRgb color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(qRed(color))
        .arg(qGreen(color))
        .arg(qBlue(color))
        .arg(qAlpha(color));
}

// The dark variant of the stock theme, from the Stone colours, so that what
// the sheet does not restyle (scroll bars, tool tips, the folder dialog)
// still fits.
QPalette DarkPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor::fromRgba(kBg));
    palette.setColor(QPalette::WindowText, QColor::fromRgba(kInk));
    palette.setColor(QPalette::Base, QColor::fromRgba(kTrack));
    palette.setColor(QPalette::AlternateBase, QColor::fromRgba(kFace));
    palette.setColor(QPalette::ToolTipBase, QColor::fromRgba(kFace));
    palette.setColor(QPalette::ToolTipText, QColor::fromRgba(kInk));
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgba(kDim));
    palette.setColor(QPalette::Text, QColor::fromRgba(kInk));
    palette.setColor(QPalette::Button, QColor::fromRgba(kFace));
    palette.setColor(QPalette::ButtonText, QColor::fromRgba(kInk));
    palette.setColor(QPalette::BrightText, QColor::fromRgba(kBad));
    palette.setColor(QPalette::Light, QColor::fromRgba(kHi));
    palette.setColor(QPalette::Mid, QColor::fromRgba(kFace));
    palette.setColor(QPalette::Dark, QColor::fromRgba(kLo));
    palette.setColor(QPalette::Shadow, QColor::fromRgba(kLo));
    palette.setColor(QPalette::Highlight, QColor::fromRgba(kFill));
    palette.setColor(QPalette::HighlightedText, QColor::fromRgba(kTrack));
    palette.setColor(QPalette::Link, QColor::fromRgba(kGold));
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, QColor::fromRgba(kDim));
    }
    return palette;
}

}  // namespace

QStringList WinFont() {
    return {QStringLiteral("Verdana"), QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")};
}

QString Sheet() {
    // The rules in their order: where two set the same thing with equal
    // weight, the later one wins. Each "wb" button has one 1-pixel border
    // whose top and left sides are the light edge and whose bottom and right
    // sides are the dark one: the bevel. Pressed, the two swap. A sheet's
    // min-width holds for the content inside padding and border: Play's
    // 66 is 92 in all, less 2 x 12 of padding and 2 x 1 of border.
    QString sheet = QStringLiteral(R"(
aw--MainWindow { background: @Bg; color: @Ink; font-family: "Verdana", "Tahoma", "DejaVu Sans"; font-size: 11px; }
QLabel[class~="dim"], aw--ElidedLabel[class~="dim"] { color: @Dim; }
QLabel[class~="gold"] { color: @Gold; font-weight: 700; }
QLabel[class~="status"] { color: @Gold; font-weight: 700; font-size: 12px; }
QLabel[class~="status"][class~="warn"] { color: @Warn; }
QLabel[class~="status"][class~="bad"] { color: @Bad; }
QPushButton[class~="wb"] { color: @Ink; background: @Face; padding: 4px 10px; font-size: 11px; border-style: solid; border-width: 1px; border-color: @Hi @Lo @Lo @Hi; }
QPushButton[class~="wb"]:hover { background: @FaceHover; }
QPushButton[class~="wb"]:pressed { border-color: @Lo @Hi @Hi @Lo; }
QPushButton[class~="wb"][class~="play"] { min-width: 66px; color: @Gold; font-weight: 700; padding: 6px 12px; }
QPushButton[class~="wb"][class~="go"] { color: @Gold; font-weight: 700; }
QPushButton[class~="wb"]:disabled { color: @Dim; }
QPushButton[class~="wb"][focusVisible="true"] { border-top-color: @Gold; border-left-color: @Gold; }
QProgressBar[class~="stone"] { border-style: solid; border-width: 1px; border-color: @Lo @Hi @Hi @Lo; background: @Track; min-height: 0px; min-width: 0px; }
QProgressBar[class~="stone"]::chunk { background: @Fill; }
QProgressBar[class~="stone"][class~="thin"]::chunk { background: @Dim; }
QFrame[class~="alert"] { border: 1px solid @Warn; background: @WarnSoft; }
QFrame[class~="alert"][class~="bad"] { border-color: @Bad; background: @BadSoft; }
QLineEdit { background: @Track; color: @Ink; border: 1px solid @Lo; selection-background-color: @Selection; selection-color: @Ink; padding: 4px 5px; }
QLineEdit:focus { border-color: @Gold; }
aw--WrappedText { selection-background-color: @Selection; selection-color: @Ink; }
#frame { border-style: solid; border-width: 1px 0px 0px 1px; border-color: @Hi; }
#frameInner { border-style: solid; border-width: 0px 1px 1px 0px; border-color: @Lo; }
#header { background: @Face; border-style: solid; border-width: 0px 0px 1px 0px; border-color: @Lo; }
#bar { background: @VeilBar; border-style: solid; border-width: 1px 0px 0px 0px; border-color: @Lo; }
#barInner { border-style: solid; border-width: 1px 0px 0px 0px; border-color: @BarGlint; }
#card { background: @Veil; border: 1px solid @Lo; }
#notes { background: @Shade; border: 1px solid @Lo; }
#notesText { background: transparent; border: none; }
QScrollArea[class~="scroll"] { background: transparent; border: 1px solid transparent; }
QScrollArea[class~="scroll"][focusVisible="true"] { border-color: @Gold; }
#settingsError { color: @Bad; }
)");
    const std::pair<const char*, QRgb> colors[] = {{"@FaceHover", kFaceHover},
                                                   {"@Face", kFace},
                                                   {"@Bg", kBg},
                                                   {"@Hi", kHi},
                                                   {"@Lo", kLo},
                                                   {"@Ink", kInk},
                                                   {"@Dim", kDim},
                                                   {"@Gold", kGold},
                                                   {"@Track", kTrack},
                                                   {"@Fill", kFill},
                                                   {"@WarnSoft", kWarnSoft},
                                                   {"@Warn", kWarn},
                                                   {"@BadSoft", kBadSoft},
                                                   {"@Bad", kBad},
                                                   {"@Shade", kShade},
                                                   {"@VeilBar", kVeilBar},
                                                   {"@Veil", kVeil},
                                                   {"@Selection", kSelection},
                                                   {"@BarGlint", kBarGlint}};
    // Longer names first where one begins another ("@FaceHover", "@Face").
    for (const auto& [name, color] : colors) {
        sheet.replace(QLatin1String(name), Css(color));
    }
    return sheet;
}

void Apply(QApplication& app) {
    app.setStyle(new StoneStyle);
    app.setPalette(DarkPalette());
    QFont font = app.font();
    font.setFamilies(WinFont());
    font.setPixelSize(kFontPixels);
    app.setFont(font);
    app.setStyleSheet(Sheet());
    app.installEventFilter(new StoneBehaviour(&app));
}

}  // namespace aw::Stone
