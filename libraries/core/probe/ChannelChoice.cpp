/*
 * Sorts channel choices by band; text that is no number, such as "pref5", yields false.
 */
#include "core/probe/ChannelChoice.h"

namespace qov::probe {

bool is24GHzChoice(const QString& choice) {
    if (choice == QLatin1String("pref2")) {
        return true;
    }
    bool ok = false;
    const int channel = choice.toInt(&ok, 10);
    return ok && channel >= 1 && channel <= 14;
}

} // namespace qov::probe
