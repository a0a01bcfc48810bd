#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

class QApplication;

// The launcher's look: a dark, warm-grey palette of named colours, one font
// list, and the style sheet that gives the window its bevelled, stone-like
// controls. It goes on top of Qt's Fusion style in a dark palette, which keeps
// everything the sheet leaves alone (scroll bars, tool tips).
namespace aw::Stone {

// The named colours, as 0xAARRGGBB.
inline constexpr QRgb kBg = 0xFF2C2A26;
inline constexpr QRgb kFace = 0xFF37342F;
inline constexpr QRgb kFaceHover = 0xFF403C36;
inline constexpr QRgb kHi = 0xFF6C665C;
inline constexpr QRgb kLo = 0xFF0F0E0C;
inline constexpr QRgb kInk = 0xFFDCD8CF;
inline constexpr QRgb kDim = 0xFFA19B8F;
inline constexpr QRgb kGold = 0xFFE8C872;
inline constexpr QRgb kTrack = 0xFF181715;
inline constexpr QRgb kFill = 0xFFC9A227;
inline constexpr QRgb kOk = 0xFF7DC66B;
inline constexpr QRgb kWarn = 0xFFE9B44C;
inline constexpr QRgb kBad = 0xFFFF8073;
inline constexpr QRgb kWarnSoft = 0x14E9B44C;
inline constexpr QRgb kBadSoft = 0x14FF8073;
inline constexpr QRgb kShade = 0x2E000000;
inline constexpr QRgb kVeil = 0xE02C2A26;
inline constexpr QRgb kVeilBar = 0xD0201E1B;
// The text box's selection; a colour of its own, not one of the palette's.
inline constexpr QRgb kSelection = 0x806C5A20;
// The faint light line along the top of the bottom bar.
inline constexpr QRgb kBarGlint = 0x0DFFFFFF;

// The window's font: the first of these families that the system has.
QStringList WinFont();
// The window's font size in pixels.
inline constexpr int kFontPixels = 11;
// The opacity of a disabled bevel button.
inline constexpr qreal kDisabledOpacity = 0.6;

// The style sheet's text.
QString Sheet();

// Dresses `app`: the Fusion style with a dark palette, the window's font, the
// sheet, and the few looks a style sheet cannot give (Behaviour.h). Call once,
// before any widget exists.
void Apply(QApplication& app);

}  // namespace aw::Stone
