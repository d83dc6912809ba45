#pragma once

// The translated display texts of a few option lists; empty for a value outside a list.

#include "core/enums/types/Comm.h"
#include "core/enums/types/Connectivity.h"
#include "core/enums/types/Driver.h"
#include "core/enums/types/Process.h"

#include <QString>

namespace qov::translation {

QString exportFormatName(process::ExportFormat value);
QString buttonFunctionName(comm::Button value);
QString buttonHoldFunctionName(comm::ButtonHold value);
QString userFunctionName(driver::UserFunction value);
QString wifiOptimizationName(connectivity::Optimization value);
QString listenPolicyName(comm::ListenPolicy value);

} // namespace qov::translation
