#pragma once

// The scanner records that the session's controllers carry in Qt signals.

#include "core/enums/types/ConnectivityEnums.h"
#include "core/wire/Events.h"

#include <QMetaType>

Q_DECLARE_METATYPE(qov::FreezeInfo)
Q_DECLARE_METATYPE(qov::connectivity::Optimization)

namespace qov {

/// Registers the records under their qualified names and the short names that the
/// controllers' slots spell ("FreezeInfo", "connectivity::Optimization"); safe to call more
/// than once and from any thread.
void registerScanningTypes();

} // namespace qov
