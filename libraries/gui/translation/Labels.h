#pragma once

// The translated display texts of a few option lists; empty for a value outside a list.

#include "core/enums/types/CommEnums.h"
#include "core/enums/types/ConnectivityEnums.h"
#include "core/enums/types/DriverEnums.h"
#include "core/enums/types/ProcessEnums.h"

#include <QString>

namespace qov::translation {

QString exportFormatName(process::ExportFormat value);
QString buttonFunctionName(comm::Button value);
QString buttonHoldFunctionName(comm::ButtonHold value);
QString userFunctionName(driver::UserFunction value);
QString wifiOptimizationName(connectivity::Optimization value);
QString listenPolicyName(comm::ListenPolicy value);

} // namespace qov::translation
