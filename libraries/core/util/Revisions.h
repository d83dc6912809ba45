#pragma once

// The parts of the version texts a scanner reports in its device information.

#include <QString>

namespace qov::version {

/// The text before the first ","; a null text when there is none.
QString firmwareVersionOf(const QString& softwareRevision);
/// The number between the first "-" and the first ","; 0 when either is missing or the part
/// is not a number.
unsigned buildNumberOf(const QString& softwareRevision);
/// A board revision name as a number without its dots ("1.1.1" → 111); 120 for any other
/// text.
int boardRevisionOf(const QString& hardwareRevision);

} // namespace qov::version
