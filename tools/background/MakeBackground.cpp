// Paints the window's background picture: a fen at dusk under a warm, dim
// sky, with a ruined stone watchtower on the right whose one window is lit,
// mist over still water, and reeds in the foreground. Everything comes from
// a fixed seed, so the picture is the same every time.
//   aw_make_background <output.jpg>
// The picture is 3840 by 2160, so that it stays sharp when the window fills a
// large screen; the window crops it to its own shape. Its left part lies under
// the window's card and stays quiet; the tower stands where the card leaves
// the picture open.
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>

namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr double kHorizon = kHeight * 0.62;
constexpr double kTowerX = kWidth * 0.735;

struct Rgb {
    double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb Scale(Rgb a, double k) {
    return {a.r * k, a.g * k, a.b * k};
}

Rgb Add(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}

double Smooth(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Value noise on an integer lattice, smoothly interpolated, in [0, 1].
double Lattice(int x, int y) {
    std::uint32_t h =
        static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<double>((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

double Noise(double x, double y) {
    const int xi = static_cast<int>(std::floor(x));
    const int yi = static_cast<int>(std::floor(y));
    const double fx = x - xi;
    const double fy = y - yi;
    const double sx = fx * fx * (3 - 2 * fx);
    const double sy = fy * fy * (3 - 2 * fy);
    const double top = Lattice(xi, yi) + (Lattice(xi + 1, yi) - Lattice(xi, yi)) * sx;
    const double bottom =
        Lattice(xi, yi + 1) + (Lattice(xi + 1, yi + 1) - Lattice(xi, yi + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Fractal noise: `octaves` layers, each twice as fine and half as strong.
double Fbm(double x, double y, int octaves = 5) {
    double sum = 0;
    double weight = 0.5;
    double total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += Noise(x, y) * weight;
        total += weight;
        x = x * 2.03 + 17.1;
        y = y * 2.03 + 5.3;
        weight *= 0.5;
    }
    return sum / total;
}

// The warm glow low in the sky where the sun went down, 0 to 1.
double Glow(double x, double y) {
    const double dx = (x - kWidth * 0.64) / (kWidth * 0.24);
    const double dy = (y - kHorizon) / (kHeight * 0.16);
    return std::exp(-(dx * dx + dy * dy) / 2);
}

Rgb Sky(double x, double y) {
    const double t = std::clamp(y / kHorizon, 0.0, 1.0);
    Rgb color = Mix({19, 17, 15}, {84, 60, 38}, std::pow(t, 2.4));
    const double clouds = Smooth(0.42, 0.78, Fbm(x / 1100, y / 240));
    const Rgb cloud = Mix({34, 30, 27}, {128, 88, 50}, std::pow(t, 3) * 0.8 + Glow(x, y) * 0.3);
    color = Mix(color, cloud, clouds * 0.55);
    return Add(color, Scale({150, 98, 46}, Glow(x, y) * 0.42));
}

// The height of a ridge of hills above the horizon at `x`.
double Ridge(double x, double scale, double height, double seed) {
    return height * (0.35 + Fbm(x / scale + seed, seed, 4));
}

void PaintSkyAndHills(QImage& image) {
    for (int y = 0; y < static_cast<int>(kHorizon); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            Rgb color = Sky(x, y);
            const double above = kHorizon - y;
            const double haze = Glow(x, kHorizon) * 0.5;
            if (above < Ridge(x, 760, 300, 3.7)) {
                color = Mix({44, 38, 33}, {92, 70, 48}, haze);
            }
            if (above < Ridge(x, 420, 150, 9.1)) {
                color = Mix({29, 26, 23}, {58, 46, 34}, haze * 0.7);
            }
            line[x] = qRgb(static_cast<int>(color.r), static_cast<int>(color.g),
                           static_cast<int>(color.b));
        }
    }
}

// Rows of dressed stone blocks with dark joints, for the tower and the walls.
QImage StoneTexture(int width, int height, std::mt19937& random) {
    QImage texture(width, height, QImage::Format_RGB32);
    texture.fill(qRgb(20, 18, 16));
    QPainter painter(&texture);
    std::uniform_int_distribution<int> block_width(70, 150);
    std::uniform_int_distribution<int> tint(-9, 9);
    for (int row = 0, y = 0; y < height; ++row, y += 46) {
        for (int x = -(row % 2) * 50; x < width;) {
            const int w = block_width(random);
            const int t = tint(random);
            painter.fillRect(x + 2, y + 2, w - 4, 42, QColor(62 + t, 55 + t, 47 + t));
            x += w;
        }
    }
    painter.end();
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(texture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double grain =
                (Fbm(x / 9.0, y / 9.0, 3) - 0.5) * 34 + (Fbm(x / 60.0, y / 60.0, 3) - 0.5) * 24;
            line[x] = qRgb(std::clamp(qRed(line[x]) + static_cast<int>(grain), 0, 255),
                           std::clamp(qGreen(line[x]) + static_cast<int>(grain), 0, 255),
                           std::clamp(qBlue(line[x]) + static_cast<int>(grain * 0.9), 0, 255));
        }
    }
    return texture;
}

// A jagged outline: the tower's broken top, or a wall's.
QPainterPath Ruin(double left, double right, double base, double top_left, double top_right,
                  double jag, std::mt19937& random) {
    std::uniform_real_distribution<double> jitter(-jag, jag);
    QPainterPath path;
    path.moveTo(left, base);
    path.lineTo(left + (right - left) * 0.06, top_left);
    const int steps = 9;
    for (int i = 1; i < steps; ++i) {
        const double x = left + (right - left) * (0.06 + 0.88 * i / steps);
        const double y = top_left + (top_right - top_left) * i / steps;
        // Stone courses break in steps, not slopes.
        path.lineTo(x, path.currentPosition().y());
        path.lineTo(x, y + jitter(random));
    }
    path.lineTo(right - (right - left) * 0.06, top_right);
    path.lineTo(right, base);
    path.closeSubpath();
    return path;
}

void PaintStone(QPainter& painter, const QPainterPath& shape, const QImage& texture, double lit) {
    painter.fillPath(shape, QBrush(texture));
    const QRectF box = shape.boundingRect();
    QLinearGradient shade(box.left(), 0, box.right(), 0);
    // The glow is to the left: that side catches it, the other falls dark.
    shade.setColorAt(0, QColor(150, 100, 50, static_cast<int>(70 * lit)));
    shade.setColorAt(0.45, QColor(0, 0, 0, 40));
    shade.setColorAt(1, QColor(0, 0, 0, 170));
    painter.fillPath(shape, shade);
    QLinearGradient ground(0, box.top(), 0, box.bottom());
    ground.setColorAt(0, QColor(0, 0, 0, 0));
    ground.setColorAt(1, QColor(0, 0, 0, 120));
    painter.fillPath(shape, ground);
}

void PaintRuins(QImage& image, std::mt19937& random) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QImage texture = StoneTexture(1200, 1100, random);
    const double base = kHorizon + 14;
    // Walls first, the tower in front of them.
    PaintStone(painter,
               Ruin(kWidth * 0.52, kWidth * 0.70, base, base - 150, base - 230, 26, random),
               texture, 0.6);
    PaintStone(painter,
               Ruin(kWidth * 0.77, kWidth * 0.92, base, base - 260, base - 120, 30, random),
               texture, 0.4);
    const QPainterPath tower =
        Ruin(kTowerX - 170, kTowerX + 170, base + 4, base - 940, base - 800, 40, random);
    PaintStone(painter, tower, texture, 1.0);

    // The lit window: an arch with a dim gold light and its glow.
    const QRectF arch(kTowerX - 26, base - 610, 52, 96);
    QPainterPath opening;
    opening.moveTo(arch.left(), arch.bottom());
    opening.lineTo(arch.left(), arch.top() + 26);
    opening.arcTo(QRectF(arch.left(), arch.top(), arch.width(), 52), 180, -180);
    opening.lineTo(arch.right(), arch.bottom());
    opening.closeSubpath();
    QRadialGradient halo(arch.center(), 220);
    halo.setColorAt(0, QColor(232, 200, 114, 60));
    halo.setColorAt(1, QColor(232, 200, 114, 0));
    painter.fillRect(QRectF(arch.center() - QPointF(220, 220), QSizeF(440, 440)), halo);
    QLinearGradient light(0, arch.top(), 0, arch.bottom());
    light.setColorAt(0, QColor(236, 196, 110));
    light.setColorAt(1, QColor(170, 110, 50));
    painter.fillPath(opening, light);
    // Two narrow slits lower down, unlit.
    painter.fillRect(QRectF(kTowerX - 60, base - 360, 14, 50), QColor(16, 14, 12));
    painter.fillRect(QRectF(kTowerX + 48, base - 250, 14, 50), QColor(16, 14, 12));
}

// Mirrors what stands above the horizon into the water, rippled and dark.
void PaintWater(QImage& image) {
    const QImage above = image.copy();
    const int horizon = static_cast<int>(kHorizon);
    for (int y = horizon; y < kHeight; ++y) {
        const double depth = (y - kHorizon) / (kHeight - kHorizon);
        const int mirrored =
            std::clamp(static_cast<int>(kHorizon - (y - kHorizon) * 0.85), 0, horizon - 1);
        const auto* source = reinterpret_cast<const QRgb*>(above.constScanLine(mirrored));
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const double ripple = (Fbm(x / 900.0, y / 7.0, 3) - 0.5) * (18 + 60 * depth);
            const int from = std::clamp(x + static_cast<int>(ripple), 0, kWidth - 1);
            Rgb color{static_cast<double>(qRed(source[from])),
                      static_cast<double>(qGreen(source[from])),
                      static_cast<double>(qBlue(source[from]))};
            color = Mix(Scale(color, 0.55), {14, 13, 12}, std::min(1.0, depth * 1.1));
            const double streak = Smooth(0.62, 0.8, Fbm(x / 420.0, y / 5.0, 3)) * (1 - depth);
            color = Add(color, Scale({70, 50, 30}, streak * (0.3 + Glow(x, kHorizon))));
            line[x] = qRgb(static_cast<int>(std::min(color.r, 255.0)),
                           static_cast<int>(std::min(color.g, 255.0)),
                           static_cast<int>(std::min(color.b, 255.0)));
        }
    }
}

void PaintMist(QImage& image) {
    for (int y = 0; y < kHeight; ++y) {
        const double band = std::exp(-std::pow((y - kHorizon - 30) / 190.0, 2));
        if (band < 0.01) {
            continue;
        }
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const double mist = Smooth(0.35, 0.85, Fbm(x / 1300.0 + 40, y / 70.0)) * band * 0.42;
            const Rgb under{static_cast<double>(qRed(line[x])),
                            static_cast<double>(qGreen(line[x])),
                            static_cast<double>(qBlue(line[x]))};
            const Rgb color = Mix(under, Add({92, 82, 70}, Scale({60, 40, 20}, Glow(x, y))), mist);
            line[x] = qRgb(static_cast<int>(color.r), static_cast<int>(color.g),
                           static_cast<int>(color.b));
        }
    }
}

// Reed stems and their heads along the bottom, thickest at the corners.
void PaintReeds(QImage& image, std::mt19937& random) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 520; ++i) {
        const double u = unit(random);
        // Most reeds stand near the left and right edges.
        const double x =
            (u < 0.5 ? std::pow(u * 2, 1.8) * 0.45 : 1 - std::pow((1 - u) * 2, 1.8) * 0.4) * kWidth;
        const double height =
            180 + 420 * unit(random) * (x > kWidth * 0.45 && x < kWidth * 0.62 ? 0.4 : 1.0);
        const double lean = (unit(random) - 0.5) * 160;
        QPainterPath stem;
        stem.moveTo(x, kHeight + 10);
        stem.cubicTo(x, kHeight - height * 0.5, x + lean * 0.4, kHeight - height * 0.8, x + lean,
                     kHeight - height);
        const int shade = 10 + static_cast<int>(unit(random) * 12);
        painter.setPen(QPen(QColor(shade, shade - 2, shade - 4, 235), 3 + unit(random) * 4,
                            Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(stem);
        if (unit(random) < 0.3) {
            painter.save();
            painter.translate(x + lean, kHeight - height);
            painter.rotate(lean / 8);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(shade + 8, shade + 4, shade, 240));
            painter.drawRoundedRect(QRectF(-7, -70, 14, 74), 7, 7);
            painter.restore();
        }
    }
}

// Darker corners, and a fine grain that keeps the gradients from banding.
void Finish(QImage& image, std::mt19937& random) {
    std::uniform_int_distribution<int> grain(-3, 3);
    for (int y = 0; y < kHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const double dx = (x - kWidth * 0.55) / (kWidth * 0.75);
            const double dy = (y - kHeight * 0.5) / (kHeight * 0.75);
            const double keep = 1 - 0.6 * std::pow(std::min(1.0, dx * dx + dy * dy), 1.3);
            const int g = grain(random);
            line[x] = qRgb(std::clamp(static_cast<int>(qRed(line[x]) * keep) + g, 0, 255),
                           std::clamp(static_cast<int>(qGreen(line[x]) * keep) + g, 0, 255),
                           std::clamp(static_cast<int>(qBlue(line[x]) * keep) + g, 0, 255));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: aw_make_background <output.jpg>\n");
        return 2;
    }
    // Text and fonts play no part: the offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::mt19937 random(20250601);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    PaintSkyAndHills(image);
    PaintRuins(image, random);
    PaintWater(image);
    PaintMist(image);
    PaintReeds(image, random);
    Finish(image, random);
    QImageWriter writer(QString::fromLocal8Bit(argv[1]), "jpeg");
    writer.setQuality(86);
    writer.setOptimizedWrite(true);
    writer.setProgressiveScanWrite(false);
    if (!writer.write(image)) {
        std::fprintf(stderr, "aw_make_background: %s\n", qPrintable(writer.errorString()));
        return 1;
    }
    return 0;
}
