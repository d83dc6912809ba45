// Writes the colour maps that the renderer reads: 256 x 256 PNG images whose rows hold
// one colour each, the brightest or most positive value in the top row. Only column 0 is
// read, but every column is filled so that the maps can be looked at.
//
//   qov_colourmaps <output folder>
//
// The maps are made from formulas so that tests know what every row holds: "b/1.png" is
// the grey ramp 255 - row, "vel/6.png" runs from yellow at the top through black in the
// middle to cyan at the bottom. "fallback/255.png" is 255 rows high on purpose: readers
// must not take it for a map.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

using Ramp = std::function<QRgb(double)>; // t = 1 at the top row, 0 at the bottom

int channel(double v) {
    return std::clamp(static_cast<int>(std::lround(v * 255.0)), 0, 255);
}

QRgb rgb(double r, double g, double b) {
    return qRgb(channel(r), channel(g), channel(b));
}

Ramp grey(double gamma) {
    return [gamma](double t) {
        const double v = std::pow(t, gamma);
        return rgb(v, v, v);
    };
}

// Positive flow (top half) in one colour, negative flow (bottom half) in another, black at
// zero flow.
Ramp bipolar(double r1, double g1, double b1, double r2, double g2, double b2, double gamma) {
    return [=](double t) {
        const double s = 2.0 * t - 1.0;
        const double m = std::pow(std::abs(s), gamma);
        return s >= 0 ? rgb(r1 * m, g1 * m, b1 * m) : rgb(r2 * m, g2 * m, b2 * m);
    };
}

Ramp hue(double from, double to, double value) {
    return [=](double t) {
        const double h = std::fmod(from + (to - from) * t + 360.0, 360.0);
        return QColor::fromHsvF(h / 360.0, 1.0, value * (0.35 + 0.65 * t)).rgb();
    };
}

Ramp heat(double gamma, double blue) {
    return [=](double t) {
        const double v = std::pow(t, gamma);
        return rgb(std::min(1.0, 2.0 * v), std::max(0.0, 2.0 * v - 1.0), blue * v);
    };
}

bool write(const QDir& root, const QString& name, const Ramp& ramp, int rows = 256) {
    QImage image(256, rows, QImage::Format_RGB32);
    for (int row = 0; row < rows; ++row) {
        const QRgb colour = ramp(1.0 - row / 255.0);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        std::fill(line, line + 256, colour);
    }
    const QString path = root.filePath(name);
    if (!root.mkpath(QFileInfo(path).path()) || !image.save(path, "PNG")) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    bool ok = true;
    const auto put = [&](const QString& folder, int n, const Ramp& ramp) {
        ok = write(root, QStringLiteral("maps/%1/%2.png").arg(folder).arg(n), ramp) && ok;
    };

    const double bGammas[] = {1.0, 0.8, 1.25, 0.6, 1.6};
    for (int i = 0; i < 5; ++i) {
        put("b", i + 1, grey(bGammas[i]));
    }
    const Ramp needles[] = {heat(0.8, 0.3), hue(120, 60, 1.0), hue(200, 180, 1.0), heat(1.2, 1.0),
                            grey(1.0)};
    for (int i = 0; i < 5; ++i) {
        put("needle", i + 1, needles[i]);
    }
    for (int i = 0; i < 14; ++i) {
        put("power", i + 1, i % 2 ? hue(0, 60 + 5 * i, 1.0) : heat(0.6 + 0.1 * i, 0.1 * (i % 5)));
    }
    for (int i = 0; i < 5; ++i) {
        put("tdi", i + 1, bipolar(1, 0.4 + 0.1 * i, 0, 0, 0.5, 1, 0.7 + 0.1 * i));
    }
    for (int i = 0; i < 54; ++i) {
        put("ve", i + 1, hue(240.0 - 2.0 * i, -20.0 + 3.0 * (i % 9), 1.0 - 0.005 * i));
    }
    for (int i = 0; i < 20; ++i) {
        const double g = 0.6 + 0.05 * i;
        put("vel", i + 1,
            i == 5 ? bipolar(1, 1, 0, 0, 1, 1, 1.0)
                   : bipolar(1, 0.2 * (i % 5), 0, 0, 0.2 * (i % 4), 1, g));
    }
    ok = write(root, QStringLiteral("maps/fallback/255.png"), grey(1.0), 255) && ok;
    return ok ? 0 : 1;
}
