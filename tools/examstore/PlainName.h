#pragma once

#include <QChar>
#include <QLatin1Char>
#include <QString>

namespace qov::examstore {

/// A name that stays one file of its folder, never a path.
inline bool plainName(const QString& name) {
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar(0)) && !name.startsWith(QLatin1Char(':'));
}

} // namespace qov::examstore
