// Makes the Windows icon file of the launcher executable from its 256-pixel
// PNG icon: one PNG image per size that Explorer, the taskbar and the title
// bar ask for, scaled smoothly, each as an entry of the .ico container.
//   aw_make_icon <input.png> <output.ico>
#include <QBuffer>
#include <QSaveFile>
#include <QGuiApplication>
#include <QImage>

#include <array>
#include <cstdint>
#include <cstdio>

namespace {

constexpr std::array kSizes = {16, 20, 24, 32, 40, 48, 64, 128, 256};

void Append16(QByteArray& out, std::uint16_t value) {
    out.append(static_cast<char>(value & 0xff));
    out.append(static_cast<char>(value >> 8));
}

void Append32(QByteArray& out, std::uint32_t value) {
    Append16(out, static_cast<std::uint16_t>(value & 0xffff));
    Append16(out, static_cast<std::uint16_t>(value >> 16));
}

QByteArray Png(const QImage& icon, int size) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(&buffer, "PNG");
    return png;
}

// The .ico layout: a 6-byte header, a 16-byte entry per image (a width or
// height of 256 is written as 0), then the images.
QByteArray Icon(const QImage& icon) {
    QByteArray header;
    QByteArray images;
    Append16(header, 0);
    Append16(header, 1);
    Append16(header, static_cast<std::uint16_t>(kSizes.size()));
    const std::uint32_t first_image = 6 + 16 * static_cast<std::uint32_t>(kSizes.size());
    for (const int size : kSizes) {
        const QByteArray png = Png(icon, size);
        header.append(static_cast<char>(size & 0xff));
        header.append(static_cast<char>(size & 0xff));
        header.append('\0');  // no palette
        header.append('\0');
        Append16(header, 1);   // colour planes
        Append16(header, 32);  // bits per pixel
        Append32(header, static_cast<std::uint32_t>(png.size()));
        Append32(header, first_image + static_cast<std::uint32_t>(images.size()));
        images.append(png);
    }
    return header + images;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: aw_make_icon <input.png> <output.ico>\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QImage icon(QString::fromLocal8Bit(argv[1]));
    if (icon.isNull()) {
        std::fprintf(stderr, "aw_make_icon: cannot read %s\n", argv[1]);
        return 1;
    }
    QSaveFile output(QString::fromLocal8Bit(argv[2]));
    if (!output.open(QIODevice::WriteOnly) ||
        output.write(Icon(icon.convertToFormat(QImage::Format_ARGB32))) < 0 || !output.commit()) {
        std::fprintf(stderr, "aw_make_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
