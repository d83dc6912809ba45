/*
 * Turns a number into text precise enough to parse back to the same double, with a space before
 * the unit if one is given.
 */
#include "gui/process/offline/NumberText.h"

#include "core/units/Conversion.h"

#include <QString>

namespace qov::sql {

std::string numberText(double value, const boost::optional<UnitType>& unit) {
    // QString::number ignores the process locale.
    std::string text = QString::number(value, 'g', 17).toStdString();
    if (unit) {
        text += ' ' + units::unitText(*unit);
    }
    return text;
}

} // namespace qov::sql
