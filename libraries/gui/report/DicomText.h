#pragma once

// Demographic values in the value forms of DICOM: modality, date (DA), patient sex, person
// name (PN), one text value of a bounded length and four-digit hexadecimal numbers.

#include <QDate>
#include <QString>

#include <string>

namespace qov::dicom {

/// "US".
std::string ultrasoundModality();
/// "yyyyMMdd"; empty for a null or invalid date.
std::string dateText(const QDate& date);
/// "M", "F" or "O" for male, female or other in any case; empty for any other text.
std::string sexCode(const QString& text);
/// The components joined with "^", trailing empty ones dropped. The delimiters "^", "="
/// and "\" and control characters inside a component become blanks, so a name cannot shift
/// or split components.
std::string personName(const QString& last, const QString& first, const QString& middle);
/// `text` as one value: the value separator "\" and control characters (below U+0020, and
/// U+007F) become blanks, then the text is cut to `maxCharacters` characters (0: no limit),
/// never inside a character's code units. `cut` tells whether it was cut.
std::string textValue(QString text, int maxCharacters, bool* cut = nullptr);
/// The low 16 bits as four lower-case hexadecimal digits.
std::string hexText(int value);

} // namespace qov::dicom
