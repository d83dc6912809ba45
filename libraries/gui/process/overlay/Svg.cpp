/*
 * Loads SVG markup as a string, edits it by pattern and position without parsing the XML, and
 * rasterises the result. A caller reads the text, applies the edits in place, then hands the
 * string to render, where an SVG parser first sees it. Rotating and mirroring both take the
 * viewBox size and add a transform attribute to the first group; a second one there throws, so a
 * string takes only one.
 */
#include "gui/process/overlay/Svg.h"

#include <QColor>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QStringList>
#include <QSvgRenderer>

#include <cmath>
#include <stdexcept>

namespace qov::svg {

QString readSvgFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        throw std::runtime_error("Failed to open SVG file at " + path.toStdString());
    }
    const QByteArray bytes = file.readAll();
    // The text stops at the first NUL byte, so whatever follows it reaches neither the edits nor
    // the renderer.
    const int end = bytes.indexOf('\0');
    return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
}

void recolour(QString& text, int choice) {
    const QString colour = (choice == 1 ? QColor(245, 147, 36) : QColor("deepskyblue")).name();
    // Group 1 keeps the text up to the colour and group 2 the closing quote if there is one:
    // stroke="#ff0000" becomes stroke="#00bfff" for the blue. A value such as none matches no
    // pattern and stays.
    const QString replacement = QStringLiteral("\\1") + colour + QStringLiteral("\\2");
    // Compiled once per thread: each picture recolours its markers, and compiling the
    // patterns cost more than applying them.
    static thread_local const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral(R"((stroke[:=]*.)\#[0-9a-fA-F]+(")?)")),
        QRegularExpression(QStringLiteral(R"((stroke[:=]*.)rgb\([0-9,]+\)(")?)")),
        QRegularExpression(QStringLiteral(R"((fill[:=]*.)\#[0-9a-fA-F]+(")?)")),
        QRegularExpression(QStringLiteral(R"((fill[:=]*.)rgb\([0-9,]+\)(")?)")),
    };
    for (const QRegularExpression& pattern : patterns) {
        text.replace(pattern, replacement);
    }
}

std::pair<int, int> viewBoxSize(const QString& text) {
    static const QString key = QStringLiteral("viewBox=\"");
    const int start = text.indexOf(key);
    if (start < 0) {
        throw std::runtime_error("Failed to find '" + key.toStdString() + "'");
    }
    const int from = start + key.size();
    const int end = text.indexOf('"', from);
    if (end < 0) {
        throw std::runtime_error("Failed to find closing quotes for '" + key.toStdString() + "'");
    }
    const QString value = text.mid(from, end - from);
    // Empty parts count, so a doubled space gives more than four entries and throws; "0 0 48 32"
    // yields {48, 32}.
    const QStringList parts = value.split(' ', Qt::KeepEmptyParts);
    if (parts.size() != 4) {
        throw std::runtime_error("Coordinate string does not have 4 entries: " +
                                 value.toStdString());
    }
    int numbers[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        if (!ok) {
            throw std::runtime_error("Coordinate string: " + value.toStdString() +
                                     " has non-integer entry " + parts[i].toStdString() + " at " +
                                     std::to_string(i));
        }
    }
    return {numbers[2], numbers[3]};
}

void insertTransform(QString& text, const QString& transform) {
    const int group = text.indexOf(QStringLiteral("<g"));
    if (group < 0) {
        throw std::runtime_error("Failed to find '<g'");
    }
    const int after = group + 2;
    const int close = text.indexOf('>', after);
    const int existing = text.indexOf(QStringLiteral("transform=\""), after);
    // A transform behind the closing '>' belongs to a later element and does not count. A second
    // one inside this tag would make the XML malformed.
    if (existing >= 0 && (close < 0 || existing < close)) {
        throw std::runtime_error(
            "SVG already contains transform element: " +
            text.mid(existing, close < 0 ? -1 : close - existing).toStdString());
    }
    text.insert(after, QStringLiteral(" transform=\"%1\"").arg(transform));
}

void rotate(QString& text, double angle) {
    const auto size = viewBoxSize(text);
    insertTransform(
        text,
        QStringLiteral("rotate(%1 %2 %3)").arg(angle).arg(size.first / 2).arg(size.second / 2));
}

void flip(QString& text, int orientations) {
    if (orientations == 0) {
        return;
    }
    const auto size = viewBoxSize(text);
    const bool horizontal = orientations == 1 || orientations == 3;
    const bool vertical = orientations == 2 || orientations == 3;
    // A scale of -1 mirrors about the origin and moves the drawing to negative coordinates; the
    // translation brings it back. With width 48, x = 10 lands at 48 - 10 = 38.
    insertTransform(text, QStringLiteral("translate(%1,%2) scale(%3,%4)")
                              .arg(horizontal ? size.first : 0)
                              .arg(vertical ? size.second : 0)
                              .arg(horizontal ? -1 : 1)
                              .arg(vertical ? -1 : 1));
}

QImage render(const QString& text, const QSizeF& size) {
    QSvgRenderer renderer(text.toUtf8());
    const QSizeF fitted = QSizeF(renderer.defaultSize()).scaled(size, Qt::KeepAspectRatio);
    // Rounds to the nearest pixel: a 48 × 24 drawing fitted into 100 × 100 becomes 100 × 50.
    QImage image(static_cast<int>(std::floor(fitted.width() + 0.5)),
                 static_cast<int>(std::floor(fitted.height() + 0.5)), QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels. If a side rounded to 0 the image is null, cannot be
    // painted on and is returned as it is.
    image.fill(Qt::transparent);
    if (!image.isNull()) {
        QPainter painter(&image);
        renderer.render(&painter);
    }
    return image;
}

} // namespace qov::svg
