/*
 * Classifies a serial by plain substring search: a marker counts at any position, and an empty
 * serial carries none of them.
 */
#include "core/probe/Serials.h"

#include <QString>

namespace qov::probe {

bool isDemoSerial(const QString& serial) {
    return serial.contains(QLatin1String("QUORVELDEMO"), Qt::CaseSensitive);
}

bool isTestSerial(const QString& serial) {
    return serial.contains(QLatin1Char('|'));
}

bool hasGenerationMarker(const QString& serial) {
    return serial.contains(QLatin1String("WZ"), Qt::CaseSensitive);
}

} // namespace qov::probe
