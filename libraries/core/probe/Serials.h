#pragma once

// Serials that stand for no real scanner.

class QString;

namespace qov::probe {

/// Holds the demo marker "QUORVELDEMO".
bool isDemoSerial(const QString& serial);
/// Holds a '|': a test scanner reached by its address ("address|name").
bool isTestSerial(const QString& serial);
/// Holds "WZ", the mark of the later scanner generation.
bool hasGenerationMarker(const QString& serial);

} // namespace qov::probe
