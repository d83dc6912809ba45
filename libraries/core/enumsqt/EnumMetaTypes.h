#pragma once

// Qt's declarations of the core enums that signals of several application areas carry:
// declared once here, as two declarations of one type cannot meet in a unit.

#include "core/enums/types/CommEnums.h"
#include "core/enums/types/ProbeEnums.h"
#include "core/enums/types/ProcessEnums.h"

#include <QMetaType>

Q_DECLARE_METATYPE(qov::probe::ConnectFor)
Q_DECLARE_METATYPE(qov::comm::Availability)
Q_DECLARE_METATYPE(qov::process::ExportFormat)
