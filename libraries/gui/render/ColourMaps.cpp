/*
 * Resolves a map id to its path and reads that file whole. A refused id and a file that cannot be
 * opened both give empty bytes.
 */
#include "gui/render/ColourMaps.h"

#include "core/image/MapSettings.h"

#include <QFile>

namespace qov {

QString colourMapPath(const QString& id) {
    const auto path = colorMapPath(id.toStdString());
    return path ? QString::fromStdString(*path) : QString();
}

QByteArray readColourMapFile(const std::string& id) {
    const QString path = colourMapPath(QString::fromStdString(id));
    if (path.isNull()) {
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

} // namespace qov
