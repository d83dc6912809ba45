/*
 * Cuts fields out of revision texts by searching for their separators. The functions don't depend
 * on each other, and unusable text shows in the return value, not as an exception.
 */
#include "core/util/Revisions.h"

#include "core/enums/Names.h"
#include "core/enums/types/ProbeEnums.h"

namespace qov::version {

QString firmwareVersionOf(const QString& softwareRevision) {
    const int comma = softwareRevision.indexOf(QLatin1Char(','));
    return comma < 0 ? QString() : softwareRevision.left(comma);
}

unsigned buildNumberOf(const QString& softwareRevision) {
    const int dash = softwareRevision.indexOf(QLatin1Char('-'));
    const int comma = softwareRevision.indexOf(QLatin1Char(','));
    if (dash < 0 || comma < 0) {
        return 0;
    }
    // A comma before the dash leaves the whole rest of the text.
    const QString digits = comma > dash ? softwareRevision.mid(dash + 1, comma - dash - 1)
                                        : softwareRevision.mid(dash + 1);
    bool ok = false;
    const unsigned number = digits.toUInt(&ok, 10);
    // toUInt also fails on an empty part and on a number beyond unsigned, so "1.4.2-,5" gives 0.
    return ok ? number : 0;
}

int boardRevisionOf(const QString& hardwareRevision) {
    // Only names of a BoardRevision reach the digit step: "0.9.0" becomes "090", which base 10
    // reads as 90.
    if (!enums::tryFromString<probe::BoardRevision>(hardwareRevision.toStdString())) {
        return 120;
    }
    QString digits = hardwareRevision;
    return digits.remove(QLatin1Char('.')).toInt(nullptr, 10);
}

} // namespace qov::version
