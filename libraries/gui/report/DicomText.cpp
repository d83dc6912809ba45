/*
 * Turns demographic values into the character forms DICOM expects. Dates, sex and modality map to
 * fixed ASCII texts, while names and free text first pass through oneValue, so the value separator
 * and control characters are gone before components are joined or a length is counted. The
 * functions share no state, and the results are UTF-8.
 */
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

namespace {

/// The value separator and control characters become blanks.
QString oneValue(QString text) {
    for (QChar& c : text) {
        if (c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f) {
            c = QLatin1Char(' ');
        }
    }
    return text;
}

} // namespace

std::string personName(const QString& last, const QString& first, const QString& middle) {
    QStringList parts;
    for (QString part : {last, first, middle}) {
        part = oneValue(part);
        for (QChar delimiter : {QChar('^'), QChar('=')}) {
            part.replace(delimiter, QChar(' '));
        }
        parts << part;
    }
    // Only empty components at the end go: last "Doe" with nothing else gives "Doe", but "Doe",
    // "", "Ann" keeps the gap as "Doe^^Ann", because position tells the components apart.
    while (!parts.isEmpty() && parts.last().isEmpty()) {
        parts.removeLast();
    }
    return parts.join('^').toStdString();
}

std::string textValue(QString text, int maxCharacters, bool* cut) {
    text = oneValue(text);
    // Characters, not UTF-16 units: a pair of surrogates is one character, kept or cut whole.
    int units = 0;
    for (int characters = 0; units < text.size() && characters < maxCharacters; ++characters) {
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() &&
                         text.at(units + 1).isLowSurrogate()
                     ? 2
                     : 1;
    }
    // With a limit of 0 the loop never runs and units stays 0, so the limit is tested again here
    // to keep unlimited text from counting as cut.
    const bool shortened = maxCharacters > 0 && units < text.size();
    if (cut) {
        *cut = shortened;
    }
    return (shortened ? text.left(units) : text).toStdString();
}

// The mask keeps the output at four digits, which with the terminator fills the five bytes: -1
// gives "ffff", 26 gives "001a".
std::string hexText(int value) {
    char text[5];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value) & 0xFFFFu);
    return text;
}

} // namespace qov::dicom
