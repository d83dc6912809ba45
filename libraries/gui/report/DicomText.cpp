#include "gui/report/DicomText.h"

#include <QLocale>
#include <QStringList>

#include <cstdio>

namespace qov::dicom {

std::string ultrasoundModality() {
    return "US";
}

std::string dateText(const QDate& date) {
    if (!date.isValid()) {
        return {};
    }
    // ASCII digits whatever the device's language.
    return QLocale::c().toString(date, QStringLiteral("yyyyMMdd")).toStdString();
}

std::string sexCode(const QString& text) {
    const QString lower = text.toLower();
    if (lower == QLatin1String("male")) {
        return "M";
    }
    if (lower == QLatin1String("female")) {
        return "F";
    }
    if (lower == QLatin1String("other")) {
        return "O";
    }
    return {};
}

std::string personName(const QString& last, const QString& first, const QString& middle) {
    QStringList parts;
    for (QString part : {last, first, middle}) {
        for (QChar delimiter : {QChar('^'), QChar('='), QChar('\\')}) {
            part.replace(delimiter, QChar(' '));
        }
        parts << part;
    }
    while (!parts.isEmpty() && parts.last().isEmpty()) {
        parts.removeLast();
    }
    return parts.join('^').toStdString();
}

std::string hexText(int value) {
    char text[5];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value) & 0xFFFFu);
    return text;
}

} // namespace qov::dicom
